/*
 * Converts colours between sRGB bytes, HSV, XYZ and Lab, and applies pixel effects and geometry
 * helpers to QImages, each effect returning a new picture. The effects follow one of two paths.
 * The RGB, HSB and curve operations copy the picture as premultiplied 32-bit ARGB words and change
 * them in place through workingCopy. Blur, sharpen, edge detection, Lab and recolour go through a
 * byte bitmap (A,R,G,B, premultiplied) made by bitmapFromImage and turned back into a picture by
 * imageWithBitsWithSize. Each route checks first that an sRGB colour space can be made and writes
 * a fixed message to stderr when a buffer or image cannot be made.
 */
#include "effects/ImageHelper.h"
#include "platform/ui/ImageFill.h"

#include <QColorSpace>
#include <QPainter>
#include <algorithm>
#include <bit>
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
    // Black has v of 0, so hue and saturation stay 0 rather than dividing by v.
    if (v == 0.0f)
        return out;
    const float d = v - m;
    out.s = d / v;
    // Grey has every channel equal and d of 0, so hue stays 0 rather than dividing by d.
    if (out.s == 0.0f)
        return out;
    float h;
    // The largest channel picks the sector: red gives [-1, 1], green [1, 3], blue [3, 5]. Pure
    // blue (0,0,255) gives 4, so 240 degrees.
    if (r == v)
        h = (g - b) / d;
    else if (g == v)
        h = 2.0f + (b - r) / d;
    else
        h = 4.0f + (r - g) / d;
    h *= 60.0f;
    // Only the red case goes negative. For (255,0,128), h = -0.502 * 60 = -30.1, which becomes
    // 329.9.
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
        // 360 is folded to 0 so the sector stays within the switch. For h=90, s=1, v=1: i=1,
        // f=0.5, p=0, q=0.5, t=0.5, giving case 1 and bytes (127,255,0).
        const float hue = hsv.h == 360.0f ? 0.0f : hsv.h;
        const float h = hue / 60.0f;
        const int i = int(std::floor(h));
        const float f = h - float(i);
        const float p = v * (1.0f - s);
        const float q = v * (1.0f - s * f);
        const float t = v * (1.0f - s * (1.0f - f));
        switch (i) {
        case 0:
            r = v, g = t, b = p;
            break;
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = t, g = p, b = v;
            break;
        // Sector 5, and any index the other cases do not match.
        default:
            r = v, g = p, b = q;
            break;
        }
    }
    // Scaling truncates rather than rounds (0.5 becomes 127), and nothing clamps the result.
    return {int(r * 255.0f), int(g * 255.0f), int(b * 255.0f)};
}

XyzTriple rgbToXyz(uint8_t R, uint8_t G, uint8_t B)
{
    // Decodes the sRGB curve to linear light on a 0..100 scale, with a straight segment below
    // 0.04045. Byte 255 gives 100.
    auto lin = [](uint8_t byte) {
        const double c = byte / 255.0;
        return 100.0 * (c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92);
    };
    const double r = lin(R), g = lin(G), b = lin(B);
    // White (255,255,255) comes out near (95.05, 100, 108.9), the same white point that xyzToLab
    // divides by.
    return {float(0.4124 * r + 0.3576 * g + 0.1805 * b), float(0.2126 * r + 0.7152 * g + 0.0722 * b),
            float(0.0193 * r + 0.1192 * g + 0.9505 * b)};
}

LabTriple xyzToLab(XyzTriple xyz)
{
    // Cube root above 0.008856, and a linear segment below it, which avoids the cube root's
    // infinite slope at zero.
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    // Dividing by the white point makes white give fx = fy = fz = 1, so L = 100 and a = b = 0.
    const double fx = f(xyz.x / 95.047), fy = f(xyz.y / 100.0), fz = f(xyz.z / 108.883);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

LabTriple rgbToLab(uint8_t r, uint8_t g, uint8_t b)
{
    return xyzToLab(rgbToXyz(r, g, b));
}

XyzTriple labToXyz(LabTriple lab)
{
    // Runs the Lab formulas backwards: fy comes from L, and fx and fz are offset from it by a and
    // b.
    const double fy = (lab.l + 16.0) / 116.0;
    const double fx = fy + lab.a / 500.0;
    const double fz = fy - lab.b / 200.0;
    auto inv = [](double t) {
        const double t3 = t * t * t;
        // Cubing undoes the cube root. The test on t3 mirrors the forward threshold, so the linear
        // segment is inverted too.
        return t3 > 0.008856 ? t3 : (t - 16.0 / 116.0) / 7.787;
    };
    return {float(95.047 * inv(fx)), float(100.0 * inv(fy)), float(108.883 * inv(fz))};
}

RgbTriple xyzToRgb(XyzTriple xyz)
{
    // Back to a 0..1 scale, then the inverse matrix to linear RGB.
    const double x = xyz.x / 100.0, y = xyz.y / 100.0, z = xyz.z / 100.0;
    const double lin[3] = {3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
                           0.0557 * x - 0.2040 * y + 1.0570 * z};
    int out[3];
    for (int i = 0; i < 3; ++i) {
        // Re-encodes the sRGB curve. Negative linear values take the 12.92 branch and stay
        // negative, and values above 1 exceed 255.
        const double c = lin[i] > 0.0031308 ? 1.055 * std::pow(lin[i], 1.0 / 2.4) - 0.055 : 12.92 * lin[i];
        out[i] = int(c * 255.0);
    }
    return {out[0], out[1], out[2]};
}

RgbTriple labToRgb(LabTriple lab)
{
    return xyzToRgb(labToXyz(lab));
}

// ---- bitmaps ----

namespace {
// Each bitmap creator calls this first and fails with a message when it is false.
bool colorSpaceAvailable()
{
    return QColorSpace(QColorSpace::SRgb).isValid();
}

inline uint8_t clampByte(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// A picture's size together with its byte bitmap; bits is null when the conversion failed.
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

// Moves the buffer out, so b.bits is null afterwards and the bitmap can be turned into a picture
// only once.
QImage pictureOf(Bitmap &b)
{
    return ImageHelper::imageWithBitsWithSize(std::move(b.bits), QSizeF(b.w, b.h));
}
} // namespace

std::unique_ptr<ArgbBitmapContext> newArgbBitmapContext(float width, float height)
{
    if (!colorSpaceAvailable()) {
        std::fputs("Error allocating color space\n", stderr);
        return nullptr;
    }
    // The size is computed in double so width * height * 4 cannot overflow. A negative size, or
    // one at or above the int maximum, leaves bits null. A 240 x 240 picture needs 230400 bytes.
    const double bytes = double(width) * double(height) * 4.0;
    std::unique_ptr<uint8_t[]> bits;
    if (bytes >= 0 && bytes < double(std::numeric_limits<int>::max()))
        bits.reset(new (std::nothrow) uint8_t[size_t(bytes)]()); // zeroed: never read uninitialised
    if (!bits) {
        std::fputs("Error: Memory not allocated!", stderr);
        return nullptr;
    }
    auto ctx = std::make_unique<ArgbBitmapContext>();
    // The sizes are truncated (10.9 becomes 10). A zero size still allocates, because a
    // zero-length array is non-null, but it leaves canvas null and fails below.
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
    // A null or empty picture has zero size, so ctx is null and the result is null.
    auto ctx = newArgbBitmapContext(float(image.width()), float(image.height()));
    if (!ctx)
        return nullptr;
    // The picture drawn normally on the clear canvas of its own size is the picture, premultiplied.
    ctx->canvas = image.format() == QImage::Format_ARGB32_Premultiplied
                      ? image
                      : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    uint8_t *out = ctx->bits.get();
    for (int y = 0; y < ctx->height; ++y) {
        // Channels are read from QRgb values, not from the memory order of bytes, so the output
        // order is always A,R,G,B.
        const auto *line = reinterpret_cast<const QRgb *>(ctx->canvas.constScanLine(y));
        for (int x = 0; x < ctx->width; ++x, out += 4) {
            const QRgb px = line[x];
            out[0] = uint8_t(qAlpha(px));
            out[1] = uint8_t(qRed(px));
            out[2] = uint8_t(qGreen(px));
            out[3] = uint8_t(qBlue(px));
        }
    }
    // Only the bytes leave; the canvas is freed along with ctx.
    return std::move(ctx->bits);
}

QImage ImageHelper::imageWithBitsWithSize(std::unique_ptr<uint8_t[]> bits, QSizeF size)
{
    if (!colorSpaceAvailable()) {
        std::fputs("Error allocating color space\n", stderr);
        return {};
    }
    // The size is truncated toward zero. The buffer must hold at least w * h * 4 bytes; its length
    // is not checked here.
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
            // Bytes (100, 200, 50, 80) give a = 100 and colour (100, 50, 80), with red capped at
            // alpha.
            line[x] = qRgba(std::min(in[1], a), std::min(in[2], a), std::min(in[3], a), a);
        }
    }
    return image;
}

// ---- pixel operations ----

namespace {
// Returns the same picture when it is already premultiplied; otherwise a converted copy.
QImage premultiplied(const QImage &image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The picture's premultiplied pixels in a new picture to change in place: what the bitmap round trip
// starts from. Null, with the bitmap's messages, when it cannot be made.
QImage workingCopy(const QImage &image)
{
    // bitmapFromImage is called here only so the same stderr messages appear; its null result is
    // dropped.
    if (image.isNull() || !colorSpaceAvailable()) {
        ImageHelper::bitmapFromImage(image);
        return {};
    }
    const QImage src = premultiplied(image);
    // A freshly allocated image, so writing through scanLine never touches the caller's pixels.
    QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) {
        std::fputs("Error: Memory not allocated!", stderr);
        return {};
    }
    for (int y = 0; y < src.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        std::copy(in, in + src.width(), reinterpret_cast<QRgb *>(out.scanLine(y)));
    }
    return out;
}

// Colour above alpha is not a valid premultiplied value; keep it within alpha, as a bitmap's picture does.
inline uint32_t withinAlpha(uint32_t p)
{
    // 0x80FF4020 has alpha 128, so red is capped at 128 and the result is 0x80804020.
    const uint32_t a = p >> 24;
    const uint32_t r = std::min((p >> 16) & 255u, a), g = std::min((p >> 8) & 255u, a),
                   b = std::min(p & 255u, a);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The pixel loops are also built for AVX2 and chosen when the processor has it. Without FMA the float
// operations round as in the plain build, so both give the same bytes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(MIRVO_PLAIN_PIXEL_LOOPS)
#define MIRVO_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define MIRVO_PIXEL_LOOP
#endif

// c ? a : b with bit masks: the compiler keeps it free of branches, so the loops below vectorise.
inline float pick(bool c, float a, float b)
{
    // 0u - 1 is all ones, so the mask keeps a when c is true and b otherwise. Both a and b are
    // always evaluated.
    const uint32_t m = 0u - uint32_t(c);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & m) | (std::bit_cast<uint32_t>(b) & ~m));
}

// rgbToHsv, a change of H, S or V, then hsvToRgb, over every pixel: the same float operations in the same
// order as those functions, so the same bytes.
template <typename Change> MIRVO_PIXEL_LOOP void hsvRoundTrip(QImage &image, Change change)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *px = reinterpret_cast<uint32_t *>(image.scanLine(y));
        for (int x = 0, n = image.width(); x < n; ++x) {
            const uint32_t p = px[x];
            // The channels are read from the premultiplied word as they are, so HSV is computed on
            // premultiplied colour.
            const int R = int((p >> 16) & 255u), G = int((p >> 8) & 255u), B = int(p & 255u);
            const float r = float(R) / 255.0f, g = float(G) / 255.0f, b = float(B) / 255.0f;
            float v = std::max(r, std::max(g, b));
            const float d = v - std::min(r, std::min(g, b));
            const bool grey = d == 0.0f;
            // Grey includes black, since d is 0 there too. The divisor becomes 1 so nothing
            // divides by zero, and s ends up 0 as in rgbToHsv.
            float s = pick(grey, 0.0f, d / pick(grey, 1.0f, v));
            // Red is tested before green, matching the order of the if chain in rgbToHsv.
            const bool rMax = r == v, gMax = g == v;
            const float q = pick(rMax, g - b, pick(gMax, b - r, r - g)) / pick(grey, 1.0f, d);
            float h = pick(rMax, q, pick(gMax, 2.0f, 4.0f) + q) * 60.0f;
            h = pick(grey, 0.0f, pick(h < 0.0f, h + 360.0f, h));

            // The smallest channel byte is passed for the saturation change, which boosts light
            // pixels differently.
            change(h, s, v, std::min(R, std::min(G, B)));

            const float hh = pick(h == 360.0f, 0.0f, h) / 60.0f;
            const int i = int(hh); // hh >= 0: truncation is the floor
            const float f = hh - float(i);
            const float pv = v * (1.0f - s), qv = v * (1.0f - s * f), tv = v * (1.0f - s * (1.0f - f));
            const bool flat = s == 0.0f;
            // The nested picks replay the switch. For i=1: ro = qv, go = v, bo = pv, as in case 1;
            // i=5 falls through to (v, pv, qv).
            const float ro =
                pick(flat, v, pick(i == 1, qv, pick((i == 2) | (i == 3), pv, pick(i == 4, tv, v))));
            const float go =
                pick(flat, v, pick(i == 0, tv, pick((i == 1) | (i == 2), v, pick(i == 3, qv, pv))));
            const float bo = pick(
                flat, v, pick((i == 0) | (i == 1), pv, pick(i == 2, tv, pick((i == 3) | (i == 4), v, qv))));
            // Unlike hsvToRgb, the result is clamped to 0..255, then capped at the original alpha.
            const uint32_t R2 = uint32_t(std::clamp(int(ro * 255.0f), 0, 255));
            const uint32_t G2 = uint32_t(std::clamp(int(go * 255.0f), 0, 255));
            const uint32_t B2 = uint32_t(std::clamp(int(bo * 255.0f), 0, 255));
            px[x] = withinAlpha((p & 0xff000000u) | (R2 << 16) | (G2 << 8) | B2);
        }
    }
}
} // namespace

QImage ImageHelper::convolveImageWithRGBWithType(const QImage &image, int amount, int type)
{
    QImage out = workingCopy(image);
    if (out.isNull())
        return {};
    // Type 0 shifts to red (16), 1 to green (8), 2 to blue (0); any other type only caps colour at
    // alpha. Type 1 with amount 30 on 0xFF102030 raises green from 32 to 62, giving 0xFF103E30.
    const int shift = type >= 0 && type <= 2 ? 16 - 8 * type : -1;
    for (int y = 0; y < out.height(); ++y) {
        auto *px = reinterpret_cast<uint32_t *>(out.scanLine(y));
        for (int x = 0, n = out.width(); x < n; ++x) {
            uint32_t p = px[x];
            if (shift >= 0) {
                const uint32_t c = uint32_t(std::clamp(int((p >> shift) & 255u) + amount, 0, 255));
                p = (p & ~(255u << shift)) | (c << shift);
            }
            px[x] = withinAlpha(p);
        }
    }
    return out;
}

QImage ImageHelper::convolveImageWithHSBWithType(const QImage &image, int amount, int type)
{
    QImage out = workingCopy(image);
    if (out.isNull())
        return {};
    // amount is taken as a fraction of the 0..1 range: 255 is a full step.
    const float step = float(amount) / 255.0f;
    if (type == 2) {
        // Rotates hue by |amount| degrees, so negative amounts turn the same way. h = 350.7 with
        // turn 20 gives int(370.7) % 360 = 10.
        const float turn = float(std::abs(amount));
        hsvRoundTrip(out, [turn](float &h, float &, float &, int) { h = float(int(h + turn) % 360); });
    } else if (type == 1) {
        // When amount >= 0 and the smallest channel exceeds 128, the step is scaled by (255 -
        // smallest) / 128, which is below 1 there. With smallest 200 and step 0.2, s rises by
        // about 0.086. The result is clamped to [0, 1].
        const bool boost = amount >= 0;
        hsvRoundTrip(out, [step, boost](float &, float &s, float &, int smallest) {
            const float raised = s + step;
            const float bright = s + step * float(255 - smallest) / 128.0f;
            s = pick(raised > 1.0f, 1.0f,
                     pick(raised < 0.0f, 0.0f, pick(boost & (smallest > 128), bright, raised)));
        });
    } else if (type == 0) {
        // Brightness is shifted by step and clamped to [0, 1].
        hsvRoundTrip(out, [step](float &, float &, float &v, int) {
            const float raised = v + step;
            v = pick(raised < 0.0f, 0.0f, pick(1.0f < raised, 1.0f, raised));
        });
    } else {
        // An unknown type only caps colour at alpha.
        for (int y = 0; y < out.height(); ++y) {
            auto *px = reinterpret_cast<uint32_t *>(out.scanLine(y));
            for (int x = 0, n = out.width(); x < n; ++x)
                px[x] = withinAlpha(px[x]);
        }
    }
    return out;
}

QImage ImageHelper::convolveImageWithDBDWithTypePerValue(const QImage &image, int amount, int type,
                                                         float pivot)
{
    Q_UNUSED(type);
    QImage out = workingCopy(image);
    if (out.isNull())
        return {};
    // v becomes v + k*v*(v - pivot): 0 stays fixed, values above pivot rise and values below fall.
    // With amount 50 and pivot 0.5, 0.8 becomes 1.04, clamped to 1, and 0.3 becomes 0.24.
    const float k = float(amount) / 50.0f;
    hsvRoundTrip(out, [k, pivot](float &, float &, float &v, int) {
        const float curved = v + k * v * (v - pivot);
        v = pick(curved < 0.0f, 0.0f, pick(1.0f < curved, 1.0f, curved));
    });
    return out;
}

QImage ImageHelper::convolveImageWithBlurRadius(const QImage &image, int radius)
{
    Bitmap src = bitmapOf(image);
    if (!src.bits)
        return {};
    // A negative radius counts as 0, which gives an area of 1 and copies the colour bytes.
    const int w = src.w, h = src.h, r = std::max(radius, 0);
    auto ctx = newArgbBitmapContext(float(w), float(h));
    if (!ctx)
        return {};
    // Sums over the square, taken as column sums then row sums: the same integers as summing the square
    // directly. Windows reaching past an edge repeat the edge pixels; that is the border's value.
    const uint8_t *in = src.bits.get();
    uint8_t *out = ctx->bits.get();
    // Radius 2 gives a 5 x 5 window, so the area is 25.
    const int area = (2 * r + 1) * (2 * r + 1);
    // Three running totals per column for the current output row. They are rebuilt for every row
    // from 2r+1 source rows.
    std::vector<int> columns(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        std::fill(columns.begin(), columns.end(), 0);
        for (int j = y - r; j <= y + r; ++j) {
            // Offset of the row's first pixel; clamping repeats the top and bottom rows.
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
            // The output is opaque. Its colour is the average of premultiplied bytes, which
            // imageWithBitsWithSize leaves unchanged because each byte is at most 255.
            o[0] = 255;
            // Integer division truncates: a sum of 1276 over 25 gives 51.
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
    // The two bitmaps are compared byte for byte, so their sizes must match.
    if (!src.bits || !blurred.bits || blurred.w != src.w || blurred.h != src.h)
        return {};
    uint8_t *p = src.bits.get();
    const uint8_t *q = blurred.bits.get();
    // This runs over every byte, alpha included. d*d >= 5 means |d| >= 3, and a byte that passes
    // becomes 2p - q, pushed away from the blur. p=120, q=100 gives 140; p=101, q=100 stays 101.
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
    // Only interior pixels are computed. A picture narrower or shorter than 3 pixels comes back as
    // a copy, and alpha is always the source's.
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            for (int c = 1; c <= 3; ++c) {
                auto at = [&](int dx, int dy) { return int(in[alphaOffset(x + dx, y + dy, w) + c]); };
                // Sobel kernels. A column of 0 to the left and 255 to the right gives gx = 1020
                // and gy = 0, so the sum saturates at 255; a flat area gives 0.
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
        // Lab is computed from the premultiplied colour bytes.
        LabTriple lab = rgbToLab(p[1], p[2], p[3]);
        // amount is added to the one chosen channel. Other types still make the round trip, which
        // can move bytes by truncation.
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
        // Fully transparent pixels are left unchanged.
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
    // The size only ever shrinks. First the height is scaled to fit, then the width if it reaches
    // the box. 400x300 in 200x200 becomes 266.7x200 and then 200x150. A zero side skips its step.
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
    // The fitted size is centred in the box.
    return {QPointF((box.width() - s.width()) / 2, (box.height() - s.height()) / 2), s};
}

namespace {
QImage clearBox(const QSize &size)
{
    // Negative sizes become 0, which makes a null image.
    QImage out(size.expandedTo(QSize(0, 0)), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    return out;
}
bool drawable(const QImage &image)
{
    return !image.isNull() && image.width() > 0 && image.height() > 0;
}
} // namespace

QImage ImageHelper::imageFitInSize(const QImage &image, const QSize &size)
{
    QImage out = clearBox(size);
    // An empty picture gives the transparent box; an empty size gives a null image.
    if (!drawable(image) || out.isNull())
        return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is smoothly scaled into the centred fitted frame.
    p.drawImage(frameSizeInSize(QSizeF(image.size()), QSizeF(size)), image);
    return out;
}

QImage ImageHelper::imageFillSize(const QImage &image, const QSize &size)
{
    return platform::imageFillSize(image, size);
}

QImage ImageHelper::imageCenterInSize(const QImage &image, const QSize &size)
{
    QImage out = clearBox(size);
    if (!drawable(image) || out.isNull())
        return out;
    QPainter p(&out);
    // The picture keeps its own size; the offsets can be negative, and the canvas cuts any
    // overhang.
    p.drawImage(QPointF((size.width() - image.width()) / 2.0, (size.height() - image.height()) / 2.0), image);
    return out;
}

QImage ImageHelper::getSubImageFromImage(const QRectF &rect, const QImage &image)
{
    // The rectangle is rounded outward to whole pixels and limited to the picture's bounds.
    return image.copy(rect.toAlignedRect().intersected(image.rect()));
}
