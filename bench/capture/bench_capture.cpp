// One grab (read-back of the capture square plus its copy) against the 10 ms budget at the 95th percentile,
// and the memory that held frames cost against their pixels. The first grab also makes what every later one
// reuses: the view's read-back scratch (one frame's size) and the GL driver's read-back state; that one-off
// cost is shown apart, and the check is on the frames held after it.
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

    // The first burst allocates its blocks (and its grabs count in the timings below); the later ones reuse
    // them.
    std::vector<double> grab, copy;
    double cost = 0;
    const double pixels = 19.0 * ColorTrackingGLView::kBlockBytes / 1e6;
    const long before = rssKiB();
    {
        std::vector<QByteArray> held;
        long afterFirst = 0;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer t;
            t.start();
            held.push_back(view->glToUIImage());
            grab.push_back(double(t.nsecsElapsed()) / 1e6);
            if (i == 0)
                afterFirst = rssKiB();
        }
        const long after = rssKiB();
        const double frame = ColorTrackingGLView::kBlockBytes / 1e6;
        std::printf(
            "first grab: %.1f MB resident, of which %.1f MB its frame and %.1f MB the scratch and the "
            "driver's read-back state\n",
            (afterFirst - before) * 1024.0 / 1e6, frame, (afterFirst - before) * 1024.0 / 1e6 - frame);
        cost = (after - afterFirst) * 1024.0 / 1e6;
        std::printf("19 more held frames: %.1f MB resident for %.1f MB of pixels (ratio %.3f)\n", cost,
                    pixels, cost / pixels);
    }
    // Baseline: the copy alone (what a grab costs beyond the read-back).
    const QByteArray scratch(ColorTrackingGLView::kBlockBytes, '\x7f');
    // Bursts as the capture screen takes them: 20 grabs held, then let go at hand-off.
    for (int burst = 1; burst < 10; ++burst) {
        std::vector<QByteArray> held;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer t;
            t.start();
            QByteArray c(scratch.constData(), scratch.size());
            copy.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            held.push_back(view->glToUIImage());
            grab.push_back(double(t.nsecsElapsed()) / 1e6);
            if (held.back().size() != ColorTrackingGLView::kBlockBytes)
                return 1;
        }
    }
    auto percentile = [](std::vector<double> v, double p) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
    };
    const double g = percentile(grab, 0.5), p95 = percentile(grab, 0.95);
    const double worst = *std::max_element(grab.begin(), grab.end());
    std::printf(
        "grab over %zu grabs in bursts of 20: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms;\n"
        "budget 10 ms for the 95th percentile (ratio %.2f); copy alone %.2f ms\n",
        grab.size(), g, p95, worst, p95 / 10.0, percentile(copy, 0.5));

    return p95 < 10.0 && cost <= pixels * 1.01 ? 0 : 2;
}
