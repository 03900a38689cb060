#include "platform/ui/SideStrip.h"
#include "platform/ui/Animation.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace platform {

namespace {
constexpr int kDragStart = 8;           // points of movement before a press becomes a drag
constexpr qint64 kVelocityWindow = 100; // ms of movement the release speed is measured over
constexpr double kMaxSpeed = 3.0;       // points per ms
constexpr double kGlidePerSpeed = 300;  // points glided per point/ms of release speed
} // namespace

SideStrip::SideStrip(QWidget *parent) : QScrollArea(parent)
{
    setFocusPolicy(Qt::NoFocus); // its items take the focus; the strip itself is nothing to stop on
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_glide = new QVariantAnimation(this);
    m_glide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_glide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setContentOffset(v.toInt()); });
    watch(viewport());
    m_clock.start();
}

int SideStrip::contentOffset() const
{
    return horizontalScrollBar()->value();
}

void SideStrip::setContentOffset(int x)
{
    horizontalScrollBar()->setValue(x);
}

bool SideStrip::isGliding() const
{
    return m_glide->state() == QAbstractAnimation::Running;
}

void SideStrip::wheelEvent(QWheelEvent *e)
{
    stopGlide();
    // A touchpad tells pixels; a wheel tells eighths of a degree, taken here as points.
    const QPoint d = e->pixelDelta().isNull() ? e->angleDelta() : e->pixelDelta();
    setContentOffset(contentOffset() - (d.x() != 0 ? d.x() : d.y()));
    e->accept();
}

// Every widget on the strip is watched, so a drag that starts on a button still moves the strip.
void SideStrip::watch(QObject *o)
{
    if (!o->isWidgetType())
        return;
    o->installEventFilter(this);
    for (QObject *child : o->children())
        watch(child);
}

void SideStrip::stopGlide()
{
    m_glide->stop();
}

void SideStrip::glide()
{
    const qint64 now = m_clock.elapsed();
    while (m_samples.size() > 2 && now - m_samples.first().ms > kVelocityWindow)
        m_samples.removeFirst();
    if (m_samples.size() < 2)
        return;
    const Sample &a = m_samples.first(), &b = m_samples.last();
    const qint64 span = std::max<qint64>(b.ms - a.ms, 1);
    if (now - b.ms > kVelocityWindow)
        return; // the finger rested before letting go
    const double speed = std::clamp(double(b.x - a.x) / double(span), -kMaxSpeed, kMaxSpeed);
    const QScrollBar *bar = horizontalScrollBar();
    const int target = std::clamp(int(std::lround(contentOffset() - speed * kGlidePerSpeed)), bar->minimum(),
                                  bar->maximum());
    if (target == contentOffset())
        return;
    m_glide->setStartValue(contentOffset());
    m_glide->setEndValue(target);
    m_glide->setDuration(Animation::duration(int(200 + 250 * std::abs(speed))));
    if (m_glide->duration() == 0) {
        setContentOffset(target);
        return;
    }
    m_glide->start();
}

bool SideStrip::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            break;
        const bool wasGliding = isGliding();
        stopGlide();
        m_pressed = true;
        m_dragging = false;
        m_pressX = int(me->globalPosition().x());
        m_pressOffset = contentOffset();
        m_pressedOn = qobject_cast<QWidget *>(watched);
        m_samples = {{m_clock.elapsed(), m_pressX}};
        if (wasGliding)
            return true; // a touch that stops a glide presses nothing
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (!m_pressed || !(me->buttons() & Qt::LeftButton))
            break;
        const int x = int(me->globalPosition().x());
        if (!m_dragging && std::abs(x - m_pressX) < kDragStart)
            break;
        if (!m_dragging) {
            m_dragging = true;
            // The press becomes a drag: the button under it lets go without a click.
            if (auto *b = qobject_cast<QAbstractButton *>(m_pressedOn.data()))
                b->setDown(false);
        }
        m_samples.append({m_clock.elapsed(), x});
        setContentOffset(m_pressOffset - (x - m_pressX));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (!m_pressed || me->button() != Qt::LeftButton)
            break;
        m_pressed = false;
        if (!m_dragging)
            break;
        m_dragging = false;
        m_samples.append({m_clock.elapsed(), int(me->globalPosition().x())});
        glide();
        return true;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace platform
