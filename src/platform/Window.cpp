#include "platform/Window.h"

#include <QPointer>

namespace platform {

namespace {
QPointer<QWidget> g_main;
}

QWidget *Window::main() { return g_main.data(); }
void Window::setMain(QWidget *w) { g_main = w; }

} // namespace platform
