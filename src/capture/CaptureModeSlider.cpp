/*
 * Maps a value from -1 to 1 to a thumb position and back. Drags update the value live and report
 * it only on release. setValue and its animation go through setValueNow, which clamps and repaints
 * without emitting.
 */
#include "capture/CaptureModeSlider.h"
#include "platform/Animation.h"
#include "platform/Bundle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

CaptureModeSlider::CaptureModeSlider(QWidget *parent) : QWidget(parent)
{
    // The animation writes the "value" property, whose WRITE is setValueNow, so each step clamps,
    // repaints and emits nothing.
    m_anim = new QPropertyAnimation(this, "value", this);
    setCursor(Qt::PointingHandCursor);
}

void CaptureModeSlider::setThumbImage(const QString &name)
{
    m_thumb = platform::Bundle::image(name);
    update();
}

void CaptureModeSlider::setValueNow(float v)
{
    m_value = std::clamp(v, -1.0f, 1.0f);
    update();
}

void CaptureModeSlider::setValue(float value, bool animated)
{
    m_anim->stop();
    const int ms = animated ? platform::Animation::duration(200) : 0;
    if (ms <= 0) {
        setValueNow(value);
        return;
    }
    m_anim->setDuration(ms);
    m_anim->setStartValue(m_value);
    m_anim->setEndValue(std::clamp(value, -1.0f, 1.0f));
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    m_anim->start();
}

void CaptureModeSlider::userSetValue(float value)
{
    m_anim->stop();
    setValueNow(value);
    emit valueChanged(m_value);
}

QRect CaptureModeSlider::thumbRect() const
{
    const QSize s = m_thumb.isNull() ? QSize(height(), height()) : m_thumb.size();
    const int travel = width() - s.width();
    // Example: width 200 and thumb 40 give a travel of 160; value -1 gives x 0, value 0 gives x 80
    // and value 1 gives x 160.
    const int x = int(std::lround((m_value + 1.0f) / 2.0f * travel));
    return QRect(QPoint(x, (height() - s.height()) / 2), s);
}

float CaptureModeSlider::valueAt(int x) const
{
    const int w = m_thumb.isNull() ? height() : m_thumb.width();
    // This is the inverse of thumbRect, taking the finger as the thumb's centre: x 100 gives (100
    // - 20) / 160 * 2 - 1 = 0. The floor of 1 avoids dividing by zero when the thumb is as wide as
    // the widget.
    const int travel = std::max(1, width() - w);
    return std::clamp(float(x - w / 2) / float(travel) * 2.0f - 1.0f, -1.0f, 1.0f);
}

void CaptureModeSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        p.setOpacity(0.5);
    if (!m_thumb.isNull())
        p.drawImage(thumbRect(), m_thumb);
}

void CaptureModeSlider::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // A running animation is stopped so that it cannot overwrite the position under the finger.
    m_anim->stop();
    m_dragging = true;
    setValueNow(valueAt(e->position().toPoint().x()));
}

void CaptureModeSlider::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragging)
        setValueNow(valueAt(e->position().toPoint().x()));
}

void CaptureModeSlider::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_dragging || e->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    // Only the release reports the value, once per drag or tap.
    emit valueChanged(m_value);
}
