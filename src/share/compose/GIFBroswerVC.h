#pragma once
#include "platform/ui/ViewController.h"

class QLabel;
class QMovie;

namespace platform {
class ImageButton;
}

// The GIF preview page of the compose screens: the GIF at a file path, played on black, with "Done".
class GIFBroswerVC : public platform::ViewController {
    Q_OBJECT
public:
    explicit GIFBroswerVC(const QString &path, QWidget *parent = nullptr);
    ~GIFBroswerVC() override;

    QMovie *movie() const { return mMovie; }
    platform::ImageButton *doneButton() const { return mDone; }
    void dismissVC();

private:
    QString loadingUrl;
    QLabel *mView = nullptr;
    QMovie *mMovie = nullptr;
    platform::ImageButton *mDone = nullptr;
    bool isLoaded = false;
};
