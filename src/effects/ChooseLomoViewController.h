#pragma once
#include "platform/ViewController.h"

#include <QImage>
#include <QList>

// The effect chooser. Its creator fills capturedImages (240 x 240 frames) right after creating it.
class ChooseLomoViewController : public platform::ViewController {
    Q_OBJECT
public:
    explicit ChooseLomoViewController(QWidget *parent = nullptr);
    ~ChooseLomoViewController() override;

    QList<QImage> capturedImages;
};
