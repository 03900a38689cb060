// One grab (read-back of the capture square plus its copy) against the 10 ms budget, and the memory that
// 20 held frames cost against their 32.8 MB of pixels.
//   QT_QPA_PLATFORM=offscreen bench_capture   (or under xvfb-run)
#include "capture/ColorTrackingGLView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget host;
    QString why;
    std::unique_ptr<ColorTrackingGLView> view(
        ColorTrackingGLView::initWithFrame(QRect(0, 0, 640, 824), &host, &why));
    if (!view) {
        std::fprintf(stderr, "no GL view: %s\n", qPrintable(why));
        return 1;
    }
    view->setDisplayFramebuffer();
    view->context()->functions()->glClearColor(0.3f, 0.5f, 0.7f, 1.0f);
    view->context()->functions()->glClear(GL_COLOR_BUFFER_BIT);

    // Baseline: the copy alone (what a grab costs beyond the read-back).
    const QByteArray scratch(ColorTrackingGLView::kBlockBytes, '\x7f');
    const int runs = 200;
    std::vector<double> grab, copy;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        QByteArray c(scratch.constData(), scratch.size());
        copy.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        const QByteArray block = view->glToUIImage();
        grab.push_back(t.nsecsElapsed() / 1e6);
        if (block.size() != ColorTrackingGLView::kBlockBytes)
            return 1;
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double g = median(grab);
    const double worst = *std::max_element(grab.begin(), grab.end());
    std::printf("grab: median %.2f ms, worst %.2f ms, budget 10 ms (ratio %.2f); copy alone %.2f ms\n", g,
                worst, g / 10.0, median(copy));

    const long before = rssKiB();
    std::vector<QByteArray> held;
    for (int i = 0; i < 20; ++i)
        held.push_back(view->glToUIImage());
    const long after = rssKiB();
    const double pixels = 20.0 * ColorTrackingGLView::kBlockBytes / 1e6;
    const double cost = (after - before) * 1024.0 / 1e6;
    std::printf("20 held frames: %.1f MB resident for %.1f MB of pixels (ratio %.3f)\n", cost, pixels,
                cost / pixels);
    return g < 10.0 && cost <= pixels * 1.01 ? 0 : 2;
}
