#include "platform/Window.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <vector>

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
    // Qt 6.4 widgets lay out below a factor of 1 but still paint at 1, which cuts the window's contents;
    // only whole steps up are applied.
    if (factor > 1.0)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'g', 6));
}

} // namespace platform
