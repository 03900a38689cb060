#pragma once
#include <QImage>

// Reduces a picture to an indexed one of at most 256 opaque colours without dithering: a variance-splitting
// median cut over a 15-bit colour histogram, each colour mapped to the box it fell in.
class GifQuantizer {
public:
    static QImage quantize(const QImage &image, int maxColors = 256);
};
