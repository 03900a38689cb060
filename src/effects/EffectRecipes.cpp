/*
 * Builds each photo effect as a fixed recipe of layered blends on 240 by 240 canvases, chosen by
 * effect index in ImageHelper::applyEffect. Each recipe wraps its input in a Recipe, which
 * premultiplies it once, hands out bundle textures that are converted and cached behind a mutex,
 * and opens canvases that write every step to the context's trace. Intermediate pictures pass
 * between canvases through take or flatten, and the filters hsb, rgb, curve and blurred each
 * return a new named picture. ImageHelper::prepareEffect loads the same texture cache, blend
 * tables and stamp font ahead of a frame, and texturesLoaded reports how many one-time loads have
 * happened.
 */
#include "effects/EffectCanvas.h"
#include "effects/ImageHelper.h"
#include "platform/store/Bundle.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <atomic>
#include <mutex>

namespace {

// Display names by effect index; index 0 is the untouched frame that applyEffect returns as is.
const char *const kLabels[ImageHelper::kEffectCount] = {
    "Original", "Classic", "Old days", "Tilt-Shift", "Fashion", "Instant Camera", "1980",        "Film",
    "Indigo",   "B&W",     "Neon",     "Stamp",      "Palette", "Zoom",           "Oil Painting"};
// Same index order as kLabels, kTextures and the recipe table in applyEffect, so a new effect must
// take the same position in each.
const char *const kThumbnails[ImageHelper::kEffectCount] = {
    "image_original.png", "image_classic.png", "image_olddays.png",    "image_tiltshift.png",
    "image_fashion.png",  "image_instant.png", "image_1949.png",       "image_film.png",
    "image_indigo.png",   "image_BW.png",      "image_neon.png",       "image_stamp.png",
    "image_palette.png",  "image_zoom.png",    "image_oilpainting.png"};

// Every canvas a recipe opens has this size unless blurred asks for a smaller one, so recipe
// coordinates such as the date position are in a 240 by 240 space.
constexpr QSize kFrame(240, 240);
using M = BlendMode;

// Returns the image itself when it is already premultiplied, otherwise a converted copy, so the
// filters and blends always get the format the canvas uses.
QImage premultiplied(const QImage &image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Counts one-time loads: each texture converted into the cache plus the single stamp font setup.
// It is atomic because it is bumped both under the texture mutex and inside call_once.
std::atomic<int> g_texturesLoaded{0};

// A bundle texture in the canvas's own pixel format, converted once.
QImage texture(const QString &name)
{
    // Guards the converted map, which every recipe and prepareEffect share.
    static QMutex mutex;
    static QHash<qint64, QImage> converted;
    // The bundle lookup runs on every call and only the conversion is cached; a null or already
    // premultiplied image goes straight back and is neither stored nor counted.
    const QImage image = platform::Bundle::image(name);
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    QMutexLocker lock(&mutex);
    // Converted copies are keyed by the bundle image's cacheKey, so a later call whose image has
    // the same key gets the stored copy, and the counter rises only on the first conversion.
    auto it = converted.constFind(image.cacheKey());
    if (it == converted.constEnd()) {
        it = converted.insert(image.cacheKey(), premultiplied(image));
        ++g_texturesLoaded;
    }
    return *it;
}

// The textures each recipe draws, by effect index.
const char *const kTextures[ImageHelper::kEffectCount] = {
    "",
    "M3.PNG P4.PNG P6.PNG P2.PNG TT2.JPG D2.JPG C2.PNG",
    "D2.JPG P4.PNG P10.PNG P7.JPG P8.PNG C1.PNG",
    "M4.PNG D2.JPG P5.JPG C10.PNG",
    "P4.PNG D2.JPG P2.PNG P10.PNG C18.PNG",
    "P4.PNG P5.JPG D3.JPG M2.PNG C11.PNG",
    "P4.PNG D2.JPG P8.PNG P9.PNG C5.PNG",
    "M1.PNG P4.PNG P6.PNG P9.PNG TT6.JPG L1.PNG C17.PNG",
    "M3.PNG P4.PNG P10.PNG P11.JPG P16.JPG C4.PNG",
    "TT4.JPG P4.PNG C3.PNG",
    "C19.PNG",
    "D2.JPG T5.JPG P6.PNG C12.PNG",
    "P4.PNG D2.JPG TT7.JPG C16.JPG",
    "M1.PNG P4.PNG P10.PNG D3.JPG C10.PNG",
    "T5.JPG P10.PNG C4.PNG",
};

// The blends whose opaque pixel pairs a recipe takes from a table: a mode without a byte formula, or a
// layer that is not wholly opaque.
struct TableUse {
    // Recipe index, compared with prepareEffect's argument.
    int effect;
    BlendMode mode;
    // Must equal the alpha the recipe passes to draw, because each table belongs to one mode and
    // alpha pair; Olddays, for example, draws P7.JPG with SoftLight at 0.6.
    qreal alpha;
};
// One row per such blend: SoftLight at 0.6 in Olddays, SoftLight at 1 in Indigo, and Neon's
// Difference and ColorDodge self-blends. A recipe changed to use another such mode or alpha needs
// a matching row here, or its table is left to be made during a frame.
const TableUse kTables[] = {
    {2, M::SoftLight, 0.6}, {8, M::SoftLight, 1}, {10, M::Difference, 1}, {10, M::ColorDodge, 1}};

// The shared steps of every recipe: textures by name, canvases that log to the context's trace, and the
// pixel operations with their log lines.
class Recipe {
public:
    // The frame is premultiplied once here and q is built from it. m_ctx is a reference, so the
    // context must outlive the Recipe; each recipe keeps it on its own stack frame.
    Recipe(const QImage &image, const EffectContext &context)
        : frame{premultiplied(image), QStringLiteral("frame")}, q{frame.image, QStringLiteral("q")},
          m_ctx(context)
    {
    }

    // The picture is named by its file name, so trace lines show which texture each draw used.
    static Picture tex(const char *name) { return {texture(QLatin1String(name)), QLatin1String(name)}; }
    // Every canvas gets the context's trace pointer, so without a trace no canvas logs anything.
    EffectCanvas canvas(QSize size = kFrame) const { return EffectCanvas(size, m_ctx.trace); }

    Picture hsb(const Picture &in, int amount, int type, const QString &name) const
    {
        // The line is logged before the filter runs, with input and output names; amount and type
        // pass unchanged to ImageHelper.
        note(QStringLiteral("hsb %1 %2 %3 -> %4").arg(in.name).arg(amount).arg(type).arg(name));
        return {ImageHelper::convolveImageWithHSBWithType(in.image, amount, type), name};
    }
    Picture rgb(const Picture &in, int amount, int type, const QString &name) const
    {
        note(QStringLiteral("rgb %1 %2 %3 -> %4").arg(in.name).arg(amount).arg(type).arg(name));
        return {ImageHelper::convolveImageWithRGBWithType(in.image, amount, type), name};
    }
    Picture curve(const Picture &in, int amount, float pivot, const QString &name) const
    {
        note(QStringLiteral("curve %1 %2 %3 -> %4").arg(in.name).arg(amount).arg(pivot).arg(name));
        // Always passes 1 as the type, so recipes choose only amount and pivot.
        return {ImageHelper::convolveImageWithDBDWithTypePerValue(in.image, amount, 1, pivot), name};
    }
    // The picture reduced onto a side x side canvas, then box-blurred.
    Picture blurred(const Picture &in, int side, int radius, const QString &name) const
    {
        // A traced canvas, so the reduction's draw and take lines appear ahead of the blur line. A
        // null input still gets a rect, sized as if it were the 240 by 240 frame.
        EffectCanvas c = canvas(QSize(side, side));
        c.draw(in,
               ImageHelper::frameSizeInSize(QSizeF(in.image.isNull() ? kFrame : in.image.size()),
                                            QSizeF(side, side)),
               M::Normal, 1);
        // The result is exactly side by side. In TiltShift side is 180, so the blur runs on a 180
        // by 180 picture, about 56% of the pixels, and B is later stretched back across a full 240
        // canvas.
        const Picture small = c.take(QStringLiteral("reduced"));
        note(QStringLiteral("blur %1 -> %2").arg(radius).arg(name));
        return {ImageHelper::convolveImageWithBlurRadius(small.image, radius), name};
    }
    // m_ctx.today, when set, replaces the clock, so a caller can fix the stamped date.
    QDate today() const { return m_ctx.today ? m_ctx.today() : QDate::currentDate(); }

    const Picture frame;
    const Picture q; // the same pixels under another name

private:
    void note(const QString &line) const
    {
        // Does nothing when the context has no trace.
        if (m_ctx.trace)
            m_ctx.trace->append(line);
    }
    const EffectContext &m_ctx;
};

// Used both for the date stamp and for the glyphs prepareStamp draws ahead.
const QColor kStampColor(58, 58, 58);
// Must match InstantCameraWithImage's slot in applyEffect's table, so prepareEffect prepares the
// stamp for the right effect.
constexpr int kInstantCamera = 5; // the recipe that stamps the date

QFont stampFont()
{
    // call_once makes the family lookup and font registration happen once even when threads ask
    // together; later calls only build a QFont.
    static std::once_flag once;
    static QString family;
    std::call_once(once, [] {
        // The font setup counts as one load in the same counter as textures.
        ++g_texturesLoaded;
        // An installed Chalkboard family is used directly; otherwise the bundled font is
        // registered.
        if (QFontDatabase::families().contains(QStringLiteral("Chalkboard"))) {
            family = QStringLiteral("Chalkboard");
            return;
        }
        const int id = QFontDatabase::addApplicationFont(
            platform::Bundle::path(QStringLiteral("fonts/ComicNeue-Regular.otf")));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A failed registration gives no families, and the name Comic Neue is then asked for
        // anyway.
        family = families.isEmpty() ? QStringLiteral("Comic Neue") : families.first();
    });
    QFont font(family);
    // Pixel size rather than points, so the stamp is 12 canvas pixels high on any screen.
    font.setPixelSize(12);
    return font;
}

// The date stamp's font loaded and its characters drawn once, so that no frame waits for either.
void prepareStamp()
{
    // Untraced scratch canvas whose picture is thrown away; only the font load and glyph drawing
    // matter. The digits and dot are all the characters a yyyy.MM.dd stamp can contain.
    EffectCanvas scratch(QSize(120, 20));
    scratch.drawText(QStringLiteral("0123456789."), stampFont(), kStampColor, QPointF(0, 0));
}

} // namespace

QString ImageHelper::effectLabel(int index)
{
    // Out-of-range indices give an empty string instead of reading past the table.
    return index >= 0 && index < kEffectCount ? QString::fromLatin1(kLabels[index]) : QString();
}

QString ImageHelper::effectThumbnail(int index)
{
    return index >= 0 && index < kEffectCount ? QString::fromLatin1(kThumbnails[index]) : QString();
}

void ImageHelper::prepareEffect(int index)
{
    // Index 0 is the untouched frame and needs nothing; out-of-range indices are ignored.
    if (index <= 0 || index >= kEffectCount)
        return;
    const QStringList names =
        QString::fromLatin1(kTextures[index]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Each call loads and converts into the shared cache; the returned image is dropped.
    for (const QString &name : names)
        texture(name);
    // Every row is checked, so an effect with several rows, such as Neon, prepares each of its
    // tables.
    for (const TableUse &use : kTables)
        if (use.effect == index)
            prepareBlend(use.mode, use.alpha);
    if (index == kInstantCamera)
        prepareStamp();
}

int ImageHelper::texturesLoaded()
{
    // Counts conversions and the font setup, not texture names; a texture already premultiplied in
    // the bundle is never counted.
    return g_texturesLoaded.load();
}

QImage ImageHelper::applyEffect(int index, const QImage &frame, const EffectContext &context)
{
    using Fn = QImage (*)(const QImage &, const EffectContext &);
    // Slot order must match kLabels, kThumbnails and kTextures; slot 0 is never called because of
    // the guard below.
    static const Fn recipes[kEffectCount] = {nullptr,
                                             &ClassicWithImage,
                                             &OlddaysWithImage,
                                             &TiltShiftWithImage,
                                             &FashionWithImage,
                                             &InstantCameraWithImage,
                                             &OneNineFourNineWithImage,
                                             &FilmWithImage,
                                             &IndigoWithImage,
                                             &BANDWWithImage,
                                             &NeonWithImage,
                                             &StampWithImage,
                                             &PaletteWithImage,
                                             &ZoomWithImage,
                                             &OilPaintingWithImage};
    // Index 0 and bad indices return the input as given, not premultiplied.
    if (index <= 0 || index >= kEffectCount)
        return frame;
    return recipes[index](frame, context);
}

QImage ImageHelper::ClassicWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    EffectCanvas c = r.canvas();
    c.draw(r.frame);
    // A draw without a rect stretches the texture over the whole 240 canvas, whatever its own
    // size.
    c.draw(r.tex("M3.PNG"), M::Overlay, 0.4);
    c.draw(r.tex("P4.PNG"), M::Color, 0.3);
    // flatten returns the canvas so far as f on a fresh canvas; drawing f back blends the picture
    // with itself, here Screen at 0.2 and later Overlay at 0.5.
    Picture f = c.flatten();
    c.draw(f, M::Screen, 0.2);
    c.draw(r.tex("P6.PNG"), M::Lighten, 0.6);
    c.draw(r.tex("P2.PNG"), M::Multiply, 0.8);
    f = c.flatten();
    c.draw(f, M::Overlay, 0.5);
    c.draw(r.tex("TT2.JPG"), M::Screen, 0.15);
    c.draw(r.tex("D2.JPG"), M::Overlay, 0.3);
    // The last texture is drawn Normal at full alpha, so its opaque parts cover the effect and its
    // clear parts let it show.
    c.draw(r.tex("C2.PNG"));
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::OlddaysWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    EffectCanvas c = r.canvas();
    c.draw(r.frame);
    c.draw(r.frame, M::Screen, 0.4);
    // The discarded flatten still starts a new canvas and writes its step to the trace, so the
    // next blends act on the merged picture.
    c.flatten();
    c.draw(r.tex("D2.JPG"), M::Multiply, 0.6);
    c.draw(r.tex("P4.PNG"), M::Color, 0.4);
    c.draw(r.tex("P10.PNG"), M::Lighten, 0.5);
    c.draw(r.tex("P7.JPG"), M::SoftLight, 0.6);
    c.draw(r.tex("P8.PNG"), M::Multiply, 0.5);
    const Picture f = c.flatten();
    // Both self-blends use this same f, so Screen at 0.8 blends f over the Overlay result, not
    // over that result itself.
    c.draw(f, M::Overlay, 0.3);
    c.draw(f, M::Screen, 0.8);
    c.flatten();
    c.draw(r.tex("P4.PNG"), M::Color, 0.2);
    c.draw(r.tex("C1.PNG"));
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::TiltShiftWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    EffectCanvas a = r.canvas();
    a.draw(r.frame);
    a.draw(r.frame, M::Screen, 0.4);
    // take spends canvas a, so A travels to later canvases only as a picture.
    const Picture A = a.take(QStringLiteral("A"));
    const Picture B = r.blurred(A, 180, 2, QStringLiteral("B"));
    EffectCanvas c = r.canvas();
    c.draw(r.tex("M4.PNG"));
    // SourceIn keeps A only where the mask texture already covers the canvas.
    c.draw(A, M::SourceIn, 1);
    c.flatten();
    // DestinationOver places the blurred B behind the existing pixels, so it shows only where the
    // mask left the canvas clear: sharp inside the mask, blurred outside.
    c.draw(B, M::DestinationOver, 1);
    c.draw(r.tex("D2.JPG"), M::Multiply, 0.2);
    Picture f = c.flatten();
    c.draw(f, M::HardLight, 0.5);
    f = c.flatten();
    c.draw(f, M::Screen, 0.4);
    c.flatten();
    c.draw(r.tex("P5.JPG"), M::Lighten, 0.5);
    c.draw(r.tex("C10.PNG"));
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::FashionWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    EffectCanvas c = r.canvas();
    c.draw(r.frame);
    c.draw(r.tex("P4.PNG"), M::Color, 0.4);
    // Each texture blend here is followed by a flatten, so each lands on a fresh canvas holding
    // the merged result of the one before.
    c.flatten();
    c.draw(r.tex("D2.JPG"), M::Multiply, 0.2);
    c.flatten();
    c.draw(r.tex("P2.PNG"), M::Multiply, 0.5);
    c.flatten();
    c.draw(r.tex("P10.PNG"), M::Overlay, 0.3);
    c.flatten();
    c.draw(r.tex("P10.PNG"), M::Lighten, 0.5);
    Picture f = c.flatten();
    c.draw(f, M::Overlay, 0.5);
    f = c.flatten();
    c.draw(f, M::Screen, 0.5);
    c.draw(r.tex("D2.JPG"), M::Overlay, 0.3);
    c.draw(r.tex("C18.PNG"));
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::InstantCameraWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    EffectCanvas a = r.canvas();
    a.draw(r.frame);
    a.draw(r.frame, M::Screen, 0.5);
    const Picture A = a.take(QStringLiteral("A"));
    EffectCanvas b = r.canvas();
    b.draw(A);
    b.draw(r.tex("P4.PNG"), M::Color, 0.4);
    const Picture B = b.take(QStringLiteral("B"));
    EffectCanvas k = r.canvas();
    k.draw(B);
    k.draw(B, M::Overlay, 0.4);
    const Picture K = k.take(QStringLiteral("K"));
    EffectCanvas d = r.canvas();
    d.draw(K);
    d.draw(r.tex("P5.JPG"), M::Lighten, 0.7);
    d.draw(r.tex("D3.JPG"), M::Overlay, 0.4);
    const Picture D = d.take(QStringLiteral("D"));
    // A 120 by 120 reduction blurred at radius 3, a quarter of D's 240 by 240 pixels, later
    // stretched back over the 240 canvas behind G1.
    const Picture E = r.blurred(D, 120, 3, QStringLiteral("E"));
    EffectCanvas g1 = r.canvas();
    g1.draw(r.tex("M2.PNG"));
    g1.draw(D, M::SourceIn, 1);
    const Picture G1 = g1.take(QStringLiteral("G1"));
    EffectCanvas g2 = r.canvas();
    g2.draw(G1);
    g2.draw(E, M::DestinationOver, 1);
    const Picture G2 = g2.take(QStringLiteral("G2"));
    EffectCanvas c = r.canvas();
    // Drawn 18 pixels higher at full size, so its top 18 rows fall off the canvas and rows 222 to
    // 239 stay clear for C11.PNG to fill.
    c.draw(G2, QRectF(0, -18, 240, 240), M::Normal, 1);
    // The date is written after C11.PNG at (174, 210), so the texture cannot cover it.
    c.draw(r.tex("C11.PNG"));
    // yyyy is the calendar year, so 31 December keeps its own year.
    c.drawText(r.today().toString(QStringLiteral("yyyy.MM.dd")), stampFont(), kStampColor, QPointF(174, 210));
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::OneNineFourNineWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    EffectCanvas c = r.canvas();
    c.draw(r.frame);
    // Color at 0.6 keeps the frame's luminosity and takes more of the texture's hue and saturation
    // than most recipes here; only Palette's 0.8 and BANDW's 1 go further.
    c.draw(r.tex("P4.PNG"), M::Color, 0.6);
    Picture f = c.flatten();
    c.draw(f, M::Screen, 0.3);
    c.draw(r.tex("D2.JPG"), M::Overlay, 0.6);
    c.draw(r.tex("P8.PNG"), M::Multiply, 0.5);
    c.draw(r.tex("P9.PNG"), M::Lighten, 0.8);
    f = c.flatten();
    c.draw(f, M::HardLight, 0.3);
    c.draw(r.tex("C5.PNG"));
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::FilmWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    EffectCanvas a = r.canvas();
    a.draw(r.frame);
    // The frame is stretched to 650 pixels from (-5, -5), so canvas pixel x reads frame position
    // (x + 5) x 240 / 650; at x = 240 that is about 90, so only the top-left 90 by 90 of a 240
    // frame is overlaid.
    a.draw(r.frame, QRectF(-5, -5, 650, 650), M::Overlay, 0.3);
    const Picture A = a.take(QStringLiteral("A"));
    EffectCanvas b = r.canvas();
    b.draw(r.tex("M1.PNG"));
    // B is the frame inside M1.PNG's coverage; at 450 the overlaid A goes behind it and shows only
    // outside the mask.
    b.draw(r.frame, M::SourceIn, 1);
    const Picture B = b.take(QStringLiteral("B"));
    EffectCanvas k = r.canvas();
    k.draw(B);
    k.draw(A, M::DestinationOver, 1);
    k.draw(r.tex("P4.PNG"), M::Color, 0.3);
    const Picture K = k.take(QStringLiteral("K"));
    EffectCanvas d = r.canvas();
    d.draw(K);
    d.draw(K, M::Screen, 0.2);
    const Picture D = d.take(QStringLiteral("D"));
    const Picture E = r.hsb(D, -40, 1, QStringLiteral("E"));
    EffectCanvas h = r.canvas();
    h.draw(E);
    h.draw(r.tex("P6.PNG"), M::Lighten, 0.6);
    // q blends the unfiltered frame back over the hsb result, and the trace names it q rather than
    // frame.
    h.draw(r.q, M::Overlay, 0.5);
    h.draw(r.tex("P9.PNG"), M::Screen, 0.8);
    h.draw(r.tex("TT6.JPG"), M::Screen, 0.2);
    h.draw(r.tex("L1.PNG"), M::Overlay, 0.5);
    const Picture H = h.take(QStringLiteral("H"));
    EffectCanvas c = r.canvas();
    c.draw(H);
    c.draw(H, M::HardLight, 0.3);
    c.draw(r.tex("C17.PNG"));
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::IndigoWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    EffectCanvas c = r.canvas();
    c.draw(r.frame);
    c.draw(r.tex("M3.PNG"), M::Overlay, 1);
    Picture f = c.flatten();
    c.draw(f, M::Screen, 0.4);
    c.flatten();
    c.draw(r.tex("P4.PNG"), M::Color, 0.3);
    c.draw(r.tex("P10.PNG"), M::Lighten, 1);
    // SoftLight at full alpha has a kTables row for effect 8; changing this alpha needs that row
    // changed too.
    c.draw(r.tex("P11.JPG"), M::SoftLight, 1);
    c.draw(r.tex("P16.JPG"), M::Multiply, 1);
    f = c.flatten();
    c.draw(f, M::Overlay, 0.3);
    f = c.flatten();
    c.draw(f, M::Screen, 0.5);
    c.draw(r.tex("C4.PNG"));
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::BANDWWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    // The hsb filter runs on the frame before any canvas, so every later step works on the
    // filtered picture.
    const Picture A = r.hsb(r.frame, 30, 2, QStringLiteral("A"));
    EffectCanvas b = r.canvas();
    b.draw(A);
    b.draw(r.tex("TT4.JPG"), M::Overlay, 0.4);
    const Picture B = b.take(QStringLiteral("B"));
    EffectCanvas c = r.canvas();
    c.draw(B);
    c.draw(B, M::Overlay, 1);
    c.draw(r.tex("P4.PNG"), M::Color, 1);
    c.draw(r.tex("C3.PNG"));
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::NeonWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    EffectCanvas a = r.canvas();
    // Drawing onto a canvas gives A the 240 frame size whatever the input's size.
    a.draw(r.frame);
    const Picture A = a.take(QStringLiteral("A"));
    EffectCanvas b = r.canvas();
    b.draw(A);
    // Canvas pixel (x, y) meets A's pixel (x + 3, y + 3), so flat areas go dark and edges stay
    // bright; the last three rows and columns get no layer.
    b.draw(A, QRectF(-3, -3, 240, 240), M::Difference, 1);
    const Picture B = b.take(QStringLiteral("B"));
    const Picture K = r.curve(B, -100, 0.5f, QStringLiteral("K"));
    EffectCanvas d = r.canvas();
    d.draw(K);
    // Two ColorDodge self-blends brighten the result twice; their tables, like Difference's, come
    // from kTables' rows for effect 10.
    d.draw(K, M::ColorDodge, 1);
    const Picture D = d.take(QStringLiteral("D"));
    EffectCanvas e = r.canvas();
    e.draw(D);
    e.draw(D, M::ColorDodge, 1);
    const Picture E = e.take(QStringLiteral("E"));
    EffectCanvas c = r.canvas();
    c.draw(E);
    c.draw(r.tex("C19.PNG"));
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::StampWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    EffectCanvas a = r.canvas();
    a.draw(r.frame);
    a.draw(r.tex("D2.JPG"), M::Multiply, 0.4);
    a.draw(r.tex("T5.JPG"), M::Overlay, 0.2);
    // P6.PNG is combined at full alpha before the hsb filter, so the filter sees the texture as
    // well.
    a.draw(r.tex("P6.PNG"), M::Exclusion, 1);
    const Picture A = a.take(QStringLiteral("A"));
    const Picture B = r.hsb(A, 20, 3, QStringLiteral("B"));
    EffectCanvas c = r.canvas();
    c.draw(B);
    c.draw(B, M::HardLight, 0.5);
    c.draw(r.tex("C12.PNG"));
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::PaletteWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    EffectCanvas a = r.canvas();
    a.draw(r.frame);
    a.draw(r.tex("P4.PNG"), M::Color, 0.8);
    const Picture A = a.take(QStringLiteral("A"));
    EffectCanvas b = r.canvas();
    b.draw(A);
    b.draw(A, M::Screen, 0.3);
    b.draw(r.tex("D2.JPG"), M::Overlay, 0.6);
    const Picture B = b.take(QStringLiteral("B"));
    // The inner call runs first: B becomes B' at amount -50 type 2, then K at amount 60 type 0,
    // giving two trace lines in that order.
    const Picture K = r.rgb(r.rgb(B, -50, 2, QStringLiteral("B'")), 60, 0, QStringLiteral("K"));
    EffectCanvas c = r.canvas();
    c.draw(K);
    c.draw(r.tex("TT7.JPG"), M::Overlay, 0.2);
    c.draw(r.q, M::Multiply, 0.2);
    // Screen rather than Normal, so this last texture lightens the result instead of covering it.
    c.draw(r.tex("C16.JPG"), M::Screen, 1);
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::ZoomWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    EffectCanvas z = r.canvas();
    z.draw(r.frame);
    // Each pass draws the merged picture enlarged about the centre at falling alpha: 243, 247,
    // 255, 270 and 300 over 240, about 1.01 to 1.25, at 0.5, 0.5, 0.4, 0.3 and 0.3. Earlier copies
    // are enlarged again by every later pass, so detail smears outwards.
    z.draw(r.frame, QRectF(-1, -1, 243, 243), M::Normal, 0.5);
    Picture f = z.flatten();
    z.draw(f, QRectF(-3, -3, 247, 247), M::Normal, 0.5);
    f = z.flatten();
    z.draw(f, QRectF(-7, -7, 255, 255), M::Normal, 0.4);
    f = z.flatten();
    z.draw(f, QRectF(-15, -15, 270, 270), M::Normal, 0.3);
    f = z.flatten();
    z.draw(f, QRectF(-30, -30, 300, 300), M::Normal, 0.3);
    const Picture Z = z.take(QStringLiteral("Z"));
    EffectCanvas c = r.canvas();
    c.draw(r.tex("M1.PNG"));
    c.draw(r.frame, M::SourceIn, 1);
    c.flatten();
    // The zoomed Z goes behind the sharp masked frame, as in TiltShift.
    c.draw(Z, M::DestinationOver, 1);
    c.draw(r.tex("P4.PNG"), M::Color, 0.4);
    c.draw(r.tex("P10.PNG"), M::Lighten, 0.3);
    c.draw(r.tex("D3.JPG"), M::Overlay, 0.4);
    f = c.flatten();
    c.draw(f, M::Overlay, 1);
    c.draw(r.tex("C10.PNG"));
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::OilPaintingWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    // The curve runs on the frame before any canvas, at amount 400.
    const Picture R = r.curve(r.frame, 400, 0.5f, QStringLiteral("R"));
    EffectCanvas c = r.canvas();
    c.draw(R);
    c.draw(r.q, M::Screen, 0.5);
    c.draw(r.tex("T5.JPG"), M::Overlay, 0.5);
    c.draw(r.tex("P10.PNG"), M::Lighten, 0.5);
    Picture f = c.flatten();
    c.draw(f, M::Overlay, 0.6);
    c.flatten();
    // q at HardLight 0.5 after the flatten blends the original frame back over the result.
    c.draw(r.q, M::HardLight, 0.5);
    c.draw(r.tex("C4.PNG"));
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::XRayWithImage(const QImage &image, const EffectContext &context)
{
    Recipe r(image, context);
    EffectCanvas a = r.canvas();
    a.draw(r.frame);
    // P13.PNG is drawn Normal at full alpha, so where it is opaque the frame is hidden.
    a.draw(r.tex("P13.PNG"));
    const Picture A = a.take(QStringLiteral("A"));
    EffectCanvas c = r.canvas();
    c.draw(A);
    // Where P13.PNG left the frame showing, A equals the frame and the Difference goes to black.
    c.draw(r.frame, M::Difference, 1);
    c.draw(r.tex("C4.PNG"));
    return c.take(QStringLiteral("result")).image;
}
