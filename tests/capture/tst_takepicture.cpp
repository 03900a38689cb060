/*
 * Drives the capture screen, TakePictureViewController, through its named image buttons and thumb
 * slider, then checks the frames it holds, its countdown image, and whether an effect chooser is
 * pushed with the captured images. Each test builds a fresh screen inside a Stage through
 * makeScreen; init resets the home directory and config before it, and cleanup answers leftover
 * alerts and destroys the stage after it. Capture and sound timers are usually stopped as soon as
 * they start. The test then calls captureSaveToArray and checkSoundValue itself, so ticks and
 * polls happen in a fixed order. Sound levels come from m_meter, which the test fills through
 * hear.
 */
#include "support/FakeLevelMeter.h"
#include "support/Stage.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "capture/ImagesPickerVC.h"
#include "capture/TakePictureViewController.h"
#include "effects/ChooseLomoViewController.h"
#include "platform/device/CameraSourceSynthetic.h"
#include "platform/device/LevelMeter.h"
#include "platform/store/Bundle.h"
#include "platform/store/Paths.h"
#include "platform/store/Plist.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/ThumbSlider.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cmath>

using namespace platform;

namespace {
QString libraryFile(const QString &name)
{
    // Every file the screen reads or writes in these tests, the help marker and rated.plist, sits
    // directly under Paths::library().
    return Paths::library() + QLatin1Char('/') + name;
}

void touch(const QString &path)
{
    QFile f(path);
    // Opening for writing creates the file empty. A failed QVERIFY here records a failure but
    // returns only from this helper, so the calling test goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
}
} // namespace

class TestTakePicture : public QObject {
    Q_OBJECT
private slots:
    // One AppDelegate serves the whole run. Tests set and read its imageFrom field to see which
    // entry point the screen last reported.
    void initTestCase() { m_app = std::make_unique<AppDelegate>(); }

    void init()
    {
        auto &env = mirvotest::TestEnv::instance();
        // Each test starts from a fresh home, so markers and plists from the previous test are
        // gone.
        env.resetHome();
        // The synthetic source lets capture run without real hardware.
        env.setConfig(QStringLiteral("camera/source"), QStringLiteral("synthetic"));
        // An empty model keeps the screen out of its camera-less layout unless a test sets a
        // model.
        env.setConfig(QStringLiteral("device/model"), QString());
        // With the help marker present the overlay starts hidden; helpOverlayAndItsMarker removes
        // the marker to see the overlay.
        touch(libraryFile(QStringLiteral("seenhelphome.cache")));
        // Clears the meter's listening, open and pause state left by the previous test.
        m_meter.reset();
    }

    void cleanup()
    {
        // Button 0 closes any alert a test left open, so it cannot catch the next test's clicks.
        // This runs before the stage, and with it the screen, is destroyed.
        for (Alert *a : Alert::openAlerts())
            a->clickButton(0);
        m_stage.reset();
    }

    void burstHandsOnTheHeldFrames_data()
    {
        QTest::addColumn<int>("singleShots");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("tapToStop");
        QTest::addColumn<int>("handedOn");
        // Three ticks and a tap hand on exactly the three frames taken.
        QTest::newRow("stopped after the third tick") << 0 << 3 << true << 3;
        // Left alone, a burst stops by itself: 21 ticks hand on 20 frames.
        QTest::newRow("left alone") << 0 << 21 << false << 20;
        // Single shots held before switching to continuous count toward the 20: 5 held plus 16
        // ticks gives 21 steps and 20 frames.
        QTest::newRow("five single shots first") << 5 << 16 << false << 20;
    }
    void burstHandsOnTheHeldFrames()
    {
        QFETCH(int, singleShots);
        QFETCH(int, ticks);
        QFETCH(bool, tapToStop);
        QFETCH(int, handedOn);
        auto *s = makeScreen();
        if (singleShots) {
            // A positive slider value selects single shots; -0.5 below switches to continuous and
            // keeps the frames already held.
            slider()->userSetValue(0.5f);
            for (int i = 0; i < singleShots; ++i)
                QTest::mouseClick(button("camSingleBtn"), Qt::LeftButton);
            slider()->userSetValue(-0.5f);
            QVERIFY(s->isContinuousMode());
            QCOMPARE(s->heldFrames(), singleShots);
        }
        auto *cam = button("camBtn");
        QTest::mouseClick(cam, Qt::LeftButton);
        QVERIFY(s->captureTimer() && s->captureTimer()->isActive());
        // Bursts tick every 300 ms.
        QCOMPARE(s->captureTimer()->interval(), 300);
        s->captureTimer()->stop(); // the test ticks by hand
        QVERIFY(s->isBursting());
        // The camera button's image changes to show a burst is running.
        QCOMPARE(cam->imageName(), QStringLiteral("cam_continuous_0_1.png"));
        // While bursting, navigation, the album picker, the sound trigger and the slider are all
        // locked.
        for (const char *name : {"imagePickerBtn", "leftBtn", "rightBtn", "soundBtn"})
            QVERIFY2(!button(name)->isEnabled(), name);
        QVERIFY(!slider()->isEnabled());

        for (int i = 0; i < ticks; ++i) {
            // Checked only when the count starts at zero, where the tick index equals the frames
            // held.
            if (singleShots == 0)
                QCOMPARE(cam->isEnabled(),
                         i >= 3); // enabled by the third tick: a stop never hands on fewer than two
            s->captureSaveToArray();
        }
        if (tapToStop) {
            QVERIFY(cam->isEnabled());
            QTest::mouseClick(cam, Qt::LeftButton);
        }
        auto *chooser = topChooser();
        QVERIFY(chooser);
        // Both ways of ending a burst pass the held frames to the chooser at the top of the
        // navigation stack.
        QCOMPARE(chooser->capturedImages.size(), handedOn);
        for (const QImage &img : chooser->capturedImages)
            QCOMPARE(img.size(), QSize(240, 240));
        // After handing on, the screen holds no frame array.
        QVERIFY(!s->hasFrameArray());
    }

    void burstRunsOnItsOwnTimer()
    {
        makeScreen();
        QTest::mouseClick(button("camBtn"), Qt::LeftButton);
        // With the real timer, 21 ticks at 300 ms take about 6.3 s, well inside the 20 s allowed.
        QTRY_VERIFY_WITH_TIMEOUT(topChooser(), 20000);
        QCOMPARE(topChooser()->capturedImages.size(), 20);
    }

    void singleShotsCountDownAndHandOnAtTheTwentyFirst()
    {
        auto *s = makeScreen();
        slider()->userSetValue(0.3f);
        // The slider snaps. 0.3 here, and 0.9 in comingBackResetsTheScreenButKeepsTheMode, both
        // read back as 0.8.
        QCOMPARE(slider()->value(), 0.8f);
        QVERIFY(!s->isContinuousMode());
        auto *shot = button("camSingleBtn");
        QVERIFY(shot->isVisible());
        // Set to a non-zero value first so the first shot's reset to 0 can be seen.
        m_app->imageFrom = 2;
        for (int i = 1; i <= 20; ++i) {
            QTest::mouseClick(shot, Qt::LeftButton);
            QCOMPARE(s->heldFrames(), i);
            // The countdown shows the frames still to take. After the third shot it reads
            // gif_nub_17.png.
            QCOMPARE(s->numberImage(), QStringLiteral("gif_nub_%1.png").arg(20 - i));
            // Next appears only once two frames are held.
            QCOMPARE(button("rightNextBtn")->isVisible(), i >= 2);
            if (i == 1) {
                QCOMPARE(m_app->imageFrom, 0);
                QVERIFY(button("resetNumber")->isEnabled());
                // The flash is a label named after its image. It shows on the shot and hides by
                // itself, so QTRY waits for that.
                auto *flash = s->findChild<QLabel *>(QStringLiteral("gif_light.png"));
                QVERIFY(flash->isVisible());
                QTRY_VERIFY(!flash->isVisible());
            }
        }
        // The twentieth shot only fills the set; nothing is handed on yet.
        QCOMPARE(s->numberImage(), QStringLiteral("gif_nub_0.png"));
        QVERIFY(!topChooser());
        // The press after the set is full hands on all 20 frames.
        QTest::mouseClick(shot, Qt::LeftButton);
        QVERIFY(topChooser());
        QCOMPARE(topChooser()->capturedImages.size(), 20);
    }

    void retakeAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("framesAfter");
        // Button 0 is Cancel and keeps the three frames; button 1 is Yes and discards them.
        QTest::newRow("cancel") << 0 << 3;
        QTest::newRow("yes") << 1 << 0;
    }
    void retakeAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, framesAfter);
        auto *s = makeScreen();
        slider()->userSetValue(1.0f);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(button("camSingleBtn"), Qt::LeftButton);
        QTest::mouseClick(button("resetNumber"), Qt::LeftButton);
        QVERIFY(Alert::last());
        QCOMPARE(Alert::last()->message(), QStringLiteral("Retake all?"));
        QCOMPARE(Alert::last()->buttonTitles(), QStringList({"Cancel", "Yes"}));
        Alert::last()->clickButton(answer);
        QCOMPARE(s->heldFrames(), framesAfter);
        QCOMPARE(s->count(), framesAfter);
        // The countdown follows the frames left: Cancel shows gif_nub_17.png, Yes shows
        // gif_nub_20.png.
        QCOMPARE(s->numberImage(), QStringLiteral("gif_nub_%1.png").arg(20 - framesAfter));
        QCOMPARE(button("rightNextBtn")->isVisible(), framesAfter >= 2);
        // Retake is enabled only while frames are held.
        QCOMPARE(button("resetNumber")->isEnabled(), framesAfter > 0);
    }

    void comingBackResetsTheScreenButKeepsTheMode()
    {
        auto *s = makeScreen();
        slider()->userSetValue(0.9f);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(button("camSingleBtn"), Qt::LeftButton);
        QTest::mouseClick(button("rightNextBtn"), Qt::LeftButton);
        QCOMPARE(topChooser()->capturedImages.size(), 3);
        // Popping the chooser brings the screen back, and the frame count, countdown and buttons
        // start over.
        m_stage->nav->popViewControllerAnimated(false);
        QTRY_COMPARE(m_stage->nav->topViewController(), s);
        QCOMPARE(s->count(), 0);
        QCOMPARE(s->heldFrames(), 0);
        QCOMPARE(s->numberImage(), QStringLiteral("gif_nub_20.png"));
        QVERIFY(!button("rightNextBtn")->isVisible());
        QVERIFY(!button("resetNumber")->isEnabled());
        QVERIFY(button("camBtn")->isEnabled());
        // No burst survives the return. The single-shot mode chosen before leaving, with the
        // slider back at 0.8, is kept.
        QVERIFY(!s->isBursting());
        QVERIFY(!s->isContinuousMode());
        QVERIFY(button("camSingleBtn")->isVisible());
        QCOMPARE(slider()->value(), 0.8f);
    }

    void popoversAndSheetsKeepTheHeldFrames()
    {
        auto *s = makeScreen();
        slider()->userSetValue(0.9f);
        QTest::mouseClick(button("camSingleBtn"), Qt::LeftButton);
        QTest::mouseClick(button("camSingleBtn"), Qt::LeftButton);
        QTest::mouseClick(button("imagePickerBtn"), Qt::LeftButton);
        // The album popover and a modal sheet cover the screen without leaving it. Dismissing them
        // must not trigger the reset seen after returning from the chooser.
        QVERIFY(s->popoverController()->isPopoverVisible());
        s->dismissPopover();
        QVERIFY(!s->popoverController()->isPopoverVisible());
        s->presentModalViewController(new ViewController, SheetStyle::PageSheet, false);
        s->dismissModalViewControllerAnimated(false);
        // Dismissal finishes asynchronously, so the test waits until no sheet is open.
        QTRY_VERIFY(Sheet::openSheets().isEmpty());
        QCOMPARE(s->heldFrames(), 2);
        QCOMPARE(s->count(), 2);
        QVERIFY(button("rightNextBtn")->isVisible());
    }

    void soundTriggerThreshold_data()
    {
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<bool>("above");
        // These rows pin the trigger's limit, which the row names put at 35 times the first level
        // given to hear.
        QTest::newRow("single, exactly 35 times") << false << false;
        QTest::newRow("single, just above") << false << true;
        QTest::newRow("continuous, exactly 35 times") << true << false;
        QTest::newRow("continuous, just above") << true << true;
    }
    void soundTriggerThreshold()
    {
        QFETCH(bool, continuous);
        QFETCH(bool, above);
        auto *s = makeScreen();
        if (!continuous)
            slider()->userSetValue(0.5f);
        auto *sound = button("soundBtn");
        // The trigger starts off on every new screen.
        QVERIFY(!s->isSoundTriggerOn());
        QTest::mouseClick(sound, Qt::LeftButton);
        QVERIFY(s->isSoundTriggerOn());
        QCOMPARE(sound->imageName(), QStringLiteral("button_sound_on.png"));
        // Switching on starts the meter listening and a 1 s poll timer.
        QVERIFY(m_meter.listening);
        QVERIFY(s->soundTimer()->isActive());
        QCOMPARE(s->soundTimer()->interval(), 1000);

        // 35 × 0.02 = 0.7. The "exactly" rows hear 0.7 itself, and the "above" rows hear the next
        // float up. So only a strictly higher level fires.
        const float limit = 35.0f * 0.02f;
        m_meter.hear(0.02f, above ? std::nextafter(limit, 1.0f) : limit);
        // One poll by hand in place of the timer.
        s->checkSoundValue();
        if (continuous) {
            // In continuous mode a loud enough sound starts a burst; in single mode it takes one
            // shot.
            QCOMPARE(s->isBursting(), above);
            // Stopped so no real tick adds frames after the check.
            if (s->captureTimer())
                s->captureTimer()->stop();
        } else {
            QCOMPARE(s->heldFrames(), above ? 1 : 0);
        }
        // The meter is paused only when the trigger fires.
        QCOMPARE(m_meter.pauses > 0, above);

        QTest::mouseClick(sound, Qt::LeftButton); // off again
        // If a burst started, the sound button is locked, as burstHandsOnTheHeldFrames shows, so
        // the click changes nothing and these checks are skipped.
        if (!continuous || !above) {
            QVERIFY(!s->isSoundTriggerOn());
            QVERIFY(!s->soundTimer()->isActive());
            QVERIFY(!m_meter.listening);
        }
    }

    // The microphone delivers its input in chunks (200 ms each here) and the trigger polls once a second.
    // Trace: '^' the trigger is switched on (chunks before it reach a meter already listening), '.' a quiet
    // room, 'C' a chunk holding a clap, 'S' the shutter's click (as sharp as a clap), 'T' a loud steady tone,
    // '|' a poll.
    void soundTriggerHearsEveryChunkBeforeAPoll_data()
    {
        QTest::addColumn<QString>("trace");
        QTest::addColumn<int>("shots");
        QTest::newRow("clap in the first chunk") << "^C....|" << 1;
        QTest::newRow("clap in the third chunk") << "^..C..|" << 1;
        QTest::newRow("clap in the last chunk") << "^....C|" << 1;
        // Two claps in one second between polls give one shot.
        QTest::newRow("two claps, one second") << "^C..C.|.....|" << 1;
        // The click heard in the chunk right after a shot is not taken as a second clap.
        QTest::newRow("the shutter's click") << "^..C..|S....|.....|" << 1;
        // Claps in separate polls, with a quiet poll between, give two shots.
        QTest::newRow("claps two seconds apart") << "^C....|.....|...C.|" << 2;
        QTest::newRow("silence") << "^.....|.....|.....|" << 0;
        // Input heard before the trigger is switched on is ignored, though the meter was already
        // listening.
        QTest::newRow("clap before switching on") << "C^|.....|.....|" << 0;
        // A loud steady tone never counts as a clap.
        QTest::newRow("steady tone") << "^TTTTT|TTTTT|TTTTT|" << 0;
        // Nor does the first chunk of a tone that goes on.
        QTest::newRow("tone from the last chunk on") << "^....T|TTTTT|" << 0;
    }
    void soundTriggerHearsEveryChunkBeforeAPoll()
    {
        QFETCH(QString, trace);
        QFETCH(int, shots);
        auto *s = makeScreen();
        slider()->userSetValue(0.5f);
        // Listening begins before the trace, so chunks ahead of '^' reach the meter.
        m_meter.listen();
        for (const QChar step : trace) {
            switch (step.toLatin1()) {
            case '^':
                QTest::mouseClick(button("soundBtn"), Qt::LeftButton);
                s->soundTimer()->stop(); // the test polls by hand
                break;
            case '.':
                m_meter.hear(0.01f, 0.03f);
                break;
            case 'C':
                m_meter.hear(0.02f, 0.9f);
                break;
            case 'S':
                // The same levels as a clap, so only the timing after a shot sets the click apart.
                m_meter.hear(0.02f, 0.9f);
                break;
            case 'T':
                m_meter.hear(0.4f, 0.63f);
                break;
            case '|':
                s->checkSoundValue();
                break;
            }
        }
        // Each shot in single mode holds one frame, so held frames count the shots.
        QCOMPARE(s->heldFrames(), shots);
    }

    void leavingTheScreenClosesTheMicrophone_data()
    {
        QTest::addColumn<bool>("toSavedGifs");
        QTest::newRow("saved-GIF grid") << true;
        QTest::newRow("effect chooser") << false;
    }
    void leavingTheScreenClosesTheMicrophone()
    {
        QFETCH(bool, toSavedGifs);
        auto *s = makeScreen();
        slider()->userSetValue(0.5f);
        QTest::mouseClick(button("soundBtn"), Qt::LeftButton);
        QVERIFY(m_meter.listening);
        if (toSavedGifs) {
            // The saved-GIF button pushes another screen straight away.
            QTest::mouseClick(button("rightBtn"), Qt::LeftButton);
        } else {
            m_meter.hear(0.01f, 0.9f);
            s->checkSoundValue(); // the clap's shot leaves the meter paused
            QCOMPARE(s->heldFrames(), 1);
            QVERIFY(!m_meter.listening);
            // A second frame makes Next visible; Next then pushes the effect chooser.
            QTest::mouseClick(button("camSingleBtn"), Qt::LeftButton);
            QTest::mouseClick(button("rightNextBtn"), Qt::LeftButton);
        }
        QTRY_VERIFY(m_stage->nav->topViewController() != s);
        // Leaving closes the meter, not just pauses it, and stops polling.
        QVERIFY(!m_meter.open);
        QVERIFY(!s->soundTimer()->isActive());

        m_stage->nav->popViewControllerAnimated(false);
        QTRY_COMPARE(m_stage->nav->topViewController(), s);
        // On return the trigger is off and must be switched on again.
        QVERIFY(!s->isSoundTriggerOn());
        QCOMPARE(button("soundBtn")->imageName(), QStringLiteral("button_sound_off.png"));
        QVERIFY(!m_meter.open);
        QVERIFY(!s->soundTimer()->isActive());
    }

    // Sound is on and the burst's timer is stopped, so each captureSaveToArray is one tick.
    void loudSoundStopsABurstOnlyOnceTwoFramesAreHeld()
    {
        auto *s = makeScreen();
        QTest::mouseClick(button("soundBtn"), Qt::LeftButton);
        QTest::mouseClick(button("camBtn"), Qt::LeftButton);
        s->captureTimer()->stop();
        m_meter.hear(0.01f, 0.9f);
        s->captureSaveToArray();
        // With only one frame held, a loud poll leaves the burst running.
        s->checkSoundValue();
        QVERIFY(s->isBursting());
        QVERIFY(!topChooser());
        s->captureSaveToArray();
        // With two frames held, the same sound stops the burst and hands on both.
        s->checkSoundValue();
        QVERIFY(topChooser());
        QCOMPARE(topChooser()->capturedImages.size(), 2);
    }

    void oneClapTakesOnePicture()
    {
        auto *s = makeScreen();
        slider()->userSetValue(0.5f);
        QTest::mouseClick(button("soundBtn"), Qt::LeftButton);
        m_meter.hear(0.01f, 0.9f);
        // Four polls after one clap take a single shot.
        for (int second = 0; second < 4; ++second)
            s->checkSoundValue();
        QCOMPARE(s->heldFrames(), 1);
        // A new clap is needed for the next shot.
        m_meter.hear(0.01f, 0.9f);
        s->checkSoundValue();
        QCOMPARE(s->heldFrames(), 2);
    }

    void singleShotFlashLiesUnderTheControls()
    {
        auto *s = makeScreen();
        QVERIFY(s->glView());
        slider()->userSetValue(0.5f);
        s->singleCapture();
        auto *flash = s->findChild<QLabel *>(QStringLiteral("gif_light.png"));
        QVERIFY(flash && flash->isVisible());
        // children() lists siblings in stacking order, and raise() and lower() move a widget to
        // the end or the start. So a later index means drawn on top. The flash must lie above the
        // camera view but under the controls.
        const QObjectList stack = flash->parentWidget()->children();
        QVERIFY(stack.indexOf(flash) > stack.indexOf(s->glView()));
        for (const char *name : {"camSingleBtn", "soundBtn", "cameraSwitchBtn"}) {
            QCOMPARE(button(name)->parentWidget(), flash->parentWidget());
            QVERIFY2(stack.indexOf(flash) < stack.indexOf(button(name)), name);
        }
    }

    void soundWithoutMicrophoneSaysSoAndStaysOff()
    {
        auto *s = makeScreen();
        m_meter.available = false;
        auto *sound = button("soundBtn");
        QTest::mouseClick(sound, Qt::LeftButton);
        QVERIFY(Alert::last());
        QCOMPARE(Alert::last()->message(), QStringLiteral("No microphone was found"));
        QVERIFY(!s->isSoundTriggerOn());
        QCOMPARE(sound->imageName(), QStringLiteral("button_sound_off.png"));
        QVERIFY(!m_meter.listening);
        // The sound timer may not exist yet when the trigger was never switched on.
        QVERIFY(!s->soundTimer() || !s->soundTimer()->isActive());
    }

    void layoutsAndTheAlbumPopover_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("cameraLess");
        QTest::addColumn<bool>("message");
        // In the "camera" row the x of 69 is closer than the popover's half width of 160 to the
        // window edge, so only the height is checked. At x 388 the centring is checked too.
        QTest::addColumn<QPoint>("anchor"); // window coordinates of the anchor's top centre
        QTest::addColumn<bool>("withoutShaders");
        QTest::newRow("camera") << QString() << QStringLiteral("synthetic") << false << false
                                << QPoint(69, 847) << false;
        // A known camera-less model picks the camera-less layout without any message.
        QTest::newRow("camera-less model") << QStringLiteral("iPad1,1") << QStringLiteral("synthetic") << true
                                           << false << QPoint(388, 760) << false;
        // A missing camera or missing preview shaders also give that layout, with a message shown.
        QTest::newRow("no camera") << QString() << QStringLiteral("none") << true << true << QPoint(388, 760)
                                   << false;
        QTest::newRow("no preview shaders")
            << QString() << QStringLiteral("synthetic") << true << true << QPoint(388, 760) << true;
    }
    void layoutsAndTheAlbumPopover()
    {
        QFETCH(QString, model);
        QFETCH(QString, source);
        QFETCH(bool, cameraLess);
        QFETCH(bool, message);
        QFETCH(QPoint, anchor);
        QFETCH(bool, withoutShaders);
        // An empty directory used as the bundle leaves the screen with no shader files to load.
        QTemporaryDir emptyBundle;
        const QByteArray bundle = qgetenv("MIRVOGIF_BUNDLE");
        // Runs on every exit, including an early return from a failed check. It puts the variable
        // back and resets Bundle, so later tests see the real bundle.
        auto restore = qScopeGuard([&] {
            qputenv("MIRVOGIF_BUNDLE", bundle);
            Bundle::reset();
        });
        if (withoutShaders) {
            qputenv("MIRVOGIF_BUNDLE", emptyBundle.path().toUtf8());
            // Bundle is reset after each change of the variable.
            Bundle::reset();
        }
        auto &env = mirvotest::TestEnv::instance();
        env.setConfig(QStringLiteral("device/model"), model);
        env.setConfig(QStringLiteral("camera/source"), source);
        auto *s = makeScreen();
        QCOMPARE(s->isCameraLess(), cameraLess);
        QCOMPARE(s->glView() == nullptr, cameraLess);
        QCOMPARE(s->camera() == nullptr, cameraLess);
        QCOMPARE(s->findChild<QWidget *>(QStringLiteral("cameraMessage")) != nullptr, message);
        auto *picker = button("imagePickerBtn");
        if (cameraLess) {
            // Without a camera the picker becomes a large button in the middle of the screen,
            // inside a container set 20 pixels from the top.
            QCOMPARE(picker->geometry(), QRect(80, 738, 609, 83));
            QCOMPARE(picker->parentWidget()->geometry(), QRect(0, 20, 768, 1004));
            QCOMPARE(s->findChild<QLabel *>(QStringLiteral("pickerLabel"))->text(),
                     QStringLiteral("Choose pictures from albums"));
            // The capture controls are not built at all.
            for (const char *name : {"camBtn", "camSingleBtn", "soundBtn"})
                QVERIFY(!s->findChild<QWidget *>(name));
            // Nothing to capture with: never a frame.
            s->cameraAction();
            // Both capture entry points must be harmless when there is no camera.
            s->singleCapture();
            QCOMPARE(s->heldFrames(), 0);
            QVERIFY(!topChooser());
        } else {
            // With a camera the picker is a small button at the bottom left.
            QCOMPARE(picker->geometry(), QRect(0, 843, 140, 80));
        }
        QVERIFY(button("leftBtn")->isEnabled());
        QVERIFY(button("rightBtn")->isEnabled());

        QTest::mouseClick(picker, Qt::LeftButton);
        // Opening the album reports entry point 1.
        QCOMPARE(m_app->imageFrom, 1);
        Popover *pop = s->popoverController();
        QVERIFY(pop && pop->isPopoverVisible());
        QCOMPARE(pop->popoverContentSize(), QSize(320, 517));
        const QRect content = pop->contentFrame();
        // The content's bottom edge must fall within 40 pixels above the anchor's top.
        QVERIFY2(content.bottom() < anchor.y() && content.bottom() > anchor.y() - 40,
                 qPrintable(QStringLiteral("content bottom %1").arg(content.bottom())));
        if (anchor.x() - 160 > 4) // a popover near the edge is pushed inside the window
            QVERIFY(std::abs(content.center().x() - anchor.x()) <= 2);
        auto *album = qobject_cast<ImagesPickerVC *>(pop->content());
        QVERIFY(album);
        // The album knows the screen that opened it.
        QCOMPARE(album->parentVC(), s);
        s->dismissPopover();
        QVERIFY(!pop->isPopoverVisible());
    }

    void savedGifsButtonPushesTheGrid()
    {
        makeScreen();
        QTest::mouseClick(button("rightBtn"), Qt::LeftButton);
        // The saved-GIF button reports entry point 2 and pushes the grid. The test waits for the
        // push to finish, then checks the top screen by class name.
        QCOMPARE(m_app->imageFrom, 2);
        QTRY_VERIFY(!m_stage->nav->isTransitioning());
        QCOMPARE(QString::fromLatin1(m_stage->nav->topViewController()->metaObject()->className()),
                 QStringLiteral("LocalGifViewController"));
    }

    void ratedPlistIsWrittenOnlyWhenAbsent_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("absent") << false;
        QTest::newRow("present") << true;
    }
    void ratedPlistIsWrittenOnlyWhenAbsent()
    {
        QFETCH(bool, present);
        const QString path = libraryFile(QStringLiteral("rated.plist"));
        // In the "present" row the file holds 123.5, which must survive screen creation untouched.
        if (present)
            QVERIFY(Plist::write(path, QVariantMap{{QStringLiteral("InstallTime"), 123.5}}));
        const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        makeScreen();
        const double after = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        const QVariantMap dict = Plist::read(path).toMap();
        // The file holds exactly one key, InstallTime, stored as a double.
        QCOMPARE(dict.keys(), QStringList{QStringLiteral("InstallTime")});
        const QVariant t = dict.value(QStringLiteral("InstallTime"));
        QCOMPARE(t.typeId(), QMetaType::Double);
        if (present) {
            QCOMPARE(t.toDouble(), 123.5);
        } else {
            // A fresh value is seconds since the epoch, taken during makeScreen. The bounds allow
            // for whole-second rounding. For example, with before at 1000.4 any value from 1000 to
            // after + 1 passes.
            QVERIFY(t.toDouble() >= std::floor(before) && t.toDouble() <= after + 1);
        }
    }

    void helpOverlayAndItsMarker_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("image");
        QTest::newRow("english") << QStringList() << QStringLiteral("help_home_en.png");
        QTest::newRow("chinese") << QStringList{QStringLiteral("zh-Hans"), QStringLiteral("en")}
                                 << QStringLiteral("help_home.png");
    }
    void helpOverlayAndItsMarker()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, image);
        const QString marker = libraryFile(QStringLiteral("seenhelphome.cache"));
        // Without the marker the overlay shows on a new screen.
        QFile::remove(marker);
        // An empty list leaves the language setting as the fresh home has it, which picks the
        // English image.
        if (!languages.isEmpty())
            UserDefaults::standard().setValue(QStringLiteral("AppleLanguages"), languages);
        auto *s = makeScreen();
        auto *help = button("helpOverlay");
        QVERIFY(help->isVisible());
        // The overlay covers the whole 768 x 1024 window.
        QCOMPARE(help->geometry(), QRect(0, 0, 768, 1024));
        QCOMPARE(help->imageName(), image);
        // Tapping hides it and writes the marker.
        QTest::mouseClick(help, Qt::LeftButton);
        QVERIFY(!help->isVisible());
        QVERIFY(QFile::exists(marker));
        // The overlay reappears on the press itself, before the release.
        QTest::mousePress(button("mirvoBtn"), Qt::LeftButton); // on touch down
        QVERIFY(help->isVisible());
        QTest::mouseRelease(button("mirvoBtn"), Qt::LeftButton);
        Q_UNUSED(s);

        // makeScreen builds a new stage, and the marker now exists.
        makeScreen(); // a screen built later starts with the overlay hidden
        QVERIFY(!button("helpOverlay")->isVisible());
    }

    void uprightSceneGivesUprightBlock_data()
    {
        QTest::addColumn<int>("swaps");
        QTest::addColumn<int>("cameraType");
        QTest::addColumn<int>("markerX");
        // The screen opens on the front camera, whose preview is a mirror.
        QTest::newRow("front camera") << 0 << 1 << 640 - 106;
        QTest::newRow("back camera") << 1 << 0 << 106;
    }
    void uprightSceneGivesUprightBlock()
    {
        QFETCH(int, swaps);
        QFETCH(int, cameraType);
        QFETCH(int, markerX);
        auto *s = makeScreen();
        QVERIFY(s->glView());
        auto *src = qobject_cast<CameraSourceSynthetic *>(s->camera()->source());
        QVERIFY(src);
        // With the built-in pattern off, only the fed scene reaches the view.
        src->setPatternEnabled(false);
        for (int i = 0; i < swaps; ++i)
            QTest::mouseClick(button("cameraSwitchBtn"), Qt::LeftButton);
        // One tap of the switch button moves from the front camera (type 1) to the back one (type
        // 0).
        QCOMPARE(s->camera()->CameraType(), cameraType);

        // An upright webcam picture: sky above green ground, a red square on the ground, left of the
        // middle 360 x 480 part that the portrait view shows.
        QImage scene(640, 480, QImage::Format_ARGB32);
        scene.fill(QColor(30, 160, 40));
        for (int y = 0; y < 192; ++y)
            for (int x = 0; x < 640; ++x)
                scene.setPixelColor(x, y, QColor(40, 90, 230));
        for (int y = 300; y < 340; ++y)
            for (int x = 180; x < 220; ++x)
                scene.setPixelColor(x, y, Qt::red);
        src->feed(scene);

        auto isRed = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
        auto isSky = [](QColor c) { return c.blue() > 180 && c.red() < 80 && c.green() < 130; };
        auto isGround = [](QColor c) { return c.green() > 120 && c.blue() < 80 && c.red() < 80; };
        QImage img;
        // Frames reach the view asynchronously, so the grab is repeated until the marker's pixel
        // turns red.
        QTRY_VERIFY((img = ColorTrackingGLView::imageWithBuffer(s->glView()->glToUIImage()),
                     isRed(img.pixelColor(markerX, 445))));
        for (int x : {20, 320, 620}) {
            // Sky at row 20 and ground at row 620, across the whole width, show the block is not
            // upside down.
            QVERIFY(isSky(img.pixelColor(x, 20)));
            QVERIFY(isGround(img.pixelColor(x, 620)));
        }
        // Red must not appear at the mirrored spot, which would mean a wrong left-right flip.
        QVERIFY(!isRed(img.pixelColor(640 - markerX, 445)));
        // What the view shows is what is captured: view row 104 is the block's first row.
        QVERIFY(isRed(s->glView()->presentedImage().pixelColor(markerX, 445 + 104)));
    }

    void heldGrabsKeepTheirPixels()
    {
        // Grabs reuse blocks nobody holds any more; a block still held must never be filled again.
        QWidget host;
        QString why;
        std::unique_ptr<ColorTrackingGLView> view(
            ColorTrackingGLView::initWithFrame(QRect(0, 0, 640, 824), &host, &why));
        QVERIFY2(view, qPrintable(why));
        auto grabOf = [&](float red, float blue) {
            view->setDisplayFramebuffer();
            // Each grab clears the display framebuffer to a known colour, so its first bytes show
            // which grab a block came from.
            view->context()->functions()->glClearColor(red, 0, blue, 1);
            view->context()->functions()->glClear(GL_COLOR_BUFFER_BIT);
            return view->glToUIImage();
        };
        // The test reads byte 0 as red and byte 2 as blue.
        auto firstRed = [](const QByteArray &b) { return uchar(b.at(0)); };
        QList<QByteArray> held;
        for (int i = 0; i < 25; ++i) // more than a burst holds
            held << grabOf(i / 25.0f, 0);
        for (int i = 0; i < 25; ++i)
            QVERIFY(std::abs(firstRed(held[i]) - i * 255 / 25) <= 1);
        // Dropping the held grabs frees their blocks for reuse.
        held.clear();
        const QByteArray red = grabOf(1, 0), blue = grabOf(0, 1);
        // Grabs taken after the release hold their own colours: pure red, then pure blue.
        QCOMPARE(firstRed(red), uchar(255));
        QCOMPARE(firstRed(blue), uchar(0));
        QCOMPARE(uchar(blue.at(2)), uchar(255));
    }

private:
    TakePictureViewController *makeScreen()
    {
        // The old stage is destroyed before the new screen is created, so only one main window
        // exists at a time.
        m_stage.reset(); // one main window at a time
        auto *s = new TakePictureViewController;
        m_stage = std::make_unique<mirvotest::Stage>(s);
        return s;
    }
    platform::ImageButton *button(const char *name) const
    {
        // Looks the button up by object name through the stage.
        return m_stage->button(QString::fromLatin1(name));
    }
    // The first ThumbSlider found under the stage's window.
    platform::ThumbSlider *slider() const { return m_stage->window->findChild<platform::ThumbSlider *>(); }
    ChooseLomoViewController *topChooser() const
    {
        // Null when there is no stage, and null when the top screen is not a chooser, because
        // qobject_cast returns null for other types.
        return m_stage ? qobject_cast<ChooseLomoViewController *>(m_stage->nav->topViewController())
                       : nullptr;
    }

    std::unique_ptr<AppDelegate> m_app;
    // Lives for the whole run; init resets it before each test.
    mirvotest::FakeLevelMeter m_meter;
    // Replaced by each makeScreen, and destroyed in cleanup after open alerts are answered.
    std::unique_ptr<mirvotest::Stage> m_stage;
};

MIRVO_TEST_MAIN(TestTakePicture)
#include "tst_takepicture.moc"
