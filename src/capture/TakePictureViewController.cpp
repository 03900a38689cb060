/*
 * Drives the capture screen. Shots land as frame buffers in imageDataArray, and they come from one
 * of two places: a 300 ms burst timer (cameraAction, then captureSaveToArray) or single shots
 * (singleCapture). Both paths end in keepShot, which asks CaptureCounter what to do. Either it
 * grabs the GL view's frame and steps the countdown, or, on HandOn, pushNextView decodes every
 * held frame, squeezes it to 240 x 240 and hands it to ChooseLomoViewController. The sound trigger
 * polls the shared LevelMeter every second and fires a capture on a loud peak. coverChanged closes
 * and reopens the microphone as layers cover the screen or the window is minimised. imageDataArray
 * is dropped after each hand-off and recreated by whichever capture path runs next.
 */
#include "capture/TakePictureViewController.h"

#include "app/AppDelegate.h"
#include "app/HelpMarker.h"
#include "app/Screens.h"
#include "capture/ColorTrackingGLView.h"
#include "capture/ImagesPickerVC.h"
#include "effects/ChooseLomoViewController.h"
#include "library/LocalGifViewController.h"
#include "platform/device/Device.h"
#include "platform/device/LevelMeter.h"
#include "platform/device/SystemSound.h"
#include "platform/store/Bundle.h"
#include "platform/store/Localized.h"
#include "platform/store/Paths.h"
#include "platform/store/Plist.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Animation.h"
#include "platform/ui/FocusLayers.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ThumbSlider.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

using platform::Bundle;
using platform::L;

TakePictureViewController::TakePictureViewController(QWidget *parent) : platform::ViewController(parent)
{
    // The array exists before loadView. pushNextView resets it to null, which is why keepShot,
    // cameraAction and viewWillAppear recreate it before use.
    imageDataArray = std::make_unique<QList<QByteArray>>();
    loadView();
    // Only the camera layout loads the shutter sound. singleCapture, the one place that plays it,
    // returns early on the camera-less screen, so the null m_shutter is never reached there.
    if (!m_cameraLess) // loaded now, so that the first shot is heard too
        m_shutter = new platform::SystemSound(
            Bundle::path(QStringLiteral("shutter_sound"), QStringLiteral("wav")), this);
    // Any change of popovers, sheets, alerts or help pages runs coverChanged, so the microphone
    // follows what covers the screen.
    platform::FocusLayers::watch(this, [this] { coverChanged(); });
    // The filter is app-wide so that eventFilter sees the WindowStateChange of every window, the
    // host window included, not just this widget's.
    qApp->installEventFilter(this);
    // Quitting takes the window down next: the microphone is closed while everything still stands.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_soundTimer)
            m_soundTimer->stop();
        if (m_soundOn)
            platform::LevelMeter::sharedListener()->stop();
    });
    viewDidLoad();
}

// The timers are stopped and the camera delegate cleared first, so no timeout or
// processNewCameraFrame reaches an object being torn down. pickImageAlbums creates the popover
// without this as its parent, so it has to be deleted here.
TakePictureViewController::~TakePictureViewController()
{
    platform::FocusLayers::unwatch(this);
    if (m_captureTimer)
        m_captureTimer->stop();
    if (m_soundTimer)
        m_soundTimer->stop();
    if (m_soundOn)
        platform::LevelMeter::sharedListener()->stop();
    if (m_camera)
        m_camera->setDelegate(nullptr);
    if (m_popover)
        delete m_popover.data();
}

QString TakePictureViewController::platform() const
{
    return platform::Device::model();
}

void TakePictureViewController::viewDidLoad()
{
    // The plist is written once, with InstallTime in seconds since the epoch as a double. An
    // existing file is left untouched, so the first install time survives later launches.
    const QString rated = platform::Paths::library() + QStringLiteral("/rated.plist");
    if (!QFile::exists(rated)) {
        QVariantMap dict;
        dict.insert(QStringLiteral("InstallTime"), double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
        platform::Plist::write(rated, dict);
    }
    bool ok = false;
    // The version string is read as a float, so "3.2" gives 3.2, which is below 4.0. That shows
    // the alert, disables the shutter and stops here. A string that does not parse leaves ok false
    // and skips the check.
    const float version = platform::Device::deviceSystemVersion().toFloat(&ok);
    if (ok && version < 4.0f) {
        platform::Alert::show(QString(), QStringLiteral("抱歉，此软件需要iOS4.0以上"),
                              {QStringLiteral("好的")}, 0);
        if (camBtn)
            camBtn->setEnabled(false);
        return;
    }
    if (platform() != kCameraLessModel && m_camera)
        swapFrontAndBackCameras();
}

// --- Appearing ---

void TakePictureViewController::viewWillAppear(bool)
{
    // Each appearance starts a fresh run: the countdown goes back to kMaxFrames, the counter
    // resets, held frames are cleared, the burst flag drops and the sound trigger goes off. Retake
    // stays disabled until the first shot.
    if (m_camera)
        m_camera->startCamera();
    showNumber(kMaxFrames);
    m_counter.reset();
    if (!imageDataArray)
        imageDataArray = std::make_unique<QList<QByteArray>>();
    imageDataArray->clear();
    m_bursting = false;
    if (camBtn)
        camBtn->setImageNamed(QStringLiteral("cam_continuous_0_0.png"),
                              QStringLiteral("cam_continuous_0_2.png"));
    if (rightNextBtn)
        rightNextBtn->hide();
    // The trigger is always off on appearing. coverChanged depends on this when a minimised window
    // comes back.
    setSoundOff();
    if (soundBtn)
        soundBtn->setEnabled(true);
    for (QWidget *w : {static_cast<QWidget *>(imagePickerBtn), static_cast<QWidget *>(camSlider),
                       static_cast<QWidget *>(leftBtn), static_cast<QWidget *>(rightBtn)})
        if (w)
            w->setEnabled(true);
    if (resetNumberBtn)
        resetNumberBtn->setEnabled(false);
    // The loop above enabled the slider, so the camera-less screen disables it again along with
    // the shutter, single-shot and sound controls.
    if (m_cameraLess) {
        for (QWidget *w : {static_cast<QWidget *>(camBtn), static_cast<QWidget *>(camSingleBtn),
                           static_cast<QWidget *>(soundBtn), static_cast<QWidget *>(camSlider)})
            if (w)
                w->setEnabled(false);
    }
}

void TakePictureViewController::viewWillDisappear(bool)
{
    if (m_camera)
        m_camera->stopCamera();
    // Nothing listens while the screen is not shown; coming back switches the trigger off.
    if (m_soundOn)
        platform::LevelMeter::sharedListener()->stop();
    if (m_soundTimer)
        m_soundTimer->stop();
    // This pairs with the inhibit in soundBtnAction, so the screen saver is free again once the
    // screen leaves.
    m_screenSaver.release();
}

void TakePictureViewController::setSoundOff()
{
    if (soundBtn) {
        soundBtn->setImageNamed(QStringLiteral("button_sound_off.png"));
        soundBtn->setAccessibleName(L("Sound trigger off"));
        soundBtn->setSelected(false);
    }
    // The shared meter is only touched when the screen has a camera layout.
    if (!m_cameraLess)
        platform::LevelMeter::sharedListener()->stop();
    // listener is set only by checkSoundValue. Before the first poll it is null, and it is a
    // QPointer, so this block is skipped in both cases.
    if (listener) {
        listener->pause();
        listener->stop();
    }
    if (m_soundTimer)
        m_soundTimer->stop();
    m_screenSaver.release();
    m_soundOn = false;
    // The minimised mark is cleared so that the next trigger session starts without it.
    m_wasMinimised = false;
}

// --- Capture ---

void TakePictureViewController::swapFrontAndBackCameras()
{
    if (m_camera)
        m_camera->swapFrontAndBackCameras();
}

QImage TakePictureViewController::scaleFromImageToSize(const QImage &image, QSize size)
{
    // The picture is stretched to fill the size without keeping its aspect ratio. A 640 x 480
    // frame drawn into 240 x 240 is squeezed horizontally. The transparent fill shows only through
    // transparent source pixels.
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), size), image);
    return out;
}

QImage TakePictureViewController::cropImageFromImage(const QImage &image)
{
    return scaleFromImageToSize(image, QSize(240, 240));
}

void TakePictureViewController::pushNextView()
{
    // Frames that fail to decode are skipped. The rest are squeezed to 240 x 240 in the order they
    // were taken.
    auto *chooser = new ChooseLomoViewController;
    if (auto *nav = navigationController())
        nav->pushViewController(chooser, true);
    if (imageDataArray) {
        for (const QByteArray &block : *imageDataArray) {
            const QImage img = ColorTrackingGLView::imageWithBuffer(block);
            if (!img.isNull())
                chooser->capturedImages.append(cropImageFromImage(img));
        }
    }
    // With no navigation controller the chooser was never pushed, so it is deleted rather than
    // leaked.
    if (!chooser->navigationController())
        chooser->deleteLater();
    // After this, heldFrames() is 0 and hasFrameArray() is false until a capture path recreates
    // the array.
    imageDataArray.reset();
}

void TakePictureViewController::showNumber(int n)
{
    if (!numberView)
        return;
    // For n = 20 the digit image is "gif_nub_20.png". The accessible name is the plain number, so
    // it is read as "20".
    m_numberImage = QStringLiteral("gif_nub_%1.png").arg(n);
    numberView->setPixmap(Bundle::pixmap(m_numberImage));
    numberView->setAccessibleName(QString::number(n));
}

void TakePictureViewController::updateNumberTo(int n)
{
    if (!numberView)
        return;
    // The old digit is taken before showNumber replaces it. Nothing animates when animations are
    // off (ms <= 0) or when no digit was shown before.
    const QPixmap old = numberView->pixmap();
    showNumber(n);
    const int ms = platform::Animation::duration(250);
    if (ms <= 0 || old.isNull())
        return;
    // A push from the top: the new digit slides in as the old one leaves downwards.
    auto *leaving = new QLabel(m_numberBox);
    leaving->setGeometry(0, 0, 54, 54);
    leaving->setScaledContents(true);
    leaving->setPixmap(old);
    leaving->show();
    auto *out = new QPropertyAnimation(leaving, "pos", leaving);
    out->setDuration(ms);
    out->setEndValue(QPoint(0, 54));
    connect(out, &QPropertyAnimation::finished, leaving, &QObject::deleteLater);
    out->start();
    auto *in = new QPropertyAnimation(numberView, "pos", numberView);
    in->setDuration(ms);
    in->setStartValue(QPoint(0, -54));
    in->setEndValue(QPoint(0, 0));
    in->start(QAbstractAnimation::DeleteWhenStopped);
}

void TakePictureViewController::captureSaveToArray()
{
    // This is a burst tick. camBtn was disabled when the burst started and is enabled again once
    // the counter says the burst may stop, letting the user end it.
    const CaptureCounter::Shot shot = m_counter.shoot();
    if (m_counter.burstCanStop())
        camBtn->setEnabled(true);
    keepShot(shot);
}

void TakePictureViewController::singleCapture()
{
    if (m_cameraLess)
        return;
    // imageFrom is set to 0 here and in cameraAction, 1 in pickImageAlbums and 2 in
    // rightBtnAction.
    if (auto *app = AppDelegate::shared())
        app->imageFrom = 0;
    // The white flash stays up for 100 ms, then hiddenWhiteView hides it.
    flashView->show();
    QTimer::singleShot(100, this, &TakePictureViewController::hiddenWhiteView);
    const CaptureCounter::Shot shot = m_counter.shoot();
    if (m_counter.nextShows())
        rightNextBtn->show();
    resetNumberBtn->setEnabled(true);
    m_shutter->play();
    // The slider snaps to 0.8, the single-shot side that camSliderAction reads.
    camSlider->setValue(0.8f, true);
    keepShot(shot);
}

void TakePictureViewController::keepShot(CaptureCounter::Shot shot)
{
    // A shot past the limit grabs no frame. It stops any burst timer, re-enables the shutter and
    // hands the held frames on.
    if (shot == CaptureCounter::Shot::HandOn) {
        camBtn->setEnabled(true);
        if (m_captureTimer)
            m_captureTimer->stop();
        pushNextView();
        return;
    }
    updateNumberTo(m_counter.framesLeft());
    if (!imageDataArray)
        imageDataArray = std::make_unique<QList<QByteArray>>();
    imageDataArray->append(m_glView->glToUIImage());
}

void TakePictureViewController::hiddenWhiteView()
{
    if (flashView)
        flashView->hide();
}

void TakePictureViewController::cameraAction()
{
    if (m_cameraLess)
        return;
    if (auto *app = AppDelegate::shared())
        app->imageFrom = 0;
    soundBtn->setEnabled(false);
    // cameraAction toggles the burst. The first call disables the other controls and the shutter,
    // then starts a 300 ms timer that is created once and reused. The second call restores the
    // controls and hands the frames on. The sound button stays disabled until the next
    // viewWillAppear.
    if (!m_bursting) {
        setControlsBesideTheShutterEnabled(false);
        camBtn->setImageNamed(QStringLiteral("cam_continuous_0_1.png"),
                              QStringLiteral("cam_continuous_0_2.png"));
        camBtn->setEnabled(false);
        if (!imageDataArray)
            imageDataArray = std::make_unique<QList<QByteArray>>();
        if (!m_captureTimer) {
            m_captureTimer = new QTimer(this);
            m_captureTimer->setInterval(300);
            connect(m_captureTimer, &QTimer::timeout, this, &TakePictureViewController::captureSaveToArray);
        }
        m_captureTimer->start();
        m_bursting = true;
    } else {
        setControlsBesideTheShutterEnabled(true);
        if (m_captureTimer)
            m_captureTimer->stop();
        m_bursting = false;
        camBtn->setImageNamed(QStringLiteral("cam_continuous_0_0.png"),
                              QStringLiteral("cam_continuous_0_2.png"));
        pushNextView();
    }
}

void TakePictureViewController::setControlsBesideTheShutterEnabled(bool enabled)
{
    // There are no null checks here. This is reached only through cameraAction, after its
    // camera-less return, where all five controls exist.
    for (QWidget *w : {static_cast<QWidget *>(imagePickerBtn), static_cast<QWidget *>(camSlider),
                       static_cast<QWidget *>(leftBtn), static_cast<QWidget *>(rightBtn),
                       static_cast<QWidget *>(resetNumberBtn)})
        w->setEnabled(enabled);
}

void TakePictureViewController::camSliderAction()
{
    // The slider's value decides the mode. A value in [-1, 0] snaps to -0.8 and selects continuous
    // mode, for example -0.3. A value in (0, 1] snaps to 0.8 and selects single mode, for example
    // 0.3. A value outside [-1, 1] changes nothing.
    const float v = camSlider->value();
    if (v >= -1.0f && v <= 0.0f) {
        camSlider->setValue(-0.8f, true);
        m_bursting = false;
        camSingleBtn->hide();
        m_isContinuousMode = true;
        rightNextBtn->hide();
    } else if (v > 0.0f && v <= 1.0f) {
        camSlider->setValue(0.8f, true);
        camSingleBtn->show();
        m_isContinuousMode = false;
        if (m_counter.nextShows())
            rightNextBtn->show();
    }
}

// --- Album, saved GIFs, settings ---

void TakePictureViewController::dismissPopover()
{
    if (m_popover)
        m_popover->dismissPopoverAnimated(false);
}

void TakePictureViewController::pickImageAlbums()
{
    if (auto *app = AppDelegate::shared())
        app->imageFrom = 1;
    auto *picker = new ImagesPickerVC;
    picker->initwithPhotosLibarayWithNum(CaptureCounter::kMaxFrames);
    // The previous popover is released before it is replaced. m_popover is a QPointer, so a
    // popover deleted elsewhere leaves it null.
    if (m_popover)
        m_popover->deleteLater();
    m_popover = new platform::Popover(picker, QSize(320, 517));
    m_popover->setObjectName(QStringLiteral("albumPopover"));
    QWidget *anchorView = this;
    // The anchor rectangles are fixed coordinates. The camera-less screen anchors on its content
    // widget when one is found, otherwise on this.
    QRect anchor(65, 847, 10, 10);
    if (m_cameraLess) {
        if (auto *content = findChild<QWidget *>(QStringLiteral("cameraLessContent")))
            anchorView = content;
        anchor = QRect(384, 740, 10, 10);
    }
    m_popover->presentFromRect(anchor, anchorView, platform::Popover::Arrow::Down, true);
    picker->setParentVC(this);
}

void TakePictureViewController::rightBtnAction()
{
    if (auto *app = AppDelegate::shared())
        app->imageFrom = 2;
    if (auto *nav = navigationController())
        nav->pushViewController(new LocalGifViewController, true);
}

void TakePictureViewController::leftBtnAction()
{
    Screens::openSettings(this);
}

// --- Help ---

bool TakePictureViewController::shouldShowHelp() const
{
    return QFile::exists(platform::Paths::documents() + QLatin1Char('/') + kHelpMarker);
}

void TakePictureViewController::mirvoBtnAction()
{
    if (helpOverlay) {
        helpOverlay->show();
        helpOverlay->raise();
    }
}

void TakePictureViewController::homeHelpAction()
{
    HelpMarker::write(kHelpMarker);
    if (helpOverlay)
        helpOverlay->hide();
}

// --- Sound trigger ---

void TakePictureViewController::startListen()
{
    platform::LevelMeter::sharedListener()->listen();
}

bool TakePictureViewController::isMinimised() const
{
    const QWidget *host = platform::Window::host();
    // The screen counts as minimised when either its own window or the platform's host window is
    // minimised.
    return window()->isMinimized() || (host && host->isMinimized());
}

bool TakePictureViewController::isCovered() const
{
    return platform::FocusLayers::isCovered(this) || isMinimised();
}

bool TakePictureViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Only state changes of top-level widgets reach coverChanged. Every event is still passed on
    // to the base filter.
    if (event->type() == QEvent::WindowStateChange && platform::Accessibility::isWidget(watched) &&
        static_cast<QWidget *>(watched)->isWindow())
        coverChanged();
    return platform::ViewController::eventFilter(watched, event);
}

void TakePictureViewController::coverChanged()
{
    const bool covered = isCovered();
    // m_covered is updated even while the trigger is off. Turning the trigger on later therefore
    // compares against the real state.
    if (covered == m_covered)
        return;
    m_covered = covered;
    if (!m_soundOn || !isAppeared())
        return;
    // Under any layer nothing is heard: the microphone closes until it goes.
    // A minimised window shows nothing; coming back brings the screen into view, which switches the trigger
    // off.
    platform::LevelMeter *meter = platform::LevelMeter::sharedListener();
    if (covered) {
        meter->stop();
        // Once set, the mark stays through further covered events until setSoundOff clears it.
        m_wasMinimised = m_wasMinimised || isMinimised();
    } else if (m_wasMinimised) {
        setSoundOff();
    } else {
        meter->listen();
        // takeLevels drops the levels gathered before this point. Restarting the timer makes the
        // next poll a full second long.
        meter->takeLevels();
        // A sound is told by its peak against the poll's average, which a short first poll cannot do.
        if (m_soundTimer)
            m_soundTimer->start();
    }
}

void TakePictureViewController::checkSoundValue()
{
    // The pointer is refreshed on every tick. A covered screen closes the microphone and skips the
    // check.
    listener = platform::LevelMeter::sharedListener();
    if (isCovered()) {
        listener->stop();
        return;
    }
    listener->listen();
    if (!listener->isListening())
        return;
    // A GIF needs two frames: a burst holding fewer keeps running, and a sound heard meanwhile waits.
    if (m_isContinuousMode && m_bursting && heldFrames() < 2)
        return;
    const platform::LevelMeter::Levels levels = listener->takeLevels();
    average = levels.average;
    peak = levels.peak;
    // A sound counts when the peak exceeds 35 times the average. With an average of 2, a peak of
    // 71 fires and a peak of 70 does not. With an average of 0, any positive peak fires.
    if (!(peak > 35.0f * average))
        return;
    // The pause lasts until the next tick, whose listen() resumes it. In continuous mode, one
    // sound starts a burst and a later one stops it.
    listener->pause();
    if (m_isContinuousMode)
        cameraAction();
    else
        singleCapture();
}

void TakePictureViewController::soundBtnAction()
{
    if (!m_soundOn) {
        // Without a microphone the user is told, and the trigger stays off.
        if (!platform::LevelMeter::sharedListener()->isAvailable()) {
            platform::Alert::show(QString(), L("No microphone was found"), {L("OK")}, 0);
            return;
        }
        soundBtn->setImageNamed(QStringLiteral("button_sound_on.png"));
        soundBtn->setAccessibleName(L("Sound trigger on"));
        soundBtn->setSelected(true);
        m_screenSaver.inhibit(L("Listening for a sound to take pictures"));
        platform::LevelMeter *meter = platform::LevelMeter::sharedListener();
        meter->listen();
        meter->takeLevels(); // only what is heard from now on counts
        if (!m_soundTimer) {
            m_soundTimer = new QTimer(this);
            m_soundTimer->setInterval(1000);
            connect(m_soundTimer, &QTimer::timeout, this, &TakePictureViewController::checkSoundValue);
        }
        m_soundTimer->start();
        m_soundOn = true;
    } else {
        setSoundOff();
    }
}

// --- Retake ---

void TakePictureViewController::resetNumber()
{
    // The QPointer guard means a choice made after the screen is destroyed does nothing.
    platform::Alert::show(QString(), L("Retake all?"), {L("Cancel"), L("Yes")}, 0,
                          [self = QPointer<TakePictureViewController>(this)](int i) {
                              if (self)
                                  self->alertViewClickedButtonAtIndex(i);
                          });
}

void TakePictureViewController::alertViewClickedButtonAtIndex(int buttonIndex)
{
    // Only "Yes", at index 1, retakes. "Cancel" and any other index leave the held frames alone.
    if (buttonIndex != 1)
        return;
    showNumber(kMaxFrames);
    m_counter.reset();
    if (imageDataArray)
        imageDataArray->clear();
    if (resetNumberBtn)
        resetNumberBtn->setEnabled(false);
    if (rightNextBtn)
        rightNextBtn->hide();
}

void TakePictureViewController::rightNextBtnAction()
{
    pushNextView();
}

// --- Drawing ---

void TakePictureViewController::processNewCameraFrame(const QImage &pixelBuffer)
{
    // Frames are dropped until both the view and the camera exist. The flag passed along is
    // whether CameraType() returns 1.
    if (m_glView && m_camera)
        m_glView->drawCameraFrame(pixelBuffer, m_camera->CameraType() == 1);
}
