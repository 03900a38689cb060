#include "support/AudioServer.h"
#include "support/Stage.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "capture/TakePictureViewController.h"
#include "platform/device/LevelMeter.h"
#include "platform/store/Paths.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/ThumbSlider.h"

#include <QFile>
#include <QtTest>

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
                QVERIFY(heard.wait(10000));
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
            QVERIFY(heard.wait(10000));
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
        } else if (cover == QLatin1String("minimise")) {
            m_stage->window->showNormal();
        } else {
            platform::Alert::last()->clickButton(0); // Cancel
        }
        QCOMPARE(s->isSoundTriggerOn(), onAfter);
        QCOMPARE(button("soundBtn")->isSelected(), onAfter);
        QCOMPARE(meter()->isListening(), onAfter);
        QTRY_COMPARE(AudioServer::inputStreamsOf(me), onAfter ? 1 : 0);
        if (onAfter)
            QVERIFY(heard.wait(10000)); // a clap before the reopened input delivers is not heard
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

private:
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
