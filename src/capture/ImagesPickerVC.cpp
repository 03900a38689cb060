#include "capture/ImagesPickerVC.h"
#include "capture/TakePictureViewController.h"

ImagesPickerVC::ImagesPickerVC(QWidget *parent) : platform::ViewController(parent) {}
ImagesPickerVC::~ImagesPickerVC() = default;
void ImagesPickerVC::initwithPhotosLibarayWithNum(int num) { m_maxNum = num; }
void ImagesPickerVC::setParentVC(TakePictureViewController *vc) { m_parentVC = vc; }
TakePictureViewController *ImagesPickerVC::parentVC() const { return m_parentVC.data(); }
