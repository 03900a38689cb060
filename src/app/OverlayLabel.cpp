/*
 * A QLabel that draws its own text in white and bold at 14 pixels, with no background, either
 * wrapped over several lines or on one line shortened with an ellipsis.
 */
#include "app/OverlayLabel.h"

#include <QPainter>

OverlayLabel::OverlayLabel(const QString &text, const QRect &frame, QWidget *parent) : QLabel(text, parent)
{
    setGeometry(frame);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(14);
    setFont(f);
    // With a translucent background, only the glyphs are painted over the rounded box behind the
    // label.
    setAttribute(Qt::WA_TranslucentBackground);
}

void OverlayLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(Qt::white);
    p.setFont(font());
    if (wordWrap()) {
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text());
        return;
    }
    // simplified() turns line breaks and runs of spaces into single spaces, so the text fits on
    // one line before being cut to the label's width.
    const QString line = fontMetrics().elidedText(text().simplified(), Qt::ElideRight, width());
    p.drawText(rect(), Qt::AlignCenter, line);
}
