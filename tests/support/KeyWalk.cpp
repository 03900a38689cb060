#include "support/KeyWalk.h"

#include "platform/ui/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace mirvotest {

namespace {
QWidget *target()
{
    return QApplication::focusWidget() ? QApplication::focusWidget() : platform::Window::main();
}
} // namespace

void press(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(target(), Qt::Key(key), modifiers);
}

void type(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClicks(target(), QString(c));
}

QString focusedName()
{
    QWidget *f = QApplication::focusWidget();
    QAccessibleInterface *iface = f ? QAccessible::queryAccessibleInterface(f) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

bool tabTo(const QString &name, bool back)
{
    for (int i = 0; i < 200; ++i) {
        if (focusedName() == name)
            return true;
        press(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return false;
}

} // namespace mirvotest
