/*
 * Checks the effect recipes built on EffectCanvas: each recipe's step trace, its blend modes pixel
 * by pixel, layer placement, and the platform::Bundle texture cache that the recipes share.
 * blendRule restates each blend with plain float formulas on premultiplied pixels, and
 * blendsFollowTheFormulas compares blendSeparable with it on random pictures of each alpha
 * pattern. A recipe's steps are seen through an EffectContext that carries a date source and a
 * string list the recipe writes each step to. Slots run in declaration order and share the
 * process-wide cache and the MIRVOGIF_BUNDLE variable, so the first slot sees nothing loaded, the
 * last clears the cache for each effect, and EmptyBundle must put the variable back before the
 * next slot starts.
 */
#include "effects/EffectCanvas.h"
#include "effects/ImageHelper.h"
#include "platform/store/Bundle.h"
#include "support/TestEnv.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <thread>

using Recipe = QImage (*)(const QImage &, const EffectContext &);
// Registers the recipe function pointer type so QtTest can hold it in a data column for steps.
Q_DECLARE_METATYPE(Recipe)

namespace {
// A frame with detail everywhere, so every layer leaves a mark.
QImage testFrame()
{
    // Each channel follows its own formula in x and y, so offsets, stretches and blurs all change
    // pixels.
    QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 240; ++x)
            image.setPixel(x, y, qRgb((x * 3 + y) % 256, (y * 2) % 256, (x * y / 64) % 256));
    return image;
}

QImage solid(QRgb color)
{
    // A one-pixel picture of one colour, so colorBlend reads the blend of two colours at (0, 0).
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// How randomPicture sets alpha: Opaque 255 everywhere, Soft any alpha, Clear 0 everywhere, Holes
// 255 with about one pixel in four at 0.
enum class Cover { Opaque, Soft, Clear, Holes };

// A 48 x 48 premultiplied picture of random colours: opaque, of any alpha, clear, or opaque with clear holes.
QImage randomPicture(quint32 seed, Cover cover)
{
    // A fixed seed gives the same picture on every run, so a failing row can be repeated.
    QRandomGenerator random(seed);
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            int a = 255;
            // The bounded(4) draw happens only for Holes, since the || stops once Clear is true
            // and the right side is false for other covers.
            if (cover == Cover::Clear || (cover == Cover::Holes && random.bounded(4) == 0))
                a = 0;
            else if (cover == Cover::Soft)
                a = random.bounded(256);
            // Colour channels are drawn from 0 to a, so no channel exceeds alpha and each pixel is
            // valid premultiplied; a clear pixel is all zero.
            image.setPixel(x, y,
                           qRgba(random.bounded(a + 1), random.bounded(a + 1), random.bounded(a + 1), a));
        }
    return image;
}

uint32_t toChannel(float v)
{
    // Rounds to the nearest level and holds it to 0..255: 0.5 gives 127.5 + 0.5 = 128.
    return uint32_t(std::clamp(int(v * 255.0f + 0.5f), 0, 255));
}

// One channel of a separable blend of backdrop cb with source cs, both from 0 to 1; modes not
// listed give the source colour.
float separableRule(BlendMode mode, float cb, float cs)
{
    switch (mode) {
    case BlendMode::Overlay:
        // Overlay chooses by the backdrop: multiply up to half, screen above.
        return cb <= 0.5f ? 2 * cb * cs : 1 - 2 * (1 - cb) * (1 - cs);
    case BlendMode::ColorDodge:
        // A zero backdrop stays 0 even under a full source, a full source gives 1 otherwise, and
        // between them the backdrop is divided by 1 − cs and capped: 100/255 over 128/255 gives
        // 0.787, or 201.
        return cb <= 0.0f ? 0.0f : cs >= 1.0f ? 1.0f : std::min(1.0f, cb / (1 - cs));
    case BlendMode::SoftLight: {
        // A dark source darkens by (1 − 2cs) × cb × (1 − cb); a light source moves cb toward d, a
        // cubic up to cb 0.25 and the square root above. A black source gives cb², so 0.502² × 255
        // = 64.
        if (cs <= 0.5f)
            return cb - (1 - 2 * cs) * cb * (1 - cb);
        const float d = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
        return cb + (2 * cs - 1) * (d - cb);
    }
    case BlendMode::Difference:
        return std::abs(cb - cs);
    default:
        return cs;
    }
}

struct Rgb3 {
    float r, g, b;
};
// Luminosity with the weights 0.3, 0.59 and 0.11.
float lum(const Rgb3 &c)
{
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}
// Gives c the luminosity l by adding the same difference to each channel, then pulls channels
// toward it if any left 0..1, keeping l: red given mid grey's 0.502 becomes (1.202, 0.202, 0.202),
// and scaling by (1 − 0.502)/(1.202 − 0.502) gives (1, 0.289, 0.289).
Rgb3 setLum(Rgb3 c, float l)
{
    const float d = l - lum(c);
    c = {c.r + d, c.g + d, c.b + d};
    const float cl = lum(c), n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
    // Each pull runs only when its divisor is above zero, so a channel equal to the luminosity
    // never divides by zero.
    if (n < 0.0f && cl - n > 0.0f) {
        const float k = cl / (cl - n);
        c = {cl + (c.r - cl) * k, cl + (c.g - cl) * k, cl + (c.b - cl) * k};
    }
    if (x > 1.0f && x - cl > 0.0f) {
        const float k = (1.0f - cl) / (x - cl);
        c = {cl + (c.r - cl) * k, cl + (c.g - cl) * k, cl + (c.b - cl) * k};
    }
    return c;
}

// One pixel of a blend by the plain float formulas, premultiplied in and out.
QRgb blendRule(QRgb dp, QRgb sp, BlendMode mode, float ca)
{
    constexpr float k = 1.0f / 255.0f;
    const int sa8 = qAlpha(sp), da8 = qAlpha(dp);
    // Source in keeps only the source, scaled by the strength and by the backdrop's alpha; the
    // backdrop colour drops out, so (100, 200, 50) over alpha 128 gives (50, 100, 25, 128).
    if (mode == BlendMode::SourceIn) {
        const float f = ca * da8 * k;
        return qRgba(toChannel(qRed(sp) * k * f), toChannel(qGreen(sp) * k * f), toChannel(qBlue(sp) * k * f),
                     toChannel(sa8 * k * f));
    }
    // From here on a clear source leaves the backdrop as it is, whatever the mode.
    if (sa8 == 0)
        return dp;
    // ca scales source alpha and premultiplied source colour alike, so sc stays premultiplied by
    // the effective alpha sa.
    const float sa = sa8 * k * ca, da = da8 * k;
    const float sc[3] = {qRed(sp) * k * ca, qGreen(sp) * k * ca, qBlue(sp) * k * ca};
    const float dc[3] = {qRed(dp) * k, qGreen(dp) * k, qBlue(dp) * k};
    float out[3], ra;
    if (mode == BlendMode::Color) {
        const Rgb3 dpm{dc[0], dc[1], dc[2]};
        // Both opaque: take the source colour carrying the backdrop's luminosity and mix it into
        // the backdrop by ca.
        if (sa8 == 255 && da8 == 255) {
            const Rgb3 b = setLum({qRed(sp) * k, qGreen(sp) * k, qBlue(sp) * k}, lum(dpm));
            return qRgb(toChannel(dpm.r + ca * (b.r - dpm.r)), toChannel(dpm.g + ca * (b.g - dpm.g)),
                        toChannel(dpm.b + ca * (b.b - dpm.b)));
        }
        // Otherwise both sides are unpremultiplied, a clear backdrop counting as black, and the
        // general form adds backdrop where only it shows, source where only it shows, and the
        // blend where both do.
        const Rgb3 cs{qRed(sp) / float(sa8), qGreen(sp) / float(sa8), qBlue(sp) / float(sa8)};
        const Rgb3 cb = da8 ? Rgb3{qRed(dp) / float(da8), qGreen(dp) / float(da8), qBlue(dp) / float(da8)}
                            : Rgb3{0, 0, 0};
        const Rgb3 b = setLum(cs, lum(cb));
        out[0] = (1 - sa) * dpm.r + (1 - da) * sa * cs.r + sa * da * b.r;
        out[1] = (1 - sa) * dpm.g + (1 - da) * sa * cs.g + sa * da * b.g;
        out[2] = (1 - sa) * dpm.b + (1 - da) * sa * cs.b + sa * da * b.b;
        ra = sa + da - sa * da;
    } else if (mode == BlendMode::DestinationOver) {
        for (int c = 0; c < 3; ++c)
            out[c] = dc[c] + sc[c] * (1 - da);
        ra = da + sa * (1 - da);
    } else if (mode == BlendMode::Normal) {
        for (int c = 0; c < 3; ++c)
            out[c] = sc[c] + dc[c] * (1 - sa);
        ra = sa + da * (1 - sa);
    } else if (sa8 == 255 && da8 == 255) {
        for (int c = 0; c < 3; ++c)
            out[c] = dc[c] + ca * (separableRule(mode, dc[c], sc[c] / ca) - dc[c]);
        ra = 1.0f;
    } else {
        for (int c = 0; c < 3; ++c) {
            // Source colour unpremultiplied by dividing out both the strength and its alpha,
            // capped at 1 when passed to the rule; a clear backdrop counts as 0.
            const float cs = sc[c] / ca / (sa8 * k);
            const float cb = da8 ? dc[c] / da : 0.0f;
            out[c] =
                (1 - sa) * dc[c] + (1 - da) * sc[c] + sa * da * separableRule(mode, cb, std::min(cs, 1.0f));
        }
        ra = sa + da - sa * da;
    }
    // Channels are capped at the result alpha so the output pixel stays valid premultiplied.
    const uint32_t a = toChannel(ra);
    return qRgba(std::min(toChannel(out[0]), a), std::min(toChannel(out[1]), a),
                 std::min(toChannel(out[2]), a), a);
}

// Points the bundle at an empty folder for as long as it lives.
class EmptyBundle {
public:
    // Keeps the old value, points the variable at the new temporary folder and resets Bundle so
    // later lookups use it; m_dir is declared first, so it exists before the body reads its path.
    EmptyBundle() : m_old(qgetenv("MIRVOGIF_BUNDLE"))
    {
        qputenv("MIRVOGIF_BUNDLE", m_dir.path().toUtf8());
        platform::Bundle::reset();
    }
    // Puts the old value back and resets again while the folder still exists; QTemporaryDir
    // removes the folder when m_dir is destroyed after this body.
    ~EmptyBundle()
    {
        qputenv("MIRVOGIF_BUNDLE", m_old);
        platform::Bundle::reset();
    }

private:
    // Empty folder made on construction and removed on destruction.
    QTemporaryDir m_dir;
    // The variable's value before construction, set back by the destructor.
    QByteArray m_old;
};
} // namespace

// Slots run in declaration order, which the cache checks rely on:
// preparedEffectsMakeNothingOnTheirFirstFrame runs first and preparedEffectsLoadNothingMore last.
class TestRecipes : public QObject {
    Q_OBJECT
private slots:
    void preparedEffectsMakeNothingOnTheirFirstFrame();
    void colorBlend_data();
    void colorBlend();
    void steps_data();
    void steps();
    void stampEqualsItsLayersWithoutThePixelStep();
    void separableBlends_data();
    void separableBlends();
    void blendsFollowTheFormulas_data();
    void blendsFollowTheFormulas();
    void layerPlacement();
    void instantCameraShiftsUpAndStampsTheDate();
    void bwTurnsHueBeforeTheColourLayer();
    void missingTexturesStillGiveAFrame_data();
    void missingTexturesStillGiveAFrame();
    void originalIsTheFrameItself();
    void twoThreadsShareTheTextureCache();
    void preparedEffectsLoadNothingMore();
};

void TestRecipes::preparedEffectsMakeNothingOnTheirFirstFrame()
{
    // First of the tests, so nothing is loaded or made yet: preparing an effect does it all, not its frame.
    for (int i = 1; i < ImageHelper::kEffectCount; ++i) {
        // Both counts are read after preparing and must not move while the frame is made; the loop
        // starts at 1, and originalIsTheFrameItself expects index 0 to return the frame unchanged.
        ImageHelper::prepareEffect(i);
        const int loaded = ImageHelper::texturesLoaded(), tables = blendTablesMade();
        ImageHelper::applyEffect(i, testFrame());
        QVERIFY2(ImageHelper::texturesLoaded() == loaded, qPrintable(ImageHelper::effectLabel(i)));
        QVERIFY2(blendTablesMade() == tables, qPrintable(ImageHelper::effectLabel(i)));
    }
}

void TestRecipes::colorBlend_data()
{
    QTest::addColumn<QRgb>("backdrop");
    QTest::addColumn<QRgb>("source");
    QTest::addColumn<qreal>("alpha");
    QTest::addColumn<QRgb>("expected");
    // Red given the luminosity of mid grey: (1.202, 0.202, 0.202), clipped to (1, 0.2885, 0.2885).
    QTest::newRow("red on grey") << qRgb(128, 128, 128) << qRgb(255, 0, 0) << 1.0 << qRgb(255, 74, 74);
    // At 0.3 the blend mixes into the backdrop: 128 + 0.3 × (255 − 128) = 166 and 128 + 0.3 × (74
    // − 128) = 112.
    QTest::newRow("red on grey, 0.3") << qRgb(128, 128, 128) << qRgb(255, 0, 0) << 0.3 << qRgb(166, 112, 112);
    // Grey has no chroma, so the result is a grey at blue's luminosity: 0.11 × 255 = 28.
    QTest::newRow("grey takes the colour out")
        << qRgb(0, 0, 255) << qRgb(200, 200, 200) << 1.0 << qRgb(28, 28, 28);
    // A half-clear source takes the general form: red 0.498 × 0.502 + 0.502 × 1 = 0.752, or 192,
    // and green 0.498 × 0.502 + 0.502 × 0.289 = 0.395, or 101.
    QTest::newRow("half-transparent red")
        << qRgb(128, 128, 128) << qRgba(128, 0, 0, 128) << 1.0 << qRgb(192, 101, 101);
    // Over a clear backdrop only the source shows, at alpha 0.3 × 255 = 76.5, rounded to 77, with
    // red premultiplied to match.
    QTest::newRow("clear backdrop keeps the source")
        << qRgba(0, 0, 0, 0) << qRgb(255, 0, 0) << 0.3 << qRgba(77, 0, 0, 77);
    QTest::newRow("clear source draws nothing")
        << qRgb(10, 20, 30) << qRgba(0, 0, 0, 0) << 1.0 << qRgb(10, 20, 30);
}

void TestRecipes::colorBlend()
{
    QFETCH(QRgb, backdrop);
    QFETCH(QRgb, source);
    QFETCH(qreal, alpha);
    QFETCH(QRgb, expected);
    QImage image = solid(backdrop);
    blendColor(image, solid(source), alpha);
    const QRgb got = image.pixel(0, 0);
    // Results may differ from the listed values by 1 in any channel, alpha included.
    const auto close = [](int a, int b) { return qAbs(a - b) <= 1; };
    QVERIFY2(close(qRed(got), qRed(expected)) && close(qGreen(got), qGreen(expected)) &&
                 close(qBlue(got), qBlue(expected)) && close(qAlpha(got), qAlpha(expected)),
             qPrintable(QStringLiteral("got %1,%2,%3,%4")
                            .arg(qRed(got))
                            .arg(qGreen(got))
                            .arg(qBlue(got))
                            .arg(qAlpha(got))));
}

void TestRecipes::steps_data()
{
    QTest::addColumn<Recipe>("recipe");
    QTest::addColumn<QStringList>("expected");
    // Each list is the trace a recipe writes, compared string for string, so any change in order,
    // layer, mode, strength or placement shows here.
    const QString c = QStringLiteral("canvas 240x240");

    QTest::newRow("Classic") << Recipe(&ImageHelper::ClassicWithImage)
                             << QStringList{c,
                                            "draw frame normal 1",
                                            "draw M3.PNG overlay 0.4",
                                            "draw P4.PNG color 0.3",
                                            "flatten",
                                            "draw F screen 0.2",
                                            "draw P6.PNG lighten 0.6",
                                            "draw P2.PNG multiply 0.8",
                                            "flatten",
                                            "draw F overlay 0.5",
                                            "draw TT2.JPG screen 0.15",
                                            "draw D2.JPG overlay 0.3",
                                            "draw C2.PNG normal 1",
                                            "take result"};
    QTest::newRow("Old days") << Recipe(&ImageHelper::OlddaysWithImage)
                              << QStringList{c,
                                             "draw frame normal 1",
                                             "draw frame screen 0.4",
                                             "flatten",
                                             "draw D2.JPG multiply 0.6",
                                             "draw P4.PNG color 0.4",
                                             "draw P10.PNG lighten 0.5",
                                             "draw P7.JPG softlight 0.6",
                                             "draw P8.PNG multiply 0.5",
                                             "flatten",
                                             "draw F overlay 0.3",
                                             "draw F screen 0.8",
                                             "flatten",
                                             "draw P4.PNG color 0.2",
                                             "draw C1.PNG normal 1",
                                             "take result"};
    QTest::newRow("Tilt-Shift") << Recipe(&ImageHelper::TiltShiftWithImage)
                                << QStringList{c,
                                               "draw frame normal 1",
                                               "draw frame screen 0.4",
                                               "take A",
                                               "canvas 180x180",
                                               "draw A (0,0,180,180) normal 1",
                                               "take reduced",
                                               "blur 2 -> B",
                                               c,
                                               "draw M4.PNG normal 1",
                                               "draw A sourcein 1",
                                               "flatten",
                                               "draw B destinationover 1",
                                               "draw D2.JPG multiply 0.2",
                                               "flatten",
                                               "draw F hardlight 0.5",
                                               "flatten",
                                               "draw F screen 0.4",
                                               "flatten",
                                               "draw P5.JPG lighten 0.5",
                                               "draw C10.PNG normal 1",
                                               "take result"};
    QTest::newRow("Fashion") << Recipe(&ImageHelper::FashionWithImage)
                             << QStringList{c,
                                            "draw frame normal 1",
                                            "draw P4.PNG color 0.4",
                                            "flatten",
                                            "draw D2.JPG multiply 0.2",
                                            "flatten",
                                            "draw P2.PNG multiply 0.5",
                                            "flatten",
                                            "draw P10.PNG overlay 0.3",
                                            "flatten",
                                            "draw P10.PNG lighten 0.5",
                                            "flatten",
                                            "draw F overlay 0.5",
                                            "flatten",
                                            "draw F screen 0.5",
                                            "draw D2.JPG overlay 0.3",
                                            "draw C18.PNG normal 1",
                                            "take result"};
    // The text step takes its date from the context's date source, which steps supplies.
    QTest::newRow("Instant Camera") << Recipe(&ImageHelper::InstantCameraWithImage)
                                    << QStringList{c,
                                                   "draw frame normal 1",
                                                   "draw frame screen 0.5",
                                                   "take A",
                                                   c,
                                                   "draw A normal 1",
                                                   "draw P4.PNG color 0.4",
                                                   "take B",
                                                   c,
                                                   "draw B normal 1",
                                                   "draw B overlay 0.4",
                                                   "take K",
                                                   c,
                                                   "draw K normal 1",
                                                   "draw P5.JPG lighten 0.7",
                                                   "draw D3.JPG overlay 0.4",
                                                   "take D",
                                                   "canvas 120x120",
                                                   "draw D (0,0,120,120) normal 1",
                                                   "take reduced",
                                                   "blur 3 -> E",
                                                   c,
                                                   "draw M2.PNG normal 1",
                                                   "draw D sourcein 1",
                                                   "take G1",
                                                   c,
                                                   "draw G1 normal 1",
                                                   "draw E destinationover 1",
                                                   "take G2",
                                                   c,
                                                   "draw G2 (0,-18,240,240) normal 1",
                                                   "draw C11.PNG normal 1",
                                                   "text 2012.12.31 (174,210)",
                                                   "take result"};
    QTest::newRow("1980") << Recipe(&ImageHelper::OneNineFourNineWithImage)
                          << QStringList{c,
                                         "draw frame normal 1",
                                         "draw P4.PNG color 0.6",
                                         "flatten",
                                         "draw F screen 0.3",
                                         "draw D2.JPG overlay 0.6",
                                         "draw P8.PNG multiply 0.5",
                                         "draw P9.PNG lighten 0.8",
                                         "flatten",
                                         "draw F hardlight 0.3",
                                         "draw C5.PNG normal 1",
                                         "take result"};
    QTest::newRow("Film") << Recipe(&ImageHelper::FilmWithImage)
                          << QStringList{c,
                                         "draw frame normal 1",
                                         "draw frame (-5,-5,650,650) overlay 0.3",
                                         "take A",
                                         c,
                                         "draw M1.PNG normal 1",
                                         "draw frame sourcein 1",
                                         "take B",
                                         c,
                                         "draw B normal 1",
                                         "draw A destinationover 1",
                                         "draw P4.PNG color 0.3",
                                         "take K",
                                         c,
                                         "draw K normal 1",
                                         "draw K screen 0.2",
                                         "take D",
                                         "hsb D -40 1 -> E",
                                         c,
                                         "draw E normal 1",
                                         "draw P6.PNG lighten 0.6",
                                         "draw q overlay 0.5",
                                         "draw P9.PNG screen 0.8",
                                         "draw TT6.JPG screen 0.2",
                                         "draw L1.PNG overlay 0.5",
                                         "take H",
                                         c,
                                         "draw H normal 1",
                                         "draw H hardlight 0.3",
                                         "draw C17.PNG normal 1",
                                         "take result"};
    QTest::newRow("Indigo") << Recipe(&ImageHelper::IndigoWithImage)
                            << QStringList{c,
                                           "draw frame normal 1",
                                           "draw M3.PNG overlay 1",
                                           "flatten",
                                           "draw F screen 0.4",
                                           "flatten",
                                           "draw P4.PNG color 0.3",
                                           "draw P10.PNG lighten 1",
                                           "draw P11.JPG softlight 1",
                                           "draw P16.JPG multiply 1",
                                           "flatten",
                                           "draw F overlay 0.3",
                                           "flatten",
                                           "draw F screen 0.5",
                                           "draw C4.PNG normal 1",
                                           "take result"};
    // The first step is the +30 hue turn that bwTurnsHueBeforeTheColourLayer checks, done before
    // any canvas is made.
    QTest::newRow("B&W") << Recipe(&ImageHelper::BANDWWithImage)
                         << QStringList{"hsb frame 30 2 -> A",
                                        c,
                                        "draw A normal 1",
                                        "draw TT4.JPG overlay 0.4",
                                        "take B",
                                        c,
                                        "draw B normal 1",
                                        "draw B overlay 1",
                                        "draw P4.PNG color 1",
                                        "draw C3.PNG normal 1",
                                        "take result"};
    // The curve step uses the −100 curve at pivot 0.5 that valueCurve checks.
    QTest::newRow("Neon") << Recipe(&ImageHelper::NeonWithImage)
                          << QStringList{c,
                                         "draw frame normal 1",
                                         "take A",
                                         c,
                                         "draw A normal 1",
                                         "draw A (-3,-3,240,240) difference 1",
                                         "take B",
                                         "curve B -100 0.5 -> K",
                                         c,
                                         "draw K normal 1",
                                         "draw K colordodge 1",
                                         "take D",
                                         c,
                                         "draw D normal 1",
                                         "draw D colordodge 1",
                                         "take E",
                                         c,
                                         "draw E normal 1",
                                         "draw C19.PNG normal 1",
                                         "take result"};
    // The hsb step uses type 3, which unknownTypesLeaveThePictureUnchanged expects to return the
    // picture as it was; stampEqualsItsLayersWithoutThePixelStep relies on that.
    QTest::newRow("Stamp") << Recipe(&ImageHelper::StampWithImage)
                           << QStringList{c,
                                          "draw frame normal 1",
                                          "draw D2.JPG multiply 0.4",
                                          "draw T5.JPG overlay 0.2",
                                          "draw P6.PNG exclusion 1",
                                          "take A",
                                          "hsb A 20 3 -> B",
                                          c,
                                          "draw B normal 1",
                                          "draw B hardlight 0.5",
                                          "draw C12.PNG normal 1",
                                          "take result"};
    // The two RGB steps chain through B': type 2 then type 0, the blue and red channels in
    // channelShift's rows.
    QTest::newRow("Palette") << Recipe(&ImageHelper::PaletteWithImage)
                             << QStringList{c,
                                            "draw frame normal 1",
                                            "draw P4.PNG color 0.8",
                                            "take A",
                                            c,
                                            "draw A normal 1",
                                            "draw A screen 0.3",
                                            "draw D2.JPG overlay 0.6",
                                            "take B",
                                            "rgb B -50 2 -> B'",
                                            "rgb B' 60 0 -> K",
                                            c,
                                            "draw K normal 1",
                                            "draw TT7.JPG overlay 0.2",
                                            "draw q multiply 0.2",
                                            "draw C16.JPG screen 1",
                                            "take result"};
    QTest::newRow("Zoom") << Recipe(&ImageHelper::ZoomWithImage)
                          << QStringList{c,
                                         "draw frame normal 1",
                                         "draw frame (-1,-1,243,243) normal 0.5",
                                         "flatten",
                                         "draw F (-3,-3,247,247) normal 0.5",
                                         "flatten",
                                         "draw F (-7,-7,255,255) normal 0.4",
                                         "flatten",
                                         "draw F (-15,-15,270,270) normal 0.3",
                                         "flatten",
                                         "draw F (-30,-30,300,300) normal 0.3",
                                         "take Z",
                                         c,
                                         "draw M1.PNG normal 1",
                                         "draw frame sourcein 1",
                                         "flatten",
                                         "draw Z destinationover 1",
                                         "draw P4.PNG color 0.4",
                                         "draw P10.PNG lighten 0.3",
                                         "draw D3.JPG overlay 0.4",
                                         "flatten",
                                         "draw F overlay 1",
                                         "draw C10.PNG normal 1",
                                         "take result"};
    // The curve step uses 400 at pivot 0.5, the curve valueCurve checks at that amount.
    QTest::newRow("Oil Painting") << Recipe(&ImageHelper::OilPaintingWithImage)
                                  << QStringList{"curve frame 400 0.5 -> R",
                                                 c,
                                                 "draw R normal 1",
                                                 "draw q screen 0.5",
                                                 "draw T5.JPG overlay 0.5",
                                                 "draw P10.PNG lighten 0.5",
                                                 "flatten",
                                                 "draw F overlay 0.6",
                                                 "flatten",
                                                 "draw q hardlight 0.5",
                                                 "draw C4.PNG normal 1",
                                                 "take result"};
    QTest::newRow("X-ray") << Recipe(&ImageHelper::XRayWithImage)
                           << QStringList{c,
                                          "draw frame normal 1",
                                          "draw P13.PNG normal 1",
                                          "take A",
                                          c,
                                          "draw A normal 1",
                                          "draw frame difference 1",
                                          "draw C4.PNG normal 1",
                                          "take result"};
}

// Defined here but declared last, so it runs after every other slot has filled the cache.
void TestRecipes::preparedEffectsLoadNothingMore()
{
    // A pass prepares its effect first, so no frame of it waits for a texture to load.
    for (int i = 1; i < ImageHelper::kEffectCount; ++i) {
        platform::Bundle::clearCache(); // each effect starts from nothing loaded
        ImageHelper::prepareEffect(i);
        // Counted after preparing; making the frame must load nothing further.
        const int loaded = ImageHelper::texturesLoaded();
        ImageHelper::applyEffect(i, testFrame());
        QVERIFY2(ImageHelper::texturesLoaded() == loaded, qPrintable(ImageHelper::effectLabel(i)));
    }
}

void TestRecipes::steps()
{
    QFETCH(Recipe, recipe);
    QFETCH(QStringList, expected);
    QStringList trace;
    // The date source and trace pointer are the recipe's only inputs besides the frame; the trace
    // collects each step as text.
    const EffectContext context{[] { return QDate(2012, 12, 31); }, &trace};
    const QImage frame = testFrame();
    const QImage out = recipe(frame, context);
    QCOMPARE(trace, expected);
    QCOMPARE(out.size(), QSize(240, 240));
    // The result must differ from the frame, so a recipe that returned its input would fail here.
    QVERIFY(out != frame);
    QCOMPARE(frame, testFrame()); // the input is left alone
}

void TestRecipes::stampEqualsItsLayersWithoutThePixelStep()
{
    const Picture frame{testFrame(), QStringLiteral("frame")};
    // Textures read straight from the bundle with no name, to draw as layers beside the named
    // frame.
    auto tex = [](const char *name) { return Picture{platform::Bundle::image(QLatin1String(name)), {}}; };
    // Requires the texture to load, so the comparison below includes the texture layers.
    QVERIFY(!tex("C12.PNG").image.isNull());
    // Rebuilds the Stamp trace by hand without its hsb type 3 step, which is expected to return
    // the picture unchanged, so both results must match exactly.
    EffectCanvas a(QSize(240, 240));
    a.draw(frame);
    a.draw(tex("D2.JPG"), BlendMode::Multiply, 0.4);
    a.draw(tex("T5.JPG"), BlendMode::Overlay, 0.2);
    a.draw(tex("P6.PNG"), BlendMode::Exclusion, 1);
    // take gives the canvas's picture under the name A, as in the Stamp trace.
    const Picture A = a.take(QStringLiteral("A"));
    EffectCanvas c(QSize(240, 240));
    c.draw(A);
    c.draw(A, BlendMode::HardLight, 0.5);
    c.draw(tex("C12.PNG"));
    QCOMPARE(ImageHelper::StampWithImage(frame.image), c.take(QStringLiteral("result")).image);
}

void TestRecipes::separableBlends_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QRgb>("backdrop");
    QTest::addColumn<QRgb>("source");
    QTest::addColumn<qreal>("alpha");
    QTest::addColumn<QRgb>("expected");
    // Backdrop and source for most rows: multiply gives 200 × 100/255 = 78.4, 100 × 200/255 = 78.4
    // and 50 × 50/255 = 9.8, rounded to 78, 78, 10.
    const QRgb b = qRgb(200, 100, 50), s = qRgb(100, 200, 50);
    QTest::newRow("multiply") << int(BlendMode::Multiply) << b << s << 1.0 << qRgb(78, 78, 10);
    // At 0.5 the blend mixes halfway into the backdrop: 200 + 0.5 × (78 − 200) = 139, 100 + 0.5 ×
    // (78 − 100) = 89.
    QTest::newRow("multiply 0.5") << int(BlendMode::Multiply) << b << s << 0.5 << qRgb(139, 89, 30);
    // Screen is cb + cs − cb·cs: 200 + 100 − 78 = 222.
    QTest::newRow("screen") << int(BlendMode::Screen) << b << s << 1.0 << qRgb(222, 222, 90);
    // overlay follows the backdrop: 200 screens, 100 and 50 multiply
    QTest::newRow("overlay") << int(BlendMode::Overlay) << b << s << 1.0 << qRgb(188, 157, 20);
    // hard light follows the source: 100 and 50 multiply, 200 screens
    QTest::newRow("hard light") << int(BlendMode::HardLight) << b << s << 1.0 << qRgb(157, 188, 20);
    QTest::newRow("lighten") << int(BlendMode::Lighten) << b << s << 1.0 << qRgb(200, 200, 50);
    QTest::newRow("difference") << int(BlendMode::Difference) << b << s << 1.0 << qRgb(100, 100, 0);
    // Exclusion is cb + cs − 2·cb·cs: 300 − 156.9 = 143, and 100 − 19.6 = 80.
    QTest::newRow("exclusion") << int(BlendMode::Exclusion) << b << s << 1.0 << qRgb(143, 143, 80);
    // Red 100 over 128 gives 100/(1 − 128/255) = 201; a zero backdrop stays 0 and a full backdrop
    // under a zero source stays 255.
    QTest::newRow("color dodge") << int(BlendMode::ColorDodge) << qRgb(100, 0, 255) << qRgb(128, 200, 0)
                                 << 1.0 << qRgb(201, 0, 255);
    QTest::newRow("soft light, dark source")
        << int(BlendMode::SoftLight) << qRgb(128, 128, 128) << qRgb(0, 0, 0) << 1.0 << qRgb(64, 64, 64);
    QTest::newRow("multiply over clear") << int(BlendMode::Multiply) << qRgba(0, 0, 0, 0) << s << 1.0 << s;
    // This source is the one above at half alpha, so it acts like the opaque source at strength
    // 0.5 and expects the multiply 0.5 result.
    QTest::newRow("half-clear source")
        << int(BlendMode::Multiply) << b << qRgba(50, 100, 25, 128) << 1.0 << qRgb(139, 89, 30);
    QTest::newRow("destination over clear")
        << int(BlendMode::DestinationOver) << qRgba(0, 0, 0, 0) << s << 1.0 << s;
    QTest::newRow("destination over opaque") << int(BlendMode::DestinationOver) << b << s << 1.0 << b;
    // Source in keeps the opaque source scaled by the backdrop's alpha 128: (50, 100, 25).
    QTest::newRow("source in half-clear")
        << int(BlendMode::SourceIn) << qRgba(0, 0, 0, 128) << s << 1.0 << qRgba(50, 100, 25, 128);
}

void TestRecipes::separableBlends()
{
    QFETCH(int, mode);
    QFETCH(QRgb, backdrop);
    QFETCH(QRgb, source);
    QFETCH(qreal, alpha);
    QFETCH(QRgb, expected);
    // Opaque pictures take a byte-wise path, so check on a full row as well as a single pixel.
    for (int width : {1, 64}) {
        QImage image(width, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(backdrop);
        QImage layer(width, 1, QImage::Format_ARGB32_Premultiplied);
        layer.fill(source);
        blendSeparable(image, layer, BlendMode(mode), alpha);
        // Reads the last pixel, so the 64-wide case checks the end of the row and not only its
        // start.
        const QRgb got = image.pixel(width - 1, 0);
        const auto close = [](int x, int y) { return qAbs(x - y) <= 1; };
        QVERIFY2(close(qRed(got), qRed(expected)) && close(qGreen(got), qGreen(expected)) &&
                     close(qBlue(got), qBlue(expected)) && close(qAlpha(got), qAlpha(expected)),
                 qPrintable(QStringLiteral("got %1,%2,%3,%4")
                                .arg(qRed(got))
                                .arg(qGreen(got))
                                .arg(qBlue(got))
                                .arg(qAlpha(got))));
    }
}

void TestRecipes::blendsFollowTheFormulas_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<qreal>("alpha");
    QTest::addColumn<int>("below");
    QTest::addColumn<int>("above");
    const QList<QPair<const char *, BlendMode>> modes{
        {"normal", BlendMode::Normal},         {"overlay", BlendMode::Overlay},
        {"difference", BlendMode::Difference}, {"colordodge", BlendMode::ColorDodge},
        {"softlight", BlendMode::SoftLight},   {"destinationover", BlendMode::DestinationOver},
        {"sourcein", BlendMode::SourceIn},     {"color", BlendMode::Color}};
    const QList<QPair<const char *, QPair<Cover, Cover>>> covers{
        {"soft on clear", {Cover::Clear, Cover::Soft}},
        {"opaque on clear", {Cover::Clear, Cover::Opaque}},
        {"soft on opaque", {Cover::Opaque, Cover::Soft}},
        {"holes on opaque", {Cover::Opaque, Cover::Holes}},
        {"opaque on soft", {Cover::Soft, Cover::Opaque}},
        {"opaque on opaque", {Cover::Opaque, Cover::Opaque}}};
    // 8 modes × 6 covers × 2 strengths, less 3 skipped pairs × 2, gives 90 rows.
    for (const auto &[modeName, mode] : modes)
        for (const auto &[coverName, cover] : covers) {
            // Wholly opaque pictures take the byte formulas for these modes, checked in separableBlends.
            const bool byteModes =
                mode == BlendMode::Normal || mode == BlendMode::Overlay || mode == BlendMode::Difference;
            if (byteModes && cover.first == Cover::Opaque && cover.second == Cover::Opaque)
                continue;
            for (qreal alpha : {1.0, 0.4})
                QTest::addRow("%s, %s, %g", modeName, coverName, alpha)
                    << int(mode) << alpha << int(cover.first) << int(cover.second);
        }
}

void TestRecipes::blendsFollowTheFormulas()
{
    QFETCH(int, mode);
    QFETCH(qreal, alpha);
    QFETCH(int, below);
    QFETCH(int, above);
    // The two seeds give different backdrop and layer pictures, the same on every run.
    const QImage backdrop = randomPicture(7, Cover(below)), layer = randomPicture(11, Cover(above));
    QImage out = backdrop;
    // Every pixel must equal blendRule exactly; the first mismatch fails with its position, both
    // inputs and both results in hex.
    blendSeparable(out, layer, BlendMode(mode), alpha);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const QRgb expected =
                blendRule(backdrop.pixel(x, y), layer.pixel(x, y), BlendMode(mode), float(alpha));
            if (out.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("(%1,%2): %3 over %4 gives %5, expected %6")
                                     .arg(x)
                                     .arg(y)
                                     .arg(layer.pixel(x, y), 8, 16, QLatin1Char('0'))
                                     .arg(backdrop.pixel(x, y), 8, 16, QLatin1Char('0'))
                                     .arg(out.pixel(x, y), 8, 16, QLatin1Char('0'))
                                     .arg(expected, 8, 16, QLatin1Char('0'))));
        }
}

void TestRecipes::layerPlacement()
{
    // An integer offset moves pixels exactly; a stretch fills its rectangle and nothing else.
    QImage picture(240, 240, QImage::Format_ARGB32_Premultiplied);
    picture.fill(qRgb(10, 20, 30));
    picture.setPixel(3, 3, qRgb(250, 0, 0));
    // Offset by −3: pixel (3, 3) reaches (0, 0), the last three rows and columns, 237 to 239, are
    // left clear, and 236 still takes source 239.
    const QImage moved = placeLayer(picture, QRectF(-3, -3, 240, 240), QSize(240, 240));
    QCOMPARE(moved.pixel(0, 0), qRgb(250, 0, 0));
    QCOMPARE(qAlpha(moved.pixel(237, 237)), 0);
    QCOMPARE(moved.pixel(236, 236), qRgb(10, 20, 30));
    // A stretch from −5 to 645 covers the whole 240 box, so even its far corner is filled.
    const QImage stretched = placeLayer(picture, QRectF(-5, -5, 650, 650), QSize(240, 240));
    QCOMPARE(stretched.pixel(239, 239), qRgb(10, 20, 30));
    // A 120 by 120 placement fills only its rectangle; column 120 lies just outside it.
    const QImage small = placeLayer(picture, QRectF(0, 0, 120, 120), QSize(240, 240));
    QCOMPARE(small.pixel(100, 100), qRgb(10, 20, 30));
    QCOMPARE(qAlpha(small.pixel(120, 60)), 0);
}

void TestRecipes::instantCameraShiftsUpAndStampsTheDate()
{
    // Without textures nothing covers the bottom: the 18 rows the shift leaves are clear.
    EmptyBundle empty;
    QStringList trace;
    const QImage out =
        ImageHelper::InstantCameraWithImage(testFrame(), {[] { return QDate(2012, 12, 31); }, &trace});
    QVERIFY(trace.contains(QStringLiteral("text 2012.12.31 (174,210)")));
    QCOMPARE(out.size(), QSize(240, 240));
    // The trace draws G2 at y −18, so rows up to 221 hold the picture and rows 222 to 239 stay
    // clear; columns below 170 keep away from the stamp at x 174.
    for (int x = 0; x < 170; x += 7) {
        QCOMPARE(qAlpha(out.pixel(x, 221)), 255);
        QCOMPARE(qAlpha(out.pixel(x, 222)), 0);
        QCOMPARE(qAlpha(out.pixel(x, 239)), 0);
    }
    // The stamp is drawn from (174, 210): another date changes only pixels there.
    const QImage other =
        ImageHelper::InstantCameraWithImage(testFrame(), {[] { return QDate(2013, 1, 1); }, nullptr});
    // 66 by 20 from (174, 210) reaches the right edge at 240; each differing pixel must lie inside
    // it and more than 10 must differ, so the date is really drawn.
    const QRect stamp(174, 210, 66, 20);
    int changed = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 240; ++x)
            if (out.pixel(x, y) != other.pixel(x, y)) {
                QVERIFY2(stamp.contains(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                ++changed;
            }
    QVERIFY(changed > 10);
}

void TestRecipes::bwTurnsHueBeforeTheColourLayer()
{
    QImage red(240, 240, QImage::Format_ARGB32_Premultiplied);
    red.fill(qRgb(255, 0, 0));
    // Hue +30 on pure red must give the hue of (255, 127, 0), the result hsbShift expects.
    const QImage turned = ImageHelper::convolveImageWithHSBWithType(red, 30, 2);
    QCOMPARE(rgbToHsv(qRed(turned.pixel(5, 5)), qGreen(turned.pixel(5, 5)), qBlue(turned.pixel(5, 5))).h,
             rgbToHsv(255, 127, 0).h);
    // The result is close to grey: the colour layer at full strength takes the hue away.
    const QRgb px = ImageHelper::BANDWWithImage(testFrame()).pixel(120, 120);
    const HsvTriple hsv = rgbToHsv(qRed(px), qGreen(px), qBlue(px));
    // Saturation under 0.2 at the centre pixel is the measure of near grey.
    QVERIFY2(hsv.s < 0.2f, qPrintable(QString::number(hsv.s)));
}

void TestRecipes::missingTexturesStillGiveAFrame_data()
{
    QTest::addColumn<int>("index");
    // One row per effect, named by its label; index 0 is left out.
    for (int i = 1; i < ImageHelper::kEffectCount; ++i)
        QTest::newRow(qPrintable(ImageHelper::effectLabel(i))) << i;
}

void TestRecipes::missingTexturesStillGiveAFrame()
{
    QFETCH(int, index);
    // The bundle is empty for this row and restored when empty goes out of scope.
    EmptyBundle empty;
    // A 100 by 60 opaque picture of another format and shape must still give a 240 by 240 result.
    QImage odd(100, 60, QImage::Format_RGB32);
    odd.fill(qRgb(90, 140, 200));
    for (const QImage &frame : {testFrame(), odd}) {
        const QImage out = ImageHelper::applyEffect(index, frame);
        QCOMPARE(out.size(), QSize(240, 240));
    }
}

void TestRecipes::originalIsTheFrameItself()
{
    const QImage frame = testFrame();
    // Indexes 0 and 15 both expect the frame back unchanged.
    QCOMPARE(ImageHelper::applyEffect(0, frame), frame);
    QCOMPARE(ImageHelper::applyEffect(15, frame), frame);
    QCOMPARE(ImageHelper::effectThumbnail(6), QStringLiteral("image_1949.png"));
    QCOMPARE(ImageHelper::effectLabel(9), QStringLiteral("B&W"));
    // Each index, 0 included, must name a thumbnail the bundle can load.
    for (int i = 0; i < ImageHelper::kEffectCount; ++i)
        QVERIFY2(!platform::Bundle::image(ImageHelper::effectThumbnail(i)).isNull(),
                 qPrintable(ImageHelper::effectThumbnail(i)));
}

void TestRecipes::twoThreadsShareTheTextureCache()
{
    // Starts from an empty cache so both threads load the same textures at the same time.
    platform::Bundle::clearCache();
    const QImage frame = testFrame();
    QList<QImage> results[2];
    // Each thread runs every effect but 0 twice into its own list, so the texture cache is what
    // they share, with the frame only read.
    auto pass = [&frame](QList<QImage> *out) {
        for (int round = 0; round < 2; ++round)
            for (int i = 1; i < ImageHelper::kEffectCount; ++i)
                out->append(ImageHelper::applyEffect(i, frame));
    };
    std::thread first(pass, &results[0]);
    std::thread second(pass, &results[1]);
    first.join();
    second.join();
    // Two rounds of every effect but index 0.
    QCOMPARE(results[0].size(), 2 * (ImageHelper::kEffectCount - 1));
    for (int i = 0; i < results[0].size(); ++i) {
        QCOMPARE(results[0][i], results[1][i]);
        // Entry i is effect i mod (kEffectCount − 1) + 1: entry 0 is effect 1, and entry
        // kEffectCount − 1 starts the second round at effect 1 again; each must also match a run
        // on this thread.
        QCOMPARE(results[0][i], ImageHelper::applyEffect(i % (ImageHelper::kEffectCount - 1) + 1, frame));
    }
}

MIRVO_TEST_MAIN(TestRecipes)
#include "tst_recipes.moc"
