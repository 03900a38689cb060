/*
 * Shows a view controller's content as a sheet: a dimmed cover over the main window that holds a
 * container sliding up from below. Presenting raises the sheet, opens it as a focus layer, and
 * sends the content its appear messages around the slide. Dismissing closes the layer and slides
 * the container down. It then hides the sheet, emits dismissed and deletes the sheet later. Open
 * sheets are read from the focus layers, and the last one is the top.
 */
#include "platform/ui/Sheet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/FocusLayers.h"
#include "platform/ui/Window.h"

#include <QEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace platform {

Sheet::Sheet(ViewController *presenter, ViewController *content, SheetStyle style)
    : QWidget(Window::main()), m_presenter(presenter), m_content(content), m_style(style)
{
    // Mouse events the sheet does not take stay here instead of reaching the window underneath.
    setAttribute(Qt::WA_NoMousePropagation);
    if (Window::main()) {
        Window::coverParent(this);
    } else {
        resize(Window::kWidth, Window::kHeight);
    }
    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("sheetContainer"));
    m_container->setAutoFillBackground(true);
    m_container->setGeometry(kPlatformFrame);
    // The content is reparented into the container and sized to fill it.
    if (content) {
        content->setParent(m_container);
        content->setGeometry(m_container->rect());
        content->show();
    }
}

Sheet::~Sheet()
{
    FocusLayers::destroying(this);
}

QList<Sheet *> Sheet::openSheets()
{
    return FocusLayers::layersOf<Sheet>();
}

Sheet *Sheet::topSheet()
{
    const QList<Sheet *> sheets = openSheets();
    return sheets.isEmpty() ? nullptr : sheets.last();
}

void Sheet::present(bool animated)
{
    show();
    raise();
    // Overlays are raised after the sheet so that they stay above it.
    Window::raiseOverlays();
    FocusLayers::open(this);
    if (m_content)
        m_content->notifyWillAppear(animated);
    const int ms = animated ? Animation::duration(300) : 0;
    if (ms > 0) {
        auto *anim = new QPropertyAnimation(m_container, "pos", this);
        m_slideIn = anim;
        anim->setDuration(ms);
        // Starts with the container's top at the sheet's bottom edge, just out of sight, and ends
        // where the container was placed.
        anim->setStartValue(QPoint(m_container->x(), height()));
        anim->setEndValue(m_container->pos());
        anim->setEasingCurve(QEasingCurve::OutCubic);
        connect(anim, &QAbstractAnimation::finished, this, [this, animated] {
            if (m_content)
                m_content->notifyDidAppear(animated);
        });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    } else if (m_content) {
        m_content->notifyDidAppear(animated);
    }
}

void Sheet::dismiss(bool animated, std::function<void()> completion)
{
    // A second dismiss while one is under way does nothing, so done runs once.
    if (m_dismissing)
        return;
    m_dismissing = true;
    FocusLayers::close(this);
    if (m_content)
        m_content->notifyWillDisappear(animated);
    auto done = [this, animated, completion = std::move(completion)] {
        hide();
        if (m_content)
            m_content->notifyDidDisappear(animated);
        emit dismissed();
        // deleteLater defers the deletion, so the completion still runs while the sheet exists.
        deleteLater();
        if (completion)
            completion();
    };
    const int ms = animated ? Animation::duration(300) : 0;
    if (ms > 0) {
        auto *anim = new QPropertyAnimation(m_container, "pos", this);
        anim->setDuration(ms);
        anim->setStartValue(m_container->pos());
        anim->setEndValue(QPoint(m_container->x(), height()));
        connect(anim, &QAbstractAnimation::finished, this, done);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        done();
    }
}

void Sheet::setContainerFrame(const QRect &frame)
{
    // The presenter sets the frame right after presenting: the slide-in must end there.
    if (m_slideIn && m_slideIn->state() == QAbstractAnimation::Running) {
        // Retargets the running slide rather than jumping to the frame, keeping its start below
        // the new frame's x.
        m_slideIn->setStartValue(QPoint(frame.x(), height()));
        m_slideIn->setEndValue(frame.topLeft());
        m_container->resize(frame.size());
        if (m_content)
            m_content->setGeometry(m_container->rect());
        return;
    }
    m_container->setGeometry(frame);
    if (m_content)
        m_content->setGeometry(m_container->rect());
}

QRect Sheet::containerFrame() const
{
    // During the slide-in this reports the frame the container is heading to, not its passing
    // position.
    if (m_slideIn && m_slideIn->state() == QAbstractAnimation::Running)
        return QRect(m_slideIn->endValue().toPoint(), m_container->size());
    return m_container->geometry();
}

void Sheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Window::kDimColour);
}

} // namespace platform
