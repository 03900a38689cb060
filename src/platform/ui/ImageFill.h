#pragma once
#include <QImage>
#include <QSize>

namespace platform {

// The image scaled to cover `size`, centred and cropped, on a transparent box of that size.
QImage imageFillSize(const QImage &image, const QSize &size);
// The same painted into `out`, which keeps its size and memory.
void imageFillInto(const QImage &image, QImage &out);

} // namespace platform
