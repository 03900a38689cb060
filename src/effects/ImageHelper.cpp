#include "effects/ImageHelper.h"

#include <QColorSpace>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

// ---- colour conversions ----

HsvTriple rgbToHsv(uint8_t R, uint8_t G, uint8_t B)
{
    const float r = R / 255.0f, g = G / 255.0f, b = B / 255.0f;
    const float v = std::max({r, g, b});
    const float m = std::min({r, g, b});
    HsvTriple out{0, 0, v};
    if (v == 0.0f)
        return out;
    const float d = v - m;
    out.s = d / v;
    if (out.s == 0.0f)
        return out;
    float h;
    if (r == v)
        h = (g - b) / d;
    else if (g == v)
        h = 2.0f + (b - r) / d;
    else
        h = 4.0f + (r - g) / d;
    h *= 60.0f;
    if (h < 0.0f)
        h += 360.0f;
    out.h = h;
    return out;
}

RgbTriple hsvToRgb(HsvTriple hsv)
{
    float r, g, b;
    const float v = hsv.v, s = hsv.s;
    if (s == 0.0f) {
        r = g = b = v;
    } else {
        const float hue = hsv.h == 360.0f ? 0.0f : hsv.h;
        const float h = hue / 60.0f;
        const int i = int(std::floor(h));
        const float f = h - float(i);
        const float p = v * (1.0f - s);
        const float q = v * (1.0f - s * f);
        const float t = v * (1.0f - s * (1.0f - f));
        switch (i) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
        }
    }
    return {int(r * 255.0f), int(g * 255.0f), int(b * 255.0f)};
}

XyzTriple rgbToXyz(uint8_t R, uint8_t G, uint8_t B)
{
    auto lin = [](uint8_t byte) {
        const double c = byte / 255.0;
        return 100.0 * (c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92);
    };
    const double r = lin(R), g = lin(G), b = lin(B);
    return {float(0.4124 * r + 0.3576 * g + 0.1805 * b), float(0.2126 * r + 0.7152 * g + 0.0722 * b),
            float(0.0193 * r + 0.1192 * g + 0.9505 * b)};
}

LabTriple xyzToLab(XyzTriple xyz)
{
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    const double fx = f(xyz.x / 95.047), fy = f(xyz.y / 100.0), fz = f(xyz.z / 108.883);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

LabTriple rgbToLab(uint8_t r, uint8_t g, uint8_t b) { return xyzToLab(rgbToXyz(r, g, b)); }

XyzTriple labToXyz(LabTriple lab)
{
    const double fy = (lab.l + 16.0) / 116.0;
    const double fx = fy + lab.a / 500.0;
    const double fz = fy - lab.b / 200.0;
    auto inv = [](double t) {
        const double t3 = t * t * t;
        return t3 > 0.008856 ? t3 : (t - 16.0 / 116.0) / 7.787;
    };
    return {float(95.047 * inv(fx)), float(100.0 * inv(fy)), float(108.883 * inv(fz))};
}

RgbTriple xyzToRgb(XyzTriple xyz)
{
    const double x = xyz.x / 100.0, y = xyz.y / 100.0, z = xyz.z / 100.0;
    const double lin[3] = {3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
                           0.0557 * x - 0.2040 * y + 1.0570 * z};
    int out[3];
    for (int i = 0; i < 3; ++i) {
        const double c = lin[i] > 0.0031308 ? 1.055 * std::pow(lin[i], 1.0 / 2.4) - 0.055 : 12.92 * lin[i];
        out[i] = int(c * 255.0);
    }
    return {out[0], out[1], out[2]};
}

RgbTriple labToRgb(LabTriple lab) { return xyzToRgb(labToXyz(lab)); }

// ---- bitmaps ----

namespace {
bool colorSpaceAvailable() { return QColorSpace(QColorSpace::SRgb).isValid(); }

inline uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

struct Bitmap {
    int w = 0, h = 0;
    std::unique_ptr<uint8_t[]> bits;
};

Bitmap bitmapOf(const QImage &image)
{
    Bitmap b;
    b.w = image.width();
    b.h = image.height();
    b.bits = ImageHelper::bitmapFromImage(image);
    return b;
}

QImage pictureOf(Bitmap &b) { return ImageHelper::imageWithBitsWithSize(std::move(b.bits), QSizeF(b.w, b.h)); }
} // namespace

std::unique_ptr<ArgbBitmapContext> newArgbBitmapContext(float width, float height)
{
    if (!colorSpaceAvailable()) {
        std::fputs("Error allocating color space\n", stderr);
        return nullptr;
    }
    const double bytes = double(width) * double(height) * 4.0;
    std::unique_ptr<uint8_t[]> bits;
    if (bytes >= 0 && bytes < double(std::numeric_limits<int>::max()))
        bits.reset(new (std::nothrow) uint8_t[size_t(bytes)]()); // zeroed: never read uninitialised
    if (!bits) {
        std::fputs("Error: Memory not allocated!", stderr);
        return nullptr;
    }
    auto ctx = std::make_unique<ArgbBitmapContext>();
    ctx->width = int(width);
    ctx->height = int(height);
    if (ctx->width > 0 && ctx->height > 0)
        ctx->canvas = QImage(ctx->width, ctx->height, QImage::Format_ARGB32_Premultiplied);
    if (ctx->canvas.isNull()) {
        std::fputs("Error: Context not created!", stderr);
        return nullptr;
    }
    ctx->canvas.fill(Qt::transparent);
    ctx->bits = std::move(bits);
    return ctx;
}

std::unique_ptr<uint8_t[]> ImageHelper::bitmapFromImage(const QImage &image)
{
    auto ctx = newArgbBitmapContext(float(image.width()), float(image.height()));
    if (!ctx)
        return nullptr;
    // The picture drawn normally on the clear canvas of its own size is the picture, premultiplied.
    ctx->canvas = image.format() == QImage::Format_ARGB32_Premultiplied
                      ? image
                      : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    uint8_t *out = ctx->bits.get();
    for (int y = 0; y < ctx->height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(ctx->canvas.constScanLine(y));
        for (int x = 0; x < ctx->width; ++x, out += 4) {
            const QRgb px = line[x];
            out[0] = uint8_t(qAlpha(px));
            out[1] = uint8_t(qRed(px));
            out[2] = uint8_t(qGreen(px));
            out[3] = uint8_t(qBlue(px));
        }
    }
    return std::move(ctx->bits);
}

QImage ImageHelper::imageWithBitsWithSize(std::unique_ptr<uint8_t[]> bits, QSizeF size)
{
    if (!colorSpaceAvailable()) {
        std::fputs("Error allocating color space\n", stderr);
        return {};
    }
    const int w = int(size.width()), h = int(size.height());
    QImage image;
    if (bits && w > 0 && h > 0)
        image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        std::fputs("Error: Context not created!", stderr);
        return {};
    }
    const uint8_t *in = bits.get();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x, in += 4) {
            // Colour above alpha is not a valid premultiplied value; keep it within alpha.
            const uint8_t a = in[0];
            line[x] = qRgba(std::min(in[1], a), std::min(in[2], a), std::min(in[3], a), a);
        }
    }
    return image;
}

// ---- pixel operations ----

QImage ImageHelper::convolveImageWithRGBWithType(const QImage &image, int amount, int type)
{
    Bitmap b = bitmapOf(image);
    if (!b.bits)
        return {};
    if (type >= 0 && type <= 2) {
        uint8_t *p = b.bits.get() + 1 + type;
        for (int i = 0, n = b.w * b.h; i < n; ++i, p += 4)
            *p = clampByte(*p + amount);
    }
    return pictureOf(b);
}

QImage ImageHelper::convolveImageWithHSBWithType(const QImage &image, int amount, int type)
{
    Bitmap b = bitmapOf(image);
    if (!b.bits)
        return {};
    if (type >= 0 && type <= 2) {
        const float step = float(amount) / 255.0f;
        uint8_t *p = b.bits.get();
        for (int i = 0, n = b.w * b.h; i < n; ++i, p += 4) {
            HsvTriple hsv = rgbToHsv(p[1], p[2], p[3]);
            if (type == 2) {
                hsv.h = float(int(hsv.h + float(std::abs(amount))) % 360);
            } else if (type == 1) {
                const float s = hsv.s + step;
                const int smallest = std::min({p[1], p[2], p[3]});
                if (s > 1.0f)
                    hsv.s = 1.0f;
                else if (s < 0.0f)
                    hsv.s = 0.0f;
                else if (amount >= 0 && smallest > 128)
                    hsv.s = hsv.s + step * float(255 - smallest) / 128.0f;
                else
                    hsv.s = s;
            } else {
                hsv.v = std::clamp(hsv.v + step, 0.0f, 1.0f);
            }
            const RgbTriple rgb = hsvToRgb(hsv);
            p[1] = clampByte(rgb.r);
            p[2] = clampByte(rgb.g);
            p[3] = clampByte(rgb.b);
        }
    }
    return pictureOf(b);
}

QImage ImageHelper::convolveImageWithDBDWithTypePerValue(const QImage &image, int amount, int type, float pivot)
{
    Q_UNUSED(type);
    Bitmap b = bitmapOf(image);
    if (!b.bits)
        return {};
    const float k = float(amount) / 50.0f;
    uint8_t *p = b.bits.get();
    for (int i = 0, n = b.w * b.h; i < n; ++i, p += 4) {
        HsvTriple hsv = rgbToHsv(p[1], p[2], p[3]);
        hsv.v = std::clamp(hsv.v + k * hsv.v * (hsv.v - pivot), 0.0f, 1.0f);
        const RgbTriple rgb = hsvToRgb(hsv);
        p[1] = clampByte(rgb.r);
        p[2] = clampByte(rgb.g);
        p[3] = clampByte(rgb.b);
    }
    return pictureOf(b);
}

QImage ImageHelper::convolveImageWithBlurRadius(const QImage &image, int radius)
{
    Bitmap src = bitmapOf(image);
    if (!src.bits)
        return {};
    const int w = src.w, h = src.h, r = std::max(radius, 0);
    auto ctx = newArgbBitmapContext(float(w), float(h));
    if (!ctx)
        return {};
    // Sums over the square, taken as column sums then row sums: the same integers as summing the square
    // directly. Windows reaching past an edge repeat the edge pixels; that is the border's value.
    const uint8_t *in = src.bits.get();
    uint8_t *out = ctx->bits.get();
    const int area = (2 * r + 1) * (2 * r + 1);
    std::vector<int> columns(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        std::fill(columns.begin(), columns.end(), 0);
        for (int j = y - r; j <= y + r; ++j) {
            const uint8_t *row = in + alphaOffset(0, std::clamp(j, 0, h - 1), w);
            for (int x = 0; x < w; ++x) {
                columns[size_t(x) * 3] += row[x * 4 + 1];
                columns[size_t(x) * 3 + 1] += row[x * 4 + 2];
                columns[size_t(x) * 3 + 2] += row[x * 4 + 3];
            }
        }
        for (int x = 0; x < w; ++x) {
            int sum[3] = {0, 0, 0};
            for (int i = x - r; i <= x + r; ++i) {
                const size_t c = size_t(std::clamp(i, 0, w - 1)) * 3;
                sum[0] += columns[c];
                sum[1] += columns[c + 1];
                sum[2] += columns[c + 2];
            }
            uint8_t *o = out + alphaOffset(x, y, w);
            o[0] = 255;
            o[1] = uint8_t(sum[0] / area);
            o[2] = uint8_t(sum[1] / area);
            o[3] = uint8_t(sum[2] / area);
        }
    }
    src.bits.reset();
    return imageWithBitsWithSize(std::move(ctx->bits), QSizeF(w, h));
}

QImage ImageHelper::sharpImageWithRadius(const QImage &image, int radius)
{
    Bitmap src = bitmapOf(image);
    Bitmap blurred = bitmapOf(convolveImageWithBlurRadius(image, radius));
    if (!src.bits || !blurred.bits || blurred.w != src.w || blurred.h != src.h)
        return {};
    uint8_t *p = src.bits.get();
    const uint8_t *q = blurred.bits.get();
    for (int i = 0, n = src.w * src.h * 4; i < n; ++i) {
        const int d = p[i] - q[i];
        if (d * d >= 5)
            p[i] = clampByte(p[i] + d);
    }
    return pictureOf(src);
}

QImage ImageHelper::convolveImageWithEdgeDetection(const QImage &image)
{
    Bitmap src = bitmapOf(image);
    if (!src.bits)
        return {};
    const int w = src.w, h = src.h;
    std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(w) * size_t(h) * 4]);
    // The one-pixel border keeps the source's pixels.
    std::copy(src.bits.get(), src.bits.get() + size_t(w) * size_t(h) * 4, out.get());
    const uint8_t *in = src.bits.get();
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            for (int c = 1; c <= 3; ++c) {
                auto at = [&](int dx, int dy) { return int(in[alphaOffset(x + dx, y + dy, w) + c]); };
                const int gx = -at(-1, -1) + at(1, -1) - 2 * at(-1, 0) + 2 * at(1, 0) - at(-1, 1) + at(1, 1);
                const int gy = -at(-1, -1) - 2 * at(0, -1) - at(1, -1) + at(-1, 1) + 2 * at(0, 1) + at(1, 1);
                const int sum = std::abs(gx) + std::abs(gy);
                out[alphaOffset(x, y, w) + c] = uint8_t(sum < 510 ? sum / 2 : 255);
            }
        }
    }
    return imageWithBitsWithSize(std::move(out), QSizeF(w, h));
}

QImage ImageHelper::convolveImageWithLABWithType(const QImage &image, int amount, int type)
{
    Bitmap b = bitmapOf(image);
    if (!b.bits)
        return {};
    uint8_t *p = b.bits.get();
    for (int i = 0, n = b.w * b.h; i < n; ++i, p += 4) {
        LabTriple lab = rgbToLab(p[1], p[2], p[3]);
        if (type == 0)
            lab.l = std::clamp(lab.l + amount, -16.0, 100.0);
        else if (type == 1)
            lab.a = std::clamp(lab.a + amount, -128.0, 128.0);
        else if (type == 2)
            lab.b = std::clamp(lab.b + amount, -128.0, 128.0);
        const RgbTriple rgb = labToRgb(lab);
        // Out-of-gamut results are held at the ends of the range, not wrapped.
        p[1] = clampByte(rgb.r);
        p[2] = clampByte(rgb.g);
        p[3] = clampByte(rgb.b);
    }
    return pictureOf(b);
}

QImage ImageHelper::chageImageColorWithColor(const QImage &image, int r, int g, int b)
{
    Bitmap bm = bitmapOf(image);
    if (!bm.bits)
        return {};
    uint8_t *p = bm.bits.get();
    for (int i = 0, n = bm.w * bm.h; i < n; ++i, p += 4) {
        const int a = p[0];
        if (a == 0)
            continue;
        // Stored premultiplied, so soft edges keep their shape.
        p[1] = uint8_t(clampByte(r) * a / 255);
        p[2] = uint8_t(clampByte(g) * a / 255);
        p[3] = uint8_t(clampByte(b) * a / 255);
    }
    return pictureOf(bm);
}

// ---- geometry ----

QSizeF ImageHelper::fitSizeInSize(QSizeF size, QSizeF box)
{
    qreal w = size.width(), h = size.height();
    if (h != 0 && h > box.height()) {
        const qreal k = box.height() / h;
        w *= k;
        h *= k;
    }
    if (w != 0 && w >= box.width()) {
        const qreal k = box.width() / w;
        w *= k;
        h *= k;
    }
    return {w, h};
}

QRectF ImageHelper::frameSizeInSize(QSizeF size, QSizeF box)
{
    const QSizeF s = fitSizeInSize(size, box);
    return {QPointF((box.width() - s.width()) / 2, (box.height() - s.height()) / 2), s};
}

namespace {
QImage clearBox(const QSize &size)
{
    QImage out(size.expandedTo(QSize(0, 0)), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    return out;
}
bool drawable(const QImage &image) { return !image.isNull() && image.width() > 0 && image.height() > 0; }
} // namespace

QImage ImageHelper::imageFitInSize(const QImage &image, const QSize &size)
{
    QImage out = clearBox(size);
    if (!drawable(image) || out.isNull())
        return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(frameSizeInSize(QSizeF(image.size()), QSizeF(size)), image);
    return out;
}

QImage ImageHelper::imageFillSize(const QImage &image, const QSize &size)
{
    QImage out = clearBox(size);
    if (!drawable(image) || out.isNull())
        return out;
    const qreal w = image.width(), h = image.height();
    const qreal k = std::max(size.width() / w, size.height() / h);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF((size.width() - k * w) / 2, (size.height() - k * h) / 2, k * w, k * h), image);
    return out;
}

QImage ImageHelper::imageCenterInSize(const QImage &image, const QSize &size)
{
    QImage out = clearBox(size);
    if (!drawable(image) || out.isNull())
        return out;
    QPainter p(&out);
    p.drawImage(QPointF((size.width() - image.width()) / 2.0, (size.height() - image.height()) / 2.0), image);
    return out;
}

QImage ImageHelper::getSubImageFromImage(const QRectF &rect, const QImage &image)
{
    return image.copy(rect.toAlignedRect().intersected(image.rect()));
}
