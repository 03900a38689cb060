/*
 * Scales an image to cover a target box with its aspect ratio kept, centred and with the overflow
 * cropped, over a transparent fill.
 */
#include "platform/ui/ImageFill.h"

#include <QPainter>
#include <algorithm>

QImage platform::imageFillSize(const QImage &image, const QSize &size)
{
    // A negative size clamps to zero, and the resulting null image is returned undrawn.
    QImage out(size.expandedTo(QSize(0, 0)), QImage::Format_ARGB32_Premultiplied);
    if (!out.isNull())
        imageFillInto(image, out);
    return out;
}

void platform::imageFillInto(const QImage &image, QImage &out)
{
    out.fill(Qt::transparent);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || out.isNull())
        return;
    const QSize size = out.size();
    const qreal w = image.width(), h = image.height();
    // The larger factor covers both sides. For example, 200x100 into 100x100 gives k = 1, drawn at
    // x = -50, which crops 50 from each side.
    const qreal k = std::max(size.width() / w, size.height() / h);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF((size.width() - k * w) / 2, (size.height() - k * h) / 2, k * w, k * h), image);
}
