#pragma once
#include <QImage>
#include <QList>

// The editor's play orders and the image sequence each one animates (and encodes).
class PlayOrder {
public:
    enum Value { Forward = 0, Reverse = 1, ForwardAndBack = 2 };

    static Value next(int order) { return Value((order + 1) % 3); }
    // `used`: the used frames in order.
    static QList<QImage> sequence(int order, const QList<QImage> &used);
    static QString buttonImage(int order);
};
