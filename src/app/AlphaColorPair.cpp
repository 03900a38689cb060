/*
 * Returns the theme colour with its stored opacity, or an invalid colour.
 */
#include "app/AlphaColorPair.h"

QColor AlphaColorPair::shadowColor() const
{
    if (!mColor.isValid())
        return {};
    QColor c = mColor;
    c.setAlphaF(mAlpha);
    return c;
}
