#pragma once

class QWidget;

namespace platform {

// The keyboard's focus as one stack of layers over the window: a sheet (the login pages and the pickers are
// shown in sheets), a popover, an alert, an action sheet, and an overlay that holds the focus while it shows
// (a help page). Each kind opens and closes its own layer. Main thread only.
// - The top layer owns the keys: Tab stays within it (KeyboardNavigation), and nothing under it takes the
//   focus or is reported as showing (Accessibility).
// - open() moves the focus from where it was straight to the layer's first control in reading order, or to
//   the control it names; the control that had it is the layer's opener. A layer that opens under one already
//   drawn over it (a help page showing beneath a sheet) takes its place there and leaves the focus alone.
// - close(), called before the layer hides, gives the focus back to its opener, or when the opener can no
//   longer take it to the first control of the layer now on top; a layer closing under another hands its
//   opener on to the layers opened from it. Until it has hidden, a closing layer counts as covered.
// - A widget that hides with the focus in it (a screen that goes, a control replaced by another) drops the
//   focus before Qt would pass it along Qt's own chain, which runs through controls under the top layer; the
//   next Tab goes on from where the focus was.
class FocusLayers {
public:
    static void open(QWidget *layer, QWidget *first = nullptr);
    static void close(QWidget *layer);
    static bool isOpen(const QWidget *layer);

    // `overlay` (a button covering its screen) is a layer whenever it shows and holds the keys alone: it is
    // its own only control, and Enter, Space and Escape press it.
    static void holdWhileShown(QWidget *overlay);
    static bool holdsWhileShown(const QWidget *w);

    // The top layer; null when only the window is up.
    static QWidget *topLayer();
    // The top layer, else the main window.
    static QWidget *top();
    // True when `w` lies under the top layer (neither in it, nor holding it, nor drawn over it), or in a
    // layer that is closing.
    static bool isUnderTop(const QWidget *w);

    // `screen` is going (a navigation stack's screen sliding out): until it hides or shows again, it counts
    // as covered, as a closing layer does.
    static void leaving(QWidget *screen);

    // `w` is being destroyed: until its children have gone, the focus is left where Qt puts it (what closes
    // meanwhile, from a destructor, cannot look through a tree that is half torn down).
    static void destroying(QWidget *w);

    // From the keyboard's application-wide event filter, for every widget that shows or starts to hide.
    static void widgetShown(QWidget *w);
    static void widgetHiding(QWidget *w);
    // The control that last dropped the focus by hiding, while no control has taken it since; else null.
    static QWidget *droppedFrom();
    static void focusTaken();
    // Qt asks to move the focus on its own: after the focused control was disabled or hidden, or for a widget
    // that passes Tab on. The first is a drop, the second a step of Tab. True when it was answered.
    static bool qtMovesFocus(bool next);
};

} // namespace platform
