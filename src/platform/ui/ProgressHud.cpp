/*
 * Covers its parent view with a dim layer and a centred box showing a label and either a pie of
 * progress or a turning spinner. showWhileExecuting runs an operation on a BackgroundTask;
 * progress, show requests and the end come back through the task's post. operationEnded hides the
 * display, emits finished() and then deletes it once hidden. Showing and hiding fade through a
 * temporary opacity effect, and an 80 ms timer steps the spinner.
 */
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Animation.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimerEvent>

namespace platform {

ProgressHud::ProgressHud(QWidget *view) : QWidget(view)
{
    // Presses on the display do not pass on to the view under it.
    setAttribute(Qt::WA_NoMousePropagation);
    if (view) {
        setGeometry(view->rect());
        // Watches the parent's resizes so the layer keeps covering it.
        view->installEventFilter(this);
    }
    QWidget::hide();
}

ProgressHud::~ProgressHud()
{
    // Waits for a running operation, whose posted callbacks capture this, before the object goes.
    m_task.wait();
}

bool ProgressHud::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ProgressHud::setMode(Mode mode)
{
    m_mode = mode;
    update();
}

void ProgressHud::setLabelText(const QString &text)
{
    m_label = text;
    update();
}

void ProgressHud::setProgress(float progress)
{
    // Clamped to 0..1.
    m_progress = qBound(0.f, progress, 1.f);
    update();
}

void ProgressHud::showAnimated(bool animated)
{
    // Already shown: nothing happens, so a second show neither restarts the fade nor adds a timer.
    if (isVisible())
        return;
    raise();
    QWidget::show();
    // Only indeterminate mode starts the spin timer, and only here.
    if (m_mode == Mode::Indeterminate && !m_spinTimer)
        m_spinTimer = startTimer(80);
    const int ms = animated ? Animation::duration(200) : 0;
    if (ms > 0) {
        auto *fx = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(fx);
        auto *anim = new QPropertyAnimation(fx, "opacity", this);
        anim->setDuration(ms);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        // The effect is dropped once opaque so the display then paints without it.
        connect(anim, &QAbstractAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void ProgressHud::hideAnimated(bool animated)
{
    if (m_spinTimer) {
        killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
    // Without animation, or when already hidden, it hides at once.
    const int ms = animated && isVisible() ? Animation::duration(200) : 0;
    if (ms <= 0) {
        QWidget::hide();
        return;
    }
    auto *fx = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(fx);
    auto *anim = new QPropertyAnimation(fx, "opacity", this);
    anim->setDuration(ms);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    connect(anim, &QAbstractAnimation::finished, this, [this] {
        QWidget::hide();
        setGraphicsEffect(nullptr);
        // The deletion asked for by operationEnded happens when the fade ends.
        if (m_deleteWhenHidden)
            deleteLater();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProgressHud::timerEvent(QTimerEvent *e)
{
    if (e->timerId() == m_spinTimer) {
        // Twelve spokes, so the step wraps at 12.
        m_spin = (m_spin + 1) % 12;
        update();
    }
}

void ProgressHud::showWhileExecuting(std::function<void()> operation, bool animated, bool showNow)
{
    // One operation at a time; a call while one runs is ignored.
    if (m_task.isRunning())
        return;
    m_animated = animated;
    if (showNow)
        showAnimated(animated);
    // The operation runs in the task; its end is posted back through the task rather than handled
    // inside it.
    m_task.start([this, op = std::move(operation)](const BackgroundTask &task) {
        op();
        task.post([this] { operationEnded(); });
    });
}

void ProgressHud::operationEnded()
{
    // The task must have stopped before the display hides and signals.
    m_task.wait();
    hideAnimated(m_animated);
    const QPointer<ProgressHud> self(this);
    emit finished();
    if (!self)
        return; // a receiver took the view, and the display with it
    // Only now: a receiver may have waited in an event loop of its own, where the hiding could end.
    m_deleteWhenHidden = true;
    // Already hidden, so no fade will end: deleted now; otherwise the fade's end deletes it.
    if (isHidden())
        deleteLater();
}

void ProgressHud::postProgress(float progress)
{
    m_task.post([this, progress] { setProgress(progress); });
}

void ProgressHud::postShow()
{
    m_task.post([this] { showAnimated(m_animated); });
}

void ProgressHud::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 60));

    const QFont font(QStringLiteral("DejaVu Sans"), 14, QFont::Bold);
    const int textW = QFontMetrics(font).horizontalAdvance(m_label);
    // At least 160 wide, else the label plus 24 on each side; a 200-pixel label gives 248.
    const int w = qMax(160, textW + 48);
    const int h = 150;
    const QRectF box(width() / 2.0 - w / 2.0, height() / 2.0 - h / 2.0, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 22, 26, 215));
    p.drawRoundedRect(box, 14, 14);

    const QPointF c(box.center().x(), box.top() + 58);
    const qreal r = 26;
    if (m_mode == Mode::Determinate) {
        p.setPen(QPen(QColor(232, 236, 239), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
        QPainterPath pie;
        pie.moveTo(c);
        // The pie starts at 12 o'clock (90 degrees) and sweeps clockwise (negative angle) by
        // progress times a full turn, 4 pixels inside the ring; 0.25 fills a quarter.
        pie.arcTo(QRectF(c.x() - r + 4, c.y() - r + 4, 2 * (r - 4), 2 * (r - 4)), 90, -360.0 * m_progress);
        pie.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(242, 163, 58));
        p.drawPath(pie);
    } else {
        for (int i = 0; i < 12; ++i) {
            // Alpha is 40 at spoke m_spin and rises by 18 for each spoke after it, to 238 at the
            // one before it; with m_spin 3, spoke 3 is 40 and spoke 2 is 238.
            const int alpha = 40 + ((i - m_spin + 12) % 12) * 18;
            p.save();
            p.translate(c);
            // Twelve spokes 30 degrees apart.
            p.rotate(i * 30);
            p.setBrush(QColor(232, 236, 239, alpha));
            p.drawRoundedRect(QRectF(-2.5, -r, 5, 11), 2.5, 2.5);
            p.restore();
        }
    }
    p.setFont(font);
    p.setPen(QColor(232, 236, 239));
    p.drawText(QRectF(box.left(), box.top() + 98, box.width(), 30), Qt::AlignCenter, m_label);
}

} // namespace platform
