/*
 * Drives the GIF editor screen through real mouse clicks on a fresh Stage per test. The Stage
 * provides the navigation stack, the app state and the root screen. init resets the home directory
 * and builds the Stage, and openEditor pushes an editor over colour fixture frames. Checks cover
 * speed and play-order changes, toggling thumbnails, and each path of Done (refusal, encoding,
 * showing the kept GIF again, failing to save). They also cover leaving by Back or Home, the help
 * overlay's seen marker, and where the share sheet's Home button leads. cleanup closes alerts and
 * drops the Stage so nothing carries into the next test.
 */
#include "support/SmallDisk.h"
#include "support/Stage.h"
#include "support/TestEnv.h"

#include "editor/AnimatedImageView.h"
#include "editor/GifEditViewController.h"
#include "editor/GifEncoder.h"
#include "editor/RoadFixtures.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Paths.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Animation.h"
#include "platform/ui/FlipTransition.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/ThumbSlider.h"
#include "share/hub/ShareGifViewController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QSignalSpy>

using mirvotest::Stage;

namespace {
// The .gif files in the documents folder, used to see whether Done wrote anything.
QStringList gifsInDocuments()
{
    return QDir(platform::Paths::documents()).entryList({"*.gif"}, QDir::Files);
}

// The share screen inside the topmost sheet, or nullptr when no sheet is open.
ShareGifViewController *openShareScreen()
{
    platform::Sheet *sheet = platform::Sheet::topSheet();
    if (!sheet)
        return nullptr;
    return sheet->findChild<ShareGifViewController *>();
}

// Clicks the first button of each open alert so that none survives into the next test.
void closeAlerts()
{
    for (platform::Alert *a : platform::Alert::openAlerts())
        a->clickButton(0);
}
} // namespace

class TestGifEdit : public QObject {
    Q_OBJECT
    std::unique_ptr<Stage> stage;
    // Cleared in cleanup so that no test reaches an editor left over from the previous one.
    GifEditViewController *editor = nullptr;
    // Kept here so a test can inspect the very list handed to the editor, for example that Back
    // empties it.
    SharedFrameList frames;

    // Waits until the editor has appeared before clearing gifChanged, so later checks see only
    // what the test itself changed.
    void openEditor(int count)
    {
        frames = std::make_shared<FrameList>(roadtest::colourFrames(count));
        editor = new GifEditViewController;
        editor->setCapturedImages(frames);
        stage->nav->pushViewController(editor, false);
        QTRY_VERIFY(editor->isAppeared());
        stage->app->gifChanged = false;
    }
    // Presses on the thumb's current centre before moving, because a tap elsewhere on the track
    // moves nothing, as aTapOnTheTrackMovesNothing shows. The release lands on the target's thumb
    // centre.
    void dragSliderTo(float value)
    {
        platform::ThumbSlider *s = editor->speedSlider;
        const int y = s->height() / 2;
        QTest::mousePress(s, Qt::LeftButton, {}, QPoint(s->thumbCentre(s->value()), y));
        QTest::mouseMove(s, QPoint(s->thumbCentre(value), y));
        QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(s->thumbCentre(value), y));
    }
    // The spy exists before the click so the finish signal cannot be missed. An empty result means
    // encoding did not finish within 30 s.
    QByteArray encodeOnce()
    {
        QSignalSpy done(editor, &GifEditViewController::encodingFinished);
        QTest::mouseClick(editor->doneBtn, Qt::LeftButton);
        if (!done.wait(30000))
            return {};
        return editor->gifData;
    }

private slots:
    // A fresh home per test keeps defaults, documents and the help marker from leaking between
    // tests.
    void init()
    {
        mirvotest::TestEnv::instance().resetHome();
        stage = std::make_unique<Stage>();
    }
    void cleanup()
    {
        // Alerts are closed while the Stage still exists, before it is destroyed.
        closeAlerts();
        stage.reset();
        editor = nullptr;
    }

    // A new editor plays forward at 0.15 s, so the preview lasts 12 × 0.15 s and the forward timer
    // ticks every 150 ms.
    void startsForwardAtTheMiddleSpeedWithEveryFrame()
    {
        openEditor(12);
        QCOMPARE(editor->playOrder(), 0);
        QCOMPARE(editor->gifIntervalTime, 0.15f);
        QCOMPARE(editor->previewAllView->animationImages().size(), 12);
        QCOMPARE(editor->previewAllView->animationDuration(), 12 * double(0.15f));
        QVERIFY(editor->previewAllView->isAnimating());
        QCOMPARE(editor->imageButton.size(), 12);
        QCOMPARE(editor->imageButton.at(11)->geometry(), QRect(93 + 59, 827, 52, 59));
        // The used-flags hold 40 entries, all true, even though only 12 frames exist.
        QCOMPARE(editor->imageConvertYesOrNo, QList<bool>(40, true));
        QVERIFY(editor->gifBoxABTimer.isActive());
        QCOMPARE(editor->gifBoxABTimer.interval(), 150);
    }

    // The "middle" row drags to 0.1 but expects the thumb to snap to 0.
    void speedFromTheSlider_data()
    {
        QTest::addColumn<float>("at");
        QTest::addColumn<bool>("forwardAndBack");
        QTest::addColumn<float>("interval");
        QTest::addColumn<float>("thumb");
        QTest::newRow("slow") << -1.0f << false << 0.25f << -0.93f;
        QTest::newRow("middle") << 0.1f << false << 0.15f << 0.0f;
        QTest::newRow("fast") << 1.0f << false << 0.05f << 0.92f;
        QTest::newRow("slow, forward and back") << -1.0f << true << 0.25f << -0.93f;
    }
    // A click at the far-right thumb position, without grabbing the thumb, emits no valueChanged,
    // keeps 0.15 s and leaves gifChanged false.
    void aTapOnTheTrackMovesNothing()
    {
        openEditor(10);
        platform::ThumbSlider *s = editor->speedSlider;
        const float before = s->value();
        QSignalSpy moved(s, &platform::ThumbSlider::valueChanged);
        QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->thumbCentre(1.0f), s->height() / 2));
        QCOMPARE(moved.count(), 0);
        QCOMPARE(s->value(), before);
        QCOMPARE(editor->gifIntervalTime, 0.15f);
        QVERIFY(!stage->app->gifChanged);
    }

    void speedFromTheSlider()
    {
        QFETCH(float, at);
        QFETCH(bool, forwardAndBack);
        QFETCH(float, interval);
        QFETCH(float, thumb);
        openEditor(10);
        if (forwardAndBack) {
            // Two clicks from forward (0) reach forward and back (2).
            QTest::mouseClick(editor->playOrderBtn, Qt::LeftButton);
            QTest::mouseClick(editor->playOrderBtn, Qt::LeftButton);
            QCOMPARE(editor->playOrder(), 2);
        }
        // Cleared again because the play order clicks set it.
        stage->app->gifChanged = false;
        dragSliderTo(at);
        QVERIFY(stage->app->gifChanged);
        QCOMPARE(editor->gifIntervalTime, interval);
        QCOMPARE(editor->speedSlider->value(), thumb);
        // Forward and back doubles the preview, so 10 frames give 20 images.
        const int images = forwardAndBack ? 20 : 10;
        QCOMPARE(editor->previewAllView->animationImages().size(), images);
        QCOMPARE(editor->previewAllView->animationDuration(), double(interval) * images);
        // The running timer must match the order: ABA for forward and back, AB for forward.
        QTimer &timer = forwardAndBack ? editor->gifBoxABATimer : editor->gifBoxABTimer;
        QVERIFY(timer.isActive());
        // The interval is rounded to whole milliseconds, as 0.25 s gives 250.
        QCOMPARE(timer.interval(), int(interval * 1000 + 0.5f));
    }

    // Clicks from forward step through reverse, forward and back, and forward again. Each step
    // marks the GIF changed, sets the preview length, and leaves exactly one of the three timers
    // running.
    void playOrderCyclesWithItsDuration()
    {
        openEditor(20);
        struct Step {
            int order;
            int images;
            QTimer *timer;
        };
        const QList<Step> steps = {{1, 20, &editor->gifBoxBATimer},
                                   {2, 40, &editor->gifBoxABATimer},
                                   {0, 20, &editor->gifBoxABTimer}};
        for (const Step &s : steps) {
            stage->app->gifChanged = false;
            QTest::mouseClick(editor->playOrderBtn, Qt::LeftButton);
            QCOMPARE(editor->playOrder(), s.order);
            QVERIFY(stage->app->gifChanged);
            QCOMPARE(editor->previewAllView->animationImages().size(), s.images);
            QCOMPARE(editor->previewAllView->animationDuration(), s.images * double(0.15f));
            QVERIFY(s.timer->isActive());
            QCOMPARE(int(editor->gifBoxABTimer.isActive()) + int(editor->gifBoxBATimer.isActive()) +
                         int(editor->gifBoxABATimer.isActive()),
                     1);
        }
        // Forward and back with one frame off: 38 images.
        QTest::mouseClick(editor->playOrderBtn, Qt::LeftButton);
        // Two more clicks from forward return to forward and back.
        QTest::mouseClick(editor->playOrderBtn, Qt::LeftButton);
        // A press (not a click) turns frame 4 off, leaving 19 frames, doubled to 38.
        QTest::mousePress(editor->imageButton.at(4), Qt::LeftButton);
        QCOMPARE(editor->previewAllView->animationImages().size(), 38);
        QCOMPARE(editor->previewAllView->animationDuration(), 38 * double(0.15f));
        // With frame 4 gone, image 18 ends the forward half on fixture 19, and image 19 repeats it
        // to start the back half.
        QCOMPARE(roadtest::fixtureIndex(editor->previewAllView->animationImages().at(19)), 19);
        QCOMPARE(roadtest::fixtureIndex(editor->previewAllView->animationImages().at(18)), 19);
    }

    // A toggle turns the thumbnail over: used -> unused from the left, back from the right, in 0.3 s.
    void thumbnailsTurnOverAsTheyToggle()
    {
        openEditor(5);
        platform::ImageButton *b = editor->imageButton.at(2);
        // Turns real animation on so the flip can be seen in progress, and turns it back off at
        // the end.
        platform::Animation::setInstant(false);
        // The first press turns the frame off with a flip from the left; the second turns it back
        // on with a flip from the right.
        for (auto from : {platform::FlipTransition::From::Left, platform::FlipTransition::From::Right}) {
            QElapsedTimer sincePress;
            sincePress.start();
            QTest::mousePress(b, Qt::LeftButton);
            auto *flip = editor->findChild<platform::FlipTransition *>();
            QVERIFY(flip);
            QCOMPARE(flip->view(), b);
            QCOMPARE(flip->from(), from);
            // While the flip runs, the button itself is hidden and only the transition is shown.
            QVERIFY(!b->isVisible() && flip->isVisible());
            // The state is already the new one; only the picture turns.
            QCOMPARE(editor->imageConvertYesOrNo.at(2), from == platform::FlipTransition::From::Right);
            // The flip may not vanish before its full duration has passed since the press.
            QTRY_VERIFY_WITH_TIMEOUT(!editor->findChild<platform::FlipTransition *>(), 10000);
            QVERIFY2(sincePress.elapsed() >= platform::FlipTransition::kDurationMs,
                     qPrintable(QString::number(sincePress.elapsed())));
            QVERIFY(b->isVisible());
            // Each press is released so that the next press counts as a new touch.
            QTest::mouseRelease(b, Qt::LeftButton);
        }
        platform::Animation::setInstant(true);
        // After both flips the frame is used again and carries no dimming effect.
        QCOMPARE(editor->imageConvertYesOrNo.at(2), true);
        QVERIFY(!b->graphicsEffect());
    }

    // A press turning a frame off dims its button to opacity 0.2 and drops it from the shown
    // images (5 to 4). A second press restores both.
    void thumbnailsToggleFrames()
    {
        openEditor(5);
        platform::ImageButton *b = editor->imageButton.at(2);
        QTest::mousePress(b, Qt::LeftButton);
        QVERIFY(stage->app->gifChanged);
        QCOMPARE(editor->imageConvertYesOrNo.at(2), false);
        auto *fx = qobject_cast<QGraphicsOpacityEffect *>(b->graphicsEffect());
        QVERIFY(fx);
        QCOMPARE(fx->opacity(), 0.2);
        QCOMPARE(editor->showImagesArray.size(), 4);
        QTest::mouseRelease(b, Qt::LeftButton);
        QTest::mousePress(b, Qt::LeftButton);
        QCOMPARE(editor->imageConvertYesOrNo.at(2), true);
        QVERIFY(!b->graphicsEffect());
        QCOMPARE(editor->showImagesArray.size(), 5);
    }

    // Turning off frames 1 to 19 leaves one frame. Done then only shows the alert: no encoding, no
    // sheet and no file.
    void doneRefusesFewerThanTwoFrames()
    {
        openEditor(20);
        for (int i = 1; i < 20; ++i)
            QTest::mousePress(editor->imageButton.at(i), Qt::LeftButton);
        QCOMPARE(editor->showImagesArray.size(), 1);
        QTest::mouseClick(editor->doneBtn, Qt::LeftButton);
        QVERIFY(platform::Alert::last());
        QCOMPARE(platform::Alert::last()->message(), QStringLiteral("Please keep two frames at least"));
        QVERIFY(!editor->isEncoding());
        QVERIFY(!platform::Sheet::topSheet());
        QVERIFY(gifsInDocuments().isEmpty());
    }

    void doneEncodesThenShowsTheKeptGifUntilSomethingChanges()
    {
        openEditor(6);
        // The first argument of encodingFinished is the saved path, whose bytes must equal
        // gifData.
        QSignalSpy encodings(editor, &GifEditViewController::encodingFinished);
        const QByteArray first = encodeOnce();
        QVERIFY(!first.isEmpty());
        QCOMPARE(encodings.size(), 1);
        const QString path = encodings.at(0).at(0).toString();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), first);
        QCOMPARE(gifsInDocuments().size(), 1);

        ShareGifViewController *share = openShareScreen();
        QVERIFY(share);
        QCOMPARE(share->gifData(), first);
        QCOMPARE(platform::Sheet::topSheet()->containerFrame(), platform::Sheet::kSheetFrame);
        // Opening the share screen leaves the app holding a selected image.
        QVERIFY(!stage->app->mOrgSelectedImage.isNull());

        // Cancel, then Done with nothing changed: the same GIF again, no encoding.
        stage->app->gifChanged = true;
        // Cancel clears gifChanged, which was set just before so the clearing shows.
        QTest::mouseClick(share->cancelBtn, Qt::LeftButton);
        QVERIFY(!stage->app->gifChanged);
        QTRY_VERIFY(!platform::Sheet::topSheet());
        // Nothing changed, so Done shows the kept GIF again without encoding, and the count of
        // encodings stays at 1.
        QTest::mouseClick(editor->doneBtn, Qt::LeftButton);
        QVERIFY(!editor->isEncoding());
        QTRY_VERIFY(openShareScreen());
        QCOMPARE(openShareScreen()->gifData(), first);
        QCOMPARE(encodings.size(), 1);
        QTest::mouseClick(openShareScreen()->cancelBtn, Qt::LeftButton);
        QTRY_VERIFY(!platform::Sheet::topSheet());

        // The size changed in the settings and the sheet cancelled: a GIF of the new size.
        platform::UserDefaults::standard().setValue(QStringLiteral("gifSize"), 120);
        // The stored size is now 120, no longer the 240 the kept GIF was made at, so Done encodes
        // anew at 120 × 120.
        QTest::mouseClick(editor->doneBtn, Qt::LeftButton);
        QVERIFY(encodings.wait(30000));
        QCOMPARE(encodings.size(), 2);
        QCOMPARE(roadtest::decodeGif(editor->gifData).frames.value(0).size(), QSize(120, 120));
        QTRY_VERIFY(openShareScreen());
        QTest::mouseClick(openShareScreen()->cancelBtn, Qt::LeftButton);
        QTRY_VERIFY(!platform::Sheet::topSheet());

        // Any change encodes again.
        dragSliderTo(1.0f);
        // After the drag to the fast stop, the new GIF's delay is 50 ms.
        QTest::mouseClick(editor->doneBtn, Qt::LeftButton);
        QVERIFY(encodings.wait(30000));
        QCOMPARE(encodings.size(), 3);
        QCOMPARE(roadtest::decodeGif(editor->gifData).delaysMs.value(0), 50);
    }

    // Documents is replaced by a plain file, so saving fails. encodingFinished then carries an
    // empty path and an error text, the alert shows that text, and no sheet opens. The blocker is
    // removed at the end.
    void failedSaveShowsAnErrorAndNoShareScreen()
    {
        openEditor(4);
        const QString docs = platform::Paths::documents();
        QDir(docs).removeRecursively();
        QFile blocker(docs);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QSignalSpy encodings(editor, &GifEditViewController::encodingFinished);
        QTest::mouseClick(editor->doneBtn, Qt::LeftButton);
        QVERIFY(encodings.wait(30000));
        QVERIFY(encodings.at(0).at(0).toString().isEmpty());
        QVERIFY(!encodings.at(0).at(1).toString().isEmpty());
        QVERIFY(platform::Alert::last());
        QCOMPARE(platform::Alert::last()->message(), encodings.at(0).at(1).toString());
        QVERIFY(!platform::Sheet::topSheet());
        QVERIFY(editor->gifData.isEmpty());
        QVERIFY(QFileInfo(docs).isFile()); // nothing was written in its place
        QTRY_VERIFY(!editor->isEncoding());
        QFile::remove(docs);
    }

    // A copy of the shared pointer outlives the editor, so the test can see that Back empties the
    // list itself. The editor is then deleted and the root is on top again.
    void backEmptiesTheSharedList()
    {
        openEditor(8);
        const SharedFrameList shared = frames;
        QTest::mouseClick(editor->playOrderBtn, Qt::LeftButton);
        QPointer<GifEditViewController> gone = editor;
        QTest::mouseClick(editor->backBtn, Qt::LeftButton);
        QVERIFY(shared->isEmpty());
        QTRY_VERIFY(gone.isNull());
        QCOMPARE(stage->nav->topViewController(), stage->root);
    }

    // Posting BACKHOME_CAM pops and deletes the editor, returning to the root.
    void homeReturnsToTheFirstScreen()
    {
        openEditor(3);
        QPointer<GifEditViewController> gone = editor;
        platform::NotificationCenter::defaultCenter().post(QStringLiteral("BACKHOME_CAM"));
        QTRY_VERIFY(gone.isNull());
        QCOMPARE(stage->nav->topViewController(), stage->root);
    }

    // The overlay shows the first time. A click hides it and writes seenhelpedit.cache in the
    // library folder, and the help button shows it again. A new editor finds the marker and starts
    // with the overlay hidden.
    void helpOverlayShowsUntilSeen()
    {
        openEditor(3);
        QVERIFY(editor->helpOverlay->isVisible());
        QTest::mouseClick(editor->helpOverlay, Qt::LeftButton);
        QVERIFY(!editor->helpOverlay->isVisible());
        QVERIFY(QFile::exists(platform::Paths::library() + QStringLiteral("/seenhelpedit.cache")));
        QTest::mouseClick(editor->helpBtn, Qt::LeftButton);
        QVERIFY(editor->helpOverlay->isVisible());
        QTest::mouseClick(editor->helpOverlay, Qt::LeftButton);

        auto *next = new GifEditViewController;
        QVERIFY(!next->helpOverlay->isVisibleTo(next));
        delete next;
    }

    // The help seen on a nearly full disk: an empty marker needs no page, so it is kept even with none free;
    // on a disk that cannot take even an empty file, the user is told the help will show again, and it does.
    void helpMarkerOnAFullDisk_data()
    {
        QTest::addColumn<bool>("noNewFile");
        QTest::newRow("no page free") << false;
        QTest::newRow("no new file") << true;
    }
    void helpMarkerOnAFullDisk()
    {
        QFETCH(bool, noNewFile);
        const mirvotest::SmallDisk disk;
        openEditor(3);
        {
            // The disk is limited only inside these braces, around the click that writes the
            // marker.
            const auto room = noNewFile ? disk.leaveNoNewFile() : disk.leaveRoom(0);
            // Skips when no small disk can be mounted.
            if (!room)
                QSKIP("No disk could be mounted to run out of files on.");
            QTest::mouseClick(editor->helpOverlay, Qt::LeftButton);
        }
        QVERIFY(!editor->helpOverlay->isVisible());
        const QString marker = platform::Paths::library() + QStringLiteral("/seenhelpedit.cache");
        // The empty marker is kept when no page is free, but not when no new file can be made.
        QCOMPARE(QFile::exists(marker), !noNewFile);
        if (noNewFile) {
            QTRY_VERIFY(platform::Alert::last());
            mirvotest::shot(platform::Alert::last(), "help-marker-not-kept");
            QVERIFY2(platform::Alert::last()->message().startsWith("The help will show again next time: "),
                     qPrintable(platform::Alert::last()->message()));
        } else {
            QVERIFY(!platform::Alert::last());
        }
        // A new editor shows the help again only when the marker could not be kept.
        auto *next = new GifEditViewController;
        QCOMPARE(next->helpOverlay->isVisibleTo(next), noNewFile);
        delete next;
    }

    // Camera (0) and album (1) both lead to BACKHOME_CAM; saved GIFs (2) lead to BACKHOME_LOCAL.
    void shareSheetHomeGoesWhereTheGifCameFrom_data()
    {
        QTest::addColumn<int>("imageFrom");
        QTest::addColumn<QString>("posted");
        QTest::newRow("camera") << 0 << "BACKHOME_CAM";
        QTest::newRow("album") << 1 << "BACKHOME_CAM";
        QTest::newRow("saved GIFs") << 2 << "BACKHOME_LOCAL";
    }
    void shareSheetHomeGoesWhereTheGifCameFrom()
    {
        QFETCH(int, imageFrom);
        QFETCH(QString, posted);
        QStringList heard;
        QObject listener;
        // Both names are observed, so posting the wrong one would show up in `heard`.
        for (const QString name : {QStringLiteral("BACKHOME_CAM"), QStringLiteral("BACKHOME_LOCAL")})
            platform::NotificationCenter::defaultCenter().addObserver(
                &listener, name, [&heard](const platform::Notification &n) { heard << n.name; });
        stage->app->imageFrom = imageFrom;
        stage->app->gifChanged = true;
        // The share screen opens over the root with just the "GIF89a" bytes, without any editor.
        ShareGifViewController *share = ShareGifViewController::presentFrom(stage->root, "GIF89a");
        QCOMPARE(platform::Sheet::topSheet()->containerFrame(), platform::Sheet::kSheetFrame);
        QTest::mouseClick(share->homeBtn, Qt::LeftButton);
        QCOMPARE(heard, QStringList{posted});
        QVERIFY(stage->app->gifChanged); // only Cancel clears it
        QTRY_VERIFY(!platform::Sheet::topSheet());
    }

    // An editor given an empty list pops itself and is deleted as soon as it is pushed, which
    // leaves the root on top.
    void emptyListGoesBack()
    {
        frames = std::make_shared<FrameList>();
        QPointer<GifEditViewController> e = new GifEditViewController;
        e->setCapturedImages(frames);
        stage->nav->pushViewController(e, false);
        QTRY_VERIFY(e.isNull());
        QCOMPARE(stage->nav->topViewController(), stage->root);
    }
};

MIRVO_TEST_MAIN(TestGifEdit)
#include "tst_gifedit.moc"
