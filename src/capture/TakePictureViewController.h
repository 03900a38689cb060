#pragma once
#include "capture/CaptureCounter.h"
#include "capture/ColorTrackingCamera.h"
#include "capture/ColorTrackingGLView.h"
#include "platform/device/LevelMeter.h"
#include "platform/device/ScreenSaverInhibitor.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ViewController.h"

#include <QByteArray>
#include <QLatin1String>
#include <QList>
#include <QPointer>
#include <memory>

class QLabel;
class QTimer;
namespace platform {
class ImageButton;
class SystemSound;
class ThumbSlider;
} // namespace platform

// The capture screen, the root of the window's navigation: the live preview in a camera body, bursts,
// single shots and the sound trigger, up to 20 frames handed to the effect chooser. Without a usable
// camera it offers album import, saved GIFs and settings only. Its widgets are built in
// TakePictureViewControllerLayout.cpp, the preview's drawing is ColorTrackingGLView's.
class TakePictureViewController : public platform::ViewController, public ColorTrackingCameraDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxFrames = CaptureCounter::kMaxFrames;

    explicit TakePictureViewController(QWidget *parent = nullptr);
    ~TakePictureViewController() override;

    // Closes the album popover without animation.
    void dismissPopover();

    QString platform() const;
    void swapFrontAndBackCameras();
    static QImage scaleFromImageToSize(const QImage &image, QSize size);
    static QImage cropImageFromImage(const QImage &image);
    void pushNextView();
    void updateNumberTo(int n);
    void captureSaveToArray();
    void singleCapture();
    void cameraAction();
    void pickImageAlbums();
    void leftBtnAction();
    void rightBtnAction();
    void camSliderAction();
    bool shouldShowHelp() const;
    void mirvoBtnAction();
    void homeHelpAction();
    void hiddenWhiteView();
    void startListen();
    void checkSoundValue();
    void soundBtnAction();
    void alertViewClickedButtonAtIndex(int buttonIndex);
    void resetNumber();
    void rightNextBtnAction();

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Camera delegate.
    void cameraHasConnected() override {}
    void processNewCameraFrame(const QImage &pixelBuffer) override;

    // Accessors.
    ColorTrackingGLView *glView() const { return m_glView.data(); }
    ColorTrackingCamera *camera() const { return m_camera.get(); }
    int count() const { return m_counter.shots(); }
    int heldFrames() const { return imageDataArray ? int(imageDataArray->size()) : 0; }
    bool hasFrameArray() const { return imageDataArray != nullptr; }
    bool isContinuousMode() const { return m_isContinuousMode; }
    bool isBursting() const { return m_bursting; }
    bool isSoundTriggerOn() const { return m_soundOn; }
    bool isCameraLess() const { return m_cameraLess; }
    QString numberImage() const { return m_numberImage; }
    QTimer *captureTimer() const { return m_captureTimer; }
    QTimer *soundTimer() const { return m_soundTimer; }
    const platform::ScreenSaverInhibitor &screenSaver() const { return m_screenSaver; }
    platform::Popover *popoverController() const { return m_popover.data(); }
    float peak = 0;
    float average = 0;

private:
    static constexpr QLatin1String kCameraLessModel{"iPad1,1"};
    static constexpr QLatin1String kHelpMarker{"seenhelphome.cache"};

    // Layout.
    void loadView();
    void buildCameraLessLayout(const QString &reason);
    void buildCameraLayout();
    // Settings, saved GIFs and Next, over the toolbar image `background`, at `y` in `parent`.
    void buildToolbar(QWidget *parent, int y, const QString &background);
    QLabel *imageView(const QString &name, const QRect &frame, QWidget *parent = nullptr);
    platform::ImageButton *button(const QString &objectName, const QString &name, const QRect &frame,
                                  QWidget *parent = nullptr);

    void viewDidLoad();
    void setSoundOff();
    // The countdown digit for `n` frames left, read by its number.
    void showNumber(int n);
    // Grabs the frame of a shot, or hands the frames on when the shot is past the limit.
    void keepShot(CaptureCounter::Shot shot);
    // While a burst runs, the album, mode, settings, saved-GIF and retake controls rest.
    void setControlsBesideTheShutterEnabled(bool enabled);
    // A layer lies over the screen (the album popover, a sheet, an alert, an action sheet, a help page), or
    // the window is minimised.
    bool isCovered() const;
    bool isMinimised() const;
    // Watches every window's minimising and restoring.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The microphone listens only while the trigger is on and nothing covers the screen.
    void coverChanged();

    std::unique_ptr<QList<QByteArray>> imageDataArray;
    std::unique_ptr<ColorTrackingCamera> m_camera;
    QPointer<ColorTrackingGLView> m_glView;
    CaptureCounter m_counter;
    bool m_bursting = false;     // a burst's timer runs
    bool m_soundOn = false;      // the sound trigger listens
    bool m_covered = false;      // as coverChanged() last saw it
    bool m_wasMinimised = false; // minimised while the trigger was on
    QLabel *numberView = nullptr;
    QWidget *m_numberBox = nullptr;
    QString m_numberImage;
    QWidget *toolbar = nullptr;
    platform::ImageButton *camBtn = nullptr;
    platform::ImageButton *camSingleBtn = nullptr;
    platform::ThumbSlider *camSlider = nullptr;
    QPointer<platform::LevelMeter> listener;
    platform::ImageButton *soundBtn = nullptr;
    QTimer *m_soundTimer = nullptr;
    platform::ScreenSaverInhibitor m_screenSaver;
    QTimer *m_captureTimer = nullptr;
    bool m_isContinuousMode = true;
    platform::ImageButton *rightNextBtn = nullptr;
    platform::ImageButton *leftBtn = nullptr;
    platform::ImageButton *rightBtn = nullptr;
    platform::ImageButton *imagePickerBtn = nullptr;
    platform::ImageButton *resetNumberBtn = nullptr;
    platform::ImageButton *helpOverlay = nullptr;
    QLabel *flashView = nullptr;
    QPointer<platform::Popover> m_popover;
    platform::SystemSound *m_shutter = nullptr;
    bool m_cameraLess = false;
};
