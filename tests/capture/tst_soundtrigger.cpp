#include "support/AudioServer.h"
#include "support/Stage.h"
#include "support/TestEnv.h"
#include "support/WindowClose.h"

#include "app/AppDelegate.h"
#include "capture/TakePictureViewController.h"
#include "platform/device/LevelMeter.h"
#include "platform/store/Paths.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/ThumbSlider.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using mirvotest::AudioRecorder;
using mirvotest::AudioServer;
using platform::LevelMeter;

// The capture screen's sound trigger as a user has it: the microphone meter that users run, the real
// 1.0 s poll and the shutter sound, on the test's own sound server. Single mode throughout.
class TestSoundTrigger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_app = std::make_unique<AppDelegate>(); }

    void init()
    {
        const QString problem = AudioServer::problem();
        if (!problem.isEmpty())
            QFAIL(qPrintable(problem));
        auto &env = mirvotest::TestEnv::instance();
        env.resetHome();
        env.setConfig(QStringLiteral("camera/source"), QStringLiteral("synthetic"));
        env.setConfig(QStringLiteral("device/model"), QString());
        QFile marker(platform::Paths::library() + QStringLiteral("/seenhelphome.cache"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }

    void cleanup()
    {
        for (platform::Alert *a : platform::Alert::openAlerts())
            a->clickButton(0);
        m_stage.reset();
        LevelMeter::sharedListener()->stop();
    }

    // Steps: "tone" starts a long steady tone and waits until the microphone carries it, "clap" plays a
    // clap and waits until it has been played, "on" switches the trigger on, "shot" waits for a shot whose
    // poll was the last one (the meter rests while the next steps run), "polls" lets the trigger poll three
    // times.
    void whatFiresAShot_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("shots");
        QTest::newRow("one clap") << "on clap polls" << 1;
        QTest::newRow("silence") << "on polls" << 0;
        QTest::newRow("a steady tone") << "tone on polls" << 0;
        QTest::newRow("a clap while off") << "clap on polls" << 0;
        QTest::newRow("a clap while resting after a shot") << "on clap shot clap polls" << 1;
    }
    void whatFiresAShot()
    {
        QFETCH(QString, steps);
        QFETCH(int, shots);
        auto *s = makeScreen();
        AudioServer room;
        AudioRecorder microphone;
        QString error;
        // Polls are held in the very poll that shoots: a loaded machine may run the next poll before a wait
        // in the test sees the shot.
        bool holdAtShot = steps.contains(QLatin1String("shot"));
        QObject holder;
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("tone")) {
                QVERIFY2(microphone.start(AudioServer::kMicrophone, &error), qPrintable(error));
                QVERIFY2(room.feed(AudioServer::tone(15000, 0.5f), &error), qPrintable(error));
                QTRY_VERIFY_WITH_TIMEOUT(microphone.soundsHeard() == 1, 10000);
            } else if (step == QLatin1String("clap")) {
                QVERIFY2(room.feed(AudioServer::clap(), &error), qPrintable(error));
                QVERIFY2(room.waitUntilFed(20000, &error), qPrintable(error));
                QTest::qWait(500); // on its way through the server
            } else if (step == QLatin1String("on")) {
                QSignalSpy heard(meter(), &LevelMeter::heard);
                QTest::mouseClick(button("soundBtn"), Qt::LeftButton);
                QVERIFY(s->isSoundTriggerOn());
                // A clap played before the input delivers is not heard, by the test as by a user.
                QVERIFY(listeningForAWholePoll(s, heard));
                QVERIFY(s->soundTimer()->isActive());
                QCOMPARE(s->soundTimer()->interval(), 1000);
                // Connected after the screen's own poll, so it runs right after it.
                connect(s->soundTimer(), &QTimer::timeout, &holder, [s, &holdAtShot] {
                    if (holdAtShot && s->heldFrames() > 0) {
                        s->soundTimer()->stop();
                        holdAtShot = false;
                    }
                });
            } else if (step == QLatin1String("shot")) {
                QTRY_COMPARE_WITH_TIMEOUT(s->heldFrames(), 1, 10000);
                QVERIFY(!s->soundTimer()->isActive());
                QVERIFY(!meter()->isListening());
            } else if (step == QLatin1String("polls")) {
                s->soundTimer()->start();
                QTest::qWait(3500);
            }
        }
        QCOMPARE(s->heldFrames(), shots);
    }

    void everyShotIsHeard()
    {
        auto *s = makeScreen();
        AudioServer room;
        AudioRecorder speaker;
        QString error;
        QVERIFY2(speaker.start(AudioServer::kSpeaker, &error), qPrintable(error));
        QTest::mouseClick(button("soundBtn"), Qt::LeftButton);
        for (int shot = 1; shot <= 10; ++shot) {
            // After a shot the meter rests until the next poll opens a fresh input.
            QSignalSpy heard(meter(), &LevelMeter::heard);
            QVERIFY(listeningForAWholePoll(s, heard));
            QVERIFY2(room.feed(AudioServer::clap(), &error), qPrintable(error));
            QTRY_COMPARE_WITH_TIMEOUT(s->heldFrames(), shot, 10000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(speaker.soundsHeard(), 10, 10000);
        QTest::qWait(1000);
        QCOMPARE(speaker.soundsHeard(), 10);
    }

    // Under a cover the trigger waits and listens again when it goes; a minimised window shows nothing, and
    // coming back brings the screen into view with the trigger off.
    void microphoneClosedWhileCovered_data()
    {
        QTest::addColumn<QString>("cover");
        QTest::addColumn<bool>("onAfter");
        QTest::newRow("album popover") << "popover" << true;
        QTest::newRow("Settings sheet") << "settings" << true;
        QTest::newRow("retake alert") << "alert" << true;
        QTest::newRow("help page") << "help" << true;
        QTest::newRow("action sheet") << "action sheet" << true;
        QTest::newRow("minimised window") << "minimise" << false;
    }
    void microphoneClosedWhileCovered()
    {
        QFETCH(QString, cover);
        QFETCH(bool, onAfter);
        auto *s = makeScreen();
        const qint64 me = QCoreApplication::applicationPid();
        AudioServer room;
        QString error;
        if (cover == QLatin1String("alert")) // Retake needs a frame
            QTest::mouseClick(button("camSingleBtn"), Qt::LeftButton);
        const int held = s->heldFrames();
        QTest::mouseClick(button("soundBtn"), Qt::LeftButton);
        QVERIFY(meter()->isListening());
        QTRY_COMPARE(AudioServer::inputStreamsOf(me), 1);

        if (cover == QLatin1String("popover")) {
            QTest::mouseClick(button("imagePickerBtn"), Qt::LeftButton);
            QVERIFY(s->popoverController()->isPopoverVisible());
        } else if (cover == QLatin1String("settings")) {
            QTest::mouseClick(button("leftBtn"), Qt::LeftButton);
            QCOMPARE(platform::Sheet::openSheets().size(), 1);
        } else if (cover == QLatin1String("help")) {
            QTest::mouseClick(button("mirvoBtn"), Qt::LeftButton);
            QVERIFY(button("helpOverlay")->isVisible());
        } else if (cover == QLatin1String("action sheet")) {
            platform::ActionSheet::showInView(s, QString(), QStringLiteral("Cancel"), QString(),
                                              {QStringLiteral("Go on")}, {});
        } else if (cover == QLatin1String("minimise")) {
            m_stage->window->showMinimized();
        } else {
            QTest::mouseClick(button("resetNumber"), Qt::LeftButton);
            QVERIFY(platform::Alert::last());
        }
        QVERIFY(!meter()->isListening()); // at once, not at the next poll
        QTRY_COMPARE(AudioServer::inputStreamsOf(me), 0);
        QVERIFY2(room.feed(AudioServer::clap(), &error), qPrintable(error));
        QVERIFY2(room.waitUntilFed(20000, &error), qPrintable(error));
        QTest::qWait(2500); // polls under the cover keep it closed
        QCOMPARE(AudioServer::inputStreamsOf(me), 0);
        QCOMPARE(s->heldFrames(), held);

        QSignalSpy heard(meter(), &LevelMeter::heard);
        if (cover == QLatin1String("popover")) {
            // A tap beside the popover closes it.
            QTest::mouseClick(s->popoverController(), Qt::LeftButton, {}, QPoint(700, 100));
            QVERIFY(!s->popoverController()->isPopoverVisible());
        } else if (cover == QLatin1String("settings")) {
            s->dismissModalViewControllerAnimated(false);
        } else if (cover == QLatin1String("help")) {
            QTest::mouseClick(button("helpOverlay"), Qt::LeftButton);
            QVERIFY(!button("helpOverlay")->isVisible());
        } else if (cover == QLatin1String("action sheet")) {
            platform::ActionSheet::last()->cancel();
        } else if (cover == QLatin1String("minimise")) {
            m_stage->window->showNormal();
        } else {
            platform::Alert::last()->clickButton(0); // Cancel
        }
        const int firstPoll = s->soundTimer()->remainingTime();
        QCOMPARE(s->isSoundTriggerOn(), onAfter);
        QCOMPARE(button("soundBtn")->isSelected(), onAfter);
        QCOMPARE(meter()->isListening(), onAfter);
        QTRY_COMPARE(AudioServer::inputStreamsOf(me), onAfter ? 1 : 0);
        if (onAfter) {
            QVERIFY2(firstPoll > 900, qPrintable(QString::number(firstPoll))); // it measures a whole second
            QVERIFY(listeningForAWholePoll(s, heard)); // a clap before the input delivers is not heard
        }
        QVERIFY2(room.feed(AudioServer::clap(), &error), qPrintable(error));
        if (onAfter) {
            QTRY_COMPARE_WITH_TIMEOUT(s->heldFrames(), held + 1, 10000);
        } else {
            QVERIFY2(room.waitUntilFed(20000, &error), qPrintable(error));
            QTest::qWait(2500);
            QCOMPARE(s->heldFrames(), held);
            QCOMPARE(AudioServer::inputStreamsOf(me), 0);
        }
    }

    // The window going with the trigger on closes the microphone without running the event loop: an event
    // delivered then would reach widgets half taken down.
    void windowGoingWithTheTriggerOnRunsNoEvents()
    {
        makeScreen();
        const qint64 me = QCoreApplication::applicationPid();
        QSignalSpy heard(meter(), &LevelMeter::heard);
        QTest::mouseClick(button("soundBtn"), Qt::LeftButton);
        QVERIFY(heard.wait(10000));
        QTRY_COMPARE(AudioServer::inputStreamsOf(me), 1);

        struct Probe : QObject {
            int delivered = 0;
            bool event(QEvent *e) override
            {
                delivered += e->type() == QEvent::User;
                return QObject::event(e);
            }
        } probe;
        QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
        m_stage.reset();
        QCOMPARE(probe.delivered, 0);
        QVERIFY(!meter()->isListening());
        QTRY_COMPARE(AudioServer::inputStreamsOf(me), 0);
        QTRY_COMPARE(probe.delivered, 1);
    }

    // The program itself, quit by its window's close button while the trigger listens.
    void quittingWithTheTriggerOnEndsCleanly()
    {
        // Where the trigger is, in the window as the program shows it.
        makeScreen();
        const QPoint sound = button("soundBtn")->mapTo(m_stage->window, button("soundBtn")->rect().center());
        m_stage.reset();

        QTemporaryDir dir;
        const QString home = dir.filePath("home");
        QVERIFY(QDir().mkpath(home + "/Library"));
        QFile marker(home + "/Library/seenhelphome.cache");
        QVERIFY(marker.open(QIODevice::WriteOnly));
        const QString config = dir.filePath("config.ini");
        {
            QSettings s(config, QSettings::IniFormat);
            s.setValue("camera/source", "synthetic");
            s.setValue("keychain/service", QStringLiteral("MirvoGif_HD-test-%1").arg(::getpid()));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MIRVOGIF_HOME", home);
        env.insert("MIRVOGIF_CONFIG", config);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(MIRVO_PROGRAM, {});
        QVERIFY(program.waitForStarted());
        auto kill = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(10000);
        });
        QString window;
        const auto windowUp = [&window] {
            QProcess search;
            search.start("xdotool", {"search", "--onlyvisible", "--name", "MirvoGIF HD"});
            window = search.waitForFinished(10000) && search.exitCode() == 0
                         ? QString::fromUtf8(search.readAllStandardOutput()).section('\n', 0, 0)
                         : QString();
            return !window.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(windowUp() || program.state() == QProcess::NotRunning, 60000);
        QVERIFY2(!window.isEmpty(), program.readAllStandardError().constData());
        // A click on the trigger opens the microphone.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (AudioServer::inputStreamsOf(program.processId()) == 1)
                    return true;
                QProcess::execute("xdotool", {"mousemove", "--window", window, QString::number(sound.x()),
                                              QString::number(sound.y()), "click", "1"});
                QTest::qWait(1500);
                return AudioServer::inputStreamsOf(program.processId()) == 1;
            }(),
            30000);
        QTest::qWait(1500); // a poll or two

        QVERIFY(mirvotest::askWindowToClose(window.toULong()));
        QVERIFY(program.waitForFinished(60000));
        const QByteArray errors = program.readAllStandardError();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, errors.constData());
        QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error"), errors.constData());
    }

private:
    // Waits for the input to deliver, then lets one poll go by, so that a clap after it is weighed against
    // a whole second of sound: on a loaded machine the input can start so late that the first poll has heard
    // only a moment, and a clap within it counts against too short an average.
    static bool listeningForAWholePoll(TakePictureViewController *s, QSignalSpy &heard)
    {
        if (!heard.wait(10000))
            return false;
        QSignalSpy poll(s->soundTimer(), &QTimer::timeout);
        return poll.wait(5000);
    }
    TakePictureViewController *makeScreen()
    {
        m_stage.reset();
        auto *s = new TakePictureViewController;
        m_stage = std::make_unique<mirvotest::Stage>(s);
        m_stage->window->findChild<platform::ThumbSlider *>()->userSetValue(0.5f); // single mode
        return s;
    }
    platform::ImageButton *button(const char *name) const
    {
        return m_stage->button(QString::fromLatin1(name));
    }
    static LevelMeter *meter() { return LevelMeter::sharedListener(); }

    std::unique_ptr<AppDelegate> m_app;
    std::unique_ptr<mirvotest::Stage> m_stage;
};

MIRVO_TEST_MAIN(TestSoundTrigger)
#include "tst_soundtrigger.moc"
