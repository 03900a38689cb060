#include "platform/ui/FlipTransition.h"
#include "platform/ui/Animation.h"
#include "platform/ui/FocusLayers.h"

#include <QPainter>
#include <QVariantAnimation>

namespace platform {

void FlipTransition::run(QWidget *view, From from, const std::function<void()> &change)
{
    const int ms = Animation::duration(kDurationMs);
    if (ms <= 0 || !view->parentWidget() || !view->isVisible()) {
        change();
        return;
    }
    // A view still turning from an earlier change ends that turn first.
    for (FlipTransition *t : view->parentWidget()->findChildren<FlipTransition *>(Qt::FindDirectChildrenOnly))
        if (t->view() == view)
            t->m_anim->setCurrentTime(t->m_anim->duration());
    const QPixmap before = view->grab();
    change();
    const QPixmap after = view->grab();
    new FlipTransition(view, from, before, after);
}

FlipTransition::FlipTransition(QWidget *view, From from, const QPixmap &before, const QPixmap &after)
    : QWidget(view->parentWidget()), m_view(view), m_from(from), m_before(before), m_after(after)
{
    setObjectName(QStringLiteral("flipTransition"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Room for the near edge, which grows in perspective as it turns.
    const QRect f = view->geometry();
    setGeometry(f.adjusted(-f.width() / 4, -f.height() / 4, f.width() / 4, f.height() / 4));
    raise();
    // The view is hidden while it turns: the keyboard's focus comes back to it after.
    const bool hadFocus = view->hasFocus();
    view->hide();
    show();
    m_anim = new QVariantAnimation(this);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_anim->setEasingCurve(easeInOut);
    m_anim->setDuration(Animation::duration(kDurationMs));
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        update();
    });
    connect(m_anim, &QAbstractAnimation::finished, this, [this, hadFocus] {
        if (m_view) {
            m_view->show();
            // Unless a key took the focus on meanwhile.
            if (hadFocus && FocusLayers::droppedFrom() == m_view)
                m_view->setFocus(Qt::OtherFocusReason);
        }
        deleteLater();
    });
    connect(view, &QObject::destroyed, this, &QObject::deleteLater);
    m_anim->start();
}

void FlipTransition::paintEvent(QPaintEvent *)
{
    if (!m_view)
        return;
    // The first half turns the old face away, the second brings the new one in from edge-on.
    const bool firstHalf = m_progress < 0.5;
    const qreal angle = (firstHalf ? m_progress : m_progress - 1.0) * 180.0;
    const QPixmap &face = firstHalf ? m_before : m_after;
    const QPointF centre = QRectF(m_view->geometry()).center() - QPointF(pos());
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(m_from == From::Left ? angle : -angle, Qt::YAxis);
    t.translate(-m_view->width() / 2.0, -m_view->height() / 2.0);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(t);
    p.drawPixmap(QRectF(0, 0, m_view->width(), m_view->height()), face, QRectF(face.rect()));
}

} // namespace platform
