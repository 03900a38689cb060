// The capture screen's widgets: the camera body with its controls, or the reduced layout without a camera.
#include "capture/TakePictureViewController.h"

#include "app/HelpMarker.h"
#include "platform/store/Bundle.h"
#include "platform/store/Localized.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/EmbossLabel.h"
#include "platform/ui/FocusLayers.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenParts.h"
#include "platform/ui/ThumbSlider.h"

#include <QLabel>

using platform::Bundle;
using platform::L;

// Creates a picture label on `parent`, or on the controller when `parent` is null, and uses the
// image name as its object name. The label ignores mouse events, so clicks go through to widgets
// beneath it, such as the sound button, which is made before the camera body pictures that overlap
// it.
QLabel *TakePictureViewController::imageView(const QString &name, const QRect &frame, QWidget *parent)
{
    QLabel *v = platform::imageView(parent ? parent : this, frame, name);
    v->setObjectName(name);
    v->setAttribute(Qt::WA_TransparentForMouseEvents);
    return v;
}

// `name` is the localized label handed to the button, and `objectName` is what identifies the
// button. The empty last argument leaves it without an image, so each caller sets its own images
// right after. The image is centred in the frame, not stretched.
platform::ImageButton *TakePictureViewController::button(const QString &objectName, const QString &name,
                                                         const QRect &frame, QWidget *parent)
{
    platform::ImageButton *b = platform::imageButton(parent ? parent : this, name, frame, {});
    b->setImageFit(platform::ImageButton::Fit::Center);
    b->setObjectName(objectName);
    return b;
}

// Chooses between three cases. A model with no camera, no camera devices, or a preview view that
// fails all lead to the reduced layout with a different reason. `buildCameraLayout` is reached
// only when both `m_camera` and `m_glView` are set, because it uses both without checking them.
void TakePictureViewController::loadView()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(30, 34, 39));
    setPalette(pal);
    // Every frame in both layouts is an absolute rectangle inside this fixed 768×1024 area.
    resize(768, 1024);

    if (platform() == kCameraLessModel) {
        // An empty reason means the reduced layout shows no message line for this model.
        buildCameraLessLayout({});
        return;
    }
    m_camera = std::make_unique<ColorTrackingCamera>();
    if (!m_camera->hasDevices()) {
        // Releasing the camera before the reduced layout means `m_camera` is null whenever that
        // layout is shown.
        m_camera.reset();
        buildCameraLessLayout(L("No camera was found. You can still make a GIF from your pictures."));
        return;
    }
    // `why` collects the failure text from `initWithFrame` or `loadPrograms`, and the message
    // below puts it in place of %1.
    QString why;
    m_glView = ColorTrackingGLView::initWithFrame(QRect(64, 50, 640, 824), this, &why);
    if (m_glView) {
        m_glView->setObjectName(QStringLiteral("glView"));
        if (!m_glView->loadPrograms(&why)) {
            // Without a preview nothing can be captured: never hand on blank frames.
            delete m_glView.data();
        }
    }
    // Without a working preview view the camera is released too, and the screen offers only album
    // pictures.
    if (!m_glView) {
        m_camera.reset();
        buildCameraLessLayout(L("The camera preview could not start (%1). You can still make a GIF from your "
                                "pictures.")
                                  .arg(why));
        return;
    }
    buildCameraLayout();
}

// Both layouts use this to place a background strip and three buttons in one row at height `y`
// inside `parent`. Saved GIFs (x 668, width 100) and Next (x 618, width 150) share the right
// corner. Next starts hidden, so only Saved GIFs shows at first. The widgets are stored in
// members, so one controller builds one toolbar.
void TakePictureViewController::buildToolbar(QWidget *parent, int y, const QString &background)
{
    toolbar = imageView(background, QRect(0, y, 768, 86), parent);
    leftBtn = button(QStringLiteral("leftBtn"), L("Settings"), QRect(0, y, 100, 86), parent);
    leftBtn->setImageNamed(QStringLiteral("gif_setting.png"));
    connect(leftBtn, &QAbstractButton::clicked, this, &TakePictureViewController::leftBtnAction);
    rightBtn = button(QStringLiteral("rightBtn"), L("Saved GIFs"), QRect(668, y, 100, 86), parent);
    rightBtn->setImageNamed(QStringLiteral("gif_local.png"));
    connect(rightBtn, &QAbstractButton::clicked, this, &TakePictureViewController::rightBtnAction);
    rightNextBtn = button(QStringLiteral("rightNextBtn"), L("Next"), QRect(618, y, 150, 86), parent);
    rightNextBtn->setImageNamed(QStringLiteral("home_button_ok.png"), QStringLiteral("home_button_ok_h.png"));
    connect(rightNextBtn, &QAbstractButton::clicked, this, &TakePictureViewController::rightNextBtnAction);
    rightNextBtn->hide();
}

// The background goes on the controller at y 0. `content` is moved down 20 px and is 1004 tall, so
// 20 + 1004 reaches the bottom edge at 1024. The toolbar at 918 inside `content` ends up at 938 in
// the window, the same row the camera layout uses.
void TakePictureViewController::buildCameraLessLayout(const QString &reason)
{
    m_cameraLess = true;
    // The reduced layout sits below where the device's status bar was; its background fills the window.
    imageView(QStringLiteral("ipad1_home_bg.jpg"), QRect(0, 0, 768, 958));
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("cameraLessContent"));
    content->setGeometry(0, 20, 768, 1004);

    // Without a reason, as on the camera-less model, no message label is created.
    if (!reason.isEmpty()) {
        auto *msg = new QLabel(reason, content);
        msg->setObjectName(QStringLiteral("cameraMessage"));
        msg->setGeometry(80, 650, 609, 70);
        msg->setWordWrap(true);
        msg->setAlignment(Qt::AlignCenter);
        msg->setStyleSheet(
            QStringLiteral("color: rgb(154,164,174); font-size: 17px; background: transparent;"));
    }

    // The icon and the embossed title are children of the picker button, so their frames are
    // measured from the button's corner. The title is transparent to the mouse, so a click on the
    // text still presses the button.
    imagePickerBtn = button(QStringLiteral("imagePickerBtn"), L("Choose pictures from albums"),
                            QRect(80, 738, 609, 83), content);
    imagePickerBtn->setBackgroundImageNamed(QStringLiteral("ipad1_home_picker.png"));
    imagePickerBtn->setBackgroundImageNamed(QStringLiteral("ipad1_home_picker_h.png"),
                                            platform::ImageButton::State::Highlighted);
    connect(imagePickerBtn, &QAbstractButton::clicked, this, &TakePictureViewController::pickImageAlbums);
    imageView(QStringLiteral("ipad1_home_picker_icon.png"), QRect(140, 20, 44, 44), imagePickerBtn);
    auto *label = platform::EmbossLabel::title(imagePickerBtn, QRect(190, 0, 350, 86),
                                               L("Choose pictures from albums"), 28, 12);
    label->setObjectName(QStringLiteral("pickerLabel"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setShadow(QColor(0, 0, 0, 130), QPoint(0, -2));

    buildToolbar(content, 918, QStringLiteral("ipad1_home_toolbar.png"));
}

// Expects `m_glView` and `m_camera` to be set by `loadView`. Widgets created later lie above
// earlier siblings, and `lower()` sends a widget to the bottom. That order decides what covers
// what on this screen.
void TakePictureViewController::buildCameraLayout()
{
    m_glView->lower();
    flashView = imageView(QStringLiteral("gif_light.png"), QRect(64, 173, 640, 640));
    flashView->hide();
    // The flash lies just above the camera image, under the camera body and the controls.
    flashView->lower();
    // Lowering the preview a second time, after the flash, puts it back beneath the flash. Without
    // this, the flash would end up under the preview and never be seen.
    m_glView->lower();

    // The sound trigger starts off, as a toggle with the "off" picture. Continuous mode matches
    // the slider's starting stop further down.
    soundBtn = button(QStringLiteral("soundBtn"), L("Sound trigger off"), QRect(569, 206, 74, 74));
    soundBtn->setImageNamed(QStringLiteral("button_sound_off.png"));
    soundBtn->setToggle(true);
    connect(soundBtn, &QAbstractButton::clicked, this, &TakePictureViewController::soundBtnAction);
    m_isContinuousMode = true;

    // Four pieces frame the preview: a top band from 0 to 260, left and right strips 82 px wide
    // from 260 to 680, and a bottom band from 680 to 938.
    imageView(QStringLiteral("cam_lomo_body_1.png"), QRect(0, 0, 768, 260));
    imageView(QStringLiteral("cam_lomo_body_2.png"), QRect(0, 260, 82, 420));
    imageView(QStringLiteral("cam_lomo_body_3.png"), QRect(686, 260, 82, 420));
    imageView(QStringLiteral("cam_lomo_body_4.png"), QRect(0, 680, 768, 258));

    auto *swap = button(QStringLiteral("cameraSwitchBtn"), L("Switch camera"), QRect(573, 19, 160, 106));
    swap->setImageNamed(QStringLiteral("cam_change_1.png"), QStringLiteral("cam_change_2.png"));
    connect(swap, &QAbstractButton::clicked, this, &TakePictureViewController::swapFrontAndBackCameras);

    imagePickerBtn = button(QStringLiteral("imagePickerBtn"), L("Album"), QRect(0, 843, 140, 80));
    imagePickerBtn->setBackgroundImageNamed(QStringLiteral("loadpic_button_1"));
    imagePickerBtn->setBackgroundImageNamed(QStringLiteral("loadpic_button_2"),
                                            platform::ImageButton::State::Highlighted);
    connect(imagePickerBtn, &QAbstractButton::clicked, this, &TakePictureViewController::pickImageAlbums);

    // The slider lies on its own background picture, in the same rectangle. It reports only when
    // the thumb is released. Its two stops are -0.8 for continuous and 0.8 for single shot. It
    // starts on the continuous stop, matching `m_isContinuousMode` and the continuous shutter,
    // which is the one shown first.
    imageView(QStringLiteral("recmode_sldr_bg_1.png"), QRect(304, 862, 160, 50));
    camSlider = new platform::ThumbSlider(platform::ThumbSlider::Report::OnRelease, this);
    camSlider->setObjectName(QStringLiteral("camSlider"));
    camSlider->setAccessibleName(L("Capture mode"));
    camSlider->setAccessibleDescription(L("Left: continuous, right: single shot"));
    camSlider->setKeyStep(1.6f); // one key goes from one mode to the other
    camSlider->setStops({{-0.8f, L("continuous")}, {0.8f, L("single shot")}});
    camSlider->setGeometry(304, 862, 160, 50);
    camSlider->setThumbImageNamed(QStringLiteral("recmode_sldr_paddling.png"));
    camSlider->setValue(-0.8f, false);
    connect(camSlider, &platform::ThumbSlider::valueChanged, this,
            &TakePictureViewController::camSliderAction);
    imageView(QStringLiteral("continuous.png"), QRect(271, 874, 26, 24));
    imageView(QStringLiteral("single.png"), QRect(471, 874, 26, 24));

    // The frame counter has three layers: a background picture, a container transparent to the
    // mouse holding the number label, and the nub mask created afterwards over the strip from 812
    // to 938. The counter starts at `kMaxFrames`.
    imageView(QStringLiteral("gif_number_bg.png"), QRect(675, 854, 54, 54));
    m_numberBox = new QWidget(this);
    m_numberBox->setGeometry(675, 854, 54, 54);
    m_numberBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    numberView = new platform::Label(m_numberBox);
    numberView->setObjectName(QStringLiteral("numberView"));
    numberView->setGeometry(0, 0, 54, 54);
    numberView->setScaledContents(true);
    numberView->setProperty(platform::Accessibility::kRoleProperty, QAccessible::StaticText);
    numberView->setAccessibleDescription(L("Frames left"));
    showNumber(kMaxFrames);
    imageView(QStringLiteral("gif_nub_mask.png"), QRect(0, 812, 768, 126));

    // Created after the mask, so it lies above it, at almost the counter's own spot.
    resetNumberBtn = button(QStringLiteral("resetNumber"), L("Retake all"), QRect(676, 852, 54, 55));
    resetNumberBtn->setShowsTouchWhenHighlighted(true);
    resetNumberBtn->setEnabled(false);
    connect(resetNumberBtn, &QAbstractButton::clicked, this, &TakePictureViewController::resetNumber);

    // At y 938 with height 86, the toolbar reaches the window's bottom edge at 1024.
    buildToolbar(this, 938, QStringLiteral("cam_bar_bg.png"));

    // Both shutters share the gap in the middle of the toolbar (341 to 427), between Settings and
    // Next. The single-shot one starts hidden, so one shutter is visible at a time.
    camBtn = button(QStringLiteral("camBtn"), L("Shutter"), QRect(341, 938, 86, 86));
    camBtn->setImageNamed(QStringLiteral("cam_continuous_0_0.png"), QStringLiteral("cam_continuous_0_2.png"));
    connect(camBtn, &QAbstractButton::clicked, this, &TakePictureViewController::cameraAction);
    camSingleBtn = button(QStringLiteral("camSingleBtn"), L("Shutter"), QRect(341, 938, 86, 86));
    camSingleBtn->setImageNamed(QStringLiteral("cam_single_0_1.png"), QStringLiteral("cam_single_0_2.png"));
    connect(camSingleBtn, &QAbstractButton::clicked, this, &TakePictureViewController::singleCapture);
    camSingleBtn->hide();

    auto *logo = button(QStringLiteral("mirvoBtn"), L("Help"), QRect(50, 50, 230, 53));
    logo->setShowsTouchWhenHighlighted(true);
    // The logo reacts on press rather than on a completed click.
    connect(logo, &QAbstractButton::pressed, this, &TakePictureViewController::mirvoBtnAction);

    // Made last and covering the whole 768×1024, so it lies above every other widget. The picture
    // follows the system's preferred language unless the stored `AppleLanguages` list has a first
    // entry, which takes precedence. "zh-Hans" picks the Chinese picture, and any other value
    // picks the English one. The overlay starts hidden once the help marker exists.
    helpOverlay = button(QStringLiteral("helpOverlay"), L("Close help"), QRect(0, 0, 768, 1024));
    helpOverlay->setCursor(Qt::ArrowCursor);
    QString lang = platform::preferredLanguage();
    const QStringList langs =
        platform::UserDefaults::standard().value(QStringLiteral("AppleLanguages")).toStringList();
    if (!langs.isEmpty())
        lang = langs.first();
    helpOverlay->setImageNamed(lang == QLatin1String("zh-Hans") ? QStringLiteral("help_home.png")
                                                                : QStringLiteral("help_home_en.png"));
    helpOverlay->setAccessibleDescription(L(
        "Shoot, style, share: up to 20 frames make one GIF. The shutter takes a burst, or one shot per tap "
        "with the mode switch beside it; the sound trigger lets a clap take the shot. The counter shows the "
        "frames left. Album uses pictures from your albums; Settings and your saved GIFs are at the "
        "bottom corners. The logo shows this help again."));
    connect(helpOverlay, &QAbstractButton::clicked, this, &TakePictureViewController::homeHelpAction);
    if (HelpMarker::exists(kHelpMarker))
        helpOverlay->hide();
    platform::FocusLayers::holdWhileShown(helpOverlay);

    m_isContinuousMode = true;
    // Only the camera layout gives the camera a delegate, because the reduced layouts keep no
    // camera.
    m_camera->setDelegate(this);
}
