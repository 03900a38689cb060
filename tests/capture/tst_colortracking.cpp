/*
 * Exercises ColorTrackingCamera against a synthetic camera source, and checks how
 * ColorTrackingGLView turns a raw pixel block into an image. Each camera test builds a
 * CameraSourceSynthetic from a list of positions and hands it to the camera through a unique_ptr.
 * It keeps a raw pointer so it can read back which device the source holds in its session. Frames
 * pushed with feed() reach a recording delegate, so the tests can count and examine what the
 * camera delivers. The last test fills a block byte by byte and checks where each value lands.
 */
#include "support/TestEnv.h"

#include "capture/ColorTrackingCamera.h"
#include "capture/ColorTrackingGLView.h"
#include "platform/device/CameraSourceSynthetic.h"

#include <QApplication>

using platform::CameraSource;
using platform::CameraSourceSynthetic;

namespace {
// Keeps every frame the camera passes on, in arrival order, so a test can count deliveries and
// read their pixels; connection notices are ignored.
class RecordingDelegate : public ColorTrackingCameraDelegate {
public:
    void cameraHasConnected() override {}
    void processNewCameraFrame(const QImage &frame) override { frames.append(frame); }
    QList<QImage> frames;
};

// A 48×36 ARGB32 image of one colour, so any single pixel tells which fed frame was the one
// delivered.
QImage solid(QColor c)
{
    QImage img(48, 36, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}
} // namespace

class TestColorTracking : public QObject {
    Q_OBJECT
private slots:
    void cameraTypeFollowsTheCameraInTheSession_data()
    {
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<QList<int>>("typesAfterEachSwap");
        // Each expected list starts after the first swap, since the type before any swap is
        // checked separately as 0. With only one camera, the type stays where the first swap
        // leaves it: 0 for back, 1 for front.
        QTest::newRow("back and front")
            << QList<int>{CameraSource::Back, CameraSource::Front} << QList<int>{1, 0, 1};
        QTest::newRow("back only") << QList<int>{CameraSource::Back} << QList<int>{0, 0};
        QTest::newRow("front only") << QList<int>{CameraSource::Front} << QList<int>{1, 1};
    }
    void cameraTypeFollowsTheCameraInTheSession()
    {
        QFETCH(QList<int>, positions);
        QFETCH(QList<int>, typesAfterEachSwap);
        auto *source = new CameraSourceSynthetic(positions);
        ColorTrackingCamera camera{std::unique_ptr<CameraSource>(source)};
        QCOMPARE(camera.CameraType(), 0);
        for (int expected : typesAfterEachSwap) {
            camera.swapFrontAndBackCameras();
            QCOMPARE(camera.CameraType(), expected);
            QVERIFY(!source->currentDevice().isEmpty());
            // Device ids end in their index into devices(), so "synthetic-2" gives section 2, the
            // third entry, whose position must agree with the reported type.
            const bool inSessionIsFront =
                source->devices().at(source->currentDevice().section('-', 1).toInt()).position ==
                CameraSource::Front;
            QCOMPARE(inSessionIsFront, expected == 1);
        }
    }

    void setUpTakesTheLastBackCamera()
    {
        auto *source =
            new CameraSourceSynthetic({CameraSource::Back, CameraSource::Front, CameraSource::Back});
        ColorTrackingCamera camera{std::unique_ptr<CameraSource>(source)};
        // With Back, Front, Back the session holds index 2, the later back camera, while the front
        // lookup finds index 1.
        QCOMPARE(source->currentDevice(), QStringLiteral("synthetic-2"));
        QVERIFY(camera.isRunning());
        QCOMPARE(camera.cameraWithPosition(CameraSource::Front), QStringLiteral("synthetic-1"));
        camera.stopCamera();
        QVERIFY(!camera.isRunning());
    }

    void onlyTheNewestFrameIsDelivered()
    {
        auto *source = new CameraSourceSynthetic({CameraSource::Back});
        // Without the generated pattern, only the fed frames reach the camera, so the delegate
        // sees nothing else.
        source->setPatternEnabled(false);
        ColorTrackingCamera camera{std::unique_ptr<CameraSource>(source)};
        RecordingDelegate delegate;
        camera.setDelegate(&delegate);
        source->feed(solid(Qt::red));
        source->feed(solid(Qt::green));
        source->feed(solid(Qt::blue));
        // All three frames are fed before the event loop runs, yet exactly one arrives. The extra
        // processEvents shows that the red and green frames are not delivered later either, and
        // blue at (5,5) proves the one delivered is the last fed.
        QTRY_COMPARE(delegate.frames.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(delegate.frames.size(), 1);
        QCOMPARE(delegate.frames.first().pixelColor(5, 5), QColor(Qt::blue));
        QCOMPARE(delegate.frames.first().format(), QImage::Format_ARGB32);
    }

    void noSourceMeansNoCamera()
    {
        // An empty source gives no devices, and swap and start leave the camera stopped with type
        // 0.
        ColorTrackingCamera camera{std::unique_ptr<CameraSource>()};
        QVERIFY(!camera.hasDevices());
        camera.swapFrontAndBackCameras();
        camera.startCamera();
        QVERIFY(!camera.isRunning());
        QCOMPARE(camera.CameraType(), 0);
    }

    void imageWithBufferFlipsRowsAndIgnoresAlpha()
    {
        QByteArray block(ColorTrackingGLView::kBlockBytes, '\0');
        auto *p = reinterpret_cast<uchar *>(block.data());
        // The red byte holds row % 256, green row / 256 * 100 and blue x % 256; for row 300 that
        // is 44, 100 and x % 256.
        for (int row = 0; row < 640; ++row) {
            for (int x = 0; x < 640; ++x) {
                uchar *px = p + (row * 640 + x) * 4;
                px[0] = uchar(row % 256);
                px[1] = uchar(row / 256 * 100);
                px[2] = uchar(x % 256);
                px[3] = uchar(x % 3 == 0 ? 0 : 77); // alpha that must not show
            }
        }
        const QImage img = ColorTrackingGLView::imageWithBuffer(block);
        QCOMPARE(img.size(), QSize(640, 640));
        QVERIFY(!img.hasAlphaChannel());
        for (int row : {0, 1, 300, 639}) {
            for (int x : {0, 1, 255, 639}) {
                // Buffer row r lands at image row 639 − r, so row 300 is read at y = 339 and row 0
                // at y = 639.
                const QColor c = img.pixelColor(x, 639 - row);
                QCOMPARE(c.red(), row % 256);
                QCOMPARE(c.green(), row / 256 * 100);
                QCOMPARE(c.blue(), x % 256);
                QCOMPARE(c.alpha(), 255);
            }
        }
        // The image owns its pixels: changing the block afterwards leaves it alone.
        block.fill('\xff');
        // (0, 639) is buffer row 0, whose red is 0, not the 255 now in the block.
        QCOMPARE(img.pixelColor(0, 639).red(), 0);

        // A block too short for 640×640 pixels, or an empty one, gives a null image rather than a
        // partial one.
        QVERIFY(ColorTrackingGLView::imageWithBuffer(QByteArray(100, '\0')).isNull());
        QVERIFY(ColorTrackingGLView::imageWithBuffer({}).isNull());
    }
};

MIRVO_TEST_MAIN(TestColorTracking)
#include "tst_colortracking.moc"
