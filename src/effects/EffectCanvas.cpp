/*
 * Composites pictures onto a canvas image in ARGB32 premultiplied format using a set of blend
 * modes, and optionally logs each call as a line of text. EffectCanvas::draw places the picture
 * into a canvas-sized layer with placeLayer, which either copies it or stretches it bilinearly.
 * paint then sends the layer to blendColor for the Color mode and to blendSeparable for every
 * other mode. blendSeparable first checks whether the backdrop and layer are opaque or clear, then
 * picks a path: byte-wise opaque loops, cached 256 x 256 lookup tables keyed by mode and alpha,
 * four-pixel vector loops at alpha 1, or a per-pixel float formula. flatten and take hand the
 * current image out as a Picture; take leaves the canvas null, and after that paint and drawText
 * do nothing.
 */
#include "effects/EffectCanvas.h"

#include <QMutex>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

// Gives the lowercase name written into trace lines. A value not covered by the cases returns an
// empty string.
QString blendModeName(BlendMode mode)
{
    switch (mode) {
    case BlendMode::Normal:
        return QStringLiteral("normal");
    case BlendMode::Multiply:
        return QStringLiteral("multiply");
    case BlendMode::Screen:
        return QStringLiteral("screen");
    case BlendMode::Overlay:
        return QStringLiteral("overlay");
    case BlendMode::Lighten:
        return QStringLiteral("lighten");
    case BlendMode::ColorDodge:
        return QStringLiteral("colordodge");
    case BlendMode::SoftLight:
        return QStringLiteral("softlight");
    case BlendMode::HardLight:
        return QStringLiteral("hardlight");
    case BlendMode::Difference:
        return QStringLiteral("difference");
    case BlendMode::Exclusion:
        return QStringLiteral("exclusion");
    case BlendMode::Color:
        return QStringLiteral("color");
    case BlendMode::SourceIn:
        return QStringLiteral("sourcein");
    case BlendMode::DestinationOver:
        return QStringLiteral("destinationover");
    }
    return {};
}

namespace {

// The pixel loops are also built for AVX2 and chosen when the processor has it. Without FMA the float
// operations round as in the plain build, so both give the same bytes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(MIRVO_PLAIN_PIXEL_LOOPS)
#define MIRVO_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define MIRVO_PIXEL_LOOP
#endif

// Uses up to six significant digits in the shortest form, so 0.5 gives "0.5" and 1/3 gives
// "0.333333".
QString num(qreal v)
{
    return QString::number(v, 'g', 6);
}

// The pixels are all zero, which in premultiplied format means fully clear; isClear tests for
// exactly this.
QImage transparentImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Channels are nominally 0..1, but they may leave that range after a luminosity shift and before
// clipping.
struct Rgbf {
    float r, g, b;
};

// Returns the weighted luminosity; pure red (1,0,0) gives 0.3.
inline float lum(const Rgbf &c)
{
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

// Pulls out-of-range channels toward the luminosity l along the grey axis, so l itself is
// unchanged. For example, (1.2, 0.5, 0.5) has l = 0.71 and k = 0.29 / 0.49 ≈ 0.592, which gives
// about (1.0, 0.586, 0.586).
inline Rgbf clipColor(Rgbf c)
{
    const float l = lum(c);
    const float n = std::min({c.r, c.g, c.b});
    const float x = std::max({c.r, c.g, c.b});
    // Requiring l - n > 0 keeps the division away from zero when all channels equal the
    // luminosity.
    if (n < 0.0f && l - n > 0.0f) {
        const float k = l / (l - n);
        c = {l + (c.r - l) * k, l + (c.g - l) * k, l + (c.b - l) * k};
    }
    if (x > 1.0f && x - l > 0.0f) {
        const float k = (1.0f - l) / (x - l);
        c = {l + (c.r - l) * k, l + (c.g - l) * k, l + (c.b - l) * k};
    }
    return c;
}

inline Rgbf setLum(const Rgbf &c, float l)
{
    // Adds the same amount to each channel, which moves the luminosity by exactly that amount, and
    // then clips the result back into range.
    const float d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}

inline int toByte(float v)
{
    // Rounds half up and clamps to 0..255; for example, 0.5 becomes 128 because 127.5 + 0.5
    // truncates to 128.
    return std::clamp(int(v * 255.0f + 0.5f), 0, 255);
}

// The opaque pixel of the "color" blend from a backdrop and the colour it takes.
inline uint32_t colorPixel(const Rgbf &dpm, const Rgbf &b, float ga)
{
    // Mixes each channel from the backdrop toward the blended colour by ga. The result has alpha
    // 255, so it is correct only over an opaque backdrop. With ga 0.5, a red of 0.2 moving toward
    // 0.6 becomes 0.4, which is byte 102.
    return 0xff000000u | (uint32_t(toByte(dpm.r + ga * (b.r - dpm.r))) << 16) |
           (uint32_t(toByte(dpm.g + ga * (b.g - dpm.g))) << 8) | uint32_t(toByte(dpm.b + ga * (b.b - dpm.b)));
}

inline Rgbf unpacked(uint32_t p)
{
    // Reads the three colour bytes as 0..1 and ignores alpha. For premultiplied pixels these are
    // the premultiplied values, which equal the plain colour only when the pixel is opaque.
    constexpr float k = 1.0f / 255.0f;
    return {float((p >> 16) & 255u) * k, float((p >> 8) & 255u) * k, float(p & 255u) * k};
}

// blendColor's loop when both pictures are opaque: its first case only. Shifting the colour to the
// backdrop's luminosity seldom leaves the unit cube, so a vectorised pass takes the shifted colour and
// marks the pixels that need clipping, and a second pass does those as the first case does.
MIRVO_PIXEL_LOOP void blendColorOpaque(QImage &backdrop, const QImage &src, float ga)
{
    // Only the overlap of the two images is blended; backdrop pixels beyond the layer stay
    // untouched.
    const int w = std::min(backdrop.width(), src.width());
    const int h = std::min(backdrop.height(), src.height());
    // before holds the row's original backdrop, because the first pass overwrites d[x] and the
    // second pass needs the old value for flagged pixels.
    std::vector<uint32_t> before(size_t(std::max(w, 0)));
    std::vector<uint8_t> clip(size_t(std::max(w, 0)));
    for (int y = 0; y < h; ++y) {
        auto *d = reinterpret_cast<uint32_t *>(backdrop.scanLine(y));
        const auto *s = reinterpret_cast<const uint32_t *>(src.constScanLine(y));
        std::copy(d, d + w, before.begin());
        for (int x = 0; x < w; ++x) {
            const Rgbf dpm = unpacked(d[x]), cs = unpacked(s[x]);
            // This equals the shift that setLum would add, so c matches the colour clipColor would
            // receive.
            const float shift = lum(dpm) - lum(cs);
            const Rgbf c{cs.r + shift, cs.g + shift, cs.b + shift};
            const float l = lum(c);
            const float n = std::min(c.r, std::min(c.g, c.b));
            const float m = std::max(c.r, std::max(c.g, c.b));
            // Uses the same two conditions as the branches of clipColor, combined with & and |
            // instead of && so the loop has no branches.
            clip[size_t(x)] = uint8_t(((n < 0.0f) & (l - n > 0.0f)) | ((m > 1.0f) & (m - l > 0.0f)));
            // Written unclipped here; if clip is set, the second pass overwrites it.
            d[x] = colorPixel(dpm, c, ga);
        }
        // The rare flagged pixels are recomputed through setLum, with clipping, from the saved
        // backdrop.
        for (int x = 0; x < w; ++x)
            if (clip[size_t(x)]) {
                const Rgbf dpm = unpacked(before[size_t(x)]);
                d[x] = colorPixel(dpm, setLum(unpacked(s[x]), lum(dpm)), ga);
            }
    }
}

bool isOpaque(const QImage &image)
{
    // ANDs every pixel together; the alpha byte of the result is 0xff only if every pixel has
    // alpha 0xff. Each pixel is read as 32 bits, so the image must be in a 32-bit format.
    uint32_t all = 0xffffffffu;
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            all &= line[x];
        // Exits early at the first row that contains a non-opaque pixel.
        if ((all >> 24) != 0xff)
            return false;
    }
    // An image with no pixels leaves all at 0xffffffff and so counts as opaque.
    return (all >> 24) == 0xff;
}

} // namespace

void blendColor(QImage &backdrop, const QImage &layer, qreal alpha)
{
    // Null images or a non-positive alpha leave the backdrop unchanged. Otherwise the backdrop is
    // converted in place to premultiplied format.
    if (backdrop.isNull() || layer.isNull() || alpha <= 0.0)
        return;
    if (backdrop.format() != QImage::Format_ARGB32_Premultiplied)
        backdrop = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage src = layer.format() == QImage::Format_ARGB32_Premultiplied
                           ? layer
                           : layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = std::min(backdrop.width(), src.width());
    const int h = std::min(backdrop.height(), src.height());
    // Any alpha above 1 is treated as 1.
    const float ga = float(std::min<qreal>(alpha, 1.0));
    // Both images are scanned in full first. When every pixel of each is opaque, the split
    // vectorised path replaces the per-pixel checks below.
    if (isOpaque(backdrop) && isOpaque(src)) {
        blendColorOpaque(backdrop, src, ga);
        return;
    }
    constexpr float k = 1.0f / 255.0f;
    for (int y = 0; y < h; ++y) {
        auto *d = reinterpret_cast<QRgb *>(backdrop.scanLine(y));
        const auto *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb sp = s[x];
            const int sa8 = qAlpha(sp);
            // Where the layer pixel is fully clear, the backdrop pixel stays as it is.
            if (sa8 == 0)
                continue;
            const QRgb dp = d[x];
            const int da8 = qAlpha(dp);
            const Rgbf dpm{qRed(dp) * k, qGreen(dp) * k, qBlue(dp) * k};
            if (sa8 == 255 && da8 == 255) {
                // Both opaque, the usual case: no unpremultiplying and no alpha to mix.
                d[x] = colorPixel(dpm, setLum(unpacked(sp), lum(dpm)), ga);
                continue;
            }
            // The layer's alpha is scaled by the overall alpha, so ga 0.5 on an opaque layer pixel
            // gives sa 0.5.
            const float sa = sa8 * k * ga;
            const float da = da8 * k;
            // Unpremultiplies the source colour. sa8 is non-zero here because clear pixels were
            // skipped.
            const Rgbf cs{qRed(sp) / float(sa8), qGreen(sp) / float(sa8), qBlue(sp) / float(sa8)};
            // A clear backdrop pixel has no colour, so black stands in. Every term that uses b is
            // multiplied by da = 0 anyway.
            const Rgbf cb = da8 ? Rgbf{qRed(dp) / float(da8), qGreen(dp) / float(da8), qBlue(dp) / float(da8)}
                                : Rgbf{0, 0, 0};
            const Rgbf b = setLum(cs, lum(cb));
            // The result alpha is the union of the two coverages; 0.5 over 0.5 gives 0.75.
            const float ra = sa + da - sa * da;
            // Three terms: the backdrop where the source is absent, the source where the backdrop
            // is absent, and the blended colour where both are present.
            const float r = (1 - sa) * dpm.r + (1 - da) * sa * cs.r + sa * da * b.r;
            const float g = (1 - sa) * dpm.g + (1 - da) * sa * cs.g + sa * da * b.g;
            const float bl = (1 - sa) * dpm.b + (1 - da) * sa * cs.b + sa * da * b.b;
            const int a8 = toByte(ra);
            // Each colour byte is capped at the alpha byte, so that every pixel stays valid
            // premultiplied (colour never above alpha).
            d[x] = qRgba(std::min(toByte(r), a8), std::min(toByte(g), a8), std::min(toByte(bl), a8), a8);
        }
    }
}

namespace {

// Bilinear rows of placeLayer: the target rows and columns inside `rect`, from the column tables.
MIRVO_PIXEL_LOOP void stretchRows(const QImage &src, const QRectF &rect, const QRect &target,
                                  const std::vector<int> &x0, const std::vector<int> &x1,
                                  const std::vector<int> &wx, QImage &layer)
{
    // ky is the number of source rows per target row; a 240-row picture stretched to a rect 480
    // high gives 0.5.
    const int sh = src.height();
    const double ky = sh / rect.height();
    // The columns whose centres lie in `rect`: one run, as x grows.
    int first = 0, last = 0;
    // first and last form a half-open index range [first, last) relative to target.left(). target
    // covers rect rounded outward, so edge columns whose centres fall outside rect are left
    // transparent. For example, with rect.left 10.7 and target.left 10, column 10 has centre 10.5
    // < 10.7, so first becomes 1.
    for (int x = target.left(); x <= target.right(); ++x) {
        if (x + 0.5 < rect.left())
            first = last = x - target.left() + 1;
        else if (!(x + 0.5 > rect.right()))
            last = x - target.left() + 1;
    }
    // Each source row is blended across once into a row buffer, kept while the next output rows use it.
    const size_t n = size_t(std::max(last, 1));
    std::vector<uint32_t> upper(n), lower(n), left(n), right(n);
    std::vector<uint16_t> weights(n * 4); // each column's weight for each of its bytes
    // Each column's weight is repeated for its four bytes, so the byte loop indexes weights with
    // the same i as the pixels.
    for (size_t i = 0; i < n * 4 && i / 4 < wx.size(); ++i)
        weights[i] = uint16_t(wx[i / 4]);
    // These are the source rows currently held in upper and lower; -1 means none.
    int upperRow = -1, lowerRow = -1;
    // Two source pixels gathered for each column, then blended byte by byte: (a (256 - w) + b w) >> 8 in
    // 16 bits, so that loop vectorises.
    auto across = [&](int row, uint32_t *out) {
        const auto *in = reinterpret_cast<const QRgb *>(src.constScanLine(row));
        for (int i = first; i < last; ++i) {
            left[size_t(i)] = in[x0[size_t(i)]];
            right[size_t(i)] = in[x1[size_t(i)]];
        }
        const auto *a = reinterpret_cast<const uint8_t *>(left.data());
        const auto *b = reinterpret_cast<const uint8_t *>(right.data());
        const uint16_t *w = weights.data();
        auto *o = reinterpret_cast<uint8_t *>(out);
        for (int i = first * 4; i < last * 4; ++i)
            o[i] = uint8_t(uint16_t(a[i] * uint16_t(256 - w[i]) + b[i] * w[i]) >> 8);
    };
    // Rows whose centres fall outside rect stay transparent.
    for (int y = target.top(); y <= target.bottom(); ++y) {
        if (y + 0.5 < rect.top() || y + 0.5 > rect.bottom())
            continue;
        // v is the source row under the target row's centre, clamped to the picture. With rect.y 0
        // and ky 0.5, row 3 maps to 3.5 * 0.5 - 0.5 = 1.25, giving y0 = 1, y1 = 2 and wy = 64.
        const double v = std::clamp((y + 0.5 - rect.y()) * ky - 0.5, 0.0, double(sh - 1));
        const int y0 = int(v), y1 = std::min(y0 + 1, sh - 1);
        const uint32_t wy = uint32_t((v - y0) * 256.0 + 0.5);
        // When the output moves down by one source row, the old lower row becomes the upper one
        // without being blended again.
        if (y0 == lowerRow) {
            std::swap(upper, lower);
            std::swap(upperRow, lowerRow);
        }
        // Rows already held are not recomputed, so when upscaling, several output rows reuse one
        // pair of blended rows.
        if (upperRow != y0)
            across(upperRow = y0, upper.data());
        if (lowerRow != y1)
            across(lowerRow = y1, lower.data());
        // Down the columns in the same way.
        auto *out = reinterpret_cast<uint8_t *>(reinterpret_cast<QRgb *>(layer.scanLine(y)) + target.left());
        const auto *a = reinterpret_cast<const uint8_t *>(upper.data());
        const auto *b = reinterpret_cast<const uint8_t *>(lower.data());
        const uint16_t wb = uint16_t(wy), wa = uint16_t(256 - wy);
        for (int i = first * 4; i < last * 4; ++i)
            out[i] = uint8_t(uint16_t(a[i] * wa + b[i] * wb) >> 8);
    }
}

} // namespace

// Returns a canvas-sized premultiplied image with the picture drawn into rect and everything else
// transparent. When rect covers the whole canvas and the picture already has that size, the
// converted picture is returned as it is.
QImage placeLayer(const QImage &picture, const QRectF &rect, QSize size)
{
    const QImage src = picture.format() == QImage::Format_ARGB32_Premultiplied
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect whole(QPoint(0, 0), size);
    if (rect == QRectF(whole) && src.size() == size)
        return src;
    QImage layer = transparentImage(size);
    // target is the integer pixel bounds covering rect, clipped to the canvas. An empty result, or
    // a null picture, gives a fully clear layer.
    const QRect target = rect.toAlignedRect().intersected(whole);
    if (target.isEmpty() || src.isNull())
        return layer;
    // When the size matches and the top-left corner lies on whole pixels, no resampling is needed
    // and rows are copied directly.
    const bool sameSize =
        rect.size() == QSizeF(src.size()) && rect.topLeft() == QPointF(rect.topLeft().toPoint());
    if (sameSize) {
        const QPoint at = rect.topLeft().toPoint();
        for (int y = target.top(); y <= target.bottom(); ++y) {
            // target lies inside the picture placed at at, so y - at.y() and the column offsets
            // stay within the picture.
            const auto *in = reinterpret_cast<const QRgb *>(src.constScanLine(y - at.y()));
            auto *out = reinterpret_cast<QRgb *>(layer.scanLine(y));
            std::copy(in + (target.left() - at.x()), in + (target.right() + 1 - at.x()), out + target.left());
        }
        return layer;
    }
    // Bilinear sampling of the picture stretched to `rect`, at pixel centres, in 8-bit fixed point.
    const int sw = src.width();
    const double kx = sw / rect.width();
    std::vector<int> x0(size_t(target.width())), x1(size_t(target.width())), wx(size_t(target.width()));
    for (int x = target.left(); x <= target.right(); ++x) {
        // Same centre mapping as the rows. With sw 240 and rect width 480, kx is 0.5: column 0
        // clamps to u = 0 with wx 0, and column 1 gives u = 0.25, so wx is 64.
        const double u = std::clamp((x + 0.5 - rect.x()) * kx - 0.5, 0.0, double(sw - 1));
        const size_t i = size_t(x - target.left());
        x0[i] = int(u);
        // The last source column pairs with itself, so the right edge does not read past the row.
        x1[i] = std::min(x0[i] + 1, sw - 1);
        wx[i] = int((u - x0[i]) * 256.0 + 0.5);
    }
    stretchRows(src, rect, target, x0, x1, wx, layer);
    return layer;
}

namespace {

template <BlendMode M> inline float separable(float cb, float cs)
{
    // Per-channel formulas on unpremultiplied values in 0..1, with cb from the backdrop and cs
    // from the source. Normal, and any mode not listed, returns the source.
    if constexpr (M == BlendMode::Multiply)
        return cb * cs;
    else if constexpr (M == BlendMode::Screen)
        return cb + cs - cb * cs;
    else if constexpr (M == BlendMode::Overlay)
        return cb <= 0.5f ? 2 * cb * cs : 1 - 2 * (1 - cb) * (1 - cs);
    else if constexpr (M == BlendMode::Lighten)
        return std::max(cb, cs);
    else if constexpr (M == BlendMode::ColorDodge)
        return cb <= 0.0f ? 0.0f : cs >= 1.0f ? 1.0f : std::min(1.0f, cb / (1 - cs));
    else if constexpr (M == BlendMode::SoftLight) {
        if (cs <= 0.5f)
            return cb - (1 - 2 * cs) * cb * (1 - cb);
        // For cs above 0.5, dark backdrops up to 0.25 use the cubic; the rest use the square root.
        const float d = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
        return cb + (2 * cs - 1) * (d - cb);
    } else if constexpr (M == BlendMode::HardLight)
        return cs <= 0.5f ? 2 * cb * cs : 1 - 2 * (1 - cb) * (1 - cs);
    else if constexpr (M == BlendMode::Difference)
        return std::abs(cb - cs);
    else if constexpr (M == BlendMode::Exclusion)
        return cb + cs - 2 * cb * cs;
    else
        return cs;
}

inline uint32_t channel(float v)
{
    // The same rounding as toByte, but returned unsigned so it packs directly into pixels.
    return uint32_t(std::clamp(int(v * 255.0f + 0.5f), 0, 255));
}

bool isClear(const QImage &image)
{
    // ORs every pixel together; the result is zero only if every pixel is all zero bits. An image
    // with no pixels counts as clear.
    uint32_t any = 0;
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            any |= line[x];
        if (any != 0)
            return false;
    }
    return any == 0;
}

// x / 255 rounded, for 0 <= x <= 65025: the high half of (x + 128) * 257, which the byte loops vectorize as
// one multiply. Over that domain it equals (t + (t >> 8)) >> 8 with t = x + 128.
inline uint16_t div255(uint32_t x)
{
    // x + 128 is at most 65153, so it fits 16 bits. For example, 65025 gives 255, 127 gives 0 and
    // 128 gives 1.
    const uint16_t t = uint16_t(x + 128u);
    return uint16_t((uint32_t(t) * 257u) >> 16);
}

template <BlendMode M> inline uint16_t blend8(uint16_t b, uint16_t s)
{
    // Integer versions of the separable formulas that have exact byte forms. ColorDodge and
    // SoftLight are absent because the opaque byte loop is never chosen for them. Each product of
    // two bytes is at most 65025 and fits 16 bits; Overlay and HardLight double a product only on
    // the side where one factor is below 128.
    if constexpr (M == BlendMode::Multiply)
        return div255(uint16_t(b * s));
    else if constexpr (M == BlendMode::Screen)
        return uint16_t(b + s - div255(uint16_t(b * s)));
    else if constexpr (M == BlendMode::Overlay)
        return b < 128 ? div255(uint16_t(2 * b * s))
                       : uint16_t(255 - div255(uint16_t(2 * (255 - b) * (255 - s))));
    else if constexpr (M == BlendMode::Lighten)
        return std::max(b, s);
    else if constexpr (M == BlendMode::HardLight)
        return s < 128 ? div255(uint16_t(2 * b * s))
                       : uint16_t(255 - div255(uint16_t(2 * (255 - b) * (255 - s))));
    else if constexpr (M == BlendMode::Difference)
        return b > s ? uint16_t(b - s) : uint16_t(s - b);
    else if constexpr (M == BlendMode::Exclusion)
        return uint16_t(b + s - 2 * div255(uint16_t(b * s)));
    else
        return s;
}

// Both pictures opaque: every byte is a plain colour value, so the bytes blend one by one.
template <BlendMode M> MIRVO_PIXEL_LOOP void blendOpaque(QImage &dst, const QImage &src, float alpha)
{
    // ca is the alpha as a byte, and the blend result is mixed with the backdrop by ca / 255. With
    // alpha 0.5, ca is 128; a backdrop byte of 200 and a blend of 100 give (12800 + 25400) / 255 ≈
    // 150.
    const uint16_t ca = uint16_t(std::clamp(int(alpha * 255.0f + 0.5f), 0, 255));
    const uint16_t cb = uint16_t(255 - ca);
    const int n = std::min(dst.width(), src.width()) * 4;
    const int h = std::min(dst.height(), src.height());
    for (int y = 0; y < h; ++y) {
        uint8_t *d = dst.scanLine(y);
        const uint8_t *s = src.constScanLine(y);
        for (int i = 0; i < n; ++i) {
            const uint16_t b = d[i];
            // The alpha bytes go through the same formula, which keeps them at 255 for the modes
            // not listed below.
            d[i] = uint8_t(div255(uint16_t(blend8<M>(b, s[i]) * ca + b * cb)));
        }
        // Two opaque alphas blend to 255 in the other modes.
        if constexpr (M == BlendMode::Difference || M == BlendMode::Exclusion) {
            // Difference of 255 and 255 is 0, and Exclusion gives 255 + 255 - 2 * 255 = 0, so
            // alpha is set back to 255 here.
            auto *px = reinterpret_cast<uint32_t *>(d);
            for (int x = 0; x < n / 4; ++x)
                px[x] |= 0xff000000u;
        }
    }
}

// channel(x / 255 * scale) for every byte x, as the formulas compute it.
struct Scaled {
    // With scale 0.5, byte[255] is channel(0.5), which is 128.
    explicit Scaled(float scale)
    {
        for (int i = 0; i < 256; ++i)
            byte[i] = channel(float(i) * (1.0f / 255.0f) * scale);
    }
    uint32_t byte[256];
};

// Counts tables built; blendTablesMade reads it without taking the table mutex.
std::atomic<int> g_tablesMade{0};

// The blend of an opaque pixel over an opaque pixel, one channel, for every (backdrop, source) pair. A
// recipe uses the same few modes and alphas on every frame, so the tables are kept.
template <BlendMode M> std::shared_ptr<const std::vector<uint8_t>> opaqueTable(float ca)
{
    // Each template instance has its own mutex and map, so the tables are per mode.
    static QMutex mutex;
    static std::map<uint32_t, std::shared_ptr<const std::vector<uint8_t>>> tables;
    QMutexLocker lock(&mutex);
    // The key is the float's bit pattern, so any two alphas that differ in any bit get separate
    // tables.
    auto &slot = tables[std::bit_cast<uint32_t>(ca)];
    if (!slot) {
        constexpr float k = 1.0f / 255.0f;
        auto table = std::make_shared<std::vector<uint8_t>>(256 * 256);
        for (int b = 0; b < 256; ++b)
            for (int s = 0; s < 256; ++s) {
                // sc / ca gives back the source byte over 255 as blendRows computes it. With both
                // alphas 1, its formula (1 - ca) dc + ca B is dc + ca (B - dc).
                const float dc = float(b) * k, sc = float(s) * k * ca;
                (*table)[size_t(b * 256 + s)] = uint8_t(channel(dc + ca * (separable<M>(dc, sc / ca) - dc)));
            }
        slot = std::move(table);
        ++g_tablesMade;
    }
    auto table = slot;
    // The returned shared pointer keeps the current table alive for its caller even after the map
    // is cleared. The next request then builds it again.
    if (tables.size() > 16) // any alpha may be asked for: keep the memory bounded
        tables.clear();
    return table;
}

inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    // Each argument must already be in 0..255, or it would spill into the neighbouring byte.
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Four pixels, and two channels of each of them in 16-bit lanes (blue and red, or green and alpha): a
// product of two bytes fits a lane, and SSE2 multiplies eight lanes at once.
using Four = uint32_t __attribute__((vector_size(16)));
using Lanes = uint16_t __attribute__((vector_size(16)));

// x / 255 rounded, for 0 <= x <= 65025, as the byte loops' div255 does it.
inline Lanes div255(Lanes x)
{
    // x stays within 16 bits for inputs up to 65025, as in the scalar form.
    x += 128;
#if defined(__SSE2__)
    using Shorts = short __attribute__((vector_size(16)));
    const Shorts k = {257, 257, 257, 257, 257, 257, 257, 257};
    // pmulhuw keeps the high 16 bits of each unsigned lane product, which is the scalar (t * 257)
    // >> 16 done on eight lanes.
    return std::bit_cast<Lanes>(__builtin_ia32_pmulhuw128(std::bit_cast<Shorts>(x), k));
#else
    return (x + (x >> 8)) >> 8;
#endif
}

inline Lanes smaller(Lanes a, Lanes b)
{
    // A lane-wise minimum through a vector comparison and select, without branches.
    return a < b ? a : b;
}

// Each backdrop pixel replaced by blend(backdrop, layer, backdrop alpha, layer alpha) on two channels at a
// time, the alphas spread over their pixel's lanes; a last group of fewer than four goes through a
// padded one.
template <typename Blend> inline void eachFourPixels(QImage &dst, const QImage &src, Blend blend)
{
    const int w = std::min(dst.width(), src.width());
    const int h = std::min(dst.height(), src.height());
    // Mask m keeps bytes 0 and 2 of each pixel, which are blue and red; shifting by 8 first gives
    // green and alpha. Each lane result must stay within 0..255, because the two halves are ORed
    // back together.
    auto step = [&blend](uint32_t *d, const uint32_t *s) {
        Four dp, sp;
        std::memcpy(&dp, d, sizeof dp);
        std::memcpy(&sp, s, sizeof sp);
        const Four m = {0x00ff00ffu, 0x00ff00ffu, 0x00ff00ffu, 0x00ff00ffu};
        const Four da = dp >> 24, sa = sp >> 24;
        // The pixel's alpha is copied into both of its 16-bit lanes, so each channel lane sees its
        // own pixel's alpha.
        const auto dAlpha = std::bit_cast<Lanes>(da | da << 16), sAlpha = std::bit_cast<Lanes>(sa | sa << 16);
        const Lanes low = blend(std::bit_cast<Lanes>(dp & m), std::bit_cast<Lanes>(sp & m), dAlpha, sAlpha);
        const Lanes high =
            blend(std::bit_cast<Lanes>((dp >> 8) & m), std::bit_cast<Lanes>((sp >> 8) & m), dAlpha, sAlpha);
        const Four out = std::bit_cast<Four>(low) | std::bit_cast<Four>(high) << 8;
        std::memcpy(d, &out, sizeof out);
    };
    for (int y = 0; y < h; ++y) {
        auto *d = reinterpret_cast<uint32_t *>(dst.scanLine(y));
        const auto *s = reinterpret_cast<const uint32_t *>(src.constScanLine(y));
        int x = 0;
        for (; x + 4 <= w; x += 4)
            step(d + x, s + x);
        // The tail of fewer than four pixels is padded with zero pixels, and only the real w - x
        // results are written back.
        if (x < w) {
            uint32_t restD[4] = {}, restS[4] = {};
            std::copy(d + x, d + w, restD);
            std::copy(s + x, s + w, restS);
            step(restD, restS);
            std::copy(restD, restD + (w - x), d + x);
        }
    }
}

// At alpha 1 the float formulas of "destination over" and "source in" round to these integer ones:
// each exact value lies at least 1/510 away from a rounding step, far beyond the float error.
MIRVO_PIXEL_LOOP void destinationOverWhole(QImage &dst, const QImage &src)
{
    // Destination over puts the layer behind the backdrop: colour d + s (1 - da) and alpha da + sa
    // (1 - da), with colour capped at alpha. For example, d = 100, da = 128 and s = 200 give 100 +
    // 100 = 200 before the cap.
    eachFourPixels(dst, src, [](Lanes d, Lanes s, Lanes da, Lanes sa) {
        const Lanes rest = 255 - da;
        const Lanes out = smaller(d + div255(s * rest), da + div255(sa * rest));
        return sa == 0 ? d : out; // where the layer is clear the backdrop stays
    });
}

MIRVO_PIXEL_LOOP void sourceInWhole(QImage &dst, const QImage &src)
{
    // Every byte, alpha included, is the source byte times the backdrop alpha over 255; a source
    // byte of 200 on a backdrop alpha of 128 gives 100.
    eachFourPixels(dst, src, [](Lanes, Lanes s, Lanes da, Lanes) { return div255(s * da); });
}

MIRVO_PIXEL_LOOP void sourceIn(QImage &dst, const QImage &src, float ca)
{
    constexpr float k = 1.0f / 255.0f;
    const int w = std::min(dst.width(), src.width());
    const int h = std::min(dst.height(), src.height());
    for (int y = 0; y < h; ++y) {
        auto *d = reinterpret_cast<QRgb *>(dst.scanLine(y));
        const auto *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        // All four source bytes are scaled by ca times the backdrop alpha. Backdrop pixels under a
        // clear source pixel, or with alpha 0, become fully clear.
        for (int x = 0; x < w; ++x) {
            const QRgb sp = s[x];
            const float f = ca * qAlpha(d[x]) * k;
            d[x] = qRgba(channel(qRed(sp) * k * f), channel(qGreen(sp) * k * f), channel(qBlue(sp) * k * f),
                         channel(qAlpha(sp) * k * f));
        }
    }
}

// The general per-pixel path for every separable mode, including Normal. Pixels where the layer is
// clear are skipped, so the backdrop there stays.
template <BlendMode M> MIRVO_PIXEL_LOOP void blendRows(QImage &dst, const QImage &src, float ca)
{
    constexpr float k = 1.0f / 255.0f;
    const int w = std::min(dst.width(), src.width());
    const int h = std::min(dst.height(), src.height());
    // Opaque pixels drawn normally are the source scaled, and an opaque pair's blend depends on its two
    // bytes only: both come from tables. The float formula is left for the rest.
    const Scaled source(ca);
    std::shared_ptr<const std::vector<uint8_t>> both;
    for (int y = 0; y < h; ++y) {
        auto *d = reinterpret_cast<QRgb *>(dst.scanLine(y));
        const auto *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb sp = s[x], dp = d[x];
            const int sa8 = qAlpha(sp), da8 = qAlpha(dp);
            if (sa8 == 0)
                continue;
            const float sa = sa8 * k * ca, da = da8 * k;
            if constexpr (M == BlendMode::Normal) {
                // When the scaled source alpha is exactly 1, the backdrop term drops out, and the
                // result is the source bytes scaled through the table.
                if (1 - sa == 0.0f) {
                    const uint32_t a = source.byte[sa8];
                    d[x] = argb(a, std::min(source.byte[qRed(sp)], a), std::min(source.byte[qGreen(sp)], a),
                                std::min(source.byte[qBlue(sp)], a));
                    continue;
                }
            } else {
                if (sa8 == 255 && da8 == 255) {
                    // The table is fetched on the first opaque pair only, so frames without opaque
                    // pairs never build or lock it.
                    if (!both)
                        both = opaqueTable<M>(ca);
                    const uint8_t *t = both->data();
                    d[x] = argb(255, t[qRed(dp) * 256 + qRed(sp)], t[qGreen(dp) * 256 + qGreen(sp)],
                                t[qBlue(dp) * 256 + qBlue(sp)]);
                    continue;
                }
            }
            const float sc[3] = {qRed(sp) * k * ca, qGreen(sp) * k * ca, qBlue(sp) * k * ca};
            const float dc[3] = {qRed(dp) * k, qGreen(dp) * k, qBlue(dp) * k};
            float out[3];
            float ra;
            if constexpr (M == BlendMode::Normal) {
                for (int c = 0; c < 3; ++c)
                    out[c] = sc[c] + dc[c] * (1 - sa);
                ra = sa + da * (1 - sa);
            } else {
                const float s1 = sa8 * k; // unscaled source alpha, to unpremultiply
                for (int c = 0; c < 3; ++c) {
                    // Dividing by ca and the unscaled alpha gives back the unpremultiplied source;
                    // the min keeps it at or below 1 for the formulas.
                    const float cs = sc[c] / ca / s1;
                    // A clear backdrop pixel counts as black, and its blend term is multiplied by
                    // da = 0.
                    const float cb = da8 ? dc[c] / da : 0.0f;
                    out[c] =
                        (1 - sa) * dc[c] + (1 - da) * sc[c] + sa * da * separable<M>(cb, std::min(cs, 1.0f));
                }
                ra = sa + da - sa * da;
            }
            // Colour is capped at the union alpha, as in blendColor.
            const uint32_t a = channel(ra);
            d[x] = qRgba(std::min(channel(out[0]), a), std::min(channel(out[1]), a),
                         std::min(channel(out[2]), a), a);
        }
    }
}

// Destination over without branches, so it vectorises.
MIRVO_PIXEL_LOOP void destinationOver(QImage &dst, const QImage &src, float ca)
{
    constexpr float k = 1.0f / 255.0f;
    const int w = std::min(dst.width(), src.width());
    const int h = std::min(dst.height(), src.height());
    for (int y = 0; y < h; ++y) {
        auto *d = reinterpret_cast<uint32_t *>(dst.scanLine(y));
        const auto *s = reinterpret_cast<const uint32_t *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint32_t sp = s[x], dp = d[x];
            // sa includes ca and da does not. The result alpha is da + sa (1 - da), so 0.5 under
            // 0.5 gives 0.75.
            const float sa = float(sp >> 24) * k * ca, da = float(dp >> 24) * k;
            const uint32_t a = channel(da + sa * (1 - da));
            auto mix = [&](int shift) {
                const float sc = float((sp >> shift) & 255u) * k * ca, dc = float((dp >> shift) & 255u) * k;
                return std::min(channel(dc + sc * (1 - da)), a);
            };
            const uint32_t out = argb(a, mix(16), mix(8), mix(0));
            // Computed for every pixel, then selected, so the loop needs no branch. Where the
            // layer is clear, the backdrop stays.
            d[x] = (sp >> 24) == 0 ? dp : out;
        }
    }
}

// Four pixels at a time: each pixel's alpha spread over its four bytes, then the smaller of each byte pair.
MIRVO_PIXEL_LOOP void withinAlphaRows(QImage &dst, const QImage &src, int w, int h)
{
    using Pixels = uint32_t __attribute__((vector_size(16)));
    using Bytes = uint8_t __attribute__((vector_size(16)));
    // Copies the source with each colour byte capped at its pixel's alpha. The alpha byte is
    // compared with itself, so it stays unchanged.
    for (int y = 0; y < h; ++y) {
        auto *d = reinterpret_cast<uint32_t *>(dst.scanLine(y));
        const auto *s = reinterpret_cast<const uint32_t *>(src.constScanLine(y));
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            Pixels p;
            std::memcpy(&p, s + x, sizeof p);
            const Pixels a = p >> 24;
            const auto bytes = std::bit_cast<Bytes>(p),
                       cap = std::bit_cast<Bytes>(a | a << 8 | a << 16 | a << 24);
            // An unsigned byte-wise comparison and select gives the smaller byte in each of the
            // sixteen positions.
            const Bytes out = bytes < cap ? bytes : cap;
            std::memcpy(d + x, &out, sizeof out);
        }
        // The remaining pixels, fewer than four, go through the same cap one at a time.
        for (; x < w; ++x) {
            const uint32_t sp = s[x], a = sp >> 24;
            d[x] = argb(a, std::min((sp >> 16) & 255u, a), std::min((sp >> 8) & 255u, a),
                        std::min(sp & 255u, a));
        }
    }
}

// On a clear backdrop every separable formula gives the source scaled by the alpha.
void blendOnClear(QImage &dst, const QImage &src, float ca, bool srcOpaque)
{
    const Scaled source(ca);
    const int w = std::min(dst.width(), src.width());
    const int h = std::min(dst.height(), src.height());
    // The table is the identity only when ca maps every byte back to itself, as at alpha 1.
    bool same = true;
    for (uint32_t i = 0; i < 256; ++i)
        same = same && source.byte[i] == i;
    if (same && srcOpaque) { // alpha 1 and nothing above alpha to hold back: the source itself
        for (int y = 0; y < h; ++y) {
            const auto *s = reinterpret_cast<const uint32_t *>(src.constScanLine(y));
            std::copy(s, s + w, reinterpret_cast<uint32_t *>(dst.scanLine(y)));
        }
        return;
    }
    // At alpha 1 but with some non-opaque pixels, the source is copied with colour capped at
    // alpha.
    if (same) {
        withinAlphaRows(dst, src, w, h);
        return;
    }
    // Otherwise every byte, alpha included, is scaled through the table and colour is capped at
    // the scaled alpha. With ca 0.5, alpha 255 becomes 128 and a red of 200 becomes 100.
    for (int y = 0; y < h; ++y) {
        auto *d = reinterpret_cast<uint32_t *>(dst.scanLine(y));
        const auto *s = reinterpret_cast<const uint32_t *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint32_t sp = s[x];
            const uint32_t a = source.byte[sp >> 24];
            d[x] = argb(a, std::min(source.byte[(sp >> 16) & 255u], a),
                        std::min(source.byte[(sp >> 8) & 255u], a), std::min(source.byte[sp & 255u], a));
        }
    }
}

// Calls f.template operator()<M>() with the separable mode M that `mode` names; false for the other modes.
template <typename F> bool withSeparableMode(BlendMode mode, F &&f)
{
    // Ten modes reach a template instance. SourceIn, DestinationOver, Color and any other value
    // return false, and the caller handles those itself.
    switch (mode) {
    case BlendMode::Normal:
        f.template operator()<BlendMode::Normal>();
        return true;
    case BlendMode::Multiply:
        f.template operator()<BlendMode::Multiply>();
        return true;
    case BlendMode::Screen:
        f.template operator()<BlendMode::Screen>();
        return true;
    case BlendMode::Overlay:
        f.template operator()<BlendMode::Overlay>();
        return true;
    case BlendMode::Lighten:
        f.template operator()<BlendMode::Lighten>();
        return true;
    case BlendMode::ColorDodge:
        f.template operator()<BlendMode::ColorDodge>();
        return true;
    case BlendMode::SoftLight:
        f.template operator()<BlendMode::SoftLight>();
        return true;
    case BlendMode::HardLight:
        f.template operator()<BlendMode::HardLight>();
        return true;
    case BlendMode::Difference:
        f.template operator()<BlendMode::Difference>();
        return true;
    case BlendMode::Exclusion:
        f.template operator()<BlendMode::Exclusion>();
        return true;
    default:
        return false;
    }
}

} // namespace

void prepareBlend(BlendMode mode, qreal alpha)
{
    // Normal never uses an opaque table, and a non-positive alpha draws nothing, so neither needs
    // one.
    if (mode == BlendMode::Normal || alpha <= 0.0)
        return;
    // Alpha is clamped the same way blendSeparable clamps it, so the key matches the one a later
    // blend will ask for. Non-separable modes build nothing.
    withSeparableMode(mode, [alpha]<BlendMode M>() { opaqueTable<M>(float(std::min<qreal>(alpha, 1.0))); });
}

int blendTablesMade()
{
    // Counts every build, including rebuilds after a table map was cleared.
    return g_tablesMade.load();
}

void blendSeparable(QImage &backdrop, const QImage &layer, BlendMode mode, qreal alpha)
{
    // Null images or a non-positive alpha leave the backdrop unchanged. Otherwise both images are
    // brought to premultiplied format, the backdrop in place.
    if (backdrop.isNull() || layer.isNull() || alpha <= 0.0)
        return;
    if (backdrop.format() != QImage::Format_ARGB32_Premultiplied)
        backdrop = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage src = layer.format() == QImage::Format_ARGB32_Premultiplied
                           ? layer
                           : layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const float ca = float(std::min<qreal>(alpha, 1.0));
    const bool backdropOpaque = isOpaque(backdrop);
    // A layer placed behind fully opaque pixels cannot show, so the backdrop is already the
    // result.
    if (mode == BlendMode::DestinationOver && backdropOpaque)
        return;
    const bool srcOpaque = isOpaque(src);
    // Scanning for clearness is skipped once the backdrop is known to be opaque. Color is left for
    // blendColor, which handles the clear case through its own formula.
    if (mode != BlendMode::Color && !backdropOpaque && isClear(backdrop)) {
        if (mode != BlendMode::SourceIn) // source in over nothing leaves nothing
            blendOnClear(backdrop, src, ca, srcOpaque);
        return;
    }
    // When both images are opaque, modes with exact byte formulas use the byte loop. ColorDodge,
    // SoftLight and SourceIn fall through to the paths below.
    if (backdropOpaque && srcOpaque) {
        switch (mode) {
        case BlendMode::Normal:
            blendOpaque<BlendMode::Normal>(backdrop, src, ca);
            return;
        case BlendMode::Multiply:
            blendOpaque<BlendMode::Multiply>(backdrop, src, ca);
            return;
        case BlendMode::Screen:
            blendOpaque<BlendMode::Screen>(backdrop, src, ca);
            return;
        case BlendMode::Overlay:
            blendOpaque<BlendMode::Overlay>(backdrop, src, ca);
            return;
        case BlendMode::Lighten:
            blendOpaque<BlendMode::Lighten>(backdrop, src, ca);
            return;
        case BlendMode::HardLight:
            blendOpaque<BlendMode::HardLight>(backdrop, src, ca);
            return;
        case BlendMode::Difference:
            blendOpaque<BlendMode::Difference>(backdrop, src, ca);
            return;
        case BlendMode::Exclusion:
            blendOpaque<BlendMode::Exclusion>(backdrop, src, ca);
            return;
        default:
            break;
        }
    }
    // The vector paths apply only at exactly alpha 1, where their integer rounding matches the
    // float formulas.
    if (ca == 1.0f) {
        switch (mode) {
        case BlendMode::DestinationOver:
            destinationOverWhole(backdrop, src);
            return;
        case BlendMode::SourceIn:
            sourceInWhole(backdrop, src);
            return;
        default:
            break;
        }
    }
    // Every remaining separable mode uses blendRows. This includes ColorDodge and SoftLight on
    // opaque pairs, which go through their cached tables there.
    if (withSeparableMode(mode, [&]<BlendMode M>() { blendRows<M>(backdrop, src, ca); }))
        return;
    switch (mode) {
    case BlendMode::SourceIn:
        sourceIn(backdrop, src, ca);
        break;
    case BlendMode::DestinationOver:
        destinationOver(backdrop, src, ca);
        break;
    case BlendMode::Color:
        // The unclamped alpha is passed on, and blendColor clamps it itself.
        blendColor(backdrop, src, alpha);
        break;
    default:
        break;
    }
}

EffectCanvas::EffectCanvas(QSize size, QStringList *trace) : m_size(size), m_trace(trace)
{
    // When a trace list is given, the first line records the canvas size.
    note(QStringLiteral("canvas %1x%2").arg(size.width()).arg(size.height()));
}

void EffectCanvas::note(const QString &line) const
{
    // With no trace list this does nothing. Lines are appended in call order, so the trace lists
    // each step in turn.
    if (m_trace)
        m_trace->append(line);
}

void EffectCanvas::draw(const Picture &picture, BlendMode mode, qreal alpha)
{
    note(QStringLiteral("draw %1 %2 %3").arg(picture.name, blendModeName(mode), num(alpha)));
    // The picture is stretched to cover the whole canvas.
    paint(picture, QRectF(QPointF(0, 0), QSizeF(m_size)), mode, alpha);
}

void EffectCanvas::draw(const Picture &picture, const QRectF &rect, BlendMode mode, qreal alpha)
{
    // The rect is logged with six significant digits per coordinate.
    note(QStringLiteral("draw %1 (%2,%3,%4,%5) %6 %7")
             .arg(picture.name, num(rect.x()), num(rect.y()), num(rect.width()), num(rect.height()),
                  blendModeName(mode), num(alpha)));
    paint(picture, rect, mode, alpha);
}

void EffectCanvas::materialise()
{
    // Creates the transparent image once, the first time a real image is needed. Later calls leave
    // the image alone, including a null image left by take.
    if (m_fresh)
        m_image = transparentImage(m_size);
    m_fresh = false;
}

void EffectCanvas::paint(const Picture &picture, const QRectF &rect, BlendMode mode, qreal alpha)
{
    // Drawing is skipped for a null picture, a canvas already taken, a non-positive alpha or an
    // empty canvas size.
    if (picture.image.isNull() || (!m_fresh && m_image.isNull()) || alpha <= 0.0 || m_size.isEmpty())
        return;
    const QImage layer = placeLayer(picture.image, rect, m_size);
    // An opaque layer drawn normally on the fresh canvas is what the canvas becomes: share its pixels.
    if (m_fresh && mode == BlendMode::Normal && alpha >= 1.0 && isOpaque(layer)) {
        m_image = layer;
        m_fresh = false;
        return;
    }
    // Every other case blends onto a real backdrop, so the pending transparent image is created
    // first.
    materialise();
    if (mode == BlendMode::Color)
        blendColor(m_image, layer, alpha);
    else
        blendSeparable(m_image, layer, mode, alpha);
}

void EffectCanvas::drawText(const QString &text, const QFont &font, const QColor &color, QPointF topLeft)
{
    note(QStringLiteral("text %1 (%2,%3)").arg(text, num(topLeft.x()), num(topLeft.y())));
    materialise();
    // After take, the image is null and text is not drawn.
    if (m_image.isNull())
        return;
    QPainter p(&m_image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(color);
    // Text is laid out on one line from topLeft, inside a box the size of the canvas.
    p.drawText(QRectF(topLeft, QSizeF(m_size)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

Picture EffectCanvas::flatten()
{
    note(QStringLiteral("flatten"));
    // On a fresh canvas, this yields a transparent image rather than a null one. QImage copies
    // share pixels until one is written, so later drawing on the canvas leaves the returned
    // picture unchanged.
    materialise();
    // Drawing F normally on a clear canvas reproduces F's pixels exactly, so the new canvas starts as F.
    return {m_image, QStringLiteral("F")};
}

Picture EffectCanvas::take(const QString &name)
{
    note(QStringLiteral("take %1").arg(name));
    // The canvas becomes null, so further paint and drawText calls do nothing, while flatten
    // returns a null picture.
    materialise();
    Picture out{m_image, name};
    m_image = QImage();
    return out;
}
