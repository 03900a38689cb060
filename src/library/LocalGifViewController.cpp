#include "library/LocalGifViewController.h"

LocalGifViewController::LocalGifViewController(QWidget *parent) : platform::ViewController(parent) {}
LocalGifViewController::~LocalGifViewController() = default;
