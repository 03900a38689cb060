#pragma once
#include "platform/ViewController.h"

// The capture screen, the root of the window's navigation.
class TakePictureViewController : public platform::ViewController {
    Q_OBJECT
public:
    explicit TakePictureViewController(QWidget *parent = nullptr);
    ~TakePictureViewController() override;

    // Closes the album popover without animation.
    void dismissPopover();
};
