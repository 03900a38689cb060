/*
 * Turns a picture clockwise by any angle: quarter turns go through exact transforms, and other
 * angles go through a painter onto a transparent canvas.
 */
#include "effects/ImageRotation.h"

#include <QPainter>
#include <QTransform>
#include <cmath>

QImage imageRotatedByDegrees(const QImage &image, float degrees)
{
    if (image.isNull())
        return image;
    // fmod keeps the sign, so -90 stays -90 and becomes 270, while 450 becomes 90.
    const double turned = std::fmod(double(degrees), 360.0);
    const double normal = turned < 0 ? turned + 360.0 : turned;
    // Quarter turns are exact pixel moves; only other angles resample.
    if (normal == 0.0)
        return image.copy();
    if (normal == 90.0 || normal == 180.0 || normal == 270.0)
        return image.transformed(QTransform().rotate(normal));

    QTransform t;
    t.rotate(normal);
    const QRectF bounds = t.mapRect(QRectF(image.rect()));
    // The canvas takes the size of the turned bounds, and drawing centred on it keeps the turned
    // picture inside.
    QImage canvas(bounds.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(canvas.width() / 2.0, canvas.height() / 2.0);
    p.rotate(normal);
    p.drawImage(QPointF(-image.width() / 2.0, -image.height() / 2.0), image);
    return canvas;
}
