#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <Qt>

class QWidget;
class QWindow;

namespace mirvotest {

// The keyboard alone, as a user drives the window: keys go to the focused widget, or to the main window when
// nothing has the focus; to a window drawn shrunk, or a web page's window of its own, they come through the
// window system as real keys do. Each returns once the key has been delivered: with a screen reader
// listening, Qt's bridge holds keys back for a moment.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A key from the window system to `window`.
void pressIn(QWindow *window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types `text` into the focused widget, key by key.
void type(const QString &text);
// The focused widget; inside a window drawn shrunk, the one with the focus there rather than the host.
QWidget *focusedWidget();
// The accessible name of the focused widget; empty when nothing has the focus.
QString focusedName();
// Tabs (Shift+Tab with `back`) until the control called `name` has the focus; false after a whole round
// without it.
bool tabTo(const QString &name, bool back = false);
// Tabs until `w` has the focus; false after a whole round without it.
bool tabToWidget(const QWidget *w);

// Every control that takes the focus while the log lives, in order: what a screen reader hears.
class FocusLog : public QObject {
public:
    FocusLog();
    ~FocusLog() override;
    qsizetype size() const { return m_taken.size(); }
    QWidget *at(qsizetype i) const { return m_taken.at(i).data(); }
    // Those that took the focus outside `w`, by name.
    QStringList outside(const QWidget *w) const;
    // All of them, by name, for a message.
    QString names() const { return m_names.join(QStringLiteral(", ")); }
    void clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<QWidget>> m_taken;
    QStringList m_names;
};

} // namespace mirvotest
