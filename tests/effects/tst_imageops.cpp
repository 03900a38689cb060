/*
 * Unit tests for ImageHelper's picture operations and for helpers in ImagesPickerVC and
 * GifEditViewController. Many of the tests use tiny pictures whose grey levels are character
 * codes. letters() reads a picture back as a string, so expected layouts can be written as letters
 * like "ABCD". The _data slots tabulate orientations, blend types, shapes, crop widths and frame
 * lists for the slot of the same name. Other tests pin down the fish-eye geometry, the time stamp
 * (through an EffectContext with a fixed date and a trace list), the view-sized variants, saving
 * into the configured album folder and resetting the picker's strip.
 */
#include "capture/ImagesPickerVC.h"
#include "editor/GifEditViewController.h"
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
    // Every read converts to the same premultiplied format, so pixels from outputs in any format
    // compare as one representation. For opaque pixels this is the plain colour.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(x, y);
}
// A 2 x 2 picture of the pixels A B / C D, each a distinct grey.
QImage abcd()
{
    QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
    // Each grey equals a letter's code, so qRed of a pixel gives the letter back.
    image.setPixel(0, 0, qRgb('A', 'A', 'A'));
    image.setPixel(1, 0, qRgb('B', 'B', 'B'));
    image.setPixel(0, 1, qRgb('C', 'C', 'C'));
    image.setPixel(1, 1, qRgb('D', 'D', 'D'));
    return image;
}
// A picture one pixel high spelling `text`, one letter a pixel.
QImage row(const QString &text)
{
    QImage image(int(text.size()), 1, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < text.size(); ++x)
        image.setPixel(x, 0, qRgb(text.at(x).unicode(), text.at(x).unicode(), text.at(x).unicode()));
    return image;
}
QList<QImage> rows(const QString &text)
{
    QList<QImage> out;
    for (QChar c : text)
        out << row(QString(c));
    return out;
}
QString letters(const QImage &image)
{
    QString out;
    // Reads row by row, left to right, so abcd() reads "ABCD".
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
        // Each upright string is the 2 x 2 picture after unrotation, read row by row. For example,
        // "right" gives "CADB": a top row of C A over a bottom row of D B.
        QTest::newRow("up") << int(ImageHelper::Up) << "ABCD";
        QTest::newRow("down") << int(ImageHelper::Down) << "DCBA";
        QTest::newRow("left") << int(ImageHelper::Left) << "BDAC";
        QTest::newRow("right") << int(ImageHelper::Right) << "CADB";
        QTest::newRow("up mirrored") << int(ImageHelper::UpMirrored) << "BADC";
        QTest::newRow("down mirrored") << int(ImageHelper::DownMirrored) << "CDAB";
        QTest::newRow("left mirrored") << int(ImageHelper::LeftMirrored) << "ACBD";
        QTest::newRow("right mirrored") << int(ImageHelper::RightMirrored) << "DBCA";
        // An orientation outside the enum leaves the picture as it is.
        QTest::newRow("unknown value") << 42 << "ABCD";
    }
    void unrotate()
    {
        QFETCH(int, orientation);
        QFETCH(QString, upright);
        QCOMPARE(letters(ImageHelper::unrotateImage(abcd(), orientation)), upright);
        // Both entry points must agree on every orientation.
        QCOMPARE(letters(ImageHelper::doUnrotateImage(abcd(), orientation)), upright);
    }

    void unrotateTurnsANonSquarePicture()
    {
        const QImage out =
            ImageHelper::unrotateImage(solid(QSize(30, 10), qRgb(1, 2, 3)), ImageHelper::Right);
        // A quarter turn swaps the sides: 30 x 10 becomes 10 x 30.
        QCOMPARE(out.size(), QSize(10, 30));
    }

    void unrotateWithAngleTurnsAboutTheCanvasCentre()
    {
        const QImage out = ImageHelper::doUnrotateImageWithAngle(solid(QSize(100, 10), qRgb(255, 0, 0)), 90);
        // The output is 960 x 640 whatever the input size, with the canvas filled grey (211, 211,
        // 211).
        QCOMPARE(out.size(), QSize(960, 640));
        QCOMPARE(QColor(at(out, 0, 0)), QColor(211, 211, 211));
        // The 100 x 10 red band stands upright about the centre (480, 320). A point 40 below the
        // centre falls inside the band; a point 40 to the right falls outside its 10 px width.
        QCOMPARE(QColor(at(out, 480, 320 + 40)), QColor(Qt::red));
        QCOMPARE(QColor(at(out, 480 + 40, 320)), QColor(211, 211, 211));
    }

    void fishEyeMagnifiesTheMiddleOnly()
    {
        // A horizontal ramp: red is the column.
        QImage ramp(101, 101, QImage::Format_ARGB32_Premultiplied);
        // Each pixel's red is its column, so an output pixel's red tells which source column it
        // shows.
        for (int y = 0; y < 101; ++y)
            for (int x = 0; x < 101; ++x)
                ramp.setPixel(x, y, qRgb(x, 0, 0));
        const QImage out = ImageHelper::fishEyeWithR(ramp, 40);
        QCOMPARE(out.size(), ramp.size());
        QCOMPARE(qRed(at(out, 50, 50)), 50);           // the centre stays
        // Both sampled points fit a source distance of d * d / R: 20 * 20 / 40 = 10 and 30 * 30 /
        // 40 = 22.5.
        QCOMPARE(qRed(at(out, 50 + 20, 50)), 50 + 10); // half the radius shows a quarter of it
        QCOMPARE(qRed(at(out, 50 - 30, 50)), 50 - 22); // 30/40 of the way out shows 22.5 (rounded away)
        for (int x : {0, 5, 95, 100})                  // outside the circle nothing moves
            QCOMPARE(qRed(at(out, x, 50)), x);
        // A point exactly on the radius is not moved.
        QCOMPARE(qRed(at(out, 50 + 40, 50)), 50 + 40);
        // A radius of 0 returns the picture unchanged, and a null picture stays null.
        QCOMPARE(ImageHelper::fishEyeWithR(ramp, 0), ramp);
        QVERIFY(ImageHelper::fishEyeWithR(QImage(), 10).isNull());
    }

    void mixDrawsTheSecondOverTheFirst_data()
    {
        QTest::addColumn<int>("blendType");
        QTest::addColumn<float>("alpha");
        QTest::addColumn<QColor>("expected");
        // The background is blue and the picture red. An opaque normal blend shows blue, and half
        // alpha gives roughly half of each. Multiply of red by blue gives black, and screen gives
        // magenta.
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
        // The mix is 240 x 240 no matter how big the two inputs are.
        QCOMPARE(mix.size(), QSize(240, 240));
        const QColor got(at(mix, 120, 120));
        // Red and blue may be off by 1 to allow for rounding in the half blend. Green must be
        // exact. On failure, the message shows the colour that came out.
        QVERIFY2(qAbs(got.red() - expected.red()) <= 1 && got.green() == expected.green() &&
                     qAbs(got.blue() - expected.blue()) <= 1,
                 qPrintable(got.name()));
        // The Big variant must give the same mix for these inputs.
        QCOMPARE(
            ImageHelper::MixImagesWithBigOriImageWithBgImageWithBlendTypeAlpha(ori, bg, blendType, alpha),
            mix);
    }

    void timeStampFallsOffTheCanvas()
    {
        QStringList trace;
        EffectContext context;
        // The date is fixed and drawing calls are recorded in trace, so the stamp can be checked
        // without reading pixels.
        context.today = [] { return QDate(2012, 3, 4); };
        context.trace = &trace;
        const QImage out = ImageHelper::addTimeForImage(solid(QSize(60, 60), qRgb(0, 128, 0)), context);
        QCOMPARE(out.size(), QSize(240, 240));
        // The 60 x 60 picture is scaled to 240 x 240 and stays solid green. The text's position
        // (460, 570) lies outside that canvas, so nothing visible is drawn, and only the trace
        // shows the stamp was attempted.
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
        // An oval width of 0 gives square corners. (-1, -1) is off the canvas, so its alpha check
        // is skipped.
        QTest::newRow("oval of width 0 is a rectangle") << "rounded 0x20" << QPoint(0, 0) << QPoint(-1, -1);
        // With an inset of 5, x = 3 falls in the cleared margin and x = 6 is kept.
        QTest::newRow("rounded with inset") << "rounded inset 5" << QPoint(6, 30) << QPoint(3, 30);
        QTest::newRow("ellipse") << "ellipse 0" << QPoint(50, 2) << QPoint(5, 5);
        // An inset of 10 puts the ellipse's top at y = 10, so at x = 50, y = 12 is inside and y =
        // 8 is outside.
        QTest::newRow("ellipse with inset") << "ellipse 10" << QPoint(50, 12) << QPoint(50, 8);
        // The backsplash is drawn from a size and colour, not from the picture.
        QTest::newRow("backsplash") << "backsplash" << QPoint(50, 30) << QPoint(1, 1);
    }
    void shapesClipToTheirOutline()
    {
        QFETCH(QString, shape);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);
        const QImage picture = solid(QSize(100, 60), qRgb(200, 10, 10));
        QImage out;
        // The labels pick which ImageHelper call is made; any label not listed here falls through
        // to the backsplash.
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
        // Outside points that fall off the canvas have no pixel to check.
        if (out.rect().contains(outside))
            QCOMPARE(qAlpha(at(out, outside.x(), outside.y())), 0);
    }

    void roundedRectPathHasQuarterEllipseCorners()
    {
        QPainterPath path;
        // The corner radii are half the oval size: 20 across and 10 down. At (10, 1) the ellipse
        // sum is 0.25 + 0.81 = 1.06, so that point is outside.
        ImageHelper::addRoundedRectWithOvalSize(path, QRectF(0, 0, 100, 60), QSizeF(40, 20));
        QVERIFY(path.contains(QPointF(50, 30)));
        QVERIFY(!path.contains(QPointF(2, 2)));
        QVERIFY(path.contains(QPointF(20, 1)));  // the corner ends 20 in along the top edge
        QVERIFY(!path.contains(QPointF(10, 1))); // and not before
        QPainterPath plain;
        // An oval height of 0 gives square corners, so even the corner pixel is inside.
        ImageHelper::addRoundedRectWithOvalSize(plain, QRectF(0, 0, 100, 60), QSizeF(40, 0));
        QVERIFY(plain.contains(QPointF(0.5, 0.5)));
    }

    void viewVariantsUseTheViewsSize()
    {
        QLabel view;
        view.resize(80, 40);
        const QImage picture = solid(QSize(20, 20), qRgb(0, 0, 255));
        // Each view variant must equal the size variant called with the view's 80 x 40.
        QCOMPARE(ImageHelper::imageFitInView(picture, &view), ImageHelper::imageFitInSize(picture, {80, 40}));
        QCOMPARE(ImageHelper::imageCenterInView(picture, &view),
                 ImageHelper::imageCenterInSize(picture, {80, 40}));
        QCOMPARE(ImageHelper::imageFillView(picture, &view), ImageHelper::imageFillSize(picture, {80, 40}));
        view.setStyleSheet(QStringLiteral("background: #00ff00"));
        // The grab has the view's size and shows its style-sheet background; a null view gives a
        // null image.
        const QImage shot = ImageHelper::imageFromView(&view);
        QCOMPARE(shot.size(), QSize(80, 40));
        QCOMPARE(QColor(at(shot, 40, 20)), QColor(0, 255, 0));
        QVERIFY(ImageHelper::imageFromView(nullptr).isNull());
    }

    void saveImageWritesIntoThePicturesFolder()
    {
        QTemporaryDir dir;
        // The folder does not exist yet, so saveImage must create the missing levels.
        const QString folder = dir.path() + QStringLiteral("/Pictures/new");
        mirvotest::TestEnv::instance().setConfig(QStringLiteral("album/folder"), folder);
        const QImage picture = solid(QSize(12, 7), qRgb(10, 20, 30));
        const QString first = ImageHelper::saveImage(picture);
        const QString second = ImageHelper::saveImage(picture);
        QVERIFY(first.startsWith(folder + QLatin1Char('/')));
        // Two saves of the same picture get different file names, and both files stay in the
        // folder.
        QVERIFY(second != first);
        // The saved file reads back equal to the picture, pixel for pixel.
        QCOMPARE(QImage(first).convertToFormat(QImage::Format_ARGB32_Premultiplied), picture);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
        QVERIFY(ImageHelper::saveImage(QImage()).isEmpty());
        // A folder that cannot be made: nothing written, and the caller can tell.
        mirvotest::TestEnv::instance().setConfig(QStringLiteral("album/folder"),
                                                 first + QStringLiteral("/x"));
        // A folder path beneath a file cannot be created, so the save returns an empty path.
        QVERIFY(ImageHelper::saveImage(picture).isEmpty());
        // The setting is cleared so later tests do not write into the deleted temporary folder.
        mirvotest::TestEnv::instance().setConfig(QStringLiteral("album/folder"), QString());
    }

    void everySecondFrameOfBothLists_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("result");
        // Each result starts with the seeded "Z", then takes frames 0, 2, 4 of the first list and
        // then of the second. So "ABCDE" gives A C E and "fghi" gives f h; empty lists add
        // nothing.
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "Z";
        QTest::newRow("odd and even lengths") << "ABCDE"
                                              << "fghi"
                                              << "ZACEfh";
        QTest::newRow("one of each") << "A"
                                     << "f"
                                     << "ZAf";
        QTest::newRow("only the second") << ""
                                         << "fgh"
                                         << "Zfh";
    }
    void everySecondFrameOfBothLists()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, result);
        GifEditViewController editor;
        // Seeding with "Z" shows that the call appends to the list rather than replacing it.
        editor.capturedImagesABA = rows(QStringLiteral("Z")); // appended to, never replaced
        editor.get20CapturedImagesABAFromAndBArray(rows(a), rows(b));
        QString got;
        for (const QImage &image : std::as_const(editor.capturedImagesABA))
            got += letters(image);
        QCOMPARE(got, result);
    }

    void cropCentresUnscaled_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("result"); // "." is a clear pixel
        // Without scaling, cutting "ABCDEF" to 2 drops 2 pixels from each side, leaving "CD";
        // widening "AB" to 4 adds one clear pixel on each side.
        QTest::newRow("narrower: both sides cut") << "ABCDEF" << 2 << "CD";
        QTest::newRow("wider: clear on both sides") << "AB" << 4 << ".AB.";
        QTest::newRow("same") << "ABC" << 3 << "ABC";
    }
    void cropCentresUnscaled()
    {
        QFETCH(QString, picture);
        QFETCH(int, width);
        QFETCH(QString, result);
        const QImage out = ImagesPickerVC::cropImageCenterInSize(row(picture), QSize(width, 1));
        QCOMPARE(out.size(), QSize(width, 1));
        QString got;
        for (int x = 0; x < out.width(); ++x)
            got += qAlpha(at(out, x, 0)) == 0 ? QChar('.') : QChar(qRed(at(out, x, 0)));
        QCOMPARE(got, result);
    }

    void squareFromTheMiddle_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QString>("result");
        // From a 1-pixel-high row the square is 1 x 1 from the middle. "ABCD" has a margin of 3,
        // so it starts at 3 / 2 = 1 (B); "ABCDE" has a margin of 4, so it starts at 2 (C).
        QTest::newRow("wide, odd margin") << row(QStringLiteral("ABCD")) << "B";
        QTest::newRow("wide, even margin") << row(QStringLiteral("ABCDE")) << "C";
        // The rotated row is a 1 x 3 column, so the middle pixel B is kept.
        QTest::newRow("tall") << row(QStringLiteral("ABC")).transformed(QTransform().rotate(90)) << "B";
        QTest::newRow("square already") << abcd() << "ABCD";
    }
    void squareFromTheMiddle()
    {
        QFETCH(QImage, picture);
        QFETCH(QString, result);
        const QImage out = ImagesPickerVC::getSquareImageFrom(picture);
        QCOMPARE(out.width(), out.height());
        QCOMPARE(letters(out), result);
    }

    void reChoosingEmptiesTheStrip()
    {
        ImagesPickerVC picker;
        picker.initwithPhotosLibarayWithNum(5);
        // The label text before any pick is kept to check that reset restores it.
        const QString fresh = picker.countLable()->text();
        for (QRgb c : {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)})
            picker.imagePickerControllerDidFinishPickingMediaWithInfo(solid(QSize(40, 30), c));
        QCOMPARE(picker.choosedPhotos().size(), 3);
        QCOMPARE(picker.thumbnails().size(), 3);
        QVERIFY(picker.countLable()->text() != fresh);
        // Resetting empties both lists and brings the label back to its first text.
        picker.reChoosePhotosButton();
        QVERIFY(picker.choosedPhotos().isEmpty());
        QVERIFY(picker.thumbnails().isEmpty());
        QCOMPARE(picker.countLable()->text(), fresh);
        // Picking again starts the strip from its first place, with all five to choose.
        picker.imagePickerControllerDidFinishPickingMediaWithInfo(solid(QSize(40, 30), qRgb(9, 9, 9)));
        QCOMPARE(picker.thumbnails().size(), 1);
        // The new thumbnail takes the first slot again, at x = 5.
        QCOMPARE(picker.thumbnails().first()->geometry().x(), 5);
        QCOMPARE(at(picker.choosedPhotos().first(), 0, 0), qRgb(9, 9, 9));
    }
};

MIRVO_TEST_MAIN(TestImageOps)
#include "tst_imageops.moc"
