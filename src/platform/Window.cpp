#include "platform/Window.h"

#include <QPointer>

namespace platform {

namespace {
QPointer<QWidget> g_main;
}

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

} // namespace platform
