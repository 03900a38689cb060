#pragma once
#include <QColor>
#include <QWidget>

namespace platform {

// The application's one 768 x 1024 point window. Sheets, popovers and overlays are its children.
class Window {
public:
    static constexpr int kWidth = 768;
    static constexpr int kHeight = 1024;
    // Children of the window carrying this property set to true are overlays: they stay on top.
    static constexpr const char *kOverlayProperty = "mirvoOverlay";
    // What a sheet or an alert lays over the window behind it.
    static constexpr QColor kDimColour{0, 0, 0, 110};

    static QWidget *main();
    static void setMain(QWidget *w);
    // Puts the overlays back above everything else; called by whatever raises a new child.
    static void raiseOverlays();
    // Keeps `overlay` covering its parent widget, through the parent's resizes.
    static void coverParent(QWidget *overlay);

    // The interface's scale for a screen area (device pixels): the whole window fits a smaller area; a
    // large enough one scales up by whole steps so points stay sharp. Layouts stay in points.
    static double scaleFactorFor(const QSize &available);
    // Before the application object exists: looks at the primary screen's available area and sets Qt's
    // scale factor from it when that scales up, unless the user set one; a smaller area is remembered for
    // show(), as Qt's painting does not scale below a factor of 1.
    static void chooseScaleFactor(int argc, char **argv);
    // The shrink that fits the window and the frame the desktop adds around it into `available`, never
    // above `current` (which stays when nothing fits).
    static double shrinkToFit(double current, const QSize &frame, const QSize &available);
    // The factor show() shrinks the window by: below 1 only, else 1.
    static double shrinkFactor();
    static void setShrinkFactor(double factor);
    // Shows the application's window. When it must shrink, it is shown inside a host window that draws it
    // scaled and maps input back; its widgets keep their point geometry and mapToGlobal() stays right.
    static void show(QWidget *w);
    // Takes a shown window out of its host, which goes; call before deleting the window.
    static void dismiss(QWidget *w);
    // The top-level window on screen: the host when shrunk, else the window itself.
    static QWidget *host();
};

} // namespace platform
