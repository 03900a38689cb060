/*
 * Paints the button in layers: the background, then the centred image, then a darkening overlay
 * when a pressed layer lacks a highlighted form, then an optional glow. Pictures load from the
 * bundle by name, and each setter repaints.
 */
#include "capture/CaptureImageButton.h"
#include "platform/Bundle.h"

#include <QPainter>
#include <QRadialGradient>

CaptureImageButton::CaptureImageButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void CaptureImageButton::setImage(const QString &normal, const QString &highlighted)
{
    m_imageName = normal;
    m_imageHiName = highlighted;
    // An empty name gives a null image, and paintEvent draws nothing for that layer.
    m_image = normal.isEmpty() ? QImage() : platform::Bundle::image(normal);
    m_imageHi = highlighted.isEmpty() ? QImage() : platform::Bundle::image(highlighted);
    update();
}

void CaptureImageButton::setBackgroundImage(const QString &normal, const QString &highlighted)
{
    m_bg = normal.isEmpty() ? QImage() : platform::Bundle::image(normal);
    m_bgHi = highlighted.isEmpty() ? QImage() : platform::Bundle::image(highlighted);
    update();
}

void CaptureImageButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool down = isDown();
    if (!isEnabled())
        p.setOpacity(0.45);
    // The highlighted picture replaces the normal one only while the button is pressed, and only
    // if that picture loaded.
    const QImage &bg = down && !m_bgHi.isNull() ? m_bgHi : m_bg;
    if (!bg.isNull())
        p.drawImage(rect(), bg);
    const QImage &img = down && !m_imageHi.isNull() ? m_imageHi : m_image;
    if (!img.isNull()) {
        QSize s = img.size();
        // An image larger than the button shrinks to fit, keeping its aspect ratio; a smaller one
        // keeps its own size and is never enlarged.
        if (s.width() > width() || s.height() > height())
            s.scale(size(), Qt::KeepAspectRatio);
        const QRect r(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
        p.drawImage(r, img);
    }
    // Opacity goes back to 1 so the overlay is as dark on a disabled button.
    if (down && ((m_imageHi.isNull() && !m_image.isNull()) || (m_bgHi.isNull() && !m_bg.isNull()))) {
        p.setOpacity(1);
        p.fillRect(rect(), QColor(0, 0, 0, 70));
    }
    if (down && m_showsTouch) {
        // The glow's radius is 0.6 of the button's shorter side.
        QRadialGradient g(rect().center(), std::min(width(), height()) * 0.6);
        g.setColorAt(0, QColor(255, 255, 255, 150));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p.setOpacity(1);
        p.fillRect(rect(), g);
    }
}
