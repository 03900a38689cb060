/*
 * Keeps the value the user or setValue chose in m_value and the drawn thumb position in m_shown;
 * an animation moves m_shown to m_value, while presses and drags set both at once and emit
 * valueChanged.
 */
#include "editor/SpeedSlider.h"
#include "platform/Animation.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

SpeedSlider::SpeedSlider(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    m_anim = new QVariantAnimation(this);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toFloat();
        update();
    });
}

void SpeedSlider::setThumbImage(const QPixmap &thumb)
{
    m_thumb = thumb;
    update();
}

int SpeedSlider::thumbCentre(float value) const
{
    // The thumb's centre travels between half its width from each edge; a null thumb counts as 40
    // wide. With width 400 and a 40-wide thumb, 0 maps to 20 + 180 = 200.
    const int half = (m_thumb.isNull() ? 40 : m_thumb.width()) / 2;
    const int span = width() - 2 * half;
    return half + int((value + 1.f) / 2.f * span + 0.5f);
}

float SpeedSlider::valueAt(int x) const
{
    const int half = (m_thumb.isNull() ? 40 : m_thumb.width()) / 2;
    // At least 1 keeps a widget narrower than the thumb from dividing by zero.
    const int span = qMax(1, width() - 2 * half);
    return qBound(-1.f, float(x - half) / float(span) * 2.f - 1.f, 1.f);
}

void SpeedSlider::setValue(float value, bool animated)
{
    m_value = qBound(-1.f, value, 1.f);
    m_anim->stop();
    const int ms = animated ? platform::Animation::duration(200) : 0;
    if (ms > 0) {
        m_anim->setDuration(ms);
        // Starting from the drawn position lets a new value take over mid-animation without a
        // jump.
        m_anim->setStartValue(m_shown);
        m_anim->setEndValue(m_value);
        m_anim->start();
    } else {
        m_shown = m_value;
        update();
    }
}

void SpeedSlider::userMove(int x)
{
    m_value = valueAt(x);
    m_shown = m_value;
    update();
    emit valueChanged(m_value);
}

void SpeedSlider::mousePressEvent(QMouseEvent *e)
{
    m_dragging = true;
    userMove(e->position().toPoint().x());
}

void SpeedSlider::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragging)
        userMove(e->position().toPoint().x());
}

void SpeedSlider::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

void SpeedSlider::paintEvent(QPaintEvent *)
{
    if (m_thumb.isNull())
        return;
    QPainter p(this);
    const int cx = thumbCentre(m_shown);
    p.drawPixmap(cx - m_thumb.width() / 2, (height() - m_thumb.height()) / 2, m_thumb);
}
