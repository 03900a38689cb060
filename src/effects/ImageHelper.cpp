#include "effects/ImageHelper.h"

#include <QPainter>

// Provisional geometry; the full toolbox replaces it.
QImage ImageHelper::imageFillSize(const QImage &image, const QSize &size)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return out;
    QPainter p(&out);
    const QSize scaled = image.size().scaled(size, Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRect(QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled), image);
    return out;
}

QImage ImageHelper::imageFitInSize(const QImage &image, const QSize &size)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return out;
    QPainter p(&out);
    const QSize scaled = image.size().scaled(size, Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled), image);
    return out;
}
