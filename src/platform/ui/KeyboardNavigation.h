#pragma once
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace platform {

// The keyboard's road through the window, as one application-wide event filter (installed by
// Accessibility::install). Main thread only.
// - Tab and Shift+Tab move through the controls that take focus in the order of reading (top to bottom,
//   then left to right; a scrolled list's rows together, in their own order), within the top alert, action
//   sheet, popover or sheet when one is up, else within the window. A web page is one stop: it keeps Tab
//   for its own fields and hands the focus back past its ends (WebPageView).
// - Enter presses the focused button (Space already does); a table's rows answer both themselves.
// - The arrows move the focus to the nearest control in their direction within the focused control's
//   list or strip; Down goes from a search field into the rows under it, Up from the top row back to the
//   search. A control that takes the focus inside a scrolled area is scrolled into view.
// - Escape (in a web page too) answers the top alert or action sheet as its cancel button, closes the top popover as a tap
//   outside it does, cancels the search of a focused search bar, and otherwise presses the escape button of
//   the innermost showing screen (the sheet's Cancel, the screen's Back).
// - A ring is drawn around a control that took the focus from the keyboard.
class KeyboardNavigation : public QObject {
    Q_OBJECT
public:
    static void install();

    // The widget the keyboard works within now: the top modal overlay, else the main window.
    static QWidget *scope();
    // The controls Tab visits in `scope`, in reading order.
    static QList<QWidget *> focusChain(QWidget *scope);
    // What Escape does now; false when nothing answers it.
    static bool escape();
    // Moves the focus as Tab (Shift+Tab with `back`) does from `from`, which need not take the focus itself
    // (a web page handing the keyboard back); false when no control takes the focus in the scope.
    static bool tabFrom(QWidget *from, bool back);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPress(QWidget *focus, int key, Qt::KeyboardModifiers modifiers);
    void showRing(QWidget *target);
    QPointer<QWidget> m_ring;
};

} // namespace platform
