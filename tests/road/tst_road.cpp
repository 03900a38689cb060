/*
 * An end-to-end test drives the app from the burst capture through the effect chooser, the GIF
 * editor, encoding and the share sheet, then back home. A synthetic camera is fed N coloured
 * frames, ticked by hand, and each screen's frames are checked against the one before. The
 * chooser's frames are matched to the fed colours, and the editor's frames to rotated, effected
 * chooser frames. Decoded GIF frames are matched to editor frames by the smallest pixel distance.
 * The anonymous-namespace helpers supply these loose colour and image comparisons.
 */
#include "support/FakeLevelMeter.h"
#include "support/Stage.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "capture/ColorTrackingCamera.h"
#include "capture/ColorTrackingGLView.h"
#include "capture/TakePictureViewController.h"
#include "editor/GifEditViewController.h"
#include "editor/RoadFixtures.h"
#include "effects/ChooseLomoViewController.h"
#include "effects/ImageHelper.h"
#include "effects/ImageRotation.h"
#include "platform/device/CameraSourceSynthetic.h"
#include "platform/device/LevelMeter.h"
#include "platform/store/Paths.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/ThumbSlider.h"
#include "platform/ui/Window.h"
#include "share/hub/ShareGifViewController.h"

#include <QApplication>
#include <QDir>
#include <QFile>

using namespace platform;

namespace {
const QColor kSky(40, 90, 230);

// Each channel must differ by under 30. For example, kSky against (60, 100, 210) differs by 20, 10
// and 20, so it passes.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 30 && qAbs(a.green() - b.green()) < 30 && qAbs(a.blue() - b.blue()) < 30;
}

// Creates the file, or truncates it, and leaves it empty; whether the open worked is not checked.
void touch(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

// Sums the squared RGB differences over every other row and column, so it samples a quarter of the
// pixels. A size mismatch returns a large constant, so only the relative order of results is
// meaningful to closest().
double meanSquaredError(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 1e9;
    double se = 0;
    for (int r = 0; r < x.height(); r += 2)
        for (int c = 0; c < x.width(); c += 2) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            se += std::pow(qRed(p) - qRed(q), 2) + std::pow(qGreen(p) - qGreen(q), 2) +
                  std::pow(qBlue(p) - qBlue(q), 2);
        }
    return se;
}

// Which of `frames` a decoded GIF frame shows: the closest one.
int closest(const QImage &decoded, const QList<QImage> &frames)
{
    // A best of -1 marks "none yet". An empty list returns -1, and because the comparison is
    // strict, a tie keeps the earlier index.
    int best = -1;
    double bestErr = 0;
    for (int i = 0; i < frames.size(); ++i) {
        const double e = meanSquaredError(decoded, frames.at(i));
        if (best < 0 || e < bestErr) {
            best = i;
            bestErr = e;
        }
    }
    return best;
}
// The screen is drawn down to the window's last row: no black band where a status bar was.
bool fillsToTheBottom(QWidget *screen)
{
    // The grab must be exactly 1024 pixels tall. Then every 8th pixel of the last row is sampled,
    // and a single pixel brighter than grey level 4 counts as drawn; an all-black last row returns
    // false.
    const QImage shot = screen->grab().toImage();
    if (shot.height() != 1024)
        return false;
    for (int x = 0; x < shot.width(); x += 8)
        if (qGray(shot.pixel(x, shot.height() - 1)) > 4)
            return true;
    return false;
}
} // namespace

class TestRoad : public QObject {
    Q_OBJECT

private slots:
    void burstToShareSheetAndHome()
    {
        auto &env = mirvotest::TestEnv::instance();
        env.resetHome();
        env.setConfig(QStringLiteral("camera/source"), QStringLiteral("synthetic"));
        mirvotest::FakeLevelMeter meter; // a quiet room
        // Both marker files are created in the library folder before AppDelegate is constructed,
        // so they already exist when the app starts.
        touch(Paths::library() + QStringLiteral("/seenhelphome.cache"));
        touch(Paths::library() + QStringLiteral("/seenhelpedit.cache"));

        AppDelegate app;
        auto *capture = new TakePictureViewController;
        mirvotest::Stage stage(capture);
        NavigationController *nav = stage.nav;
        QVERIFY2(capture->glView(), "no OpenGL ES context for the capture screen");

        // A burst of N coloured frames fed through the synthetic camera.
        constexpr int N = 6;
        auto *source = qobject_cast<CameraSourceSynthetic *>(capture->camera()->source());
        QVERIFY(source);
        // Turning the pattern off lets only the fed images reach the view.
        source->setPatternEnabled(false);
        auto *cam = stage.button(QStringLiteral("camBtn"));
        QVERIFY(cam);
        QTest::mouseClick(cam, Qt::LeftButton);
        QVERIFY(capture->captureTimer());
        // Once the timer is stopped, each save below captures exactly one fed frame. Waiting until
        // the GL view shows frame i keeps a stale frame from being saved.
        capture->captureTimer()->stop(); // ticked by hand, one fed frame per tick
        for (int i = 0; i < N; ++i) {
            // An upright webcam scene: sky along the top quarter.
            QImage fed(480, 360, QImage::Format_ARGB32);
            fed.fill(roadtest::frameColour(i, N));
            // The top 90 of 360 rows are sky, a quarter of the frame.
            for (int y = 0; y < 90; ++y)
                for (int x = 0; x < 480; ++x)
                    fed.setPixelColor(x, y, kSky);
            source->feed(fed);
            QTRY_COMPARE(roadtest::fixtureIndex(
                             ColorTrackingGLView::imageWithBuffer(capture->glView()->glToUIImage()), N),
                         i);
            capture->captureSaveToArray();
        }
        // The second click ends the burst.
        QTest::mouseClick(cam, Qt::LeftButton);

        // The effect chooser: an effect and a quarter turn.
        QTRY_VERIFY(qobject_cast<ChooseLomoViewController *>(nav->topViewController()));
        auto *chooser = qobject_cast<ChooseLomoViewController *>(nav->topViewController());
        QCOMPARE(chooser->capturedImages.size(), N);
        for (int i = 0; i < N; ++i) {
            const QImage &frame = chooser->capturedImages.at(i);
            QCOMPARE(roadtest::fixtureIndex(frame, N), i);
            // Sky at row 8 and the frame colour at row 231 show that the scene stayed upright and
            // that no frame was swapped.
            for (int x : {10, 120, 230}) {
                QVERIFY(near(frame.pixelColor(x, 8), kSky));
                QVERIFY(near(frame.pixelColor(x, 231), roadtest::frameColour(i, N)));
            }
        }
        QTRY_VERIFY(!chooser->originalPreviewImage.isNull());
        QVERIFY(fillsToTheBottom(chooser));
        // Effect button 1 matches applyEffect(1, …) below, and the rotate button gives the
        // 90-degree turn checked there.
        QTest::mouseClick(chooser->lomoBtns.at(1), Qt::LeftButton);
        QTest::mouseClick(chooser->rotateBtn, Qt::LeftButton);
        QTest::mouseClick(chooser->doneBtn, Qt::LeftButton);

        // The editor: slow, reverse, frame 1 off.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<GifEditViewController *>(nav->topViewController()), 60000);
        auto *editor = qobject_cast<GifEditViewController *>(nav->topViewController());
        QTRY_VERIFY(editor->isAppeared());
        QVERIFY(fillsToTheBottom(editor));
        const QList<QImage> processed = *editor->capturedImages();
        QCOMPARE(processed.size(), N);
        for (int i = 0; i < N; ++i)
            QCOMPARE(processed.at(i),
                     ImageHelper::applyEffect(1, imageRotatedByDegrees(chooser->capturedImages.at(i), 90)));
        // The thumb is dragged from the centre of its current value to x = 2, the far left. That
        // should give a 0.25 s interval, which is the 250 ms delay checked on the GIF.
        const int sliderY = editor->speedSlider->height() / 2;
        QTest::mousePress(editor->speedSlider, Qt::LeftButton, {},
                          QPoint(editor->speedSlider->thumbCentre(editor->speedSlider->value()), sliderY));
        QTest::mouseMove(editor->speedSlider, QPoint(2, sliderY));
        QTest::mouseRelease(editor->speedSlider, Qt::LeftButton, {}, QPoint(2, sliderY));
        QCOMPARE(editor->gifIntervalTime, 0.25f);
        QTest::mouseClick(editor->playOrderBtn, Qt::LeftButton);
        QCOMPARE(editor->playOrder(), 1);
        // Pressing and releasing image button 1 turns frame 1 off, so the GIF keeps N - 1 frames.
        QTest::mousePress(editor->imageButton.at(1), Qt::LeftButton);
        QTest::mouseRelease(editor->imageButton.at(1), Qt::LeftButton);
        // The spy is created before the click so the finish signal cannot be missed.
        QSignalSpy encoded(editor, &GifEditViewController::encodingFinished);
        QTest::mouseClick(editor->doneBtn, Qt::LeftButton);

        // The GIF in Documents and the share sheet holding the same bytes; a failed encoding ends here,
        // saying why.
        QTRY_VERIFY_WITH_TIMEOUT(!encoded.isEmpty(), 60000);
        // The signal's second argument is an error text; an empty string means success, and
        // otherwise it becomes the failure message.
        QVERIFY2(encoded.first().at(1).toString().isEmpty(), qPrintable(encoded.first().at(1).toString()));
        QTRY_VERIFY(Sheet::topSheet());
        auto *share = Sheet::topSheet()->findChild<ShareGifViewController *>();
        QVERIFY(share);
        // Home was reset, so exactly one GIF matching the name pattern should exist.
        const QStringList gifs = QDir(Paths::documents()).entryList({"MirvoGif-*.gif"}, QDir::Files);
        QCOMPARE(gifs.size(), 1);
        QFile file(Paths::documents() + QLatin1Char('/') + gifs.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(share->gifData(), bytes);

        const roadtest::DecodedGif gif = roadtest::decodeGif(bytes);
        QCOMPARE(gif.frames.size(), N - 1);
        QCOMPARE(gif.loopCount, -1);
        QList<int> order;
        for (const QImage &f : gif.frames) {
            QCOMPARE(f.size(), QSize(240, 240));
            order << closest(f, processed);
        }
        // Reverse order of frames 0 to 5 with frame 1 removed gives 5, 4, 3, 2, 0.
        QCOMPARE(order, (QList<int>{5, 4, 3, 2, 0}));
        QCOMPARE(gif.delaysMs, QList<int>(N - 1, 250));
        QVERIFY(!app.mOrgSelectedImage.isNull());

        // Home goes back to the capture screen.
        QTest::mouseClick(share->homeBtn, Qt::LeftButton);
        QTRY_VERIFY(!Sheet::topSheet());
        // Going home must pop back to the capture screen and leave it as the only controller.
        QTRY_COMPARE(nav->topViewController(), static_cast<ViewController *>(capture));
        QCOMPARE(nav->viewControllers().size(), 1);
    }
};

MIRVO_TEST_MAIN(TestRoad)
#include "tst_road.moc"
