#pragma once
#include <QObject>

class QAccessibleEvent;

namespace platform {

// What a screen reader is told of the window's changes: Qt's accessibility updates pass here on their way to
// the desktop's accessibility bridge, which turns each into events on the bus. Installed by
// Accessibility::install. Main thread only.
// - One focus event per move of the focus, on the control that took it. Qt also reports as focused a
//   control that loses the focus (clearFocus) and, for an item view, first its current item and then the
//   view; the first is dropped, and the view is told as its current item, once. Nor is a focus told for
//   the host view drawing the scaled-down window while a control in the window has it, nor for a web
//   page's own widgets, whose page tells of its focused element itself.
// - What shows or hides is told once, at the root of what changed: Qt reports every widget of a sheet, a
//   popover or a screen that shows or hides, and a reader then hears one event per control. A part of the
//   window that the top layer covers whole (the screens under a sheet) is told to stop showing, and to show
//   again, before the focus moves.
// - A widget that has never shown is read as it is when it shows: the changes of its name and description
//   made meanwhile (a screen being built) are not told.
// - The keyboard's ring (a QFocusFrame) and pictures without a name come and go untold: no reader reads them.
// Every other update goes on as Qt made it.
class ReaderEvents : public QObject {
    Q_OBJECT
public:
    static void install();
    // Hands `event` on to what lies behind the reader's events: the bridge, or a handler of Qt's updates
    // installed before install().
    static void pass(QAccessibleEvent *event);
    // Hands `event` to the bridge itself, past every handler of Qt's updates.
    static void toBridge(QAccessibleEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void filter(QAccessibleEvent *event);
};

} // namespace platform
