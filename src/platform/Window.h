#pragma once
#include <QWidget>

namespace platform {

// The application's one 768 x 1024 window. Sheets, popovers and overlays are its children.
class Window {
public:
    static constexpr int kWidth = 768;
    static constexpr int kHeight = 1024;
    static QWidget *main();
    static void setMain(QWidget *w);
};

} // namespace platform
