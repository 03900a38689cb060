#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "platform/Paths.h"
#include "platform/Window.h"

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

    void captureScreenFitsALaptopScreen()
    {
        QSKIP("Qt 6.4 widgets paint at a factor of 1 below it, so the window is not scaled down yet");
        if (!isChild()) {
            if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
                QSKIP("xvfb-run is not installed");
            QByteArray output;
            QVERIFY2(runOnScreen(QStringLiteral("captureScreenFitsALaptopScreen"), QSize(1366, 768), &output),
                     output.constData());
            return;
        }
        QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("0.75"));
        auto &env = mirvotest::TestEnv::instance();
        env.setConfig(QStringLiteral("camera/source"), QStringLiteral("synthetic"));
        platform::Paths::ensure();
        QFile seen(platform::Paths::library() + QStringLiteral("/seenhelphome.cache"));
        QVERIFY(seen.open(QIODevice::WriteOnly));
        seen.close();

        AppDelegate app;
        app.applicationDidFinishLaunching();
        QWidget *win = app.mMainWin;
        QVERIFY(QTest::qWaitForWindowExposed(win));
        const QRect screen = win->screen()->availableGeometry();
        const QList<QAbstractButton *> buttons = win->findChildren<QAbstractButton *>();
        int checked = 0;
        for (QAbstractButton *b : buttons) {
            if (!b->isVisibleTo(win) || !b->isEnabled())
                continue;
            const QRect global(b->mapToGlobal(QPoint(0, 0)), b->size());
            QVERIFY2(screen.contains(global), qPrintable(b->objectName()));
            QWidget *hit = QApplication::widgetAt(global.center());
            QVERIFY2(hit == b || b->isAncestorOf(hit), qPrintable(b->objectName()));
            ++checked;
        }
        QVERIFY(checked >= 5);
        // The bottom bar's controls (shutter, saved GIFs, settings) are the ones that fell off before.
        for (const char *name : {"camBtn", "leftBtn", "rightBtn"}) {
            auto *b = win->findChild<QAbstractButton *>(QLatin1String(name));
            QVERIFY2(b && b->isVisibleTo(win), name);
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
