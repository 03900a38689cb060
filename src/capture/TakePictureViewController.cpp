#include "capture/TakePictureViewController.h"

#include "app/AppDelegate.h"
#include "app/Screens.h"
#include "capture/ColorTrackingGLView.h"
#include "capture/ImagesPickerVC.h"
#include "effects/ChooseLomoViewController.h"
#include "library/LocalGifViewController.h"
#include "platform/Alert.h"
#include "platform/Animation.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/EmbossLabel.h"
#include "platform/ImageButton.h"
#include "platform/LevelMeter.h"
#include "platform/Localized.h"
#include "platform/NavigationController.h"
#include "platform/Paths.h"
#include "platform/Plist.h"
#include "platform/Popover.h"
#include "platform/ScreenParts.h"
#include "platform/Sheet.h"
#include "platform/ThumbSlider.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

using platform::Bundle;
using platform::L;

namespace {
const QString kCameraLessModel = QStringLiteral("iPad1,1");
const QString kHelpMarker = QStringLiteral("seenhelphome.cache");

// The quad turns the camera's landscape frame a quarter turn clockwise to fill the portrait view.
const float squareVertices[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const float textureVertices[] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

enum Attrib { ATTRIB_VERTEX = 0, ATTRIB_TEXTUREPOSITON = 1, ATTRIB_ISFRONTCAM = 4 };

#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif
} // namespace

TakePictureViewController::TakePictureViewController(QWidget *parent) : platform::ViewController(parent)
{
    imageDataArray = std::make_unique<QList<QByteArray>>();
    loadView();
    viewDidLoad();
}

TakePictureViewController::~TakePictureViewController()
{
    if (m_captureTimer)
        m_captureTimer->stop();
    if (m_soundTimer)
        m_soundTimer->stop();
    if (m_camera)
        m_camera->setDelegate(nullptr);
    if (m_popover)
        delete m_popover.data();
    if (m_glView && m_glView->makeCurrent()) {
        QOpenGLFunctions *gl = m_glView->context()->functions();
        if (directDisplayProgram)
            gl->glDeleteProgram(directDisplayProgram);
        if (directDisplayProgramFront)
            gl->glDeleteProgram(directDisplayProgramFront);
    }
}

QString TakePictureViewController::platform() const
{
    return platform::Device::model();
}

// --- Building ---

QLabel *TakePictureViewController::imageView(const QString &name, const QRect &frame)
{
    QLabel *v = platform::imageView(this, frame, name);
    v->setObjectName(name);
    v->setAttribute(Qt::WA_TransparentForMouseEvents);
    return v;
}

platform::ImageButton *TakePictureViewController::button(const QString &objectName, const QRect &frame)
{
    platform::ImageButton *b = platform::imageButton(this, frame, {});
    b->setImageFit(platform::ImageButton::Fit::Center);
    b->setObjectName(objectName);
    return b;
}

void TakePictureViewController::loadView()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(30, 34, 39));
    setPalette(pal);
    resize(768, 1024);

    if (platform() == kCameraLessModel) {
        buildCameraLessLayout({});
        return;
    }
    m_camera = std::make_unique<ColorTrackingCamera>();
    if (!m_camera->hasDevices()) {
        m_camera.reset();
        buildCameraLessLayout(L("No camera was found. You can still make a GIF from your pictures."));
        return;
    }
    QString why;
    m_glView = ColorTrackingGLView::initWithFrame(QRect(64, 50, 640, 824), this, &why);
    bool programs = false;
    if (m_glView) {
        m_glView->setObjectName(QStringLiteral("glView"));
        programs = loadVertexShaderFragmentShaderForProgram(QStringLiteral("DirectDisplayShader"),
                                                            QStringLiteral("DirectDisplayShader"),
                                                            &directDisplayProgram) &&
                   loadVertexShaderFragmentShaderForProgram(QStringLiteral("DirectDisplayShaderFront"),
                                                            QStringLiteral("DirectDisplayShaderFront"),
                                                            &directDisplayProgramFront);
        if (!programs)
            why = QStringLiteral("the preview shaders cannot be built");
    }
    if (!m_glView || !programs) {
        // Without a preview nothing can be captured: never hand on blank frames.
        m_camera.reset();
        delete m_glView.data();
        buildCameraLessLayout(L("The camera preview could not start (%1). You can still make a GIF from your "
                                "pictures.")
                                  .arg(why));
        return;
    }
    buildCameraLayout();
}

void TakePictureViewController::buildCameraLessLayout(const QString &reason)
{
    m_cameraLess = true;
    // The reduced layout sits below where the device's status bar was.
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("cameraLessContent"));
    content->setGeometry(0, 20, 768, 1004);
    auto add = [content](QWidget *w) {
        w->setParent(content);
        return w;
    };
    add(imageView(QStringLiteral("ipad1_home_bg.jpg"), QRect(0, 0, 768, 938)));

    if (!reason.isEmpty()) {
        auto *msg = new QLabel(reason, content);
        msg->setObjectName(QStringLiteral("cameraMessage"));
        msg->setGeometry(80, 650, 609, 70);
        msg->setWordWrap(true);
        msg->setAlignment(Qt::AlignCenter);
        msg->setStyleSheet(
            QStringLiteral("color: rgb(154,164,174); font-size: 17px; background: transparent;"));
    }

    imagePickerBtn = button(QStringLiteral("imagePickerBtn"), QRect(80, 738, 609, 83));
    add(imagePickerBtn);
    imagePickerBtn->setBackgroundImageNamed(QStringLiteral("ipad1_home_picker.png"));
    imagePickerBtn->setBackgroundImageNamed(QStringLiteral("ipad1_home_picker_h.png"),
                                            platform::ImageButton::State::Highlighted);
    connect(imagePickerBtn, &QAbstractButton::clicked, this, &TakePictureViewController::pickImageAlbums);
    auto *icon = imageView(QStringLiteral("ipad1_home_picker_icon.png"), QRect(140, 20, 44, 44));
    icon->setParent(imagePickerBtn);
    auto *label = platform::EmbossLabel::title(imagePickerBtn, QRect(190, 0, 350, 86),
                                               L("Choose pictures from albums"), 28, 12);
    label->setObjectName(QStringLiteral("pickerLabel"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setShadow(QColor(0, 0, 0, 130), QPoint(0, -2));

    toolbar = add(imageView(QStringLiteral("ipad1_home_toolbar.png"), QRect(0, 918, 768, 86)));
    leftBtn = button(QStringLiteral("leftBtn"), QRect(0, 918, 100, 86));
    add(leftBtn);
    leftBtn->setImageNamed(QStringLiteral("gif_setting.png"));
    connect(leftBtn, &QAbstractButton::clicked, this, &TakePictureViewController::leftBtnAction);
    rightBtn = button(QStringLiteral("rightBtn"), QRect(668, 918, 100, 86));
    add(rightBtn);
    rightBtn->setImageNamed(QStringLiteral("gif_local.png"));
    connect(rightBtn, &QAbstractButton::clicked, this, &TakePictureViewController::rightBtnAction);
    rightNextBtn = button(QStringLiteral("rightNextBtn"), QRect(618, 918, 150, 86));
    add(rightNextBtn);
    rightNextBtn->setImageNamed(QStringLiteral("home_button_ok.png"), QStringLiteral("home_button_ok_h.png"));
    connect(rightNextBtn, &QAbstractButton::clicked, this, &TakePictureViewController::rightNextBtnAction);
    rightNextBtn->hide();
}

void TakePictureViewController::buildCameraLayout()
{
    m_glView->lower();
    flashView = imageView(QStringLiteral("gif_light.png"), QRect(64, 173, 640, 640));
    flashView->setProperty("tag", 130);
    flashView->hide();
    // The flash lies just above the camera image, under the camera body and the controls.
    flashView->lower();
    m_glView->lower();

    soundBtn = button(QStringLiteral("soundBtn"), QRect(569, 206, 74, 74));
    soundBtn->setImageNamed(QStringLiteral("button_sound_off.png"));
    soundBtn->setTag(1);
    connect(soundBtn, &QAbstractButton::clicked, this, &TakePictureViewController::soundBtnAction);
    m_isContinuousMode = true;

    imageView(QStringLiteral("cam_lomo_body_1.png"), QRect(0, 0, 768, 260));
    imageView(QStringLiteral("cam_lomo_body_2.png"), QRect(0, 260, 82, 420));
    imageView(QStringLiteral("cam_lomo_body_3.png"), QRect(686, 260, 82, 420));
    imageView(QStringLiteral("cam_lomo_body_4.png"), QRect(0, 680, 768, 258));

    auto *swap = button(QStringLiteral("cameraSwitchBtn"), QRect(573, 19, 160, 106));
    swap->setImageNamed(QStringLiteral("cam_change_1.png"), QStringLiteral("cam_change_2.png"));
    connect(swap, &QAbstractButton::clicked, this, &TakePictureViewController::swapFrontAndBackCameras);

    imagePickerBtn = button(QStringLiteral("imagePickerBtn"), QRect(0, 843, 140, 80));
    imagePickerBtn->setBackgroundImageNamed(QStringLiteral("loadpic_button_1"));
    imagePickerBtn->setBackgroundImageNamed(QStringLiteral("loadpic_button_2"),
                                            platform::ImageButton::State::Highlighted);
    connect(imagePickerBtn, &QAbstractButton::clicked, this, &TakePictureViewController::pickImageAlbums);

    imageView(QStringLiteral("recmode_sldr_bg_1.png"), QRect(304, 862, 160, 50));
    camSlider = new platform::ThumbSlider(platform::ThumbSlider::Report::OnRelease, this);
    camSlider->setObjectName(QStringLiteral("camSlider"));
    camSlider->setGeometry(304, 862, 160, 50);
    camSlider->setThumbImageNamed(QStringLiteral("recmode_sldr_paddling.png"));
    camSlider->setValue(-0.8f, false);
    connect(camSlider, &platform::ThumbSlider::valueChanged, this,
            &TakePictureViewController::camSliderAction);
    imageView(QStringLiteral("continuous.png"), QRect(271, 874, 26, 24));
    imageView(QStringLiteral("single.png"), QRect(471, 874, 26, 24));

    imageView(QStringLiteral("gif_number_bg.png"), QRect(675, 854, 54, 54));
    m_numberBox = new QWidget(this);
    m_numberBox->setGeometry(675, 854, 54, 54);
    m_numberBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    numberView = new QLabel(m_numberBox);
    numberView->setObjectName(QStringLiteral("numberView"));
    numberView->setGeometry(0, 0, 54, 54);
    numberView->setScaledContents(true);
    m_numberImage = QStringLiteral("gif_nub_20.png");
    numberView->setPixmap(Bundle::pixmap(m_numberImage));
    imageView(QStringLiteral("gif_nub_mask.png"), QRect(0, 812, 768, 126));

    resetNumberBtn = button(QStringLiteral("resetNumber"), QRect(676, 852, 54, 55));
    resetNumberBtn->setShowsTouchWhenHighlighted(true);
    resetNumberBtn->setEnabled(false);
    connect(resetNumberBtn, &QAbstractButton::clicked, this, &TakePictureViewController::resetNumber);

    toolbar = imageView(QStringLiteral("cam_bar_bg.png"), QRect(0, 938, 768, 86));

    camBtn = button(QStringLiteral("camBtn"), QRect(341, 938, 86, 86));
    camBtn->setImageNamed(QStringLiteral("cam_continuous_0_0.png"), QStringLiteral("cam_continuous_0_2.png"));
    camBtn->setTag(0);
    connect(camBtn, &QAbstractButton::clicked, this, &TakePictureViewController::cameraAction);
    camSingleBtn = button(QStringLiteral("camSingleBtn"), QRect(341, 938, 86, 86));
    camSingleBtn->setImageNamed(QStringLiteral("cam_single_0_1.png"), QStringLiteral("cam_single_0_2.png"));
    connect(camSingleBtn, &QAbstractButton::clicked, this, &TakePictureViewController::singleCapture);
    camSingleBtn->hide();

    leftBtn = button(QStringLiteral("leftBtn"), QRect(0, 938, 100, 86));
    leftBtn->setImageNamed(QStringLiteral("gif_setting.png"));
    connect(leftBtn, &QAbstractButton::clicked, this, &TakePictureViewController::leftBtnAction);
    rightBtn = button(QStringLiteral("rightBtn"), QRect(668, 938, 100, 86));
    rightBtn->setImageNamed(QStringLiteral("gif_local.png"));
    connect(rightBtn, &QAbstractButton::clicked, this, &TakePictureViewController::rightBtnAction);
    rightNextBtn = button(QStringLiteral("rightNextBtn"), QRect(618, 938, 150, 86));
    rightNextBtn->setImageNamed(QStringLiteral("home_button_ok.png"), QStringLiteral("home_button_ok_h.png"));
    connect(rightNextBtn, &QAbstractButton::clicked, this, &TakePictureViewController::rightNextBtnAction);
    rightNextBtn->hide();

    auto *logo = button(QStringLiteral("mirvoBtn"), QRect(50, 50, 230, 53));
    logo->setShowsTouchWhenHighlighted(true);
    connect(logo, &QAbstractButton::pressed, this, &TakePictureViewController::mirvoBtnAction);

    helpOverlay = button(QStringLiteral("helpOverlay"), QRect(0, 0, 768, 1024));
    helpOverlay->setTag(100);
    helpOverlay->setCursor(Qt::ArrowCursor);
    QString lang = platform::preferredLanguage();
    const QStringList langs =
        platform::UserDefaults::standard().value(QStringLiteral("AppleLanguages")).toStringList();
    if (!langs.isEmpty())
        lang = langs.first();
    helpOverlay->setImageNamed(lang == QLatin1String("zh-Hans") ? QStringLiteral("help_home.png")
                                                                : QStringLiteral("help_home_en.png"));
    connect(helpOverlay, &QAbstractButton::clicked, this, &TakePictureViewController::homeHelpAction);
    if (QFile::exists(platform::Paths::library() + QLatin1Char('/') + kHelpMarker))
        helpOverlay->hide();

    m_isContinuousMode = true;
    m_camera->setDelegate(this);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            tc_offset[2 * (3 * i + j)] = i * 0.003125f - 0.00625f;
            tc_offset[2 * (3 * i + j) + 1] = j * 0.0020833334f - 0.004166667f;
        }
    }
}

void TakePictureViewController::viewDidLoad()
{
    const QString rated = platform::Paths::library() + QStringLiteral("/rated.plist");
    if (!QFile::exists(rated)) {
        QVariantMap dict;
        dict.insert(QStringLiteral("InstallTime"), double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
        platform::Plist::write(rated, dict);
    }
    bool ok = false;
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
    if (m_camera)
        m_camera->startCamera();
    if (numberView) {
        m_numberImage = QStringLiteral("gif_nub_20.png");
        numberView->setPixmap(Bundle::pixmap(m_numberImage));
    }
    m_count = 0;
    if (!imageDataArray)
        imageDataArray = std::make_unique<QList<QByteArray>>();
    imageDataArray->clear();
    if (camBtn) {
        camBtn->setImageNamed(QStringLiteral("cam_continuous_0_0.png"),
                              QStringLiteral("cam_continuous_0_2.png"));
        camBtn->setTag(0);
    }
    if (rightNextBtn)
        rightNextBtn->hide();
    setSoundOff();
    if (soundBtn)
        soundBtn->setEnabled(true);
    for (QWidget *w : {static_cast<QWidget *>(imagePickerBtn), static_cast<QWidget *>(camSlider),
                       static_cast<QWidget *>(leftBtn), static_cast<QWidget *>(rightBtn)})
        if (w)
            w->setEnabled(true);
    if (resetNumberBtn)
        resetNumberBtn->setEnabled(false);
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
    if (m_soundTimer)
        m_soundTimer->stop();
    m_screenSaver.release();
}

void TakePictureViewController::setSoundOff()
{
    if (soundBtn)
        soundBtn->setImageNamed(QStringLiteral("button_sound_off.png"));
    if (!m_cameraLess)
        platform::LevelMeter::sharedListener()->stop();
    if (listener) {
        listener->pause();
        listener->stop();
    }
    if (m_soundTimer)
        m_soundTimer->stop();
    m_screenSaver.release();
    if (soundBtn)
        soundBtn->setTag(1);
}

// --- Capture ---

void TakePictureViewController::swapFrontAndBackCameras()
{
    if (m_camera)
        m_camera->swapFrontAndBackCameras();
}

QImage TakePictureViewController::scaleFromImageToSize(const QImage &image, QSize size)
{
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
    if (!chooser->navigationController())
        chooser->deleteLater();
    imageDataArray.reset();
}

void TakePictureViewController::updateNumberTo(int n)
{
    if (!numberView)
        return;
    const QPixmap old = numberView->pixmap();
    m_numberImage = QStringLiteral("gif_nub_%1.png").arg(n);
    numberView->setPixmap(Bundle::pixmap(m_numberImage));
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
    const int c = m_count;
    if (c <= 1) {
        m_count = c + 1;
    } else {
        camBtn->setEnabled(true);
        m_count = c + 1;
        if (c == kMaxFrames) {
            camBtn->setEnabled(true);
            if (m_captureTimer)
                m_captureTimer->stop();
            pushNextView();
            return;
        }
    }
    updateNumberTo(kMaxFrames - m_count);
    if (!imageDataArray)
        imageDataArray = std::make_unique<QList<QByteArray>>();
    imageDataArray->append(m_glView->glToUIImage());
}

void TakePictureViewController::singleCapture()
{
    if (m_cameraLess)
        return;
    if (auto *app = AppDelegate::shared())
        app->imageFrom = 0;
    flashView->show();
    QTimer::singleShot(100, this, &TakePictureViewController::hiddenWhiteView);
    if (m_count > 0)
        rightNextBtn->show();
    resetNumberBtn->setEnabled(true);
    if (!m_shutter) {
        m_shutter = new QSoundEffect(this);
        m_shutter->setSource(
            QUrl::fromLocalFile(Bundle::path(QStringLiteral("shutter_sound"), QStringLiteral("wav"))));
    }
    m_shutter->play();
    camSlider->setValue(0.8f, true);
    const int a = m_count;
    m_count = a + 1;
    if (a == kMaxFrames) {
        camBtn->setEnabled(true);
        pushNextView();
        return;
    }
    updateNumberTo(kMaxFrames - 1 - a);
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
    if (camBtn->tag() == 0) {
        for (QWidget *w : {static_cast<QWidget *>(imagePickerBtn), static_cast<QWidget *>(camSlider),
                           static_cast<QWidget *>(leftBtn), static_cast<QWidget *>(rightBtn),
                           static_cast<QWidget *>(resetNumberBtn)})
            w->setEnabled(false);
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
        camBtn->setTag(1);
    } else {
        for (QWidget *w : {static_cast<QWidget *>(imagePickerBtn), static_cast<QWidget *>(camSlider),
                           static_cast<QWidget *>(leftBtn), static_cast<QWidget *>(rightBtn),
                           static_cast<QWidget *>(resetNumberBtn)})
            w->setEnabled(true);
        if (m_captureTimer)
            m_captureTimer->stop();
        camBtn->setTag(0);
        camBtn->setImageNamed(QStringLiteral("cam_continuous_0_0.png"),
                              QStringLiteral("cam_continuous_0_2.png"));
        pushNextView();
    }
}

void TakePictureViewController::camSliderAction()
{
    const float v = camSlider->value();
    if (v >= -1.0f && v <= 0.0f) {
        camSlider->setValue(-0.8f, true);
        camBtn->setTag(0);
        camSingleBtn->hide();
        m_isContinuousMode = true;
        rightNextBtn->hide();
    } else if (v > 0.0f && v <= 1.0f) {
        camSlider->setValue(0.8f, true);
        camSingleBtn->show();
        m_isContinuousMode = false;
        if (m_count >= 2)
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
    picker->initwithPhotosLibarayWithNum(kMaxFrames);
    if (m_popover)
        m_popover->deleteLater();
    m_popover = new platform::Popover(picker, QSize(320, 517));
    m_popover->setObjectName(QStringLiteral("albumPopover"));
    QWidget *anchorView = this;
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
    QFile marker(platform::Paths::library() + QLatin1Char('/') + kHelpMarker);
    if (marker.open(QIODevice::WriteOnly))
        marker.close();
    if (helpOverlay)
        helpOverlay->hide();
}

// --- Sound trigger ---

void TakePictureViewController::startListen()
{
    platform::LevelMeter::sharedListener()->listen();
}

bool TakePictureViewController::overlayIsUp() const
{
    return (m_popover && m_popover->isPopoverVisible()) || !platform::Sheet::openSheets().isEmpty();
}

void TakePictureViewController::checkSoundValue()
{
    listener = platform::LevelMeter::sharedListener();
    // No shots behind the album popover, a sheet or an alert: the meter rests until they close.
    if (overlayIsUp() || !platform::Alert::openAlerts().isEmpty()) {
        listener->pause();
        return;
    }
    listener->listen();
    if (!listener->isListening())
        return;
    average = listener->averagePower();
    peak = listener->peakPower();
    if (!(peak > 35.0f * average))
        return;
    // A GIF needs two frames: a burst holding fewer keeps running.
    if (m_isContinuousMode && camBtn->tag() == 1 && heldFrames() < 2)
        return;
    listener->pause();
    if (m_isContinuousMode)
        cameraAction();
    else
        singleCapture();
}

void TakePictureViewController::soundBtnAction()
{
    if (soundBtn->tag() == 1) {
        if (!platform::LevelMeter::sharedListener()->isAvailable()) {
            platform::Alert::show(QString(), L("No microphone was found"), {L("OK")}, 0);
            return;
        }
        soundBtn->setImageNamed(QStringLiteral("button_sound_on.png"));
        m_screenSaver.inhibit(L("Listening for a sound to take pictures"));
        platform::LevelMeter::sharedListener()->listen();
        if (!m_soundTimer) {
            m_soundTimer = new QTimer(this);
            m_soundTimer->setInterval(1000);
            connect(m_soundTimer, &QTimer::timeout, this, &TakePictureViewController::checkSoundValue);
        }
        m_soundTimer->start();
        soundBtn->setTag(0);
    } else {
        setSoundOff();
    }
}

// --- Retake ---

void TakePictureViewController::resetNumber()
{
    platform::Alert::show(QString(), L("Retake all?"), {L("Cancel"), L("Yes")}, 0,
                          [self = QPointer<TakePictureViewController>(this)](int i) {
                              if (self)
                                  self->alertViewClickedButtonAtIndex(i);
                          });
}

void TakePictureViewController::alertViewClickedButtonAtIndex(int buttonIndex)
{
    if (buttonIndex != 1)
        return;
    if (numberView) {
        m_numberImage = QStringLiteral("gif_nub_20.png");
        numberView->setPixmap(Bundle::pixmap(m_numberImage));
    }
    m_count = 0;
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
    if (!m_glView || pixelBuffer.isNull() || !m_glView->makeCurrent())
        return;
    QOpenGLFunctions *gl = m_glView->context()->functions();
    const int w = pixelBuffer.width();
    const int h = pixelBuffer.height();
    gl->glGenTextures(1, &videoFrameTexture);
    gl->glBindTexture(GL_TEXTURE_2D, videoFrameTexture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const QImage bgra =
        pixelBuffer.format() == QImage::Format_ARGB32 || pixelBuffer.format() == QImage::Format_RGB32
            ? pixelBuffer
            : pixelBuffer.convertToFormat(QImage::Format_ARGB32);
    if (m_glView->context()->hasExtension(QByteArrayLiteral("GL_EXT_texture_format_BGRA8888"))) {
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, w, h, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                         bgra.constBits());
    } else {
        const QImage rgba = bgra.convertToFormat(QImage::Format_RGBA8888);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.constBits());
    }
    drawFrame();
    gl->glDeleteTextures(1, &videoFrameTexture);
    videoFrameTexture = 0;
}

void TakePictureViewController::drawFrame()
{
    if (!m_glView || !m_camera)
        return;
    const unsigned prog = m_camera->CameraType() == 1 ? directDisplayProgramFront : directDisplayProgram;
    m_glView->setDisplayFramebuffer();
    if (!prog)
        return;
    QOpenGLFunctions *gl = m_glView->context()->functions();
    gl->glUseProgram(prog);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, videoFrameTexture);
    const Uniforms u = m_uniforms.value(prog);
    gl->glUniform1i(u.videoFrame, 0);
    gl->glUniform2fv(u.tc_offset, 9, tc_offset);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glVertexAttribPointer(ATTRIB_VERTEX, 2, GL_FLOAT, GL_FALSE, 0, squareVertices);
    gl->glEnableVertexAttribArray(ATTRIB_VERTEX);
    gl->glVertexAttribPointer(ATTRIB_TEXTUREPOSITON, 2, GL_FLOAT, GL_FALSE, 0, textureVertices);
    gl->glEnableVertexAttribArray(ATTRIB_TEXTUREPOSITON);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_glView->presentFramebuffer();
}

bool TakePictureViewController::loadVertexShaderFragmentShaderForProgram(const QString &vertexName,
                                                                         const QString &fragmentName,
                                                                         unsigned *program)
{
    if (!m_glView || !m_glView->makeCurrent())
        return false;
    QOpenGLFunctions *gl = m_glView->context()->functions();
    GLuint vertShader = 0, fragShader = 0;
    *program = gl->glCreateProgram();
    auto failed = [&]() {
        if (vertShader)
            gl->glDeleteShader(vertShader);
        if (fragShader)
            gl->glDeleteShader(fragShader);
        if (*program)
            gl->glDeleteProgram(*program);
        *program = 0;
        return false;
    };
    if (!compileShaderTypeFile(&vertShader, GL_VERTEX_SHADER,
                               Bundle::path(vertexName, QStringLiteral("vsh"))))
        return failed();
    if (!compileShaderTypeFile(&fragShader, GL_FRAGMENT_SHADER,
                               Bundle::path(fragmentName, QStringLiteral("fsh"))))
        return failed();
    gl->glAttachShader(*program, vertShader);
    gl->glAttachShader(*program, fragShader);
    gl->glBindAttribLocation(*program, ATTRIB_VERTEX, "position");
    gl->glBindAttribLocation(*program, ATTRIB_ISFRONTCAM, "isfrontcam");
    gl->glBindAttribLocation(*program, ATTRIB_TEXTUREPOSITON, "inputTextureCoordinate");
    if (!linkProgram(*program))
        return failed();
    Uniforms u;
    u.videoFrame = gl->glGetUniformLocation(*program, "videoFrame");
    u.inputColor = gl->glGetUniformLocation(*program, "inputColor");
    u.threshold = gl->glGetUniformLocation(*program, "threshold");
    u.isfrontcam = gl->glGetUniformLocation(*program, "isfrontcam");
    u.tc_offset = gl->glGetUniformLocation(*program, "tc_offset");
    m_uniforms.insert(*program, u);
    gl->glDeleteShader(vertShader);
    gl->glDeleteShader(fragShader);
    return true;
}

bool TakePictureViewController::compileShaderTypeFile(unsigned *shader, unsigned type, const QString &file)
{
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray source = f.readAll();
    QOpenGLFunctions *gl = m_glView->context()->functions();
    *shader = gl->glCreateShader(type);
    const char *src = source.constData();
    const GLint len = GLint(source.size());
    gl->glShaderSource(*shader, 1, &src, &len);
    gl->glCompileShader(*shader);
    GLint status = 0;
    gl->glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (!status) {
        gl->glDeleteShader(*shader);
        *shader = 0;
        return false;
    }
    return true;
}

bool TakePictureViewController::linkProgram(unsigned prog)
{
    QOpenGLFunctions *gl = m_glView->context()->functions();
    gl->glLinkProgram(prog);
    GLint status = 0;
    gl->glGetProgramiv(prog, GL_LINK_STATUS, &status);
    return status != 0;
}

bool TakePictureViewController::validateProgram(unsigned prog)
{
    QOpenGLFunctions *gl = m_glView->context()->functions();
    gl->glValidateProgram(prog);
    GLint logLength = 0;
    gl->glGetProgramiv(prog, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0) {
        QByteArray log(logLength, '\0');
        gl->glGetProgramInfoLog(prog, logLength, &logLength, log.data());
    }
    GLint status = 0;
    gl->glGetProgramiv(prog, GL_VALIDATE_STATUS, &status);
    return status != 0;
}
