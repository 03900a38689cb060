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
//   then left to right; a scrolled list's rows together, in their own order), within the top alert, action
//   sheet, popover or sheet when one is up, else within a shown overlay that holds the focus, else within
//   the window; web pages keep Tab for their fields. An item view is one stop; its arrows move among its
//   items.
// - Enter presses the focused button (Space already does); a table's rows answer both themselves.
// - The arrows move the focus to the nearest control in their direction within the focused control's
//   list or strip; a control that takes the focus inside a scrolled area is scrolled into view.
// - Escape answers the top alert or action sheet as its cancel button, closes the top popover as a tap
//   outside it does, presses a shown overlay that holds the focus, cancels the search of a focused search
//   bar, and otherwise presses the escape button of the innermost showing screen (the sheet's Cancel, the
//   screen's Back).
// - A ring is drawn around a control that took the focus from the keyboard; an item view draws it around
//   its current item itself (ringShownOn, drawRing).
// - While the keyboard is in use (a key was pressed since the last mouse press), the focus follows what
//   comes up: into a popover or a focus-holding overlay when it shows, back when it goes, and into the
//   new top screen of a navigation stack.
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

    // `overlay` (a button covering its screen, such as a help page) holds the keyboard alone while it
    // shows, as an alert does: it takes the focus when it shows, Tab stays on it, Enter, Space and Escape
    // press it, and what it covers is reported as not showing.
    static void holdFocusWhileShown(QWidget *overlay);
    // The focus-holding overlay that shows now and that no sheet, popover or alert covers; null if none.
    static QWidget *shownHoldingOverlay();
    // True when `w` lies under a shown focus-holding overlay of its screen.
    static bool isUnderHoldingOverlay(const QWidget *w);

    // A key was pressed since the last mouse button.
    static bool keyboardInUse();
    // Moves the focus to the first control of `scope` (the keyboard's ring on it only while the keyboard
    // is in use); returns the widget that had the focus before.
    static QPointer<QWidget> focusInto(QWidget *scope);
    // Gives the focus back to `w` after what held it went; false when `w` cannot take it now.
    static bool focusBack(QWidget *w);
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
    void holdingOverlayShown(QWidget *overlay, bool shown);
    QPointer<QWidget> m_ring;
    QPointer<QWidget> m_ringOwner; // an item view drawing the ring itself
    QHash<QWidget *, QPointer<QWidget>> m_focusBeforeHolding;
    QHash<QWidget *, QPointer<QWidget>> m_screenFocus; // where the focus was when a screen went
    bool m_keyboardInUse = false;
};

} // namespace platform
