/*
 * Checks the pixel operations in ImageHelper and the colour functions beside them against worked
 * values: HSV conversion both ways, the byte layout of bitmaps, the HSB, RGB, LAB and value-curve
 * adjustments, the box blur, and fitting or filling a picture into a 240 by 240 box. Most cases
 * are QtTest tables, where a _data slot adds rows and its partner slot fetches them by column
 * name, so column names and types must match exactly. hsvRule restates the HSB and curve rules
 * through rgbToHsv and hsvToRgb so that a whole colour grid can be compared pixel for pixel. The
 * helpers in the anonymous namespace build solid premultiplied pictures and read pixels back in
 * premultiplied form.
 */
#include "effects/ImageHelper.h"
#include "support/TestEnv.h"

#include <QPainter>
#include <QtTest>
#include <algorithm>
#include <cmath>

namespace {
// Builds a picture of one colour in premultiplied ARGB, the format most cases here feed the
// operations, so a result compares with its input without a format change.
QImage solid(QSize size, QRgb color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}
// One opaque pixel, for operations whose result for a picture depends only on the colour of each
// pixel.
QImage pixel(int r, int g, int b)
{
    return solid(QSize(1, 1), qRgb(r, g, b));
}
// Converts before reading so a result returned in another format still yields premultiplied
// values; x and y default to the top-left pixel, which is all a one-pixel result has.
QRgb at(const QImage &image, int x = 0, int y = 0)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(x, y);
}
} // namespace

// Each private slot is a QtTest case, run in declaration order; a slot ending in _data supplies
// the rows for the slot of the same name without that ending.
class TestPixelOps : public QObject {
    Q_OBJECT
private slots:
    void rgbToHsvTable_data();
    void rgbToHsvTable();
    void hsvToRgbTable_data();
    void hsvToRgbTable();
    void bitmapByteOrder();
    void bitmapOfEmptyPictureIsNull();
    void hsbShift_data();
    void hsbShift();
    void hsvOperationsFollowTheColourFunctions_data();
    void hsvOperationsFollowTheColourFunctions();
    void unknownTypesLeaveThePictureUnchanged_data();
    void unknownTypesLeaveThePictureUnchanged();
    void channelShift_data();
    void channelShift();
    void valueCurve_data();
    void valueCurve();
    void blurTruncatesAndFillsTheBorder();
    void blurOfPictureNoLargerThanItsWindow();
    void labResultsAreClampedNotWrapped();
    void fitSize_data();
    void fitSize();
    void fillDrawsCoverCentred();
    void fillOfBoxSizedPictureIsUnchanged();
    void fitLeavesTheRestClear();
    void emptyPictureGivesClearBox_data();
    void emptyPictureGivesClearBox();
};

// Hue is in degrees from 0 to 360, saturation and value from 0 to 1; grey rows expect hue 0
// because their saturation is 0.
void TestPixelOps::rgbToHsvTable_data()
{
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addColumn<float>("h");
    QTest::addColumn<float>("s");
    QTest::addColumn<float>("v");
    QTest::newRow("black") << 0 << 0 << 0 << 0.f << 0.f << 0.f;
    QTest::newRow("red") << 255 << 0 << 0 << 0.f << 1.f << 1.f;
    QTest::newRow("green") << 0 << 255 << 0 << 120.f << 1.f << 1.f;
    QTest::newRow("blue") << 0 << 0 << 255 << 240.f << 1.f << 1.f;
    QTest::newRow("grey has no hue") << 128 << 128 << 128 << 0.f << 0.f << 128 / 255.f;
    // With red largest, hue comes from green minus blue: 60 × (0 − 51) / 255 = −12, which this row
    // expects wrapped to −12 + 360 = 348.
    QTest::newRow("negative hue wraps") << 255 << 0 << 51 << 348.f << 1.f << 1.f;
}

void TestPixelOps::rgbToHsvTable()
{
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QFETCH(float, h);
    QFETCH(float, s);
    QFETCH(float, v);
    const HsvTriple hsv = rgbToHsv(uint8_t(r), uint8_t(g), uint8_t(b));
    // Hue gets a looser bound than saturation and value and is printed when it fails, so a wrong
    // sector or wrap shows its actual value.
    QVERIFY2(qAbs(hsv.h - h) < 1e-3f, qPrintable(QString::number(hsv.h)));
    QVERIFY(qAbs(hsv.s - s) < 1e-6f);
    QVERIFY(qAbs(hsv.v - v) < 1e-6f);
}

void TestPixelOps::hsvToRgbTable_data()
{
    QTest::addColumn<float>("h");
    QTest::addColumn<float>("s");
    QTest::addColumn<float>("v");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::newRow("white") << 0.f << 0.f << 1.f << 255 << 255 << 255;
    // 0.5 × 255 = 127.5 and the row expects 127, so channels are truncated, not rounded.
    QTest::newRow("V 0.5 truncates to 127") << 0.f << 0.f << 0.5f << 127 << 127 << 127;
    // Hue 360 must read as hue 0 and give pure red, not fall past the last sector.
    QTest::newRow("360 reads as 0") << 360.f << 1.f << 1.f << 255 << 0 << 0;
    QTest::newRow("green") << 120.f << 1.f << 1.f << 0 << 255 << 0;
    // Hue 30 is halfway through the red-to-yellow sector: green is 0.5 × 255 = 127.5, truncated to
    // 127.
    QTest::newRow("hue 30") << 30.f << 1.f << 1.f << 255 << 127 << 0;
    // Hue 300 starts the last sector, where red and blue stay at V and green falls to V × (1 − S)
    // = 127.5, truncated to 127.
    QTest::newRow("sector 5") << 300.f << 0.5f << 1.f << 255 << 127 << 255;
}

void TestPixelOps::hsvToRgbTable()
{
    QFETCH(float, h);
    QFETCH(float, s);
    QFETCH(float, v);
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    const RgbTriple rgb = hsvToRgb({h, s, v});
    QCOMPARE(rgb.r, r);
    QCOMPARE(rgb.g, g);
    QCOMPARE(rgb.b, b);
}

// Pins the layout of the byte buffer: four bytes a pixel in alpha, red, green, blue order, pixels
// in row order, colours still premultiplied; the buffer must then turn back into the same pixels.
void TestPixelOps::bitmapByteOrder()
{
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgba(10, 20, 30, 255));
    image.setPixel(1, 0, qRgba(40, 20, 0, 128)); // premultiplied
    auto bits = ImageHelper::bitmapFromImage(image);
    QVERIFY(bits);
    const QList<int> bytes{bits[0], bits[1], bits[2], bits[3], bits[4], bits[5], bits[6], bits[7]};
    // The second pixel keeps its premultiplied channels 40, 20, 0 beside alpha 128 rather than
    // having them divided out.
    QCOMPARE(bytes, (QList<int>{255, 10, 20, 30, 128, 40, 20, 0}));
    // The second pixel's bytes start at 4 and red follows its alpha byte, hence 5.
    QCOMPARE(redOffset(1, 0, 2), 5);
    // The buffer is moved into the call, so bits is not read after this line.
    const QImage back = ImageHelper::imageWithBitsWithSize(std::move(bits), QSizeF(2, 1));
    QCOMPARE(back.pixel(0, 0), image.pixel(0, 0));
    QCOMPARE(back.pixel(1, 0), image.pixel(1, 0));
}

void TestPixelOps::bitmapOfEmptyPictureIsNull()
{
    // A null picture gives no buffer, a null buffer gives a null picture at any size, and the HSB
    // adjustment passes a null picture through as null.
    QVERIFY(!ImageHelper::bitmapFromImage(QImage()));
    QVERIFY(ImageHelper::imageWithBitsWithSize(nullptr, QSizeF(4, 4)).isNull());
    QVERIFY(ImageHelper::convolveImageWithHSBWithType(QImage(), 10, 0).isNull());
}

void TestPixelOps::hsbShift_data()
{
    QTest::addColumn<QRgb>("in");
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("type");
    QTest::addColumn<QRgb>("out");
    // Type 2 turns the hue: red at 0 plus 30 lands on 30, which is the hue 30 row of
    // hsvToRgbTable, (255, 127, 0).
    QTest::newRow("hue +30") << qRgb(255, 0, 0) << 30 << 2 << qRgb(255, 127, 0);
    // Only the size of the amount counts for hue, as the std::abs in hsvRule restates.
    QTest::newRow("hue -30 turns like +30") << qRgb(255, 0, 0) << -30 << 2 << qRgb(255, 127, 0);
    // hue 350.59 + 20 wraps to 10 and loses its fraction (10.59 would give green 45)
    QTest::newRow("hue wraps at 360") << qRgb(255, 0, 40) << 20 << 2 << qRgb(255, 42, 0);
    // Type 1 is saturation: S 0.5 plus 20/255 gives 0.578, and green 200 × (1 − 0.578) = 84.3
    // truncates to 84.
    QTest::newRow("saturation, darkest channel 100") << qRgb(200, 100, 100) << 20 << 1 << qRgb(200, 84, 84);
    // darkest 200: S rises by 20/255 x 55/128 only (the full step would give 180)
    QTest::newRow("saturation, bright pixel") << qRgb(250, 200, 200) << 20 << 1 << qRgb(250, 191, 191);
    // S is held between 0 and 1, so +300 leaves pure red at its value and −300 leaves grey at that
    // value.
    QTest::newRow("saturation clamps at 1") << qRgb(200, 100, 100) << 300 << 1 << qRgb(200, 0, 0);
    QTest::newRow("saturation clamps at 0") << qRgb(200, 100, 100) << -300 << 1 << qRgb(200, 200, 200);
    // Type 0 is value: V is held at 0, so −300 is black, and at 1, so +300 gives red 255 with
    // green and blue at 255 × 0.5 = 127.5, truncated.
    QTest::newRow("value -300 is black") << qRgb(200, 100, 100) << -300 << 0 << qRgb(0, 0, 0);
    QTest::newRow("value +300 clamps at 1") << qRgb(200, 100, 100) << 300 << 0 << qRgb(255, 127, 127);
}

void TestPixelOps::hsbShift()
{
    QFETCH(QRgb, in);
    QFETCH(int, amount);
    QFETCH(int, type);
    QFETCH(QRgb, out);
    // A 2 by 2 picture checks that the size is kept and that a pixel other than the first, here
    // (1, 1), is changed too.
    const QImage result = ImageHelper::convolveImageWithHSBWithType(solid(QSize(2, 2), in), amount, type);
    QCOMPARE(result.size(), QSize(2, 2));
    QCOMPARE(QColor(at(result, 1, 1)), QColor(out));
}

// What the HSB and value-curve operations do to one pixel, spelled with the colour functions.
static QRgb hsvRule(QRgb px, bool curve, int amount, int type, float pivot)
{
    const int r = qRed(px), g = qGreen(px), b = qBlue(px);
    HsvTriple hsv = rgbToHsv(uint8_t(r), uint8_t(g), uint8_t(b));
    // Hue, saturation and value amounts are on a 255 scale; the curve instead uses amount / 50, so
    // 400 gives k 8 and −100 gives k −2.
    const float step = float(amount) / 255.0f;
    if (curve) {
        const float k = float(amount) / 50.0f;
        // The curve moves V by k × V × (V − pivot): for V 64/255 with k 8 and pivot 0.5 the change
        // is about −0.5, which is held at 0.
        hsv.v = std::clamp(hsv.v + k * hsv.v * (hsv.v - pivot), 0.0f, 1.0f);
    } else if (type == 2) {
        // Hue is shifted by the size of the amount, cut to a whole degree, then wrapped: 350.59 +
        // 20 becomes 370, then 10.
        hsv.h = float(int(hsv.h + float(std::abs(amount))) % 360);
    } else if (type == 1) {
        const float s = hsv.s + step;
        // The darkest channel decides whether a positive step is scaled down; only pixels whose
        // darkest channel exceeds 128 are.
        const int smallest = std::min({r, g, b});
        // The bounds are tested on the unscaled step before the bright-pixel rule applies, so a
        // step that would pass 1 unscaled still gives exactly 1; for darkest 200 the step is
        // scaled by (255 − 200)/128 = 55/128.
        hsv.s = s > 1.0f                        ? 1.0f
                : s < 0.0f                      ? 0.0f
                : amount >= 0 && smallest > 128 ? hsv.s + step * float(255 - smallest) / 128.0f
                                                : s;
    } else {
        hsv.v = std::clamp(hsv.v + step, 0.0f, 1.0f);
    }
    // hsvToRgb gives ints, so each channel is held to 0..255 before qRgb packs it into a pixel.
    const RgbTriple out = hsvToRgb(hsv);
    return qRgb(std::clamp(out.r, 0, 255), std::clamp(out.g, 0, 255), std::clamp(out.b, 0, 255));
}

void TestPixelOps::hsvOperationsFollowTheColourFunctions_data()
{
    QTest::addColumn<bool>("curve");
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("pivot");
    QTest::newRow("hue +30") << false << 30 << 2 << 0.f;
    QTest::newRow("hue 359 wraps") << false << 359 << 2 << 0.f;
    QTest::newRow("saturation -40") << false << -40 << 1 << 0.f;
    QTest::newRow("saturation +20, bright rule") << false << 20 << 1 << 0.f;
    QTest::newRow("saturation +300 clamps") << false << 300 << 1 << 0.f;
    QTest::newRow("value -30") << false << -30 << 0 << 0.f;
    QTest::newRow("value +60") << false << 60 << 0 << 0.f;
    // Curve rows use type 1 and a real pivot; the other rows leave pivot at 0, which hsvRule does
    // not read for them.
    QTest::newRow("curve -100 at 0.5") << true << -100 << 1 << 0.5f;
    QTest::newRow("curve 400 at 0.5") << true << 400 << 1 << 0.5f;
    QTest::newRow("curve 100 at 0.3") << true << 100 << 1 << 0.3f;
}

void TestPixelOps::hsvOperationsFollowTheColourFunctions()
{
    QFETCH(bool, curve);
    QFETCH(int, amount);
    QFETCH(int, type);
    QFETCH(float, pivot);
    // Every colour on a grid of 38 steps a channel: greys, each hue sector and its edges, the extremes.
    QList<int> levels;
    // Steps of 7 from 0 give 37 levels up to 252; adding 255 makes 38, so each channel reaches
    // both 0 and 255.
    for (int v = 0; v < 255; v += 7)
        levels << v;
    levels << 255;
    const int n = int(levels.size());
    // Red and green choose the column as r × n + g and blue the row, giving a 1444 by 38 picture
    // with one pixel for each of the 38³ colours.
    QImage image(n * n, n, QImage::Format_ARGB32_Premultiplied);
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b)
                image.setPixel(r * n + g, b, qRgb(levels[r], levels[g], levels[b]));
    const QImage out = curve ? ImageHelper::convolveImageWithDBDWithTypePerValue(image, amount, 1, pivot)
                             : ImageHelper::convolveImageWithHSBWithType(image, amount, type);
    QCOMPARE(out.size(), image.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb in = image.pixel(x, y), expected = hsvRule(in, curve, amount, type, pivot);
            // Exact equality is required; the first differing pixel fails the case with its input,
            // result and expected colour as names.
            if (out.pixel(x, y) != expected)
                QFAIL(qPrintable(
                    QStringLiteral("%1 gives %2, expected %3")
                        .arg(QColor(in).name(), QColor(out.pixel(x, y)).name(), QColor(expected).name())));
        }
}

void TestPixelOps::unknownTypesLeaveThePictureUnchanged_data()
{
    QTest::addColumn<bool>("hsb");
    QTest::addColumn<int>("type");
    // HSB types 0 to 2 are covered above, so 3 and −1 lie outside them; 3 also lies outside the
    // RGB types 0 to 2 that channelShift uses.
    QTest::newRow("hsb 3") << true << 3;
    QTest::newRow("hsb -1") << true << -1;
    QTest::newRow("rgb 3") << false << 3;
}

void TestPixelOps::unknownTypesLeaveThePictureUnchanged()
{
    QFETCH(bool, hsb);
    QFETCH(int, type);
    // Each pixel gets its own mix of the three channels, so a change made by any of the three
    // types in the rows would show in the comparison.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, qRgb(x * 17, y * 13 + 7, (x * y) % 256));
    const QImage out = hsb ? ImageHelper::convolveImageWithHSBWithType(image, 20, type)
                           : ImageHelper::convolveImageWithRGBWithType(image, 20, type);
    QCOMPARE(out, image);
}

void TestPixelOps::channelShift_data()
{
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("type");
    QTest::addColumn<QRgb>("out");
    // The type picks the channel of pixel (50, 100, 150), 0 red, 1 green, 2 blue; that channel is
    // held to 0..255 and the other two are untouched.
    QTest::newRow("red +300 clamps") << 300 << 0 << qRgb(255, 100, 150);
    QTest::newRow("green -50") << -50 << 1 << qRgb(50, 50, 150);
    QTest::newRow("blue -300 clamps") << -300 << 2 << qRgb(50, 100, 0);
}

void TestPixelOps::channelShift()
{
    QFETCH(int, amount);
    QFETCH(int, type);
    QFETCH(QRgb, out);
    const QImage result = ImageHelper::convolveImageWithRGBWithType(pixel(50, 100, 150), amount, type);
    QCOMPARE(QColor(at(result)), QColor(out));
}

void TestPixelOps::valueCurve_data()
{
    QTest::addColumn<int>("grey");
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("expected");
    // Pivot 0.5 with k = amount / 50: grey 64 at k 8 falls below 0, grey 191 rises past 1, and
    // grey 128 moves only from 0.502 to 0.510, or 130.
    QTest::newRow("400: a quarter goes black") << 64 << 400 << 0;
    QTest::newRow("400: three quarters go white") << 191 << 400 << 255;
    QTest::newRow("400: near the pivot barely moves") << 128 << 400 << 130;
    // With k −2, white gives 1 − 2 × 1 × 0.5 = 0; black stays because the change is a multiple of
    // V; 128 ends at 127.49, truncated to 127.
    QTest::newRow("-100: white goes black") << 255 << -100 << 0;
    QTest::newRow("-100: black stays") << 0 << -100 << 0;
    QTest::newRow("-100: the middle stays") << 128 << -100 << 127;
}

void TestPixelOps::valueCurve()
{
    QFETCH(int, grey);
    QFETCH(int, amount);
    QFETCH(int, expected);
    const QImage out =
        ImageHelper::convolveImageWithDBDWithTypePerValue(pixel(grey, grey, grey), amount, 1, 0.5f);
    QCOMPARE(QColor(at(out)), QColor(expected, expected, expected));

    // A pixel whose value is the pivot keeps its colour.
    const QImage coloured = pixel(204, 102, 51);
    // Using the pixel's own V as pivot makes V − pivot zero, so the curve must leave that colour
    // as it is at any amount.
    const float pivot = rgbToHsv(204, 102, 51).v;
    QCOMPARE(ImageHelper::convolveImageWithDBDWithTypePerValue(coloured, amount, 1, pivot), coloured);
}

void TestPixelOps::blurTruncatesAndFillsTheBorder()
{
    // Red: 9 0 0 / 0 0 0 / 0 0 8; green all 10 but one 18.
    QImage image(3, 3, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgb(0, 10, 0));
    image.setPixel(0, 0, qRgb(9, 10, 0));
    image.setPixel(2, 2, qRgb(8, 18, 0));
    // Radius 1 averages a 3 by 3 window and, as the values below show, divides by 9 with integer
    // division.
    const QImage out = ImageHelper::convolveImageWithBlurRadius(image, 1);
    QCOMPARE(out.size(), QSize(3, 3));
    // The window pass: 17 / 9 and 98 / 9 truncate to 1 and 10.
    QCOMPARE(QColor(at(out, 1, 1)), QColor(1, 10, 0));
    // The border: the same window with samples held at the edge.
    QCOMPARE(QColor(at(out, 0, 0)), QColor(36 / 9, 10, 0));
    // At (2, 2) the window held at the edge reads the corner four times: red 4 × 8 = 32 and green
    // 4 × 18 + 5 × 10 = 122, giving 3 and 13.
    QCOMPARE(QColor(at(out, 2, 2)), QColor(32 / 9, (4 * 18 + 5 * 10) / 9, 0));
    // Border pixels of an opaque picture keep full alpha.
    QCOMPARE(qAlpha(at(out, 2, 0)), 255);
}

void TestPixelOps::blurOfPictureNoLargerThanItsWindow()
{
    // Radius 3 on a 6 by 6 picture: the result must equal the input in size, format and every
    // pixel.
    const QImage image = solid(QSize(6, 6), qRgb(10, 20, 30));
    const QImage out = ImageHelper::convolveImageWithBlurRadius(image, 3);
    QCOMPARE(out, image);
}

void TestPixelOps::labResultsAreClampedNotWrapped()
{
    // Blue made much lighter lies outside the RGB range.
    const LabTriple blue = rgbToLab(0, 0, 255);
    // The plain LAB conversion may give channels past 255; only the adjustment below is expected
    // to hold them in range.
    const RgbTriple raw = labToRgb({blue.l + 50, blue.a, blue.b});
    QVERIFY(raw.b > 255);
    // Type 0 with 50 lightens blue; its blue must stay at 255 rather than wrap to a small value.
    QCOMPARE(qBlue(at(ImageHelper::convolveImageWithLABWithType(pixel(0, 0, 255), 50, 0))), 255);
    // Lightness kept at -16 gives values below 0, which stay black.
    QCOMPARE(QColor(at(ImageHelper::convolveImageWithLABWithType(pixel(90, 90, 90), -200, 0))),
             QColor(0, 0, 0));
    // Round trip of an in-gamut colour.
    const RgbTriple back = labToRgb(rgbToLab(200, 120, 40));
    // The round trip may move each channel by at most 1.
    QVERIFY(qAbs(back.r - 200) <= 1 && qAbs(back.g - 120) <= 1 && qAbs(back.b - 40) <= 1);
}

void TestPixelOps::fitSize_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QSizeF>("fitted");
    QTest::addColumn<QRectF>("frame");
    // The box is 240 by 240: a picture that already fits keeps its size and is centred at (240 −
    // 100)/2 = 70 and (240 − 50)/2 = 95.
    QTest::newRow("smaller stays") << QSizeF(100, 50) << QSizeF(100, 50) << QRectF(70, 95, 100, 50);
    // A larger picture shrinks by the smaller ratio, 240/480 = 0.5, and is centred on the other
    // axis at (240 − 120)/2 = 60.
    QTest::newRow("wide") << QSizeF(480, 240) << QSizeF(240, 120) << QRectF(0, 60, 240, 120);
    QTest::newRow("tall") << QSizeF(240, 480) << QSizeF(120, 240) << QRectF(60, 0, 120, 240);
    QTest::newRow("square") << QSizeF(640, 640) << QSizeF(240, 240) << QRectF(0, 0, 240, 240);
    // An empty size stays empty and sits at the centre of the box.
    QTest::newRow("empty") << QSizeF(0, 0) << QSizeF(0, 0) << QRectF(120, 120, 0, 0);
}

void TestPixelOps::fitSize()
{
    QFETCH(QSizeF, size);
    QFETCH(QSizeF, fitted);
    QFETCH(QRectF, frame);
    QCOMPARE(ImageHelper::fitSizeInSize(size, QSizeF(240, 240)), fitted);
    QCOMPARE(ImageHelper::frameSizeInSize(size, QSizeF(240, 240)), frame);
}

void TestPixelOps::fillDrawsCoverCentred()
{
    // 640 x 480 into 240 x 240 is drawn 320 x 240 at (-40, 0): source column 80 lands on column 0.
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 80, 480), Qt::red);
    p.fillRect(QRect(80, 0, 8, 480), Qt::black);
    p.fillRect(QRect(88, 0, 464, 480), Qt::green);
    p.fillRect(QRect(552, 0, 8, 480), Qt::black);
    p.fillRect(QRect(560, 0, 80, 480), Qt::blue);
    p.end();
    // The scale is the larger ratio, 240/480 = 0.5: column 82 maps to 1 and column 556 to 238,
    // both black, and column 320 to 120, green; the red and blue strips fall outside.
    const QImage out = ImageHelper::imageFillSize(image, QSize(240, 240));
    QCOMPARE(out.size(), QSize(240, 240));
    for (int y : {0, 120, 239}) {
        QCOMPARE(QColor(at(out, 1, y)), QColor(Qt::black));
        QCOMPARE(QColor(at(out, 238, y)), QColor(Qt::black));
        QCOMPARE(QColor(at(out, 120, y)), QColor(Qt::green));
    }
}

void TestPixelOps::fillOfBoxSizedPictureIsUnchanged()
{
    QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 240; ++x)
            image.setPixel(x, y, qRgb(x, y, (x + y) % 256));
    // A picture already the size of the box must come back unchanged, with no resampling.
    QCOMPARE(ImageHelper::imageFillSize(image, QSize(240, 240)), image);
}

void TestPixelOps::fitLeavesTheRestClear()
{
    // 480 by 240 fits as 240 by 120 from row 60 to 180; rows 30 and 200 lie outside that band and
    // stay clear.
    const QImage out = ImageHelper::imageFitInSize(solid(QSize(480, 240), qRgb(0, 0, 255)), QSize(240, 240));
    QCOMPARE(out.size(), QSize(240, 240));
    QCOMPARE(qAlpha(at(out, 120, 30)), 0);
    QCOMPARE(QColor(at(out, 120, 120)), QColor(Qt::blue));
    QCOMPARE(qAlpha(at(out, 120, 200)), 0);
}

void TestPixelOps::emptyPictureGivesClearBox_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("fill");
    QTest::newRow("fill, null") << QImage() << true;
    // QImage::fromData gives a null picture for bytes it cannot decode, so this row reaches the
    // same path as a null picture.
    QTest::newRow("fill, undecodable") << QImage::fromData(QByteArray("not a picture")) << true;
    QTest::newRow("fit, null") << QImage() << false;
}

void TestPixelOps::emptyPictureGivesClearBox()
{
    QFETCH(QImage, image);
    QFETCH(bool, fill);
    const QImage out = fill ? ImageHelper::imageFillSize(image, QSize(240, 240))
                            : ImageHelper::imageFitInSize(image, QSize(240, 240));
    QCOMPARE(out.size(), QSize(240, 240));
    // Comparing with a fully clear premultiplied picture also checks that no pixel of the box is
    // drawn.
    QCOMPARE(out, solid(QSize(240, 240), qRgba(0, 0, 0, 0)));
}

MIRVO_TEST_MAIN(TestPixelOps)
#include "tst_pixelops.moc"
