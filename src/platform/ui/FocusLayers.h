#pragma once
#include <QList>
#include <QObject>
#include <functional>

class QWidget;

namespace platform {

// The one stack of what covers what in the window: the layers over it, bottom first. A sheet (the login
// pages, the pickers and the image viewer are shown in sheets), a popover, an alert, an action sheet, the
// emoticon keyboard, and an overlay that holds the focus while it shows (a help page). Each kind opens and
// closes its own layer; the keyboard, the screen reader and the microphone all ask this stack. Main thread
// only.
// - The top layer owns the keys: Tab stays within it (KeyboardNavigation), and nothing under it takes the
//   focus or is reported as showing (Accessibility).
// - open() moves the focus from where it was straight to the layer's first control in reading order, or to
//   the control it names; the control that had it is the layer's opener. A layer that opens under one already
//   drawn over it (a help page showing beneath a sheet) takes its place there and leaves the focus alone. A
//   layer not shown yet takes the focus when it shows.
// - close(), called before the layer hides, gives the focus back to its opener, or when the opener can no
//   longer take it to the first control of the layer now on top; a layer closing under another hands its
//   opener on to the layers opened from it. Until it has hidden, a closing layer counts as covered.
// - answer() closes a layer around what its button does: a layer that the answer opens takes the focus
//   straight from the closing one, and the focus goes back to the opener only when the answer moved it
//   nowhere. One key, one focus move.
// - A widget that hides with the focus in it (a screen that goes, a control replaced by another) drops the
//   focus before Qt would pass it along Qt's own chain, which runs through controls under the top layer; the
//   next Tab goes on from where the focus was.
// - Whoever watches is called, at once, after every layer that opens, closes or goes.
class FocusLayers {
public:
    static void open(QWidget *layer, QWidget *first = nullptr);
    static void close(QWidget *layer);
    static void answer(QWidget *layer, const std::function<void()> &then);
    static bool isOpen(const QWidget *layer);

    // The open layers of one kind, bottom first.
    template <class T> static QList<T *> layersOf()
    {
        QList<T *> out;
        for (QWidget *w : layers())
            if (auto *t = qobject_cast<T *>(w))
                out.append(t);
        return out;
    }
    static QList<QWidget *> layers();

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
    // True when what `w` shows is out of the user's sight behind the top layer: `w` lies under it, or holds
    // it (a help page over its screen). A screen reader still reads a screen that holds the top layer, as the
    // layer's parent.
    static bool isCovered(const QWidget *w);

    // `onChange` is called after every change of the stack until `context` goes or unwatches.
    static void watch(QObject *context, std::function<void()> onChange);
    static void unwatch(QObject *context);

    // `screen` is going (a navigation stack's screen sliding out): until it hides or shows again, it counts
    // as covered, as a closing layer does.
    static void leaving(QWidget *screen);

    // `w` is being destroyed: a layer it is leaves the stack, and until its children have gone, the focus is
    // left where Qt puts it (what closes meanwhile, from a destructor, cannot look through a tree that is
    // half torn down).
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
