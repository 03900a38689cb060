// Time per 240 x 240 frame for each effect on one thread, beside one plain full-frame draw: the first call
// in a fresh process with nothing loaded, the first frame of a pass (its textures prepared before it
// starts), and the median of later calls. bench_effects_plain is the same over pixel loops built without
// AVX2.
//   bench_effects [sample.png] [rounds]
#include "effects/ImageHelper.h"
#include "platform/core/HeapTuning.h"
#include "platform/store/Bundle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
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
QImage loadSample(const QString &given)
{
    QImage sample;
    if (!given.isEmpty())
        sample = QImage(given);
    if (sample.isNull())
        sample = QImage(QStringLiteral(MIRVO_SOURCE_RESOURCES "/../tools/effects_sample.png"));
    return sample.isNull() ? sample : ImageHelper::imageFillSize(sample, QSize(240, 240));
}

// In a child: the first call of one effect after the others have run once (so code and heap are warm)
// and the decoded textures were dropped, with its textures prepared first or not; prints its ms.
int firstCall(int index, bool prepared, const QImage &sample)
{
    for (int i = 1; i < ImageHelper::kEffectCount; ++i)
        if (i != index)
            ImageHelper::applyEffect(i, sample);
    platform::Bundle::clearCache();
    if (prepared)
        ImageHelper::prepareEffect(index);
    QElapsedTimer t;
    t.start();
    ImageHelper::applyEffect(index, sample);
    std::printf("%.3f\n", double(t.nsecsElapsed()) / 1e6);
    return 0;
}

double childFirstCall(const QString &mode, int index, const QString &samplePath)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {mode, QString::number(index), samplePath});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char *argv[])
{
    platform::keepLargeFreedBlocksInHeap(); // as the program does
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && (args[1] == QLatin1String("--cold") || args[1] == QLatin1String("--prepared"))) {
        const QImage sample = loadSample(args[3]);
        return sample.isNull() ? 1
                               : firstCall(args[2].toInt(), args[1] == QLatin1String("--prepared"), sample);
    }
    const QString samplePath = args.size() > 1 ? args[1] : QString();
    const QImage sample = loadSample(samplePath);
    if (sample.isNull()) {
        std::fprintf(stderr, "no sample picture\n");
        return 1;
    }
    const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 101;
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
    std::printf("%-16s %12s %12s %10s %10s %10s\n", "effect", "unprepared", "first frame", "wall ms",
                "cpu ms", "x plain");
    std::printf("%-16s %12s %12s %10.3f %10.3f %10.1f\n", "plain draw", "-", "-", plain.wall, plain.cpu, 1.0);
    constexpr double kTargetMs = 5;
    double worst = 0;
    for (int i = 1; i < ImageHelper::kEffectCount; ++i) {
        const double cold = childFirstCall(QStringLiteral("--cold"), i, samplePath);
        const double first = childFirstCall(QStringLiteral("--prepared"), i, samplePath);
        const Timing t = median(rounds, [&] { ImageHelper::applyEffect(i, sample, context); });
        worst = std::max({worst, t.wall, first});
        std::printf("%-16s %12.3f %12.3f %10.3f %10.3f %10.1f\n", qPrintable(ImageHelper::effectLabel(i)),
                    cold, first, t.wall, t.cpu, t.wall / plain.wall);
    }
    std::printf("unprepared: first call with its textures still to load (the other recipes ran before it);\n"
                "first frame: the same with its textures prepared before it, as a pass does. Slowest first "
                "frame or median %.3f ms (target under %.0f ms)%s\n",
                worst, kTargetMs, worst < kTargetMs ? "" : " MISSED");
    return worst < kTargetMs ? 0 : 2;
}
