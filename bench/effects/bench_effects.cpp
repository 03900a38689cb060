// Median time per 240 x 240 frame for each effect on one thread, beside one plain full-frame draw.
//   bench_effects [sample.png] [rounds]
#include "effects/ImageHelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Timing {
    double wall = 0; // median elapsed time
    double cpu = 0;  // median CPU time of this thread: what the work costs on a busy machine
};

template <typename F> Timing median(int rounds, F &&work)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        const double c0 = threadCpuMs();
        t.start();
        work();
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - c0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QImage sample;
    if (argc > 1)
        sample = QImage(QString::fromLocal8Bit(argv[1]));
    if (sample.isNull())
        sample = QImage(QStringLiteral(MIRVO_SOURCE_RESOURCES "/../tools/effects_sample.png"));
    if (sample.isNull()) {
        std::fprintf(stderr, "no sample picture\n");
        return 1;
    }
    sample = ImageHelper::imageFillSize(sample, QSize(240, 240));
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 101;
    const EffectContext context;

    // Warm the texture cache and the font once, as the chooser's preview does before a pass.
    for (int i = 1; i < ImageHelper::kEffectCount; ++i)
        ImageHelper::applyEffect(i, sample, context);

    const Timing plain = median(rounds, [&] {
        QImage canvas(240, 240, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.drawImage(QRectF(0, 0, 240, 240), sample);
    });
    std::printf("%-16s %10s %10s %10s\n", "effect", "wall ms", "cpu ms", "x plain");
    std::printf("%-16s %10.3f %10.3f %10.1f\n", "plain draw", plain.wall, plain.cpu, 1.0);
    double worst = 0;
    for (int i = 1; i < ImageHelper::kEffectCount; ++i) {
        const Timing t = median(rounds, [&] { ImageHelper::applyEffect(i, sample, context); });
        worst = std::max(worst, t.wall);
        std::printf("%-16s %10.3f %10.3f %10.1f\n", qPrintable(ImageHelper::effectLabel(i)), t.wall, t.cpu,
                    t.wall / plain.wall);
    }
    std::printf("slowest effect %.3f ms wall (target under 5 ms)\n", worst);
    return 0;
}
