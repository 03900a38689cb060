#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class QPainter;
class QRectF;
class QWidget;

namespace platform {

// The keyboard's road through the window, as one application-wide event filter (installed by
// Accessibility::install). Main thread only.
// - Tab and Shift+Tab move through the controls that take focus in the order of reading (top to bottom,
//   then left to right; a scrolled list's rows together, in their own order), within the top layer
//   (FocusLayers), else within the window. A web page is one stop: Tab into it reaches its first field,
//   Shift+Tab its last, and it hands the focus back past its ends (WebPageView). An item view is one stop;
//   its arrows move among its items. After the focused control hid, Tab goes on from where it was.
// - Enter presses the focused button (Space already does); a table's rows answer both themselves.
// - The arrows move the focus to the nearest control in their direction within the focused control's
//   list or strip; Down goes from a search field into the rows under it, Up from the top row back to the
//   search. A control that takes the focus inside a scrolled area is scrolled into view.
// - Escape (in a web page too) answers the top alert or action sheet as its cancel button, closes the top
//   popover as a tap outside it does, presses a help page that holds the focus, cancels the search of a
//   focused search bar, and otherwise presses the escape button of the innermost showing screen (the
//   sheet's Cancel, the screen's Back).
// - A ring is drawn around a control that took the focus from the keyboard; an item view draws it around
//   its current item itself (ringShownOn, drawRing).
// - While the keyboard is in use (a key was pressed since the last mouse press), the focus follows the
//   new top screen of a navigation stack.
class KeyboardNavigation : public QObject {
    Q_OBJECT
public:
    static void install();

    // The widget the keyboard works within now: the top layer, else the main window.
    static QWidget *scope();
    // The controls Tab visits in `scope`, in reading order.
    static QList<QWidget *> focusChain(QWidget *scope);
    // What Escape does now; false when nothing answers it.
    static bool escape();
    // Moves the focus as Tab (Shift+Tab with `back`) does from `from`, which need not take the focus itself
    // (a web page handing the keyboard back); false when no control takes the focus in the scope.
    static bool tabFrom(QWidget *from, bool back);

    // A key was pressed since the last mouse button.
    static bool keyboardInUse();
    // The control with the focus in the window (inside the host view that draws a scaled window too); null
    // when none has it.
    static QWidget *focusedControl();
    // Moves the focus to `w`; a web page takes it on its first control (its last for Backtab).
    static void giveFocus(QWidget *w, Qt::FocusReason reason);
    // Called by a navigation stack when `to` has become its top screen in place of `from`.
    static void screenChanged(QWidget *from, QWidget *to);

    // True while `w` has the focus from the keyboard and shows its ring.
    static bool ringShownOn(const QWidget *w);
    // The keyboard's ring inside `r`.
    static void drawRing(QPainter &p, const QRectF &r);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPress(QWidget *focus, int key, Qt::KeyboardModifiers modifiers);
    void showRing(QWidget *target);
    QPointer<QWidget> m_ring;
    QPointer<QWidget> m_ringOwner;                     // an item view drawing the ring itself
    QHash<QWidget *, QPointer<QWidget>> m_screenFocus; // where the focus was when a screen went
    bool m_keyboardInUse = false;
    const QEvent *m_hostWindowKey = nullptr; // the key on its way from the host's window to the host view
};

} // namespace platform
