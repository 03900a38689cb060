/*
 * Maps a play order to the frames it plays and its button picture; unknown values act as Forward.
 */
#include "editor/PlayOrder.h"

#include <algorithm>

QList<QImage> PlayOrder::sequence(int order, const QList<QImage> &used)
{
    QList<QImage> reversed(used.crbegin(), used.crend());
    switch (order) {
    case Reverse:
        return reversed;
    case ForwardAndBack:
        // a, b, c plays as a, b, c, c, b, a.
        return used + reversed;
    default:
        return used;
    }
}

QString PlayOrder::buttonImage(int order)
{
    switch (order) {
    case Reverse:
        return QStringLiteral("gif_b.png");
    case ForwardAndBack:
        return QStringLiteral("gif_c.png");
    default:
        return QStringLiteral("gif_a.png");
    }
}
