#pragma once
#include <QImage>
#include <QSize>

// The image toolbox: effect recipes, pixel operations, colour conversions and geometry. No state.
class ImageHelper {
public:
    // Scale to cover `size`, centred, overhang cut. An empty picture gives a transparent box of `size`.
    static QImage imageFillSize(const QImage &image, const QSize &size);
    // Shrink to fit inside `size`, centred. An empty picture gives a transparent box of `size`.
    static QImage imageFitInSize(const QImage &image, const QSize &size);
};
