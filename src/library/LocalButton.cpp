/*
 * The button paints itself: the normal or pressed picture, stretched or centred, then an optional
 * centred title with a shadow. Each setter stores its values and calls update to repaint.
 */
#include "library/LocalButton.h"

#include <QPainter>

LocalButton::LocalButton(QWidget *parent) : QAbstractButton(parent)
{
    // NoFocus keeps the button from taking keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void LocalButton::setPictures(const QPixmap &normal, const QPixmap &highlighted, Fit fit)
{
    m_normal = normal;
    m_highlighted = highlighted;
    m_fit = fit;
    update();
}

void LocalButton::setTitleStyle(const QFont &font, const QColor &color, const QColor &shadow,
                                QPoint shadowOffset)
{
    setFont(font);
    m_color = color;
    m_shadow = shadow;
    m_shadowOffset = shadowOffset;
    update();
}

void LocalButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A disabled button fades everything to 0.35; a pressed button with no highlighted picture
    // dims to 0.6 instead.
    if (!isEnabled())
        p.setOpacity(0.35);
    else if (isDown() && m_highlighted.isNull())
        p.setOpacity(0.6);
    const QPixmap &pic = (isDown() && !m_highlighted.isNull()) ? m_highlighted : m_normal;
    if (!pic.isNull()) {
        if (m_fit == Fit::Stretch) {
            p.drawPixmap(rect(), pic);
        } else {
            // deviceIndependentSize keeps a high-density picture at its logical size in the
            // middle.
            const QSize s = pic.deviceIndependentSize().toSize();
            p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), pic);
        }
    }
    if (!text().isEmpty()) {
        p.setFont(font());
        if (m_shadow.isValid()) {
            p.setPen(m_shadow);
            // The shadow is drawn first, offset, so the title lands over it.
            p.drawText(rect().translated(m_shadowOffset), Qt::AlignCenter, text());
        }
        p.setPen(m_color);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
}
