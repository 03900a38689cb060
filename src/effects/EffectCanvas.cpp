#include "effects/EffectCanvas.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

QString blendModeName(BlendMode mode)
{
    switch (mode) {
    case BlendMode::Normal: return QStringLiteral("normal");
    case BlendMode::Multiply: return QStringLiteral("multiply");
    case BlendMode::Screen: return QStringLiteral("screen");
    case BlendMode::Overlay: return QStringLiteral("overlay");
    case BlendMode::Lighten: return QStringLiteral("lighten");
    case BlendMode::ColorDodge: return QStringLiteral("colordodge");
    case BlendMode::SoftLight: return QStringLiteral("softlight");
    case BlendMode::HardLight: return QStringLiteral("hardlight");
    case BlendMode::Difference: return QStringLiteral("difference");
    case BlendMode::Exclusion: return QStringLiteral("exclusion");
    case BlendMode::Color: return QStringLiteral("color");
    case BlendMode::SourceIn: return QStringLiteral("sourcein");
    case BlendMode::DestinationOver: return QStringLiteral("destinationover");
    }
    return {};
}

namespace {

QString num(qreal v) { return QString::number(v, 'g', 6); }

QImage transparentImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

struct Rgbf {
    float r, g, b;
};

inline float lum(const Rgbf &c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

inline Rgbf clipColor(Rgbf c)
{
    const float l = lum(c);
    const float n = std::min({c.r, c.g, c.b});
    const float x = std::max({c.r, c.g, c.b});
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
    const float d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}

inline int toByte(float v) { return std::clamp(int(v * 255.0f + 0.5f), 0, 255); }

} // namespace

void blendColor(QImage &backdrop, const QImage &layer, qreal alpha)
{
    if (backdrop.isNull() || layer.isNull() || alpha <= 0.0)
        return;
    if (backdrop.format() != QImage::Format_ARGB32_Premultiplied)
        backdrop = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage src = layer.format() == QImage::Format_ARGB32_Premultiplied
                           ? layer
                           : layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = std::min(backdrop.width(), src.width());
    const int h = std::min(backdrop.height(), src.height());
    const float ga = float(std::min<qreal>(alpha, 1.0));
    constexpr float k = 1.0f / 255.0f;
    for (int y = 0; y < h; ++y) {
        auto *d = reinterpret_cast<QRgb *>(backdrop.scanLine(y));
        const auto *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb sp = s[x];
            const int sa8 = qAlpha(sp);
            if (sa8 == 0)
                continue;
            const QRgb dp = d[x];
            const int da8 = qAlpha(dp);
            const Rgbf dpm{qRed(dp) * k, qGreen(dp) * k, qBlue(dp) * k};
            if (sa8 == 255 && da8 == 255) {
                // Both opaque, the usual case: no unpremultiplying and no alpha to mix.
                const Rgbf b = setLum({qRed(sp) * k, qGreen(sp) * k, qBlue(sp) * k}, lum(dpm));
                d[x] = qRgb(toByte(dpm.r + ga * (b.r - dpm.r)), toByte(dpm.g + ga * (b.g - dpm.g)),
                            toByte(dpm.b + ga * (b.b - dpm.b)));
                continue;
            }
            const float sa = sa8 * k * ga;
            const float da = da8 * k;
            const Rgbf cs{qRed(sp) / float(sa8), qGreen(sp) / float(sa8), qBlue(sp) / float(sa8)};
            const Rgbf cb = da8 ? Rgbf{qRed(dp) / float(da8), qGreen(dp) / float(da8), qBlue(dp) / float(da8)}
                                : Rgbf{0, 0, 0};
            const Rgbf b = setLum(cs, lum(cb));
            const float ra = sa + da - sa * da;
            const float r = (1 - sa) * dpm.r + (1 - da) * sa * cs.r + sa * da * b.r;
            const float g = (1 - sa) * dpm.g + (1 - da) * sa * cs.g + sa * da * b.g;
            const float bl = (1 - sa) * dpm.b + (1 - da) * sa * cs.b + sa * da * b.b;
            const int a8 = toByte(ra);
            d[x] = qRgba(std::min(toByte(r), a8), std::min(toByte(g), a8), std::min(toByte(bl), a8), a8);
        }
    }
}

QImage placeLayer(const QImage &picture, const QRectF &rect, QSize size)
{
    const QImage src = picture.format() == QImage::Format_ARGB32_Premultiplied
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect whole(QPoint(0, 0), size);
    if (rect == QRectF(whole) && src.size() == size)
        return src;
    QImage layer = transparentImage(size);
    const QRect target = rect.toAlignedRect().intersected(whole);
    if (target.isEmpty() || src.isNull())
        return layer;
    const bool sameSize = rect.size() == QSizeF(src.size()) && rect.topLeft() == QPointF(rect.topLeft().toPoint());
    if (sameSize) {
        const QPoint at = rect.topLeft().toPoint();
        for (int y = target.top(); y <= target.bottom(); ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(src.constScanLine(y - at.y()));
            auto *out = reinterpret_cast<QRgb *>(layer.scanLine(y));
            std::copy(in + (target.left() - at.x()), in + (target.right() + 1 - at.x()), out + target.left());
        }
        return layer;
    }
    // Bilinear sampling of the picture stretched to `rect`, at pixel centres, in 8-bit fixed point.
    const int sw = src.width(), sh = src.height();
    const double kx = sw / rect.width(), ky = sh / rect.height();
    std::vector<int> x0(size_t(target.width())), x1(size_t(target.width())), wx(size_t(target.width()));
    for (int x = target.left(); x <= target.right(); ++x) {
        const double u = std::clamp((x + 0.5 - rect.x()) * kx - 0.5, 0.0, double(sw - 1));
        const size_t i = size_t(x - target.left());
        x0[i] = int(u);
        x1[i] = std::min(x0[i] + 1, sw - 1);
        wx[i] = int((u - x0[i]) * 256.0 + 0.5);
    }
    // Two channels at once in the 0x00ff00ff lanes of a pixel.
    auto lerp = [](uint32_t a, uint32_t b, uint32_t w) {
        const uint32_t rb = ((a & 0x00ff00ffu) * (256 - w) + (b & 0x00ff00ffu) * w) >> 8;
        const uint32_t ag = (((a >> 8) & 0x00ff00ffu) * (256 - w) + ((b >> 8) & 0x00ff00ffu) * w) >> 8;
        return (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
    };
    for (int y = target.top(); y <= target.bottom(); ++y) {
        if (y + 0.5 < rect.top() || y + 0.5 > rect.bottom())
            continue;
        const double v = std::clamp((y + 0.5 - rect.y()) * ky - 0.5, 0.0, double(sh - 1));
        const int y0 = int(v), y1 = std::min(y0 + 1, sh - 1);
        const uint32_t wy = uint32_t((v - y0) * 256.0 + 0.5);
        const auto *r0 = reinterpret_cast<const QRgb *>(src.constScanLine(y0));
        const auto *r1 = reinterpret_cast<const QRgb *>(src.constScanLine(y1));
        auto *out = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = target.left(); x <= target.right(); ++x) {
            if (x + 0.5 < rect.left() || x + 0.5 > rect.right())
                continue;
            const size_t i = size_t(x - target.left());
            const uint32_t w = uint32_t(wx[i]);
            out[x] = lerp(lerp(r0[x0[i]], r0[x1[i]], w), lerp(r1[x0[i]], r1[x1[i]], w), wy);
        }
    }
    return layer;
}

namespace {

template <BlendMode M> inline float separable(float cb, float cs)
{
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

inline uint32_t channel(float v) { return uint32_t(std::clamp(int(v * 255.0f + 0.5f), 0, 255)); }

bool isOpaque(const QImage &image)
{
    uint32_t all = 0xffffffffu;
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            all &= line[x];
    }
    return (all >> 24) == 0xff;
}

// x / 255 rounded, for 0 <= x <= 65025; 16-bit arithmetic so the byte loops vectorize.
inline uint16_t div255(uint32_t x)
{
    const uint16_t t = uint16_t(x + 128u);
    return uint16_t((t + (t >> 8)) >> 8);
}

template <BlendMode M> inline uint16_t blend8(uint16_t b, uint16_t s)
{
    if constexpr (M == BlendMode::Multiply)
        return div255(uint16_t(b * s));
    else if constexpr (M == BlendMode::Screen)
        return uint16_t(b + s - div255(uint16_t(b * s)));
    else if constexpr (M == BlendMode::Overlay)
        return b < 128 ? div255(uint16_t(2 * b * s)) : uint16_t(255 - div255(uint16_t(2 * (255 - b) * (255 - s))));
    else if constexpr (M == BlendMode::Lighten)
        return std::max(b, s);
    else if constexpr (M == BlendMode::HardLight)
        return s < 128 ? div255(uint16_t(2 * b * s)) : uint16_t(255 - div255(uint16_t(2 * (255 - b) * (255 - s))));
    else if constexpr (M == BlendMode::Difference)
        return b > s ? uint16_t(b - s) : uint16_t(s - b);
    else if constexpr (M == BlendMode::Exclusion)
        return uint16_t(b + s - 2 * div255(uint16_t(b * s)));
    else
        return s;
}

// Both pictures opaque: every byte is a plain colour value, so the bytes blend one by one.
template <BlendMode M> void blendOpaque(QImage &dst, const QImage &src, float alpha)
{
    const uint16_t ca = uint16_t(std::clamp(int(alpha * 255.0f + 0.5f), 0, 255));
    const uint16_t cb = uint16_t(255 - ca);
    const int n = std::min(dst.width(), src.width()) * 4;
    const int h = std::min(dst.height(), src.height());
    for (int y = 0; y < h; ++y) {
        uint8_t *d = dst.scanLine(y);
        const uint8_t *s = src.constScanLine(y);
        for (int i = 0; i < n; ++i) {
            const uint16_t b = d[i];
            d[i] = uint8_t(div255(uint16_t(blend8<M>(b, s[i]) * ca + b * cb)));
        }
        auto *px = reinterpret_cast<uint32_t *>(d);
        for (int x = 0; x < n / 4; ++x)
            px[x] |= 0xff000000u;
    }
}

template <BlendMode M> void blendRows(QImage &dst, const QImage &src, float ca)
{
    constexpr float k = 1.0f / 255.0f;
    const int w = std::min(dst.width(), src.width());
    const int h = std::min(dst.height(), src.height());
    for (int y = 0; y < h; ++y) {
        auto *d = reinterpret_cast<QRgb *>(dst.scanLine(y));
        const auto *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb sp = s[x], dp = d[x];
            const int sa8 = qAlpha(sp), da8 = qAlpha(dp);
            if constexpr (M == BlendMode::SourceIn) {
                const float f = ca * da8 * k;
                d[x] = qRgba(channel(qRed(sp) * k * f), channel(qGreen(sp) * k * f), channel(qBlue(sp) * k * f),
                             channel(sa8 * k * f));
                continue;
            }
            if (sa8 == 0)
                continue;
            const float sa = sa8 * k * ca, da = da8 * k;
            const float sc[3] = {qRed(sp) * k * ca, qGreen(sp) * k * ca, qBlue(sp) * k * ca};
            const float dc[3] = {qRed(dp) * k, qGreen(dp) * k, qBlue(dp) * k};
            float out[3];
            float ra;
            if constexpr (M == BlendMode::DestinationOver) {
                for (int c = 0; c < 3; ++c)
                    out[c] = dc[c] + sc[c] * (1 - da);
                ra = da + sa * (1 - da);
            } else if constexpr (M == BlendMode::Normal) {
                for (int c = 0; c < 3; ++c)
                    out[c] = sc[c] + dc[c] * (1 - sa);
                ra = sa + da * (1 - sa);
            } else if (sa8 == 255 && da8 == 255) {
                for (int c = 0; c < 3; ++c)
                    out[c] = dc[c] + ca * (separable<M>(dc[c], sc[c] / ca) - dc[c]);
                ra = 1.0f;
            } else {
                const float s1 = sa8 * k; // unscaled source alpha, to unpremultiply
                for (int c = 0; c < 3; ++c) {
                    const float cs = sc[c] / ca / s1;
                    const float cb = da8 ? dc[c] / da : 0.0f;
                    out[c] = (1 - sa) * dc[c] + (1 - da) * sc[c] + sa * da * separable<M>(cb, std::min(cs, 1.0f));
                }
                ra = sa + da - sa * da;
            }
            const uint32_t a = channel(ra);
            d[x] = qRgba(std::min(channel(out[0]), a), std::min(channel(out[1]), a), std::min(channel(out[2]), a), a);
        }
    }
}

} // namespace

void blendSeparable(QImage &backdrop, const QImage &layer, BlendMode mode, qreal alpha)
{
    if (backdrop.isNull() || layer.isNull() || alpha <= 0.0)
        return;
    if (backdrop.format() != QImage::Format_ARGB32_Premultiplied)
        backdrop = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage src = layer.format() == QImage::Format_ARGB32_Premultiplied
                           ? layer
                           : layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const float ca = float(std::min<qreal>(alpha, 1.0));
    const bool backdropOpaque = isOpaque(backdrop);
    if (mode == BlendMode::DestinationOver && backdropOpaque)
        return;
    if (backdropOpaque && isOpaque(src)) {
        switch (mode) {
        case BlendMode::Normal: blendOpaque<BlendMode::Normal>(backdrop, src, ca); return;
        case BlendMode::Multiply: blendOpaque<BlendMode::Multiply>(backdrop, src, ca); return;
        case BlendMode::Screen: blendOpaque<BlendMode::Screen>(backdrop, src, ca); return;
        case BlendMode::Overlay: blendOpaque<BlendMode::Overlay>(backdrop, src, ca); return;
        case BlendMode::Lighten: blendOpaque<BlendMode::Lighten>(backdrop, src, ca); return;
        case BlendMode::HardLight: blendOpaque<BlendMode::HardLight>(backdrop, src, ca); return;
        case BlendMode::Difference: blendOpaque<BlendMode::Difference>(backdrop, src, ca); return;
        case BlendMode::Exclusion: blendOpaque<BlendMode::Exclusion>(backdrop, src, ca); return;
        default: break;
        }
    }
    switch (mode) {
    case BlendMode::Normal: blendRows<BlendMode::Normal>(backdrop, src, ca); break;
    case BlendMode::Multiply: blendRows<BlendMode::Multiply>(backdrop, src, ca); break;
    case BlendMode::Screen: blendRows<BlendMode::Screen>(backdrop, src, ca); break;
    case BlendMode::Overlay: blendRows<BlendMode::Overlay>(backdrop, src, ca); break;
    case BlendMode::Lighten: blendRows<BlendMode::Lighten>(backdrop, src, ca); break;
    case BlendMode::ColorDodge: blendRows<BlendMode::ColorDodge>(backdrop, src, ca); break;
    case BlendMode::SoftLight: blendRows<BlendMode::SoftLight>(backdrop, src, ca); break;
    case BlendMode::HardLight: blendRows<BlendMode::HardLight>(backdrop, src, ca); break;
    case BlendMode::Difference: blendRows<BlendMode::Difference>(backdrop, src, ca); break;
    case BlendMode::Exclusion: blendRows<BlendMode::Exclusion>(backdrop, src, ca); break;
    case BlendMode::SourceIn: blendRows<BlendMode::SourceIn>(backdrop, src, ca); break;
    case BlendMode::DestinationOver: blendRows<BlendMode::DestinationOver>(backdrop, src, ca); break;
    case BlendMode::Color: blendColor(backdrop, src, alpha); break;
    }
}

EffectCanvas::EffectCanvas(QSize size, QStringList *trace)
    : m_size(size), m_image(transparentImage(size)), m_trace(trace)
{
    note(QStringLiteral("canvas %1x%2").arg(size.width()).arg(size.height()));
}

void EffectCanvas::note(const QString &line) const
{
    if (m_trace)
        m_trace->append(line);
}

void EffectCanvas::draw(const Picture &picture, BlendMode mode, qreal alpha)
{
    note(QStringLiteral("draw %1 %2 %3").arg(picture.name, blendModeName(mode), num(alpha)));
    paint(picture, QRectF(QPointF(0, 0), QSizeF(m_size)), mode, alpha);
}

void EffectCanvas::draw(const Picture &picture, const QRectF &rect, BlendMode mode, qreal alpha)
{
    note(QStringLiteral("draw %1 (%2,%3,%4,%5) %6 %7")
             .arg(picture.name, num(rect.x()), num(rect.y()), num(rect.width()), num(rect.height()),
                  blendModeName(mode), num(alpha)));
    paint(picture, rect, mode, alpha);
}

void EffectCanvas::paint(const Picture &picture, const QRectF &rect, BlendMode mode, qreal alpha)
{
    if (picture.image.isNull() || m_image.isNull() || alpha <= 0.0)
        return;
    const QImage layer = placeLayer(picture.image, rect, m_size);
    if (mode == BlendMode::Color)
        blendColor(m_image, layer, alpha);
    else
        blendSeparable(m_image, layer, mode, alpha);
}

void EffectCanvas::drawText(const QString &text, const QFont &font, const QColor &color, QPointF topLeft)
{
    note(QStringLiteral("text %1 (%2,%3)").arg(text, num(topLeft.x()), num(topLeft.y())));
    if (m_image.isNull())
        return;
    QPainter p(&m_image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(topLeft, QSizeF(m_size)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

Picture EffectCanvas::flatten()
{
    note(QStringLiteral("flatten"));
    // Drawing F normally on a clear canvas reproduces F's pixels exactly, so the new canvas starts as F.
    return {m_image, QStringLiteral("F")};
}

Picture EffectCanvas::take(const QString &name)
{
    note(QStringLiteral("take %1").arg(name));
    Picture out{m_image, name};
    m_image = QImage();
    return out;
}
