#pragma once
#include "app/FrameList.h"
#include "editor/MarkerStepper.h"
#include "platform/core/BackgroundTask.h"
#include "platform/ui/ViewController.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>

class AnimatedImageView;
class QLabel;
namespace platform {
class ThumbSlider;
class ImageButton;
class ProgressHud;
} // namespace platform

// The frame editor: the animated preview, speed, play order and used frames, then the GIF.
class GifEditViewController : public platform::ViewController {
    Q_OBJECT
public:
    enum class DoneAction { Refuse, Represent, Encode };
    // What Done does: fewer than two used frames are refused; a kept GIF is shown again only when nothing
    // changed since and it was made at the current GIF size; otherwise a new one is encoded.
    static DoneAction doneDecision(int usedFrames, bool hasGif, bool gifChanged, int gifMadeAtSize,
                                   int currentSize);

    explicit GifEditViewController(QWidget *parent = nullptr);
    ~GifEditViewController() override;

    // The chooser's own list, shared; Back empties it.
    void setCapturedImages(SharedFrameList frames) { m_capturedImages = std::move(frames); }
    SharedFrameList capturedImages() const { return m_capturedImages; }
    // Appends every second element (0, 2, ...) of `a`, then of `b`, to capturedImagesABA.
    void get20CapturedImagesABAFromAndBArray(const QList<QImage> &a, const QList<QImage> &b);

    AnimatedImageView *previewAllView = nullptr;
    QList<QImage> capturedImagesReverse;
    QList<QImage> capturedImagesABA;
    QList<bool> imageConvertYesOrNo;
    QList<QImage> showImagesArray;
    platform::ThumbSlider *speedSlider = nullptr;
    platform::ImageButton *playOrderBtn = nullptr;
    platform::ImageButton *backBtn = nullptr;
    platform::ImageButton *doneBtn = nullptr;
    platform::ImageButton *helpBtn = nullptr;
    platform::ImageButton *helpOverlay = nullptr;
    QByteArray gifData;
    QPointer<platform::ProgressHud> HUD;
    float gifIntervalTime = 0.15f;
    bool nowABA = false;
    QLabel *sliderBg = nullptr;
    QList<platform::ImageButton *> imageButton;
    QList<QLabel *> blueBoxView;
    QTimer gifBoxABTimer, gifBoxBATimer, gifBoxABATimer;
    MarkerStepper markers;

    int playOrder() const;
    bool isEncoding() const { return m_encoding; }

    void backBtnAction();
    void doneBtnAction();
    void speedSliderAction();
    void playOrderBtnAction();
    void imageButtonActon(int index);
    void refreshAnimationPreview();
    void helpBtnAction();
    void editHelpAction();
    void backHome();
    void showWithLabelDeterminate();
    void pushShareView();

    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

signals:
    // An encoding ended: with the file written, or with the error the user was shown.
    void encodingFinished(const QString &path, const QString &error);

private:
    void loadView();
    int frameCount() const;
    void startMarkers(MarkerStepper::Order order, float interval);
    void stopMarkers();
    void showMarkers();
    void animate(const QList<QImage> &images);
    void markChanged();

    SharedFrameList m_capturedImages;
    int m_gifSize = 0; // the size the kept GIF was made at
    bool m_encoding = false;
    int m_playOrder = 0;                            // a PlayOrder value
    platform::BackgroundTask m_progressMover{this}; // moves the display along while an encoding runs
};
