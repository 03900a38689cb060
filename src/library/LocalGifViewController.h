#pragma once
#include "platform/ViewController.h"

// The grid of saved GIFs.
class LocalGifViewController : public platform::ViewController {
    Q_OBJECT
public:
    explicit LocalGifViewController(QWidget *parent = nullptr);
    ~LocalGifViewController() override;
};
