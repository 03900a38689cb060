#include "platform/ui/Window.h"

#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {
QPointer<QWidget> g_main;
QPointer<QWidget> g_host;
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

// The shrink is chosen before the desktop can say how much its frame (the title bar) adds; once the host
// window has one and does not fit the screen's free area with it, the window is made smaller to fit.
class FrameFit : public QObject {
public:
    explicit FrameFit(QGraphicsView *view) : QObject(view), m_view(view) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && (event->type() == QEvent::Move || event->type() == QEvent::Show))
            fit();
        return false;
    }

private:
    void fit()
    {
        const QScreen *screen = m_view->screen();
        const QRect frame = m_view->frameGeometry();
        const QSize added = frame.size() - m_view->size();
        if (!screen || (added.width() <= 0 && added.height() <= 0))
            return;
        const QRect free = screen->availableGeometry();
        const double factor = Window::shrinkToFit(g_shrink, added, free.size());
        if (factor >= g_shrink)
            return;
        g_shrink = factor;
        shrinkHost(m_view, factor);
        const int width = m_view->width() + added.width();
        m_view->move(std::clamp(frame.x(), free.left(), std::max(free.left(), free.right() + 1 - width)),
                     free.top());
    }

    QGraphicsView *m_view;
};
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
        w->show();
        w->activateWindow();
        return;
    }
    // The window is drawn by the host only: a native window of its own, made by whatever asked for one,
    // must never map unscaled over it.
    w->setAttribute(Qt::WA_DontShowOnScreen);
    auto *view = new QGraphicsView;
    view->setObjectName(QStringLiteral("scaledWindow"));
    view->setWindowTitle(w->windowTitle());
    view->setScene(new QGraphicsScene(view));
    QGraphicsProxyWidget *proxy = view->scene()->addWidget(w);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
    view->setBackgroundBrush(Qt::black);
    view->setSceneRect(0, 0, kWidth, kHeight);
    shrinkHost(view, g_shrink);
    g_host = view;
    view->installEventFilter(new FrameFit(view));
    view->show();
    proxy->setFocus();
    view->activateWindow();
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
