/*
 * Paints a label's text twice: first in the shadow colour, moved by the offset, then the ordinary
 * QLabel on top. title() builds a bold, centred bar title whose font may shrink to fit.
 */
#include "platform/ui/EmbossLabel.h"

#include <QPainter>
#include <QStyle>

namespace platform {

EmbossLabel::EmbossLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    // Plain text, so that drawItemText draws the shadow from the same characters that QLabel
    // shows.
    setTextFormat(Qt::PlainText);
    setText(text);
}

void EmbossLabel::setShadow(const QColor &color, QPoint offset)
{
    m_shadowColor = color;
    m_shadowOffset = offset;
    update();
}

EmbossLabel *EmbossLabel::title(QWidget *parent, const QRect &frame, const QString &text, int pixelSize,
                                int minPixelSize)
{
    auto *label = new EmbossLabel(text, parent);
    label->setGeometry(frame);
    QFont f = label->font();
    f.setBold(true);
    f.setPixelSize(pixelSize);
    // Shrinks one pixel at a time until the text fits or the minimum is reached. With minPixelSize
    // 0 it never shrinks. For example, 20 px text that is 130 px wide in a 120 px frame drops to
    // 19, then 18, and so on.
    while (f.pixelSize() > minPixelSize && minPixelSize > 0 &&
           QFontMetrics(f).horizontalAdvance(text) > frame.width())
        f.setPixelSize(f.pixelSize() - 1);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

void EmbossLabel::paintEvent(QPaintEvent *e)
{
    // An invalid or fully transparent colour, or an empty text, draws no shadow.
    if (m_shadowColor.isValid() && m_shadowColor.alpha() > 0 && !text().isEmpty()) {
        QPainter p(this);
        QPalette pal = palette();
        pal.setColor(foregroundRole(), m_shadowColor);
        const int m = margin();
        int flags = int(QStyle::visualAlignment(layoutDirection(), alignment()));
        if (wordWrap())
            flags |= Qt::TextWordWrap;
        // Uses the same margins, alignment and wrapping as QLabel, moved by the offset, so the
        // shadow lines up under the real text.
        style()->drawItemText(&p, contentsRect().adjusted(m, m, -m, -m).translated(m_shadowOffset), flags,
                              pal, isEnabled(), text(), foregroundRole());
    }
    QLabel::paintEvent(e);
}

} // namespace platform
