// Start-up: time from the program's start to its first window on screen and the memory it then holds,
// then the same for the first web page it opens (a login form of its own, through the web page view the
// tutorial and the networks' logins use). Each run is a fresh process started as the program starts
// (src/main.cpp), with a fresh home; medians over the runs. Targets: window under 600 ms, at most 90 MB.
//   QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
//   xvfb-run -a -s '-screen 0 1280x1100x24' startup/bench_startup [--runs N]
#include "ScreenWiring.h"
#include "app/AppDelegate.h"
#include "networks/NetworkServices.h"
#include "networks/kaixin/KxEngine.h"
#include "platform/core/HeapTuning.h"
#include "platform/ui/WebPageView.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

double mibOf(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Whether Qt WebEngine's library is in this process.
bool webEngineMapped()
{
    QFile f(QStringLiteral("/proc/self/maps"));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("libQt6WebEngineCore");
}

// Milliseconds since this process was started (the parent passes the moment it forked).
double sinceStart(qint64 forkedNs)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(qint64(now.tv_sec) * 1000000000 + now.tv_nsec - forkedNs) / 1e6;
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Reports the first top-level window that is exposed.
class FirstExpose : public QObject {
public:
    std::function<void()> onShown;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Expose && onShown) {
            auto *w = qobject_cast<QWindow *>(o);
            if (w && w->isExposed()) {
                // Exposed means the window is mapped; the first frame is drawn on the next turn.
                QTimer::singleShot(0, this, std::exchange(onShown, {}));
            }
        }
        return false;
    }
};

// The child: starts as the program does, prints "window MS MiB", after a second of idling "idle MiB", then
// with `page` set opens the page and prints "page MS MiB" once it has loaded.
int child(int argc, char *argv[], qint64 forkedNs, const QString &page)
{
    platform::keepLargeFreedBlocksInHeap();
    platform::Window::chooseScaleFactor(argc, argv);
    platform::WebPageView::setEngineModule(QStringLiteral(MIRVO_WEBENGINE_MODULE));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MirvoGif_HD"));
    KxEngine::installAsStartupEngine();
    wireScreens();
    registerNetworkServices();
    FirstExpose expose;
    app.installEventFilter(&expose);
    AppDelegate delegate;
    expose.onShown = [&] {
        std::printf("window %.1f %.1f %d\n", sinceStart(forkedNs), mibOf("VmRSS:"),
                    webEngineMapped() ? 1 : 0);
        std::fflush(stdout);
        QTimer::singleShot(1000, &app, [&] {
            std::printf("idle %.1f\n", mibOf("VmRSS:"));
            std::fflush(stdout);
            if (page.isEmpty()) {
                app.quit();
                return;
            }
            // Timed from making the view, which starts the engine.
            QElapsedTimer t;
            t.start();
            auto *view = new platform::WebPageView(platform::Window::main());
            view->setGeometry(114, 212, 540, 620);
            QObject::connect(view, &platform::WebPageView::loadFinished, &app, [&app, t](bool ok) {
                std::printf("page %.1f %.1f %d\n", t.nsecsElapsed() / 1e6, mibOf("VmRSS:"), ok ? 1 : 0);
                std::fflush(stdout);
                app.quit();
            });
            view->show();
            view->load(QUrl::fromEncoded(page.toUtf8()));
        });
    };
    delegate.applicationDidFinishLaunching();
    QTimer::singleShot(60000, &app, [&] { app.exit(3); });
    return app.exec();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 4 && QByteArray(argv[1]) == "--child")
        return child(argc, argv, QByteArray(argv[2]).toLongLong(), QString::fromLocal8Bit(argv[3]));
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--runs")
            runs = std::max(1, atoi(argv[i + 1]));

    // The page view lets only web addresses through, so the page comes as a data address.
    const QByteArray page =
        "data:text/html;charset=utf-8," +
        QByteArray("<!doctype html><html><head><title>Sign in</title></head><body>"
                   "<form method=post action=about:blank><label>Account <input name=user></label>"
                   "<label>Password <input type=password name=pass></label><button>Sign in</button></form>"
                   "</body></html>")
            .toPercentEncoding();
    std::printf("%d runs each, medians; a fresh process and home each run.\n", runs);
    constexpr double kWindowMs = 600, kMaxMib = 90e6 / 1048576.0;
    bool missed = false;
    for (const bool withPage : {false, true}) {
        std::vector<double> window, windowMib, idleMib, pageMs, pageMib;
        int engineAtStart = 0;
        for (int r = 0; r < runs; ++r) {
            QTemporaryDir home;
            int out[2];
            if (pipe(out) != 0)
                return 1;
            const qint64 forked = monotonicNs();
            const pid_t pid = fork();
            if (pid == 0) {
                dup2(out[1], STDOUT_FILENO);
                close(out[0]);
                setenv("MIRVOGIF_HOME", qPrintable(home.path()), 1);
                setenv("MIRVOGIF_CONFIG", qPrintable(home.path() + QStringLiteral("/config.ini")), 1);
                const QByteArray when = QByteArray::number(forked);
                const QByteArray what = withPage ? page : QByteArray();
                execl("/proc/self/exe", argv[0], "--child", when.constData(), what.constData(),
                      static_cast<char *>(nullptr));
                _exit(127);
            }
            close(out[1]);
            QByteArray text;
            char buf[4096];
            for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
                text.append(buf, n);
            close(out[0]);
            int status = 0;
            waitpid(pid, &status, 0);
            for (const QByteArray &line : text.split('\n')) {
                const QList<QByteArray> f = line.split(' ');
                if (f.value(0) == "window" && f.size() >= 3) {
                    window.push_back(f[1].toDouble());
                    windowMib.push_back(f[2].toDouble());
                    engineAtStart += f.value(3) == "1";
                } else if (f.value(0) == "idle" && f.size() >= 2) {
                    idleMib.push_back(f[1].toDouble());
                } else if (f.value(0) == "page" && f.size() >= 4 && f[3] == "1") {
                    pageMs.push_back(f[1].toDouble());
                    pageMib.push_back(f[2].toDouble());
                }
            }
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::printf("run %d ended with status %d\n", r, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
                missed = true;
            }
        }
        if (!withPage) {
            std::printf(
                "first window: %.0f ms (target under %.0f), %.1f MiB resident then, %.1f MiB a second "
                "later (target at most 90 MB = %.1f MiB); web engine loaded at the window in %d of %d\n",
                median(window), kWindowMs, median(windowMib), median(idleMib), kMaxMib, engineAtStart, runs);
            const bool ok = int(window.size()) == runs && median(window) < kWindowMs &&
                            median(windowMib) <= kMaxMib && median(idleMib) <= kMaxMib && engineAtStart == 0;
            if (!ok) {
                std::printf("MISSED: a start-up target\n");
                missed = true;
            }
        } else {
            std::printf(
                "with a web page: window %.0f ms, %.1f MiB a second later; the page opened in %.0f ms "
                "(%zu of %d loaded), %.1f MiB then\n",
                median(window), median(idleMib), median(pageMs), pageMs.size(), runs, median(pageMib));
        }
    }
    return missed ? 2 : 0;
}
