#pragma once
#include <QColor>
#include <QDate>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

// What a recipe takes from outside: the clock of the date stamp, and an optional log of its drawing steps.
struct EffectContext {
    std::function<QDate()> today; // empty: today's local date
    QStringList *trace = nullptr;
};

struct HsvTriple {
    float h = 0, s = 0, v = 0; // h in [0, 360), s and v in [0, 1]
};
struct RgbTriple {
    int r = 0, g = 0, b = 0;
};
struct XyzTriple {
    float x = 0, y = 0, z = 0;
};
struct LabTriple {
    double l = 0, a = 0, b = 0;
};

HsvTriple rgbToHsv(uint8_t r, uint8_t g, uint8_t b);
RgbTriple hsvToRgb(HsvTriple hsv);
XyzTriple rgbToXyz(uint8_t r, uint8_t g, uint8_t b);
LabTriple xyzToLab(XyzTriple xyz);
LabTriple rgbToLab(uint8_t r, uint8_t g, uint8_t b);
XyzTriple labToXyz(LabTriple lab);
RgbTriple xyzToRgb(XyzTriple xyz); // not limited to 0..255
RgbTriple labToRgb(LabTriple lab); // not limited to 0..255

// Byte offsets in a pixel bitmap of width w: 4 bytes per pixel, A,R,G,B, premultiplied, rows without gaps.
inline int alphaOffset(int x, int y, int w)
{
    return (x + y * w) * 4;
}
inline int redOffset(int x, int y, int w)
{
    return (x + y * w) * 4 + 1;
}
inline int greenOffset(int x, int y, int w)
{
    return (x + y * w) * 4 + 2;
}
inline int blueOffset(int x, int y, int w)
{
    return (x + y * w) * 4 + 3;
}

// A zeroed pixel buffer of w x h (truncated) and a transparent canvas of that size to draw into;
// null with one of the fixed messages on stderr when either cannot be made.
struct ArgbBitmapContext {
    int width = 0;
    int height = 0;
    std::unique_ptr<uint8_t[]> bits;
    QImage canvas;
};
std::unique_ptr<ArgbBitmapContext> newArgbBitmapContext(float width, float height);

// The image toolbox: effect recipes, pixel operations, colour conversions and geometry. No state.
class ImageHelper {
public:
    // The chooser's effects: 0 is "Original" (no recipe), 1..14 the recipes.
    static constexpr int kEffectCount = 15;
    static QString effectLabel(int index);     // localization key
    static QString effectThumbnail(int index); // bundle picture name
    // Effect `index` applied to a 240 x 240 frame; 0 or an unknown index gives the frame unchanged.
    static QImage applyEffect(int index, const QImage &frame, const EffectContext &context = {});
    // Loads the textures and the font effect `index` draws, so that none of its frames waits for them.
    static void prepareEffect(int index);
    // How many textures and fonts have been loaded so far.
    static int texturesLoaded();

    static QImage ClassicWithImage(const QImage &frame, const EffectContext &context = {});
    static QImage OlddaysWithImage(const QImage &frame, const EffectContext &context = {});
    static QImage TiltShiftWithImage(const QImage &frame, const EffectContext &context = {});
    static QImage FashionWithImage(const QImage &frame, const EffectContext &context = {});
    static QImage InstantCameraWithImage(const QImage &frame, const EffectContext &context = {});
    static QImage OneNineFourNineWithImage(const QImage &frame, const EffectContext &context = {});
    static QImage FilmWithImage(const QImage &frame, const EffectContext &context = {});
    static QImage IndigoWithImage(const QImage &frame, const EffectContext &context = {});
    static QImage BANDWWithImage(const QImage &frame, const EffectContext &context = {});
    static QImage NeonWithImage(const QImage &frame, const EffectContext &context = {});
    static QImage StampWithImage(const QImage &frame, const EffectContext &context = {});
    static QImage PaletteWithImage(const QImage &frame, const EffectContext &context = {});
    static QImage ZoomWithImage(const QImage &frame, const EffectContext &context = {});
    static QImage OilPaintingWithImage(const QImage &frame, const EffectContext &context = {});
    static QImage XRayWithImage(const QImage &frame, const EffectContext &context = {});

    // Pixel bitmap of a picture (caller owns it), or null.
    static std::unique_ptr<uint8_t[]> bitmapFromImage(const QImage &image);
    // Picture of a bitmap (taken over and freed), or a null image.
    static QImage imageWithBitsWithSize(std::unique_ptr<uint8_t[]> bits, QSizeF size);

    // Pixel operations; each returns a new picture, null when the bitmap cannot be made.
    static QImage convolveImageWithBlurRadius(const QImage &image, int radius);
    static QImage convolveImageWithRGBWithType(const QImage &image, int amount, int type);
    static QImage convolveImageWithHSBWithType(const QImage &image, int amount, int type);
    static QImage convolveImageWithDBDWithTypePerValue(const QImage &image, int amount, int type,
                                                       float pivot);
    static QImage sharpImageWithRadius(const QImage &image, int radius);
    static QImage convolveImageWithEdgeDetection(const QImage &image);
    static QImage convolveImageWithLABWithType(const QImage &image, int amount, int type);
    static QImage chageImageColorWithColor(const QImage &image, int r, int g, int b);
    // Pixels within `r` of the centre pulled towards it (nearest pixel), so the middle is magnified and
    // the circle's edge meets the untouched rest.
    static QImage fishEyeWithR(const QImage &image, float r);

    // A 240 x 240 canvas: `ori` stretched over it, then `bg` with a blend mode (Core Graphics number; an
    // unknown one blends normally) and alpha. The two are the same operation.
    static QImage MixImagesWithOriImageWithBgImageWithBlendTypeAlpha(const QImage &ori, const QImage &bg,
                                                                     int blendType, float alpha);
    static QImage MixImagesWithBigOriImageWithBgImageWithBlendTypeAlpha(const QImage &ori, const QImage &bg,
                                                                        int blendType, float alpha);
    // The picture on a 240 x 240 canvas; today's date stamp is drawn at (460, 570), off the canvas.
    static QImage addTimeForImage(const QImage &image, const EffectContext &context = {});

    // A widget rendered into a picture of its size, at the screen's pixel ratio.
    static QImage imageFromView(QWidget *view);
    // Writes the picture as a PNG into the user's pictures folder; the file's path, or empty on failure.
    static QString saveImage(const QImage &image);

    // Orientation values of a picture that is stored turned.
    enum Orientation {
        Up = 0,
        Down = 1,  // turned 180 degrees
        Left = 2,  // shown turned a quarter anticlockwise
        Right = 3, // shown turned a quarter clockwise
        UpMirrored = 4,
        DownMirrored = 5,
        LeftMirrored = 6,
        RightMirrored = 7,
    };
    // The stored pixels redrawn upright for an orientation; "up" and unknown values give them unchanged.
    static QImage unrotateImage(const QImage &image, int orientation);
    static QImage doUnrotateImage(const QImage &image, int orientation);
    // A 960 x 640 light grey canvas with the picture at its own size, turned by `degrees` (clockwise)
    // about the canvas centre.
    static QImage doUnrotateImageWithAngle(const QImage &image, float degrees);

    // Geometry.
    static QSizeF fitSizeInSize(QSizeF size, QSizeF box);
    static QRectF frameSizeInSize(QSizeF size, QSizeF box);
    // Shrink to fit inside `size`, centred. An empty picture gives a transparent box of `size`.
    static QImage imageFitInSize(const QImage &image, const QSize &size);
    // Scale to cover `size`, centred, overhang cut. An empty picture gives a transparent box of `size`.
    static QImage imageFillSize(const QImage &image, const QSize &size);
    static QImage imageCenterInSize(const QImage &image, const QSize &size);
    static QImage getSubImageFromImage(const QRectF &rect, const QImage &image);
    // The "InSize" operations with a widget's size.
    static QImage imageFitInView(const QImage &image, const QWidget *view);
    static QImage imageCenterInView(const QImage &image, const QWidget *view);
    static QImage imageFillView(const QImage &image, const QWidget *view);

    // Shapes. A rounded rectangle whose corners are quarter ellipses of `oval`; with an oval width or
    // height of 0 a plain rectangle. Added to `path` as a closed subpath.
    static void addRoundedRectWithOvalSize(QPainterPath &path, const QRectF &rect, QSizeF oval);
    // The picture clipped to a rounded rectangle inset by `inset` on every side; outside is clear.
    static QImage roundedImageWithOvalSizeWithInset(const QImage &image, QSizeF oval, int inset);
    static QImage roundedImageWithOvalSize(const QImage &image, QSizeF oval);
    // A clear picture of `size` holding a rounded rectangle, inset by `inset`, filled with `color`.
    static QImage roundedBacksplashOfSizeAndColorWithRoundingAndInset(const QSize &size, const QColor &color,
                                                                      QSizeF rounding, int inset);
    // The picture clipped to the ellipse inset by `inset` on every side.
    static QImage ellipseImageWithInset(const QImage &image, int inset);
};
