#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "platform/store/Paths.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QtTest>

using platform::Window;

namespace {
bool isChild()
{
    return qEnvironmentVariableIsSet("MIRVO_SCREEN_FIT_CHILD");
}

// Runs one test function of this program again on a screen of `size`, with the scale chosen at start-up.
bool runOnScreen(const QString &testFunction, const QSize &size, QByteArray *output)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRVO_SCREEN_FIT_CHILD"), QStringLiteral("1"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("xvfb-run"),
                {QStringLiteral("-a"), QStringLiteral("-s"),
                 QStringLiteral("-screen 0 %1x%2x24").arg(size.width()).arg(size.height()),
                 QCoreApplication::applicationFilePath(), testFunction});
    const bool finished = child.waitForFinished(120000);
    *output = child.readAll();
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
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
        auto &env = mirvotest::TestEnv::instance();
        env.setConfig(QStringLiteral("camera/source"), QStringLiteral("synthetic"));
        platform::Paths::ensure();
        QFile seen(platform::Paths::library() + QStringLiteral("/seenhelphome.cache"));
        QVERIFY(seen.open(QIODevice::WriteOnly));
        seen.close();

        AppDelegate app;
        app.applicationDidFinishLaunching();
        QWidget *win = app.mMainWin;
        QWidget *host = Window::host();
        QVERIFY(host && host != win);
        QVERIFY(QTest::qWaitForWindowExposed(host));
        const QRect screen = host->screen()->availableGeometry();
        QVERIFY2(screen.contains(host->frameGeometry()) || screen.contains(host->geometry()),
                 qPrintable(QStringLiteral("%1x%2").arg(host->width()).arg(host->height())));
        // The window's far corner lands at the host's far corner: it is drawn whole, not cut.
        QCOMPARE(win->mapToGlobal(QPoint(win->width(), win->height())),
                 host->mapToGlobal(QPoint(host->width(), host->height())));
        const QList<QAbstractButton *> buttons = win->findChildren<QAbstractButton *>();
        int checked = 0;
        for (QAbstractButton *b : buttons) {
            if (!b->isVisibleTo(win) || !b->isEnabled())
                continue;
            const QRect global(b->mapToGlobal(QPoint(0, 0)),
                               b->mapToGlobal(QPoint(b->width() - 1, b->height() - 1)));
            QVERIFY2(screen.contains(global), qPrintable(b->objectName()));
            ++checked;
        }
        QVERIFY(checked >= 5);
        // The bottom bar's controls (shutter, saved GIFs, settings) are the ones that fell off before: a
        // press where each is drawn reaches it.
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
};
int main(int argc, char *argv[])
{
    mirvotest::TestEnv::instance();
    if (isChild())
        Window::chooseScaleFactor(argc, argv);
    QApplication app(argc, argv);
    TestScreenFit tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_screenfit.moc"
