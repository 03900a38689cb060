/*
 * An overlay widget holding one rounded, translucent black box, with scale and fade animation of
 * that box. While the box is scaled or faded, the real box is hidden and paintEvent draws a
 * picture of it instead. The picture is grabbed when the box leaves scale 1 and opacity 1, and
 * dropped when it returns to them. animateTo drives setBoxScaleAndOpacity from a QVariantAnimation
 * running from 0 to 1.
 */
#include "app/OverlayView.h"
#include "platform/ui/Window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

class RoundedBox : public QWidget {
public:
    RoundedBox(int radius, QWidget *parent) : QWidget(parent), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Insetting by half a pixel keeps the antialiased edge inside the widget; the alpha of 204
        // out of 255 makes it 80 % opaque black.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        p.fillPath(path, QColor(0, 0, 0, 204));
    }

private:
    int m_radius;
};

} // namespace

OverlayView::OverlayView(const QRect &frame, const QRect &boxFrame, int cornerRadius, QWidget *parent)
    : QWidget(parent), m_box(new RoundedBox(cornerRadius, this))
{
    setProperty(platform::Window::kOverlayProperty, true);
    setAttribute(Qt::WA_NoMousePropagation);
    setGeometry(frame);
    m_box->setObjectName(QStringLiteral("overlayBox"));
    m_box->setGeometry(boxFrame);
}

void OverlayView::setBoxScaleAndOpacity(qreal scale, qreal opacity)
{
    m_scale = scale;
    m_opacity = opacity;
    const bool plain = qFuzzyCompare(scale, 1.0) && qFuzzyCompare(opacity, 1.0);
    // The picture is grabbed only on the first non-plain step, so later changes to the box's
    // children do not show until the box is plain again.
    if (!plain && m_picture.isNull())
        m_picture = m_box->grab();
    m_box->setVisible(plain);
    // The picture is dropped at the plain state, so the next fade grabs the box as it then looks.
    if (plain)
        m_picture = QPixmap();
    update();
}

void OverlayView::animateTo(qreal scale, qreal opacity, int ms, std::function<void()> done)
{
    if (m_anim) {
        m_anim->stop();
        m_anim->deleteLater();
        m_anim = nullptr;
    }
    if (ms <= 0) {
        setBoxScaleAndOpacity(scale, opacity);
        if (done)
            done();
        return;
    }
    // The animation starts from the current values, so one that takes over mid-way continues from
    // where the stopped one left off.
    const qreal fromScale = m_scale, fromOpacity = m_opacity;
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(ms);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [=, this](const QVariant &v) {
        const qreal t = v.toReal();
        setBoxScaleAndOpacity(fromScale + (scale - fromScale) * t, fromOpacity + (opacity - fromOpacity) * t);
    });
    connect(m_anim, &QVariantAnimation::finished, this, [this, scale, opacity, done] {
        // deleteLater is used because this runs inside the animation's own signal.
        m_anim->deleteLater();
        m_anim = nullptr;
        // The exact target is set again, so ending at scale 1 and opacity 1 always makes the live
        // box visible.
        setBoxScaleAndOpacity(scale, opacity);
        if (done)
            done();
    });
    m_anim->start();
}

void OverlayView::paintEvent(QPaintEvent *)
{
    if (m_box->isVisible() || m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(m_opacity);
    const QRectF r = m_box->geometry();
    // The three steps scale about the box's centre. Example: a box 100×64 at (110, 75) has its
    // centre at (160, 107); at scale 1.2 it is drawn 120×76.8 starting at (100, 68.6).
    p.translate(r.center());
    p.scale(m_scale, m_scale);
    p.translate(-r.width() / 2, -r.height() / 2);
    p.drawPixmap(QRectF(QPointF(0, 0), r.size()), m_picture, QRectF(m_picture.rect()));
}

void OverlayView::mousePressEvent(QMouseEvent *e)
{
    // Accepting the press keeps it from reaching the widgets under the overlay.
    e->accept();
}
void OverlayView::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
}
