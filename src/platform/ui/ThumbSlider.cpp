/*
 * Draws a -1 to 1 slider as a thumb image and turns drags and keys into values. m_value is the
 * target and the reported value, while m_shown is where the thumb is drawn; the animation moves
 * m_shown toward m_value. Drags grab the thumb at its drawn place and map the pointer back through
 * valueAt, the inverse of thumbCentre. The Report mode decides whether drags emit on every move or
 * only on release.
 */
#include "platform/ui/ThumbSlider.h"
#include "platform/store/Bundle.h"
#include "platform/ui/Animation.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace platform {

ThumbSlider::ThumbSlider(Report report, QWidget *parent) : QWidget(parent), m_report(report)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_anim = new QVariantAnimation(this);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toFloat();
        update();
    });
}

void ThumbSlider::setThumbImage(const QPixmap &thumb)
{
    m_thumb = thumb;
    update();
}

void ThumbSlider::setThumbImageNamed(const QString &name)
{
    setThumbImage(Bundle::pixmap(name));
}

int ThumbSlider::thumbWidth() const
{
    // Without an image, a 40-pixel thumb is assumed, so positions and hit tests work before an
    // image is set.
    return m_thumb.isNull() ? 40 : m_thumb.width();
}

int ThumbSlider::thumbCentre(float value) const
{
    const int half = thumbWidth() / 2;
    const int span = width() - 2 * half;
    // Maps -1..1 onto a track inset by half a thumb. With width 240 and a 40-pixel thumb, half is
    // 20 and span is 200, so -1 gives 20, 0 gives 120 and 1 gives 220.
    return half + int(std::lround((value + 1.f) / 2.f * span));
}

float ThumbSlider::valueAt(int x) const
{
    const int half = thumbWidth() / 2;
    // The span is at least 1, so a widget narrower than its thumb does not divide by zero. On the
    // 240-wide track, x 170 gives 150/200·2−1 = 0.5.
    const int span = qMax(1, width() - 2 * half);
    return qBound(-1.f, float(x - half) / float(span) * 2.f - 1.f, 1.f);
}

int ThumbSlider::stopAt(float value) const
{
    int best = -1;
    for (int i = 0; i < m_stops.size(); ++i)
        if (best < 0 || std::abs(m_stops.at(i).value - value) < std::abs(m_stops.at(best).value - value))
            best = i;
    return best;
}

void ThumbSlider::show(float value)
{
    // The glide is stopped first, so it cannot overwrite m_shown after this jump.
    m_anim->stop();
    m_value = qBound(-1.f, value, 1.f);
    m_shown = m_value;
    update();
}

void ThumbSlider::setValue(float value, bool animated)
{
    const int ms = animated ? Animation::duration(200) : 0;
    if (ms <= 0) {
        show(value);
        return;
    }
    m_anim->stop();
    m_value = qBound(-1.f, value, 1.f);
    m_anim->setDuration(ms);
    // The glide starts from where the thumb is drawn, so retargeting in mid-glide carries on
    // without a jump.
    m_anim->setStartValue(m_shown);
    m_anim->setEndValue(m_value);
    m_anim->start();
}

void ThumbSlider::userSetValue(float value)
{
    show(value);
    const int stop = stopAt(m_value);
    // With stops, the accessible value is the 1-based index of the nearest stop: 0.9 among stops
    // at -1, 0 and 1 reads 3. Without stops, it is the raw value.
    QAccessibleValueChangeEvent event(this, stop >= 0 ? QVariant(double(stop + 1)) : QVariant(m_value));
    QAccessible::updateAccessibility(&event);
    emit valueChanged(m_value);
}

void ThumbSlider::keyPressEvent(QKeyEvent *e)
{
    float to;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        to = m_value - m_keyStep;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        to = m_value + m_keyStep;
        break;
    case Qt::Key_Home:
        to = -1;
        break;
    case Qt::Key_End:
        to = 1;
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    // Handled keys are swallowed without moving the thumb while it is disabled or being dragged.
    if (!isEnabled() || m_dragging)
        return;
    userSetValue(qBound(-1.f, to, 1.f));
}

void ThumbSlider::userMove(int x)
{
    show(valueAt(x));
    if (m_report == Report::WhileDragging)
        emit valueChanged(m_value);
}

void ThumbSlider::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Only the thumb is taken hold of (with a little slack around it); a tap on the track moves nothing.
    constexpr int kSlack = 6;
    const int x = e->position().toPoint().x();
    // The hit test uses the drawn place, so a gliding thumb is caught where it is seen. At centre
    // 120 with a 40-pixel thumb, x from 94 to 146 grabs it.
    const int centre = thumbCentre(m_shown);
    if (std::abs(x - centre) > thumbWidth() / 2 + kSlack) {
        e->ignore();
        return;
    }
    m_anim->stop();
    m_dragging = true;
    // Later moves put the thumb's centre at x minus this offset, so the thumb does not jump to the
    // pointer.
    m_grabOffset = x - centre;
}

void ThumbSlider::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragging)
        userMove(e->position().toPoint().x() - m_grabOffset);
}

void ThumbSlider::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_dragging || e->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    // This is emitted on release even when the thumb did not move, because WhileDragging has
    // already reported every move.
    if (m_report == Report::OnRelease)
        emit valueChanged(m_value);
}

void ThumbSlider::paintEvent(QPaintEvent *)
{
    if (m_thumb.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        p.setOpacity(0.5);
    const int cx = thumbCentre(m_shown);
    p.drawPixmap(cx - m_thumb.width() / 2, (height() - m_thumb.height()) / 2, m_thumb);
}

} // namespace platform
