#include "effects/ChooseLomoViewController.h"

ChooseLomoViewController::ChooseLomoViewController(QWidget *parent) : platform::ViewController(parent) {}
ChooseLomoViewController::~ChooseLomoViewController() = default;
