#include "platform/ui/Window.h"

#include "platform/core/QtPlugins.h"

#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {
QPointer<QWidget> g_main;
QPointer<QWidget> g_host;
QPointer<QObject> g_ownFrameFit; // watches the window shown at full size, until it moves into a host
double g_shrink = 1.0;
} // namespace

QWidget *Window::main()
{
    return g_main.data();
}
void Window::setMain(QWidget *w)
{
    g_main = w;
}

void Window::raiseOverlays()
{
    QWidget *w = main();
    if (!w)
        return;
    const QObjectList children = w->children(); // raise() reorders the live list
    for (QObject *child : children) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && widget->property(kOverlayProperty).toBool())
            widget->raise();
    }
}

namespace {
class CoverFilter : public QObject {
public:
    explicit CoverFilter(QWidget *overlay) : QObject(overlay), m_overlay(overlay) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == m_overlay->parentWidget())
            m_overlay->setGeometry(m_overlay->parentWidget()->rect());
        return false;
    }

private:
    QWidget *m_overlay;
};

// The host view draws the window shrunk by `factor`, at the size that takes.
void shrinkHost(QGraphicsView *view, double factor)
{
    view->setTransform(QTransform::fromScale(factor, factor));
    view->setFixedSize(int(std::ceil(Window::kWidth * factor)), int(std::ceil(Window::kHeight * factor)));
}

QGraphicsView *hostIn(QWidget *w, double factor);

// The shrink is chosen before the desktop can say how much its frame (the title bar) adds. Once the
// top-level window has one and does not fit the screen's free area (the work area, beside any panel) with
// it, the window is made smaller to fit: a window shown at full size moves into a host that draws it
// shrunk. The first time the frame is known, or when it had to shrink, it is also moved inside the free
// area; later the user may put it where they like.
class FrameFit : public QObject {
public:
    FrameFit(QWidget *top, QWidget *window) : QObject(top), m_top(top), m_window(window) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_top && (event->type() == QEvent::Move || event->type() == QEvent::Show ||
                                 event->type() == QEvent::Resize))
            // The desktop tells the frame after the window's own events; look once they are through.
            QTimer::singleShot(0, this, &FrameFit::fit);
        return false;
    }

private:
    void fit()
    {
        if (!m_top->isVisible() || m_top->isMinimized() || m_top->isMaximized() || m_top->isFullScreen())
            return;
        const QScreen *screen = m_top->screen();
        const QRect frame = m_top->frameGeometry();
        const QSize added = frame.size() - m_top->size();
        if (!screen || (added.width() <= 0 && added.height() <= 0))
            return;
        const QRect free = screen->availableGeometry();
        const double factor = Window::shrinkToFit(g_shrink, added, free.size());
        const bool first = !m_placed;
        m_placed = true;
        if (factor < g_shrink) {
            g_shrink = factor;
            if (auto *view = qobject_cast<QGraphicsView *>(m_top)) {
                shrinkHost(view, factor);
            } else if (m_window && Window::host() == m_window) {
                QGraphicsView *view = hostIn(m_window, factor);
                place(view, frame, added, free);
                return;
            }
        } else if (!first) {
            return;
        }
        place(m_top, m_top->frameGeometry(), added, free);
    }

    // Moves the frame of `top` inside `free`, as near as it can to where it was.
    static void place(QWidget *top, const QRect &frame, const QSize &added, const QRect &free)
    {
        const QSize size = top->size() + added;
        const QPoint at(
            std::clamp(frame.x(), free.left(), std::max(free.left(), free.right() + 1 - size.width())),
            std::clamp(frame.y(), free.top(), std::max(free.top(), free.bottom() + 1 - size.height())));
        if (at != frame.topLeft())
            top->move(at);
    }

    QWidget *m_top;
    QPointer<QWidget> m_window;
    bool m_placed = false;
};

// Puts the application's window into a host view that draws it shrunk by `factor`, and shows the host.
QGraphicsView *hostIn(QWidget *w, double factor)
{
    const bool wasShown = w->isVisible();
    if (g_ownFrameFit) {
        w->removeEventFilter(g_ownFrameFit);
        g_ownFrameFit->deleteLater();
    }
    // Its own native window goes off the screen; the host draws it from now on.
    if (wasShown)
        w->hide();
    w->move(0, 0);
    // The window is drawn by the host only: a native window of its own, made by whatever asked for one,
    // must never map unscaled over it.
    w->setAttribute(Qt::WA_DontShowOnScreen);
    auto *view = new QGraphicsView;
    view->setObjectName(QStringLiteral("scaledWindow"));
    view->setWindowTitle(w->windowTitle());
    view->setScene(new QGraphicsScene(view));
    QGraphicsProxyWidget *proxy = view->scene()->addWidget(w);
    // A proxy takes its place in the scene from its widget's position, which a window that had a native
    // window of its own can still be told late, from where the desktop had put that one: the view shows
    // the proxy wherever it is.
    const auto frameProxy = [view, proxy] { view->setSceneRect(proxy->geometry()); };
    QObject::connect(proxy, &QGraphicsWidget::geometryChanged, view, frameProxy);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
    view->setBackgroundBrush(Qt::black);
    frameProxy();
    shrinkHost(view, factor);
    g_host = view;
    view->installEventFilter(new FrameFit(view, w));
    if (wasShown)
        w->show();
    view->show();
    proxy->setFocus();
    view->activateWindow();
    return view;
}
} // namespace

void Window::coverParent(QWidget *overlay)
{
    QWidget *parent = overlay->parentWidget();
    if (!parent)
        return;
    overlay->setGeometry(parent->rect());
    parent->installEventFilter(new CoverFilter(overlay));
}

double Window::scaleFactorFor(const QSize &available)
{
    if (available.width() <= 0 || available.height() <= 0)
        return 1.0;
    const double fit = std::min(double(available.width()) / kWidth, double(available.height()) / kHeight);
    return fit < 1.0 ? fit : std::floor(fit);
}

void Window::chooseScaleFactor(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return;
    // A short-lived GUI connection only to measure the screen; the program's own starts afterwards.
    QSize available;
    {
        std::vector<char *> args(argv, argv + argc);
        args.push_back(nullptr);
        int count = argc;
        keepPluginsOutOfTheProgramsFolder();
        QGuiApplication probe(count, args.data());
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            available = screen->availableGeometry().size() * screen->devicePixelRatio();
    }
    const double factor = scaleFactorFor(available);
    // Qt 6.4 widgets lay out below a factor of 1 but still paint at 1 (QPainter clamps the device pixel
    // ratio), which cuts the window's contents; shrinking is show()'s work instead.
    if (factor > 1.0)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'g', 6));
    else
        setShrinkFactor(factor);
}

double Window::shrinkToFit(double current, const QSize &frame, const QSize &available)
{
    const QSize room = available - frame;
    if (room.width() <= 0 || room.height() <= 0)
        return current;
    return std::min({current, double(room.width()) / kWidth, double(room.height()) / kHeight});
}

double Window::shrinkFactor()
{
    return g_shrink;
}

void Window::setShrinkFactor(double factor)
{
    g_shrink = factor > 0 && factor < 1.0 ? factor : 1.0;
}

void Window::show(QWidget *w)
{
    if (g_shrink >= 1.0) {
        g_host = w;
        g_ownFrameFit = new FrameFit(w, w);
        w->installEventFilter(g_ownFrameFit);
        w->show();
        w->activateWindow();
        return;
    }
    hostIn(w, g_shrink);
}

void Window::dismiss(QWidget *w)
{
    if (!w || !g_host || g_host == w)
        return;
    // A proxied window deleted in place trips the proxy's focus handling while it is half destroyed.
    w->hide();
    if (QGraphicsProxyWidget *proxy = w->graphicsProxyWidget())
        proxy->setWidget(nullptr);
    delete g_host.data();
}

QWidget *Window::host()
{
    return g_host ? g_host.data() : main();
}

} // namespace platform
