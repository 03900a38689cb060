#pragma once
#include <QImage>
#include <QSize>

namespace platform {

// The image scaled to cover `size`, centred and cropped, on a transparent box of that size.
QImage imageFillSize(const QImage &image, const QSize &size);

} // namespace platform
