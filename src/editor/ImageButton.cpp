/*
 * Paints pixmaps stretched over the whole button, the highlighted one while pressed, else the
 * normal one, then the text on top; each setter stores its values and calls update().
 */
#include "editor/ImageButton.h"
#include "platform/Bundle.h"

#include <QPainter>

ImageButton::ImageButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void ImageButton::setImage(const QPixmap &normal, const QPixmap &highlighted)
{
    m_normal = normal;
    m_highlighted = highlighted;
    update();
}

void ImageButton::setImageNamed(const QString &normal, const QString &highlighted)
{
    setImage(platform::Bundle::pixmap(normal),
             highlighted.isEmpty() ? QPixmap() : platform::Bundle::pixmap(highlighted));
}

void ImageButton::setTitleColors(const QColor &title, const QColor &shadow)
{
    m_titleColor = title;
    m_shadowColor = shadow;
    update();
}

void ImageButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A disabled button never draws pressed.
    const bool down = isDown() && isEnabled();
    if (down && !m_highlighted.isNull())
        p.drawPixmap(rect(), m_highlighted);
    else if (!m_normal.isNull())
        p.drawPixmap(rect(), m_normal);
    // Without a pressed picture, a translucent white wash marks the press, when showsTouch is set
    // or a normal picture exists.
    if (down && (m_highlighted.isNull() && (m_showsTouch || !m_normal.isNull())))
        p.fillRect(rect(), QColor(255, 255, 255, 40));
    if (!text().isEmpty()) {
        p.setFont(font());
        p.setPen(m_shadowColor);
        // The shadow goes first, one pixel lower, so the title covers all but its bottom edge.
        p.drawText(rect().translated(0, 1), Qt::AlignCenter, text());
        p.setPen(m_titleColor);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
}
