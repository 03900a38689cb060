/*
 * Image utilities for the effect screens: a fish-eye warp, blending and date stamping on an
 * EffectCanvas made with a 240 by 240 size, grabbing a widget, saving as PNG, undoing orientation
 * or an angle, and clipping pictures to rounded rectangles or ellipses. The anonymous helpers do
 * the shared work. premultiplied gives the 32-bit pixel format that the warp reads as raw words.
 * clipped paints a picture through a path onto a transparent image of its size. inset shrinks a
 * size's rectangle on every side, and blendModeOf turns a stored number into a blend mode. The
 * rounding and ellipse methods build a path with inset and addRoundedRectWithOvalSize, then hand
 * it to clipped.
 */
#include "effects/EffectCanvas.h"
#include "effects/ImageHelper.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Paths.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QPainter>
#include <QTransform>
#include <QWidget>
#include <cmath>

namespace {
QImage premultiplied(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage clipped(const QImage &image, const QPainterPath &shape)
{
    // The result always has the picture's size, so a null picture gives an empty image and nothing
    // is painted.
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (image.isNull())
        return out;
    QPainter p(&out);
    // Antialiasing softens the edges of curved paths such as ellipses and round corners.
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(shape);
    p.drawImage(0, 0, image);
    return out;
}

QRectF inset(QSizeF size, int by)
{
    // Each side moves inward by `by`: size 100 by 80 with by 10 gives the rectangle at (10, 10)
    // sized 80 by 60, and a negative value grows it.
    return QRectF(QPointF(0, 0), size).adjusted(by, by, -by, -by);
}

BlendMode blendModeOf(int number)
{
    // Only the listed enumerators pass through; any other number falls back to Normal rather than
    // becoming an enum value with no case.
    switch (BlendMode(number)) {
    case BlendMode::Normal:
    case BlendMode::Multiply:
    case BlendMode::Screen:
    case BlendMode::Overlay:
    case BlendMode::Lighten:
    case BlendMode::ColorDodge:
    case BlendMode::SoftLight:
    case BlendMode::HardLight:
    case BlendMode::Difference:
    case BlendMode::Exclusion:
    case BlendMode::Color:
    case BlendMode::SourceIn:
    case BlendMode::DestinationOver:
        return BlendMode(number);
    }
    return BlendMode::Normal;
}
} // namespace

QImage ImageHelper::fishEyeWithR(const QImage &image, float r)
{
    if (image.isNull())
        return {};
    const QImage src = premultiplied(image);
    QImage out = src.copy();
    // A radius of zero, a negative one or NaN (which fails the comparison) returns the unchanged
    // copy.
    if (!(r > 0))
        return out;
    // The centre falls between pixels on even sizes: a width of 4 gives cx 1.5.
    const double cx = (src.width() - 1) / 2.0, cy = (src.height() - 1) / 2.0;
    for (int y = 0; y < src.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const double dx = x - cx, dy = y - cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Pixels on or outside the circle keep the copied source value.
            if (d >= r)
                continue;
            // Normalised, the source lies at radius (d/R)^2 where the pixel lies at d/R: the offset is
            // scaled by d/R, so the centre is magnified and the circle's edge stays in place.
            const double k = d / r;
            // Example with a 5 by 5 image and r 4: pixel (4, 2) has dx 2, d 2 and k 0.5, so it
            // reads source column lround(2 + 1) = 3 on row 2. The clamp keeps rounding inside the
            // image.
            const int sx = std::clamp(int(std::lround(cx + dx * k)), 0, src.width() - 1);
            const int sy = std::clamp(int(std::lround(cy + dy * k)), 0, src.height() - 1);
            // Reads go to src and writes to out, so warped pixels never feed later ones.
            line[x] = reinterpret_cast<const QRgb *>(src.constScanLine(sy))[sx];
        }
    }
    return out;
}

QImage ImageHelper::MixImagesWithOriImageWithBgImageWithBlendTypeAlpha(const QImage &ori, const QImage &bg,
                                                                       int blendType, float alpha)
{
    EffectCanvas c(QSize(240, 240));
    c.draw({ori, QStringLiteral("ori")});
    // blendType passes through blendModeOf, so an unknown number mixes as Normal; the original is
    // drawn first and the background second, with the mode and alpha.
    c.draw({bg, QStringLiteral("bg")}, blendModeOf(blendType), alpha);
    return c.take(QStringLiteral("mix")).image;
}

QImage ImageHelper::MixImagesWithBigOriImageWithBgImageWithBlendTypeAlpha(const QImage &ori, const QImage &bg,
                                                                          int blendType, float alpha)
{
    // Gives the same result as the plain mix; there is no separate path for large pictures.
    return MixImagesWithOriImageWithBgImageWithBlendTypeAlpha(ori, bg, blendType, alpha);
}

QImage ImageHelper::addTimeForImage(const QImage &image, const EffectContext &context)
{
    EffectCanvas c(QSize(240, 240), context.trace);
    c.draw({image, QStringLiteral("image")});
    // An injected today function, when set, replaces the system date so the stamp is predictable;
    // otherwise the current local date is used.
    const QDate today = context.today ? context.today() : QDate::currentDate();
    QFont font(QStringLiteral("Marker Felt"));
    font.setPixelSize(24);
    // The date is written as a four-digit year, month and day joined by dots, at a fixed position.
    c.drawText(today.toString(QStringLiteral("yyyy.MM.dd")), font, Qt::black, QPointF(460, 570));
    return c.take(QStringLiteral("result")).image;
}

QImage ImageHelper::imageFromView(QWidget *view)
{
    if (!view)
        return {};
    // A null widget gives a null image; otherwise the widget's current rendering is grabbed and
    // converted.
    return view->grab().toImage();
}

QString ImageHelper::saveImage(const QImage &image)
{
    const QString folder = platform::Paths::pictures();
    // Returns an empty string when the image is null or the folder cannot be created.
    if (image.isNull() || !QDir().mkpath(folder))
        return {};
    // The PNG is encoded into memory first, so a failed encode returns empty before any file
    // exists.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    // The stem carries the local time to the second; the returned path is whatever createNew
    // reports.
    const QString stem = QStringLiteral("MirvoGif-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return platform::AtomicFile::createNew(folder, stem, QStringLiteral("png"), png);
}

QImage ImageHelper::unrotateImage(const QImage &image, int orientation)
{
    // Each case applies the inverse of the stored orientation; Up and any unknown value return the
    // picture as given.
    switch (orientation) {
    case Down:
        return image.transformed(QTransform().rotate(180));
    case Left:
        return image.transformed(QTransform().rotate(-90));
    case Right:
        return image.transformed(QTransform().rotate(90));
    case UpMirrored:
        // mirrored(true, false) flips left to right, and mirrored(false, true) flips top to
        // bottom.
        return image.mirrored(true, false);
    case DownMirrored:
        return image.mirrored(false, true);
    case LeftMirrored: // the transpose
        return image.mirrored(false, true).transformed(QTransform().rotate(90));
    case RightMirrored: // the transverse
        return image.mirrored(true, false).transformed(QTransform().rotate(90));
    default:
        return image;
    }
}

QImage ImageHelper::doUnrotateImage(const QImage &image, int orientation)
{
    return unrotateImage(image, orientation);
}

QImage ImageHelper::doUnrotateImageWithAngle(const QImage &image, float degrees)
{
    // The canvas is always 960 by 640 and light grey, whatever the picture's size; a null picture
    // gives the bare canvas.
    QImage out(960, 640, QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(211, 211, 211));
    if (image.isNull())
        return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(480, 320);
    p.rotate(degrees);
    // Drawing at minus half the size centres the picture on the point it turns about; any corners
    // beyond the canvas are cut off.
    p.drawImage(QPointF(-image.width() / 2.0, -image.height() / 2.0), image);
    return out;
}

QImage ImageHelper::imageFitInView(const QImage &image, const QWidget *view)
{
    // Without a widget, an invalid QSize is passed on.
    return imageFitInSize(image, view ? view->size() : QSize());
}

QImage ImageHelper::imageCenterInView(const QImage &image, const QWidget *view)
{
    return imageCenterInSize(image, view ? view->size() : QSize());
}

QImage ImageHelper::imageFillView(const QImage &image, const QWidget *view)
{
    return imageFillSize(image, view ? view->size() : QSize());
}

void ImageHelper::addRoundedRectWithOvalSize(QPainterPath &path, const QRectF &rect, QSizeF oval)
{
    // A zero or negative dimension gives square corners. Example: an oval of 20 by 10 gives radii
    // of 10 and 5.
    if (oval.width() <= 0 || oval.height() <= 0) {
        path.addRect(rect);
        return;
    }
    // The oval is a corner ellipse's full size, so the radii are half of it.
    path.addRoundedRect(rect, oval.width() / 2, oval.height() / 2);
}

QImage ImageHelper::roundedImageWithOvalSizeWithInset(const QImage &image, QSizeF oval, int inset)
{
    QPainterPath shape;
    addRoundedRectWithOvalSize(shape, ::inset(image.size(), inset), oval);
    return clipped(image, shape);
}

QImage ImageHelper::roundedImageWithOvalSize(const QImage &image, QSizeF oval)
{
    return roundedImageWithOvalSizeWithInset(image, oval, 0);
}

QImage ImageHelper::roundedBacksplashOfSizeAndColorWithRoundingAndInset(const QSize &size,
                                                                        const QColor &color, QSizeF rounding,
                                                                        int inset)
{
    // expandedTo clamps a negative width or height to zero; a zero dimension makes a null image,
    // which is returned at once.
    QImage out(size.expandedTo(QSize(0, 0)), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (out.isNull())
        return out;
    QPainterPath shape;
    addRoundedRectWithOvalSize(shape, ::inset(size, inset), rounding);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the rounded shape is filled; the rest stays transparent.
    p.fillPath(shape, color);
    return out;
}

QImage ImageHelper::ellipseImageWithInset(const QImage &image, int inset)
{
    QPainterPath shape;
    // The ellipse touches the sides of the inset rectangle; everything outside it becomes
    // transparent.
    shape.addEllipse(::inset(image.size(), inset));
    return clipped(image, shape);
}
