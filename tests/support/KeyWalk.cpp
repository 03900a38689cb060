/*
 * Presses keys the way a user would and, while a screen reader is active, waits until the key's
 * release reaches its target. press() chooses between a window and the focused widget. tabTo() and
 * tabToWidget() press Tab until the focus lands, seeing through the host view that draws a shrunk
 * main window. FocusLog records every widget that takes the focus anywhere in the application.
 */
#include "support/KeyWalk.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace mirvotest {

namespace {
QString nameOf(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    const QString name = iface ? iface->text(QAccessible::Name) : QString();
    // For example QPushButton "Back"; the name is empty when there is no accessible interface.
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), name);
}

QWidget *target()
{
    return QApplication::focusWidget() ? QApplication::focusWidget() : platform::Window::main();
}

// Sees the release of a key delivered to `target`, after the application's filters (one may hold it back).
class Delivery : public QObject {
public:
    Delivery(QObject *target, int key) : m_target(target), m_key(key)
    {
        if (target)
            target->installEventFilter(this);
    }
    ~Delivery() override
    {
        if (m_target)
            m_target->removeEventFilter(this);
    }
    // A screen reader's bridge delivers a key again once the bus has seen it, the release last.
    void wait() const
    {
        // Without an active screen reader it returns at once. It also stops when the target is
        // destroyed.
        if (QAccessible::isActive())
            (void)QTest::qWaitFor([this] { return m_released || !m_target; }, 5000);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(event)->key() == m_key)
            m_released = true;
        // Only watches; the key is never consumed.
        return false;
    }

private:
    QPointer<QObject> m_target;
    int m_key;
    bool m_released = false;
};
} // namespace

void press(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget *main = platform::Window::main();
    QWidget *host = platform::Window::host();
    QWindow *window = QGuiApplication::focusWindow();
    // A window drawn shrunk takes keys only through its host's window, as from the desktop.
    if (!window && host && host != main)
        window = host->windowHandle();
    // Keys go to a window either when the shrunk main window is drawn by a separate host, or when
    // the focused window is not the main window's. Otherwise they go to the focused widget, or to
    // the main window when nothing has focus.
    if (window && main && (host != main || window != main->windowHandle())) {
        pressIn(window, key, modifiers);
        return;
    }
    QWidget *to = target();
    const Delivery delivery(to, key);
    QTest::keyClick(to, Qt::Key(key), modifiers);
    delivery.wait();
}

void pressIn(QWindow *window, int key, Qt::KeyboardModifiers modifiers)
{
    const Delivery delivery(window, key);
    QTest::keyClick(window, Qt::Key(key), modifiers);
    delivery.wait();
}

void type(const QString &text)
{
    // Finds the target again for each character, because focus may move while typing.
    for (const QChar c : text)
        QTest::keyClicks(target(), QString(c));
}

QWidget *focusedWidget()
{
    QWidget *f = QApplication::focusWidget();
    QWidget *main = platform::Window::main();
    // When the host drawing the shrunk window holds the focus, the widget focused inside the main
    // window is the one that counts.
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
    // Checks before pressing, so an already focused name returns true without a key. It gives up
    // after 200 presses.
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
        // A widget destroyed since it took the focus, or a null w, counts as outside.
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
        // The name is taken now, because the widget may be gone by the time outside() runs.
        m_names << nameOf(w);
    }
    return false;
}

} // namespace mirvotest
