#pragma once
#include <QWidget>

namespace platform {

// The application's one 768 x 1024 point window. Sheets, popovers and overlays are its children.
class Window {
public:
    static constexpr int kWidth = 768;
    static constexpr int kHeight = 1024;
    // Children of the window carrying this property set to true are overlays: they stay on top.
    static constexpr const char *kOverlayProperty = "mirvoOverlay";

    static QWidget *main();
    static void setMain(QWidget *w);
    // Puts the overlays back above everything else; called by whatever raises a new child.
    static void raiseOverlays();

    // The interface's scale for a screen area (device pixels): the whole window fits a smaller area; a
    // large enough one scales up by whole steps so points stay sharp. Layouts stay in points.
    static double scaleFactorFor(const QSize &available);
    // Before the application object exists: looks at the primary screen's available area and sets Qt's
    // scale factor from it when that scales up, unless the user set one.
    static void chooseScaleFactor(int argc, char **argv);
};

} // namespace platform
