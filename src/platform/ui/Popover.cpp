/*
 * Shows a content widget in a frame on a transparent layer that covers the main window, with an
 * arrow pointing at an anchor rectangle. presentFromRect sizes the layer to the window, puts the
 * frame beside the anchor, clamps it inside and opens it as a focus layer. paintEvent draws frame
 * and arrow as one outline. A press on the layer outside the frame dismisses it; dismissing and
 * destruction report to FocusLayers.
 */
#include "platform/ui/Popover.h"
#include "platform/ui/FocusLayers.h"
#include "platform/ui/Window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace platform {

namespace {
// kBorder is the padding around the content inside the frame; kArrow is the arrow's length and
// half its base.
constexpr int kBorder = 8;
constexpr int kArrow = 16;

} // namespace

Popover::Popover(QWidget *content, QSize contentSize)
    : QWidget(Window::main()), m_content(content), m_contentSize(contentSize)
{
    // Hidden until presented; the content moves into the frame kBorder in from its edges, so the
    // frame is the content size plus 16 each way.
    hide();
    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("popoverFrame"));
    if (content) {
        content->setParent(m_frame);
        content->setGeometry(kBorder, kBorder, contentSize.width(), contentSize.height());
    }
    m_frame->resize(contentSize.width() + 2 * kBorder, contentSize.height() + 2 * kBorder);
}

Popover::~Popover()
{
    FocusLayers::destroying(this);
}

QList<Popover *> Popover::openPopovers()
{
    return FocusLayers::layersOf<Popover>();
}

void Popover::presentFromRect(const QRect &rect, QWidget *inView, Arrow arrow, bool)
{
    QWidget *win = Window::main();
    if (win)
        setGeometry(win->rect());
    // The anchor is mapped from inView into window coordinates; with no view or window it is used
    // as given.
    const QRect anchor = (inView && win) ? QRect(inView->mapTo(win, rect.topLeft()), rect.size()) : rect;
    // Any is taken as Down: the frame sits above the anchor.
    m_arrow = arrow == Arrow::Any ? Arrow::Down : arrow;
    const QSize fs = m_frame->size();
    QPoint topLeft;
    switch (m_arrow) {
    case Arrow::Down:
        m_arrowTip = QPoint(anchor.center().x(), anchor.top());
        // Example: anchor centre x 400, top 300, frame 216 x 116: the tip is (400, 300) and the
        // frame's top-left (292, 168).
        topLeft = QPoint(m_arrowTip.x() - fs.width() / 2, m_arrowTip.y() - kArrow - fs.height());
        break;
    case Arrow::Up:
        m_arrowTip = QPoint(anchor.center().x(), anchor.bottom());
        topLeft = QPoint(m_arrowTip.x() - fs.width() / 2, m_arrowTip.y() + kArrow);
        break;
    case Arrow::Left:
        m_arrowTip = QPoint(anchor.right(), anchor.center().y());
        topLeft = QPoint(m_arrowTip.x() + kArrow, m_arrowTip.y() - fs.height() / 2);
        break;
    default:
        m_arrowTip = QPoint(anchor.left(), anchor.center().y());
        topLeft = QPoint(m_arrowTip.x() - kArrow - fs.width(), m_arrowTip.y() - fs.height() / 2);
        break;
    }
    // The frame stays 4 pixels in from each edge; when it is larger than the window, max keeps the
    // upper bound at 4 so it pins to the top-left.
    const int maxX = width() - fs.width() - 4;
    const int maxY = height() - fs.height() - 4;
    topLeft.setX(std::clamp(topLeft.x(), 4, std::max(4, maxX)));
    topLeft.setY(std::clamp(topLeft.y(), 4, std::max(4, maxY)));
    m_frame->move(topLeft);
    m_visible = true;
    show();
    raise();
    Window::raiseOverlays();
    if (m_content)
        m_content->show();
    FocusLayers::open(this);
}

void Popover::dismissPopoverAnimated(bool)
{
    // A second dismiss does nothing, so FocusLayers::close runs once per showing.
    if (!m_visible)
        return;
    m_visible = false;
    FocusLayers::close(this);
    hide();
}

QRect Popover::contentFrame() const
{
    return QRect(m_frame->pos() + QPoint(kBorder, kBorder), m_contentSize);
}

void Popover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect fr = m_frame->geometry();
    QPainterPath path;
    path.addRoundedRect(fr, 10, 10);
    QPolygon tri;
    switch (m_arrow) {
    case Arrow::Down:
        // A triangle 2 x kArrow wide at the frame's edge facing the anchor, merged with the
        // rounded frame so one outline is stroked.
        tri << QPoint(m_arrowTip.x() - kArrow, fr.bottom()) << m_arrowTip
            << QPoint(m_arrowTip.x() + kArrow, fr.bottom());
        break;
    case Arrow::Up:
        tri << QPoint(m_arrowTip.x() - kArrow, fr.top()) << m_arrowTip
            << QPoint(m_arrowTip.x() + kArrow, fr.top());
        break;
    case Arrow::Left:
        tri << QPoint(fr.left(), m_arrowTip.y() - kArrow) << m_arrowTip
            << QPoint(fr.left(), m_arrowTip.y() + kArrow);
        break;
    default:
        tri << QPoint(fr.right(), m_arrowTip.y() - kArrow) << m_arrowTip
            << QPoint(fr.right(), m_arrowTip.y() + kArrow);
        break;
    }
    QPainterPath arrowPath;
    arrowPath.addPolygon(tri);
    path = path.united(arrowPath);
    p.fillPath(path, QColor(28, 32, 38));
    p.setPen(QPen(QColor(90, 98, 110), 1));
    p.drawPath(path);
}

void Popover::mousePressEvent(QMouseEvent *e)
{
    // Outside the frame the popover closes and signals; a press inside goes to the usual handling.
    if (!m_frame->geometry().contains(e->position().toPoint())) {
        dismissPopoverAnimated(true);
        emit didDismiss();
        return;
    }
    QWidget::mousePressEvent(e);
}

} // namespace platform
