#pragma once
#include "platform/ui/ViewController.h"

namespace platform {
class ImageButton;
class WebPageView;
} // namespace platform

// The GIF-making tutorial: the maker's page in a small web view under a bar with Back.
class SimpleWebViewController : public platform::ViewController {
    Q_OBJECT
public:
    explicit SimpleWebViewController(QWidget *parent = nullptr);

    platform::WebPageView *mWebView = nullptr;
    platform::ImageButton *backBtn = nullptr;

    // Closes the page when it was presented in a sheet of its own.
    void dismiss();
    // Back: pops the page.
    void pop();

private:
    void viewDidLoad();
};
