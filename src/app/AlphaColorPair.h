#pragma once
#include <QColor>

// A theme colour with an opacity, for text shadows and embosses. Empty (invalid mColor) when not loaded.
class AlphaColorPair {
public:
    float mAlpha = 0;
    QColor mColor; // opaque as loaded

    bool isNull() const { return !mColor.isValid(); }
    // mColor with its opacity replaced by mAlpha: the colour the screens draw the shadow with.
    QColor shadowColor() const;

    bool operator==(const AlphaColorPair &other) const = default;
};
