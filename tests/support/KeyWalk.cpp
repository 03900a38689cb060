#include "support/KeyWalk.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace mirvotest {

namespace {
QString nameOf(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    const QString name = iface ? iface->text(QAccessible::Name) : QString();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), name);
}

QWidget *target()
{
    return QApplication::focusWidget() ? QApplication::focusWidget() : platform::Window::main();
}
} // namespace

void press(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget *main = platform::Window::main();
    QWindow *window = QGuiApplication::focusWindow();
    if (window && main && (platform::Window::host() != main || window != main->windowHandle()))
        QTest::keyClick(window, Qt::Key(key), modifiers);
    else
        QTest::keyClick(target(), Qt::Key(key), modifiers);
}

void type(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClicks(target(), QString(c));
}

QWidget *focusedWidget()
{
    QWidget *f = QApplication::focusWidget();
    QWidget *main = platform::Window::main();
    if (main && f && f == platform::Window::host() && f != main)
        return main->focusWidget();
    return f;
}

QString focusedName()
{
    QWidget *f = focusedWidget();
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

bool tabToWidget(const QWidget *w)
{
    for (int i = 0; i < 200; ++i) {
        if (focusedWidget() == w)
            return true;
        press(Qt::Key_Tab);
    }
    return false;
}

FocusLog::FocusLog()
{
    qApp->installEventFilter(this);
}

FocusLog::~FocusLog()
{
    qApp->removeEventFilter(this);
}

QStringList FocusLog::outside(const QWidget *w) const
{
    QStringList out;
    for (qsizetype i = 0; i < m_taken.size(); ++i) {
        const QWidget *taken = m_taken.at(i).data();
        if (!taken || !w || (taken != w && !w->isAncestorOf(taken)))
            out << m_names.at(i);
    }
    return out;
}

void FocusLog::clear()
{
    m_taken.clear();
    m_names.clear();
}

bool FocusLog::eventFilter(QObject *watched, QEvent *event)
{
    // The host view drawing a scaled window takes the focus for the window: no control of its own.
    if (event->type() == QEvent::FocusIn && platform::Accessibility::isWidget(watched) &&
        watched != platform::Window::host()) {
        auto *w = static_cast<QWidget *>(watched);
        m_taken << w;
        m_names << nameOf(w);
    }
    return false;
}

} // namespace mirvotest
