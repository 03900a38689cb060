#pragma once
#include <QAccessible>
#include <QRect>

class QWidget;

namespace platform {

// How the program's widgets are read by assistive tools over the desktop's accessibility bus (AT-SPI), and
// how a keyboard drives them. install() runs once on the main thread, after the application object exists
// and before the first web page is made; it installs the accessible interfaces of the platform's controls
// and screens and the keyboard navigation (KeyboardNavigation). Main thread only.
//
// The interfaces report extents in screen device pixels, as the bus expects: right under the scaled-down
// window (drawn by a host view) and under a scale factor above 1, where Qt 6.4's bridge would pass on
// unscaled logical coordinates; a list view's items are reported the same way. A widget under a modal sheet,
// alert or popover is reported as not showing. A toggle reads as a check box, as Qt's own checkable buttons
// do; a slider with stops reports the number and name of the stop it rests at. A focus is told for the
// controls that have it: not for the host view drawing the scaled-down window while a control in the window
// has it, nor for a web page's own widgets, whose page tells of its focused element itself.
class Accessibility {
public:
    // Set on a widget to give it a role other than its kind's (for example a table's rows, ListItem).
    static constexpr const char *kRoleProperty = "mirvoAccessibleRole";
    // Set to true on a widget laid over others (a list of search results) while it shows: what lies under
    // it, within its parent, is not showing.
    static constexpr const char *kCoversProperty = "mirvoCovers";

    static void install();

    // Where the widget, or the rectangle `local` of it, is drawn on the screen, in device pixels; empty
    // when it is hidden.
    static QRect screenRect(const QWidget *w);
    static QRect screenRect(const QWidget *w, const QRect &local);
    // True when the widget lies under the top layer of the focus (FocusLayers: a sheet, popover, alert,
    // action sheet or help page), or under a widget marked with kCoversProperty over its middle.
    static bool isCovered(const QWidget *w);
    // QObject::isWidgetType(), safe for any object the application's filters and factories see.
    static bool isWidget(const QObject *o);
};

} // namespace platform
