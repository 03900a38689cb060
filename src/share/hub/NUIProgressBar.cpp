/*
 * Draws the bar itself. Each paint strokes a rounded track 2 points inside the widget, tints its
 * lower half, then fills a progress pill 4 points inside, shaped by pillFor. The colour and
 * geometry setters and setProgress repaint at once; the plain value setters only take effect at
 * the next paint.
 */
#include "share/hub/NUIProgressBar.h"

#include <QPainter>
#include <cmath>

NUIProgressBar::NUIProgressBar(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Progress"));
}

void NUIProgressBar::setProgress(float value)
{
    m_currentValue = value;
    update();
}

void NUIProgressBar::setNewRect(const QRect &frame)
{
    setGeometry(frame);
    update();
}

void NUIProgressBar::setLineColor(const QColor &c)
{
    m_lineColor = c;
    update();
}

void NUIProgressBar::setProgressColor(const QColor &c)
{
    m_progressColor = c;
    update();
}

void NUIProgressBar::setProgressRemainingColor(const QColor &c)
{
    m_progressRemainingColor = c;
    update();
}

NUIProgressBar::Pill NUIProgressBar::pillFor(double w, double h, double minValue, double maxValue,
                                             double value)
{
    const double c = h / 2;
    Pill pill;
    // For w 200, h 20 (so c 10) and a range of 0 to 1: value 0.5 gives l 100, a Partial pill
    // ending at 106; value 0.03 gives l 6, only the LeftEnd; value 0.97 gives l 194, above 190, so
    // a Full pill to 196.
    pill.length = w * value / (maxValue - minValue);
    const double l = pill.length;
    // With a zero range, value 0 gives NaN and draws no pill, while a positive value gives
    // infinity, which falls through to Full.
    if (std::isnan(l) || l <= 0)
        return pill;
    if (l < c) {
        pill.kind = Pill::Kind::LeftEnd;
        pill.right = c;
    } else if (l > w - c) {
        pill.kind = Pill::Kind::Full;
        pill.right = w - 4;
    } else {
        // Grows with l from a round dot (its right end at 2c - 4) to the full inner length at l = w - c.
        pill.kind = Pill::Kind::Partial;
        pill.right = l + c - 4;
    }
    return pill;
}

// Each rounded end is two tangent arcs: a quarter circle per half.
QPainterPath NUIProgressBar::upperHalf(double x0, double x1, double h, double inset)
{
    // r is the radius of the ends, so a bar 20 high with inset 2 has round ends of radius 8.
    const double c = h / 2, r = c - inset;
    QPainterPath p(QPointF(x0, c));
    p.arcTo(QRectF(x0, inset, 2 * r, 2 * r), 180, -90);
    p.lineTo(x1 - r, inset);
    p.arcTo(QRectF(x1 - 2 * r, inset, 2 * r, 2 * r), 90, -90);
    // Closing returns along the centre line to (x0, c), so the path covers exactly the part above
    // that line.
    p.closeSubpath();
    return p;
}

QPainterPath NUIProgressBar::lowerHalf(double x0, double x1, double h, double inset)
{
    const double c = h / 2, r = c - inset;
    QPainterPath p(QPointF(x1, c));
    p.arcTo(QRectF(x1 - 2 * r, h - inset - 2 * r, 2 * r, 2 * r), 0, -90);
    p.lineTo(x0 + r, h - inset);
    p.arcTo(QRectF(x0, h - inset - 2 * r, 2 * r, 2 * r), 270, -90);
    p.closeSubpath();
    return p;
}

void NUIProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const QPainterPath upper = upperHalf(2, w - 2, h, 2), lower = lowerHalf(2, w - 2, h, 2);
    QColor remaining = m_progressRemainingColor;
    // The upper half takes the remaining colour made fully transparent, so only the lower half
    // shows the tint.
    remaining.setAlphaF(0);
    p.fillPath(upper, remaining);
    p.fillPath(lower, m_progressRemainingColor);
    QPainterPath track;
    track.addRoundedRect(QRectF(2, 2, w - 4, h - 4), h / 2 - 2, h / 2 - 2);
    p.strokePath(track, QPen(m_lineColor, 1.5));

    const Pill pill = pillFor(w, h, m_minValue, m_maxValue, m_currentValue);
    if (pill.kind == Pill::Kind::None)
        return;
    QColor top = m_progressColor;
    // The pill's upper half is drawn at 78 percent of the colour's alpha, for example 0.78 for an
    // opaque colour, which gives the lighter top.
    top.setAlphaF(0.78f * top.alphaF());
    if (pill.kind == Pill::Kind::LeftEnd) {
        // Only the left end: each half a quarter circle closed to (c, c).
        const double c = h / 2, r = c - 4;
        QPainterPath a(QPointF(4, c));
        a.arcTo(QRectF(4, 4, 2 * r, 2 * r), 180, -90);
        a.lineTo(c, c);
        a.closeSubpath();
        QPainterPath b(QPointF(4, c));
        b.arcTo(QRectF(4, h - 4 - 2 * r, 2 * r, 2 * r), 180, 90);
        b.lineTo(c, c);
        b.closeSubpath();
        p.fillPath(a, top);
        p.fillPath(b, m_progressColor);
        return;
    }
    p.fillPath(upperHalf(4, pill.right, h, 4), top);
    p.fillPath(lowerHalf(4, pill.right, h, 4), m_progressColor);
}
