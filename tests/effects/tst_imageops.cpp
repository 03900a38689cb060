#include "effects/ImageHelper.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QImage solid(QSize size, QRgb color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}
QRgb at(const QImage &image, int x, int y)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(x, y);
}
// A 2 x 2 picture of the pixels A B / C D, each a distinct grey.
QImage abcd()
{
    QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgb('A', 'A', 'A'));
    image.setPixel(1, 0, qRgb('B', 'B', 'B'));
    image.setPixel(0, 1, qRgb('C', 'C', 'C'));
    image.setPixel(1, 1, qRgb('D', 'D', 'D'));
    return image;
}
QString letters(const QImage &image)
{
    QString out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out += QChar(qRed(at(image, x, y)));
    return out;
}
} // namespace

class TestImageOps : public QObject {
    Q_OBJECT
private slots:
    void unrotate_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("upright");
        QTest::newRow("up") << int(ImageHelper::Up) << "ABCD";
        QTest::newRow("down") << int(ImageHelper::Down) << "DCBA";
        QTest::newRow("left") << int(ImageHelper::Left) << "BDAC";
        QTest::newRow("right") << int(ImageHelper::Right) << "CADB";
        QTest::newRow("up mirrored") << int(ImageHelper::UpMirrored) << "BADC";
        QTest::newRow("down mirrored") << int(ImageHelper::DownMirrored) << "CDAB";
        QTest::newRow("left mirrored") << int(ImageHelper::LeftMirrored) << "ACBD";
        QTest::newRow("right mirrored") << int(ImageHelper::RightMirrored) << "DBCA";
        QTest::newRow("unknown value") << 42 << "ABCD";
    }
    void unrotate()
    {
        QFETCH(int, orientation);
        QFETCH(QString, upright);
        QCOMPARE(letters(ImageHelper::unrotateImage(abcd(), orientation)), upright);
        QCOMPARE(letters(ImageHelper::doUnrotateImage(abcd(), orientation)), upright);
    }

    void unrotateTurnsANonSquarePicture()
    {
        const QImage out =
            ImageHelper::unrotateImage(solid(QSize(30, 10), qRgb(1, 2, 3)), ImageHelper::Right);
        QCOMPARE(out.size(), QSize(10, 30));
    }

    void unrotateWithAngleTurnsAboutTheCanvasCentre()
    {
        const QImage out = ImageHelper::doUnrotateImageWithAngle(solid(QSize(100, 10), qRgb(255, 0, 0)), 90);
        QCOMPARE(out.size(), QSize(960, 640));
        QCOMPARE(QColor(at(out, 0, 0)), QColor(211, 211, 211));
        QCOMPARE(QColor(at(out, 480, 320 + 40)), QColor(Qt::red));
        QCOMPARE(QColor(at(out, 480 + 40, 320)), QColor(211, 211, 211));
    }

    void fishEyeMagnifiesTheMiddleOnly()
    {
        // A horizontal ramp: red is the column.
        QImage ramp(101, 101, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 101; ++y)
            for (int x = 0; x < 101; ++x)
                ramp.setPixel(x, y, qRgb(x, 0, 0));
        const QImage out = ImageHelper::fishEyeWithR(ramp, 40);
        QCOMPARE(out.size(), ramp.size());
        QCOMPARE(qRed(at(out, 50, 50)), 50);           // the centre stays
        QCOMPARE(qRed(at(out, 50 + 20, 50)), 50 + 10); // half the radius shows a quarter of it
        QCOMPARE(qRed(at(out, 50 - 30, 50)), 50 - 22); // 30/40 of the way out shows 22.5 (rounded away)
        for (int x : {0, 5, 95, 100})                  // outside the circle nothing moves
            QCOMPARE(qRed(at(out, x, 50)), x);
        QCOMPARE(qRed(at(out, 50 + 40, 50)), 50 + 40);
        QCOMPARE(ImageHelper::fishEyeWithR(ramp, 0), ramp);
        QVERIFY(ImageHelper::fishEyeWithR(QImage(), 10).isNull());
    }

    void mixDrawsTheSecondOverTheFirst_data()
    {
        QTest::addColumn<int>("blendType");
        QTest::addColumn<float>("alpha");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("normal, opaque") << 0 << 1.0f << QColor(0, 0, 255);
        QTest::newRow("normal, half") << 0 << 0.5f << QColor(128, 0, 127);
        QTest::newRow("multiply") << 1 << 1.0f << QColor(0, 0, 0);
        QTest::newRow("screen") << 2 << 1.0f << QColor(255, 0, 255);
        QTest::newRow("unknown number blends normally") << 99 << 1.0f << QColor(0, 0, 255);
    }
    void mixDrawsTheSecondOverTheFirst()
    {
        QFETCH(int, blendType);
        QFETCH(float, alpha);
        QFETCH(QColor, expected);
        const QImage ori = solid(QSize(10, 10), qRgb(255, 0, 0));
        const QImage bg = solid(QSize(480, 480), qRgb(0, 0, 255));
        const QImage mix =
            ImageHelper::MixImagesWithOriImageWithBgImageWithBlendTypeAlpha(ori, bg, blendType, alpha);
        QCOMPARE(mix.size(), QSize(240, 240));
        const QColor got(at(mix, 120, 120));
        QVERIFY2(qAbs(got.red() - expected.red()) <= 1 && got.green() == expected.green() &&
                     qAbs(got.blue() - expected.blue()) <= 1,
                 qPrintable(got.name()));
        QCOMPARE(
            ImageHelper::MixImagesWithBigOriImageWithBgImageWithBlendTypeAlpha(ori, bg, blendType, alpha),
            mix);
    }

    void timeStampFallsOffTheCanvas()
    {
        QStringList trace;
        EffectContext context;
        context.today = [] { return QDate(2012, 3, 4); };
        context.trace = &trace;
        const QImage out = ImageHelper::addTimeForImage(solid(QSize(60, 60), qRgb(0, 128, 0)), context);
        QCOMPARE(out.size(), QSize(240, 240));
        QCOMPARE(out.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 solid(QSize(240, 240), qRgb(0, 128, 0)));
        QVERIFY(trace.contains(QStringLiteral("text 2012.03.04 (460,570)")));
    }

    void shapesClipToTheirOutline_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QPoint>("outside");
        // 100 x 60 pictures.
        QTest::newRow("rounded, corner cut") << "rounded 20x20" << QPoint(50, 30) << QPoint(1, 1);
        QTest::newRow("rounded, edge kept") << "rounded 20x20" << QPoint(50, 0) << QPoint(0, 0);
        QTest::newRow("oval of width 0 is a rectangle") << "rounded 0x20" << QPoint(0, 0) << QPoint(-1, -1);
        QTest::newRow("rounded with inset") << "rounded inset 5" << QPoint(6, 30) << QPoint(3, 30);
        QTest::newRow("ellipse") << "ellipse 0" << QPoint(50, 2) << QPoint(5, 5);
        QTest::newRow("ellipse with inset") << "ellipse 10" << QPoint(50, 12) << QPoint(50, 8);
        QTest::newRow("backsplash") << "backsplash" << QPoint(50, 30) << QPoint(1, 1);
    }
    void shapesClipToTheirOutline()
    {
        QFETCH(QString, shape);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);
        const QImage picture = solid(QSize(100, 60), qRgb(200, 10, 10));
        QImage out;
        if (shape == QLatin1String("rounded 20x20"))
            out = ImageHelper::roundedImageWithOvalSize(picture, QSizeF(20, 20));
        else if (shape == QLatin1String("rounded 0x20"))
            out = ImageHelper::roundedImageWithOvalSize(picture, QSizeF(0, 20));
        else if (shape == QLatin1String("rounded inset 5"))
            out = ImageHelper::roundedImageWithOvalSizeWithInset(picture, QSizeF(4, 4), 5);
        else if (shape == QLatin1String("ellipse 0"))
            out = ImageHelper::ellipseImageWithInset(picture, 0);
        else if (shape == QLatin1String("ellipse 10"))
            out = ImageHelper::ellipseImageWithInset(picture, 10);
        else
            out = ImageHelper::roundedBacksplashOfSizeAndColorWithRoundingAndInset(
                QSize(100, 60), QColor(200, 10, 10), QSizeF(20, 20), 0);
        QCOMPARE(out.size(), picture.size());
        QCOMPARE(QColor(at(out, inside.x(), inside.y())), QColor(200, 10, 10));
        if (out.rect().contains(outside))
            QCOMPARE(qAlpha(at(out, outside.x(), outside.y())), 0);
    }

    void roundedRectPathHasQuarterEllipseCorners()
    {
        QPainterPath path;
        ImageHelper::addRoundedRectWithOvalSize(path, QRectF(0, 0, 100, 60), QSizeF(40, 20));
        QVERIFY(path.contains(QPointF(50, 30)));
        QVERIFY(!path.contains(QPointF(2, 2)));
        QVERIFY(path.contains(QPointF(20, 1)));  // the corner ends 20 in along the top edge
        QVERIFY(!path.contains(QPointF(10, 1))); // and not before
        QPainterPath plain;
        ImageHelper::addRoundedRectWithOvalSize(plain, QRectF(0, 0, 100, 60), QSizeF(40, 0));
        QVERIFY(plain.contains(QPointF(0.5, 0.5)));
    }

    void viewVariantsUseTheViewsSize()
    {
        QLabel view;
        view.resize(80, 40);
        const QImage picture = solid(QSize(20, 20), qRgb(0, 0, 255));
        QCOMPARE(ImageHelper::imageFitInView(picture, &view), ImageHelper::imageFitInSize(picture, {80, 40}));
        QCOMPARE(ImageHelper::imageCenterInView(picture, &view),
                 ImageHelper::imageCenterInSize(picture, {80, 40}));
        QCOMPARE(ImageHelper::imageFillView(picture, &view), ImageHelper::imageFillSize(picture, {80, 40}));
        view.setStyleSheet(QStringLiteral("background: #00ff00"));
        const QImage shot = ImageHelper::imageFromView(&view);
        QCOMPARE(shot.size(), QSize(80, 40));
        QCOMPARE(QColor(at(shot, 40, 20)), QColor(0, 255, 0));
        QVERIFY(ImageHelper::imageFromView(nullptr).isNull());
    }

    void saveImageWritesIntoThePicturesFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/Pictures/new");
        mirvotest::TestEnv::instance().setConfig(QStringLiteral("album/folder"), folder);
        const QImage picture = solid(QSize(12, 7), qRgb(10, 20, 30));
        const QString first = ImageHelper::saveImage(picture);
        const QString second = ImageHelper::saveImage(picture);
        QVERIFY(first.startsWith(folder + QLatin1Char('/')));
        QVERIFY(second != first);
        QCOMPARE(QImage(first).convertToFormat(QImage::Format_ARGB32_Premultiplied), picture);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
        QVERIFY(ImageHelper::saveImage(QImage()).isEmpty());
        // A folder that cannot be made: nothing written, and the caller can tell.
        mirvotest::TestEnv::instance().setConfig(QStringLiteral("album/folder"),
                                                 first + QStringLiteral("/x"));
        QVERIFY(ImageHelper::saveImage(picture).isEmpty());
        mirvotest::TestEnv::instance().setConfig(QStringLiteral("album/folder"), QString());
    }
};

MIRVO_TEST_MAIN(TestImageOps)
#include "tst_imageops.moc"
