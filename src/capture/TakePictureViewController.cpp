#include "capture/TakePictureViewController.h"

TakePictureViewController::TakePictureViewController(QWidget *parent) : platform::ViewController(parent) {}
TakePictureViewController::~TakePictureViewController() = default;
void TakePictureViewController::dismissPopover() {}
