/*
 * Tests the effect chooser screen from the user's side. Each test gets a fresh Stage and pushes a
 * ChooseLomoViewController onto its navigation stack. The test fills the chooser with frames that
 * carry a white top-left block, then clicks the chooser's buttons with QTest. whiteCorner reads a
 * turn back from the preview, and sameImage compares pictures after bringing them to one format.
 * The tests cover the thumbnail strip, the rotation cycle, the change flags, and the pass that
 * hands frames to a GifEditViewController. They also check what happens when the chooser is busy,
 * deleted, covered or gone when that pass ends.
 */
#include "support/Stage.h"
#include "support/TestEnv.h"

#include "editor/GifEditViewController.h"
#include "editor/RoadFixtures.h"
#include "effects/ChooseLomoViewController.h"
#include "effects/ImageHelper.h"
#include "effects/ImageRotation.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/ProgressHud.h"

#include <QApplication>
#include <QLabel>

using mirvotest::Stage;

namespace {
// A frame with a white block in its top-left corner, so a turn shows where the corner went.
QImage cornerFrame(int i)
{
    // Only the 60 x 60 block at the origin is painted over, so every other pixel keeps whatever
    // colourFrame gave frame i.
    QImage img = roadtest::colourFrame(i, 8);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            img.setPixel(x, y, qRgb(255, 255, 255));
    return img;
}

enum Corner { TopLeft, TopRight, BottomRight, BottomLeft };
Corner whiteCorner(const QImage &img)
{
    // One offset serves as both the x and the y of the far samples, so the check only reads
    // corners correctly on square images; for a width of 100 the samples sit at 10 and 90.
    const int e = img.width() - 10;
    if (img.pixel(10, 10) == qRgb(255, 255, 255))
        return TopLeft;
    if (img.pixel(e, 10) == qRgb(255, 255, 255))
        return TopRight;
    if (img.pixel(e, e) == qRgb(255, 255, 255))
        return BottomRight;
    // No fourth check is made, so an image with no white sample at all also reads as BottomLeft.
    return BottomLeft;
}

bool sameImage(const QImage &a, const QImage &b)
{
    // QImage equality also compares formats, so both sides are converted first; otherwise the same
    // pixels in two formats would count as different.
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}
} // namespace

class TestChooser : public QObject {
    Q_OBJECT
    std::unique_ptr<Stage> stage;
    // Set only by openChooser. Cleared in cleanup after the stage is gone, and by tests that
    // delete the chooser themselves.
    ChooseLomoViewController *chooser = nullptr;

    void openChooser(int count)
    {
        chooser = new ChooseLomoViewController;
        // The chooser is pushed before it has any frames; the frames are appended afterwards.
        stage->nav->pushViewController(chooser, false);
        for (int i = 0; i < count; ++i)
            chooser->capturedImages.append(cornerFrame(i));
        // QTRY_VERIFY runs the event loop until the chooser has built its first preview from the
        // appended frames.
        QTRY_VERIFY(!chooser->originalPreviewImage.isNull());
        // Clearing the flag here means later checks of gifChanged see only the test's own clicks.
        stage->app->gifChanged = false;
    }
    // Reads back what the preview label currently shows.
    QImage preview() const { return chooser->previewLomoImageView->pixmap().toImage(); }
    GifEditViewController *passAndWait()
    {
        QTest::mouseClick(chooser->doneBtn, Qt::LeftButton);
        // The loop polls every 10 ms for up to 30 s, until the pass has finished and the editor is
        // on top.
        QDeadlineTimer deadline(30000);
        while ((chooser->isPassing() ||
                !qobject_cast<GifEditViewController *>(stage->nav->topViewController())) &&
               !deadline.hasExpired())
            QTest::qWait(10);
        // Null if the editor never came up in time; callers check this with QVERIFY.
        return qobject_cast<GifEditViewController *>(stage->nav->topViewController());
    }

private slots:
    void init() { stage = std::make_unique<Stage>(); }
    void cleanup()
    {
        // The stage goes first, so the screens it holds are torn down before the pointer into them
        // is dropped.
        stage.reset();
        chooser = nullptr;
    }

    void showsTheStripAndTheFirstFrame()
    {
        openChooser(3);
        QCOMPARE(chooser->lomoBtns.size(), 15);
        // Buttons are laid out 114 apart from x = 14; for index 14 that is 14 + 1596 = 1610, at y
        // 10 with size 100 x 100.
        QCOMPARE(chooser->lomoBtns.at(14)->geometry(), QRect(14 + 114 * 14, 10, 100, 100));
        QCOMPARE(chooser->chosenEffect(), 0);
        for (int i = 0; i < 15; ++i)
            QCOMPARE(chooser->whiteCase.at(i)->isVisibleTo(chooser), i == 0);
        QVERIFY(sameImage(preview(), cornerFrame(0)));
        QCOMPARE(chooser->nextRotation(), 90);
    }

    void originalAtNoTurnHandsOverTheSameFrames()
    {
        openChooser(5);
        GifEditViewController *editor = passAndWait();
        QVERIFY(editor);
        // This compares pointers: the editor works on the chooser's own lomoed list.
        QCOMPARE(editor->capturedImages(), chooser->capturedImagesLomoed()); // the same list object
        QCOMPARE(editor->capturedImages()->size(), 5);
        for (int i = 0; i < 5; ++i)
            QVERIFY(sameImage(editor->capturedImages()->at(i), cornerFrame(i)));
        // The pass sets LOMO_CHANGED even when the effect is the original and there is no turn.
        QVERIFY(stage->app->LOMO_CHANGED);
    }

    void rotationCycles()
    {
        openChooser(2);
        // Degrees climb to 360 rather than wrap to 0, and the next click starts again at 90. Each
        // quarter turn moves the white block one corner clockwise.
        const QList<std::pair<float, Corner>> cycle = {
            {90, TopRight}, {180, BottomRight}, {270, BottomLeft}, {360, TopLeft}, {90, TopRight}};
        for (const auto &[deg, corner] : cycle) {
            QTest::mouseClick(chooser->rotateBtn, Qt::LeftButton);
            QCOMPARE(chooser->degrees, deg);
            QCOMPARE(whiteCorner(preview()), corner);
        }
        QVERIFY(!stage->app->gifChanged); // turning alone is no change of effect
        // A full 360 turn gives back the picture unchanged.
        QVERIFY(sameImage(imageRotatedByDegrees(cornerFrame(0), 360), cornerFrame(0)));
    }

    void effectThenOriginalPreviewsTheTurnedFrameOnly()
    {
        openChooser(2);
        QTest::mouseClick(chooser->lomoBtns.at(9), Qt::LeftButton);
        QCOMPARE(chooser->chosenEffect(), 9);
        QVERIFY(chooser->whiteCase.at(9)->isVisibleTo(chooser));
        QVERIFY(!chooser->whiteCase.at(0)->isVisibleTo(chooser));
        QTest::mouseClick(chooser->rotateBtn, Qt::LeftButton);
        // The preview turns the frame first and applies the effect to the turned frame.
        QVERIFY(sameImage(preview(), ImageHelper::applyEffect(9, imageRotatedByDegrees(cornerFrame(0), 90))));
        QTest::mouseClick(chooser->lomoBtns.at(0), Qt::LeftButton);
        // Effect 0 previews the turned frame with no effect on it.
        QVERIFY(sameImage(preview(), imageRotatedByDegrees(cornerFrame(0), 90)));
    }

    void sameThumbnailTwiceMarksAChangeEachTime()
    {
        openChooser(2);
        QTest::mouseClick(chooser->lomoBtns.at(3), Qt::LeftButton);
        QVERIFY(stage->app->gifChanged);
        stage->app->gifChanged = false;
        QTest::mouseClick(chooser->lomoBtns.at(3), Qt::LeftButton);
        // Choosing the effect that is already chosen still marks a change.
        QVERIFY(stage->app->gifChanged);
    }

    void passUsesWhatDoneSawAndLocksTheControls()
    {
        openChooser(4);
        QTest::mouseClick(chooser->lomoBtns.at(9), Qt::LeftButton);
        QTest::mouseClick(chooser->rotateBtn, Qt::LeftButton);
        QTest::mouseClick(chooser->doneBtn, Qt::LeftButton);
        QVERIFY(chooser->isPassing());
        // While the pass runs, the back, done and rotate buttons and the strip are all disabled.
        for (QWidget *w : QList<QWidget *>{chooser->backBtn, chooser->doneBtn, chooser->rotateBtn,
                                           chooser->lomoBtns.at(2)})
            QVERIFY(!w->isEnabled());
        // Nothing the screen is asked meanwhile changes the pass, nor starts a second one.
        chooser->rotateBtnAction();
        chooser->chooseLomo(2);
        chooser->doneBtnAction();
        chooser->backBtnAction();
        // The turn and effect that were in place when done was clicked stay as they were.
        QCOMPARE(chooser->degrees, 90.f);
        QCOMPARE(chooser->chosenEffect(), 9);

        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<GifEditViewController *>(stage->nav->topViewController()),
                                 30000);
        auto *editor = qobject_cast<GifEditViewController *>(stage->nav->topViewController());
        QCOMPARE(editor->capturedImages()->size(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY(sameImage(editor->capturedImages()->at(i),
                              ImageHelper::applyEffect(9, imageRotatedByDegrees(cornerFrame(i), 90))));
        // Once the pass ends, the chooser leaves its passing state and the controls are enabled
        // again.
        QTRY_VERIFY(!chooser->isPassing());
        QVERIFY(chooser->backBtn->isEnabled());
    }

    void editorBackThenDoneGivesOneSetOfFrames()
    {
        openChooser(6);
        GifEditViewController *editor = passAndWait();
        QVERIFY(editor);
        QTest::mouseClick(editor->backBtn, Qt::LeftButton);
        QTRY_COMPARE(stage->nav->topViewController(), static_cast<platform::ViewController *>(chooser));
        // Going back empties the lomoed list, resets the turn and rebuilds the preview, so the
        // second pass gives 6 frames, not 12.
        QVERIFY(chooser->capturedImagesLomoed()->isEmpty());
        QTRY_VERIFY(!chooser->originalPreviewImage.isNull());
        QCOMPARE(chooser->degrees, 0.f);
        editor = passAndWait();
        QVERIFY(editor);
        QCOMPARE(editor->capturedImages()->size(), 6);
    }

    void emptyListIsRefused()
    {
        // A chooser pushed with no frames removes itself; the QPointer turns null when it is
        // deleted.
        QPointer<ChooseLomoViewController> c = new ChooseLomoViewController;
        stage->nav->pushViewController(c, false);
        QTRY_VERIFY(c.isNull());
        QCOMPARE(stage->nav->topViewController(), stage->root);
    }

    void closingDuringAPassIsSafe()
    {
        openChooser(20);
        QTest::mouseClick(chooser->lomoBtns.at(14), Qt::LeftButton);
        QTest::mouseClick(chooser->doneBtn, Qt::LeftButton);
        QVERIFY(chooser->isPassing());
        delete chooser; // waits for its pass; the late hand-off reaches nothing
        chooser = nullptr;
        // The wait gives any queued hand-off a chance to run against the deleted chooser.
        QTest::qWait(50);
        QCOMPARE(stage->nav->topViewController(), stage->root);
    }

    // Frames that arrive while another screen covers the chooser wait for it; once it has gone, the
    // user is told.
    void handOffWhileCoveredWaitsForTheChooser()
    {
        openChooser(4);
        QTest::mouseClick(chooser->doneBtn, Qt::LeftButton);
        auto *cover = new platform::ViewController;
        stage->nav->pushViewController(cover, false);
        // The pass finishes while the cover is on top. The editor must not replace the cover, and
        // no alert may be shown.
        QTRY_VERIFY_WITH_TIMEOUT(!chooser->isPassing(), 30000);
        QTest::qWait(50);
        QCOMPARE(stage->nav->topViewController(), cover);
        QVERIFY(platform::Alert::openAlerts().isEmpty());
        // Popping the cover brings the chooser back to the top, and the waiting frames then go on
        // to the editor.
        stage->nav->popViewControllerAnimated(false);
        QTRY_VERIFY(qobject_cast<GifEditViewController *>(stage->nav->topViewController()));
        auto *editor = qobject_cast<GifEditViewController *>(stage->nav->topViewController());
        QCOMPARE(editor->capturedImages()->size(), 4);
    }

    void handOffAfterTheChooserLeftTellsTheUser()
    {
        openChooser(4);
        QTest::mouseClick(chooser->doneBtn, Qt::LeftButton);
        stage->nav->popToRootViewControllerAnimated(false);
        // Once the chooser is off the stack, the finished pass can only tell the user with an
        // alert.
        QTRY_VERIFY_WITH_TIMEOUT(platform::Alert::last(), 30000);
        QVERIFY(platform::Alert::last()->message().contains(QStringLiteral("make the GIF again")));
        QCOMPARE(stage->nav->topViewController(), stage->root);
        // Dismissing the alert keeps it from showing up in openAlerts in later tests.
        platform::Alert::last()->clickButton(0);
    }
};

MIRVO_TEST_MAIN(TestChooser)
#include "tst_chooser.moc"
