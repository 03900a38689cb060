#pragma once
#include <QWidget>

namespace platform {

// The application's one 768 x 1024 window. Sheets, popovers and overlays are its children.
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
};

} // namespace platform
