#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "platform/store/Paths.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest>

using platform::Window;

namespace {
bool isChild()
{
    return qEnvironmentVariableIsSet("MIRVO_SCREEN_FIT_CHILD");
}

// Runs one test function of this program again on a screen of `size`, with the scale chosen at start-up.
// With `panel` ("bottom 40", "left 300"), the screen has a desktop: a window manager (openbox) and a panel
// there of that thickness, which the window manager keeps out of the work area.
bool runOnScreen(const QString &testFunction, const QSize &size, QByteArray *output,
                 const QString &panel = QString())
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRVO_SCREEN_FIT_CHILD"), QStringLiteral("1"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList command{QCoreApplication::applicationFilePath(), testFunction};
    if (!panel.isEmpty()) {
        // The test starts once the window manager runs and has taken the panel out of the work area: the
        // work area is smaller than the screen (the manager sets it first to the whole screen, at a moment
        // of its own, and the panel, a program of its own, can take long to start on a loaded machine).
        const QString desktop = QStringLiteral(
            "smaller() { set -- $(xprop -root _NET_WORKAREA | tr -dc '0-9 ,' | tr ',' ' ');"
            " [ $# -ge 4 ] && { [ \"$3\" -lt \"$width\" ] || [ \"$4\" -lt \"$height\" ]; }; }\n"
            "width=$3 height=$4\n"
            "openbox --sm-disable >/dev/null 2>&1 &\n"
            "for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' && break;"
            " sleep 0.1; done\n"
            "MIRVO_SCREEN_FIT_PANEL=\"$1\" \"$0\" &\n"
            "for i in $(seq 600); do smaller && break; sleep 0.1; done\n"
            "exec \"$0\" \"$2\"\n");
        command = QStringList{QStringLiteral("bash"),
                              QStringLiteral("-c"),
                              desktop,
                              QCoreApplication::applicationFilePath(),
                              panel,
                              testFunction,
                              QString::number(size.width()),
                              QString::number(size.height())};
    }
    child.start(QStringLiteral("xvfb-run"),
                QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                            QStringLiteral("-screen 0 %1x%2x24").arg(size.width()).arg(size.height())} +
                    command);
    const bool finished = child.waitForFinished(120000);
    *output = child.readAll();
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// A desktop panel: a frameless strip along one edge (`where` is "bottom 40", "left 300", ...) that asks the
// window manager, as panels do, to keep its strip out of the work area. Runs until the display goes.
int runPanel(int argc, char *argv[], const QString &where)
{
    QApplication app(argc, argv);
    const QStringList parts = where.split(QLatin1Char(' '));
    const QString edge = parts.value(0);
    const int thickness = parts.value(1).toInt();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget panel(nullptr, Qt::FramelessWindowHint);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, QColor(40, 90, 160));
    panel.setPalette(pal);
    panel.setAutoFillBackground(true);
    // left, right, top, bottom, then the start and end of each along its edge
    QList<qint64> strut(12, 0);
    QRect strip;
    if (edge == QLatin1String("bottom")) {
        strip = QRect(0, screen.height() - thickness, screen.width(), thickness);
        strut[3] = thickness;
        strut[11] = screen.width() - 1;
    } else if (edge == QLatin1String("left")) {
        strip = QRect(0, 0, thickness, screen.height());
        strut[0] = thickness;
        strut[5] = screen.height() - 1;
    } else {
        return 2;
    }
    panel.setGeometry(strip);
    QStringList values;
    for (qint64 v : strut)
        values << QString::number(v);
    const QString id = QString::number(panel.winId());
    const bool typed = QProcess::execute(QStringLiteral("xprop"),
                                         {QStringLiteral("-id"), id, QStringLiteral("-f"),
                                          QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("32a"),
                                          QStringLiteral("-set"), QStringLiteral("_NET_WM_WINDOW_TYPE"),
                                          QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")}) == 0;
    const bool strutSet = QProcess::execute(QStringLiteral("xprop"),
                                            {QStringLiteral("-id"), id, QStringLiteral("-f"),
                                             QStringLiteral("_NET_WM_STRUT_PARTIAL"), QStringLiteral("32c"),
                                             QStringLiteral("-set"), QStringLiteral("_NET_WM_STRUT_PARTIAL"),
                                             values.join(QLatin1Char(','))}) == 0;
    if (!typed || !strutSet)
        return 2;
    panel.show();
    return app.exec();
}

// The window is drawn whole inside the host, and a press where each bottom-bar control (shutter, saved
// GIFs, settings: the ones that fell off before) is drawn reaches it.
void checkDrawnWholeAndReachable(QWidget *win, QWidget *host, const QRect &free)
{
    // The window's far corner lands at the host's far corner (within the pixel that a shrink by an uneven
    // factor rounds to): it is drawn whole, not cut.
    const QPoint drawnCorner = win->mapToGlobal(QPoint(win->width(), win->height()));
    const QPoint hostCorner = host->mapToGlobal(QPoint(host->width(), host->height()));
    QVERIFY2((drawnCorner - hostCorner).manhattanLength() <= 2,
             qPrintable(QStringLiteral("drawn to %1,%2, host to %3,%4")
                            .arg(drawnCorner.x())
                            .arg(drawnCorner.y())
                            .arg(hostCorner.x())
                            .arg(hostCorner.y())));
    const QList<QAbstractButton *> buttons = win->findChildren<QAbstractButton *>();
    int checked = 0;
    for (QAbstractButton *b : buttons) {
        if (!b->isVisibleTo(win) || !b->isEnabled())
            continue;
        const QRect global(b->mapToGlobal(QPoint(0, 0)),
                           b->mapToGlobal(QPoint(b->width() - 1, b->height() - 1)));
        QVERIFY2(free.contains(global), qPrintable(b->objectName()));
        ++checked;
    }
    QVERIFY(checked >= 5);
    QWidget *surface = QApplication::widgetAt(host->mapToGlobal(QPoint(1, 1)));
    QVERIFY(surface);
    for (const char *name : {"camBtn", "leftBtn", "rightBtn"}) {
        auto *b = win->findChild<QAbstractButton *>(QLatin1String(name));
        QVERIFY2(b && b->isVisibleTo(win), name);
        const QPoint at = surface->mapFromGlobal(b->mapToGlobal(b->rect().center()));
        QVERIFY2(surface->rect().contains(at), name);
        QSignalSpy pressed(b, &QAbstractButton::pressed);
        QTest::mousePress(surface, Qt::LeftButton, {}, at);
        QVERIFY2(pressed.count() == 1, name);
        // Let go away from the button, so nothing is triggered.
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(1, 1));
    }
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void launchCaptureScreen()
{
    auto &env = mirvotest::TestEnv::instance();
    env.setConfig(QStringLiteral("camera/source"), QStringLiteral("synthetic"));
    platform::Paths::ensure();
    QFile seen(platform::Paths::library() + QStringLiteral("/seenhelphome.cache"));
    if (seen.open(QIODevice::WriteOnly))
        seen.close();
}
} // namespace

class TestScreenFit : public QObject {
    Q_OBJECT
private slots:
    void scaleFactor_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<double>("factor");
        QTest::newRow("1366 x 768 laptop") << QSize(1366, 768) << 0.75;
        QTest::newRow("1080 lines with a panel") << QSize(1920, 1053) << 1.0;
        QTest::newRow("exactly the window") << QSize(768, 1024) << 1.0;
        QTest::newRow("narrow and tall") << QSize(384, 2000) << 0.5;
        QTest::newRow("high density, twice over") << QSize(3840, 2100) << 2.0;
        QTest::newRow("nothing known") << QSize() << 1.0;
    }
    void scaleFactor()
    {
        QFETCH(QSize, available);
        QFETCH(double, factor);
        QCOMPARE(Window::scaleFactorFor(available), factor);
    }

    // Once the desktop's frame is known, the shrunk window and its frame fit the free area together.
    void shrinkMakesRoomForTheFrame_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<double>("factor");
        QTest::newRow("title bar on a 768-high laptop") << QSize(2, 24) << QSize(1366, 768) << 744.0 / 1024;
        QTest::newRow("fits already") << QSize(2, 24) << QSize(1366, 1100) << 0.75;
        QTest::newRow("narrow screen") << QSize(20, 20) << QSize(404, 2000) << 0.5;
        QTest::newRow("frame bigger than the screen") << QSize(10, 900) << QSize(1366, 768) << 0.75;
    }
    void shrinkMakesRoomForTheFrame()
    {
        QFETCH(QSize, frame);
        QFETCH(QSize, available);
        QFETCH(double, factor);
        QCOMPARE(Window::shrinkToFit(0.75, frame, available), factor);
    }

    void captureScreenFitsALaptopScreen()
    {
        if (!isChild()) {
            if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
                QSKIP("xvfb-run is not installed");
            QByteArray output;
            QVERIFY2(runOnScreen(QStringLiteral("captureScreenFitsALaptopScreen"), QSize(1366, 768), &output),
                     output.constData());
            return;
        }
        QCOMPARE(Window::shrinkFactor(), 0.75);
        launchCaptureScreen();
        AppDelegate app;
        app.applicationDidFinishLaunching();
        QWidget *win = app.mMainWin;
        QWidget *host = Window::host();
        QVERIFY(host && host != win);
        QVERIFY(QTest::qWaitForWindowExposed(host));
        const QRect screen = host->screen()->availableGeometry();
        QVERIFY2(screen.contains(host->frameGeometry()) || screen.contains(host->geometry()),
                 qPrintable(QStringLiteral("%1x%2").arg(host->width()).arg(host->height())));
        checkDrawnWholeAndReachable(win, host, screen);
    }

    // Under a window manager with a panel, the window and its frame (title bar and borders) end up inside
    // the work area, whether the window was shrunk from the start or only once its frame was known.
    void frameFitsTheWorkArea_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("panel");
        QTest::newRow("1920 x 1080, 40-px panel at the bottom") << QSize(1920, 1080) << "bottom 40";
        QTest::newRow("1366 x 768, 40-px panel at the bottom") << QSize(1366, 768) << "bottom 40";
        QTest::newRow("1366 x 768, 60-px panel at the left") << QSize(1366, 768) << "left 60";
        QTest::newRow("narrow, 300-px panel at the left") << QSize(1060, 1400) << "left 300";
    }
    void frameFitsTheWorkArea()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, panel);
        if (!isChild()) {
            for (const char *tool : {"xvfb-run", "openbox", "xprop"})
                if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                    QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
            QByteArray output;
            const QString function = QStringLiteral("frameFitsTheWorkArea:") + QTest::currentDataTag();
            QVERIFY2(runOnScreen(function, screen, &output, panel), output.constData());
            return;
        }
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(free != QGuiApplication::primaryScreen()->geometry(), "the panel takes no room");
        launchCaptureScreen();
        AppDelegate app;
        app.applicationDidFinishLaunching();
        QWidget *win = app.mMainWin;
        QVERIFY(QTest::qWaitForWindowExposed(Window::host()));
        // The desktop frames the window after it shows; the fit follows.
        QTRY_VERIFY_WITH_TIMEOUT(Window::host()->frameGeometry() != Window::host()->geometry(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            free.contains(Window::host()->frameGeometry()),
            qPrintable(QStringLiteral("frame %1, work area %2")
                           .arg(rectText(Window::host()->frameGeometry()), rectText(free))),
            10000);
        QWidget *host = Window::host();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        QVERIFY(Window::shrinkFactor() < 1.0);
        QVERIFY(host != win);
        // It is no smaller than it must be: the frame meets the work area's edge along one side.
        const QRect frame = host->frameGeometry();
        QVERIFY2(frame.height() >= free.height() - 2 || frame.width() >= free.width() - 2,
                 qPrintable(QStringLiteral("frame %1, work area %2").arg(rectText(frame), rectText(free))));
        checkDrawnWholeAndReachable(win, host, free);
        if (const QString dir = qEnvironmentVariable("MIRVO_SHOTS"); !dir.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QStringLiteral("%1/screenfit-%2x%3-%4.png")
                    .arg(dir)
                    .arg(free.width())
                    .arg(free.height())
                    .arg(QString(panel).replace(QLatin1Char(' '), QLatin1Char('-'))));
    }
};
int main(int argc, char *argv[])
{
    if (const QString panel = qEnvironmentVariable("MIRVO_SCREEN_FIT_PANEL"); !panel.isEmpty())
        return runPanel(argc, argv, panel);
    mirvotest::TestEnv::instance();
    if (isChild())
        Window::chooseScaleFactor(argc, argv);
    QApplication app(argc, argv);
    TestScreenFit tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_screenfit.moc"
