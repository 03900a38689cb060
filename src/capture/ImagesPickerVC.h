#pragma once
#include "platform/ViewController.h"

#include <QPointer>

class TakePictureViewController;

// Album import: picks 2 to `num` photos and hands them to the effect chooser.
class ImagesPickerVC : public platform::ViewController {
    Q_OBJECT
public:
    explicit ImagesPickerVC(QWidget *parent = nullptr);
    ~ImagesPickerVC() override;

    void initwithPhotosLibarayWithNum(int num);
    void setParentVC(TakePictureViewController *vc);
    TakePictureViewController *parentVC() const;

private:
    int m_maxNum = 20;
    QPointer<TakePictureViewController> m_parentVC;
};
