/*
 * Lets the user pick one of the effects from a strip of toggle buttons and a quarter-turn
 * rotation, previewing both on the first captured frame. Done copies the frames, effect and angle,
 * disables every control and hands the work to a progress HUD, which rotates each frame and
 * applies the effect. The result returns on the application's event loop, is stored in the shared
 * m_lomoed list and goes to a new GifEditViewController, pushed at once if this screen is on top,
 * later if it is covered, or replaced by an alert if it has left the stack.
 */
#include "effects/ChooseLomoViewController.h"

#include "app/AppDelegate.h"
#include "app/NotificationNames.h"
#include "editor/GifEditViewController.h"
#include "effects/ImageHelper.h"
#include "effects/ImageRotation.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Bundle.h"
#include "platform/store/Localized.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Alert.h"
#include "platform/ui/EmbossLabel.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/SideStrip.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

using platform::Bundle;
using platform::L;

namespace {
// Long effect names shrink to fit their 100-point label instead of being cut.
constexpr int kMinLabelPixels = 11;
} // namespace

// m_lomoed is shared, so the editor pushed later reads the list this screen fills.
ChooseLomoViewController::ChooseLomoViewController(QWidget *parent)
    : platform::ViewController(parent), m_lomoed(std::make_shared<FrameList>())
{
    loadView();
}

ChooseLomoViewController::~ChooseLomoViewController()
{
    // The pass may still be running; its display waits for it before anything here goes.
    delete HUD.data();
    // Stops kRefreshLomo posts from reaching this object after it is gone.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void ChooseLomoViewController::loadView()
{
    // Fixed 768 by 1024 layout: bar 76 high, square preview from 76 to 844, effect strip below.
    resize(768, 1024);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    auto *bar = new platform::NavBar(platform::NavBar::Variant::Screen, L("LOMO"), this, kMinLabelPixels);
    backBtn = bar->setLeftButton(L("Back"), QRect(0, 0, 134, 76), QStringLiteral("cam_button_1_1.png"),
                                 QStringLiteral("cam_button_1_2.png"));
    connect(backBtn, &QAbstractButton::clicked, this, &ChooseLomoViewController::backBtnAction);
    setEscapeButton(backBtn);

    doneBtn = bar->setRightButton(L("Done"), QRect(618, 0, 150, 76), QStringLiteral("cam_button_5_1.png"),
                                  QStringLiteral("cam_button_5_2.png"));
    connect(doneBtn, &QAbstractButton::clicked, this, &ChooseLomoViewController::doneBtnAction);

    auto *stripBg = new platform::Label(this);
    stripBg->setGeometry(0, 844, 768, 180);
    stripBg->setScaledContents(true);
    stripBg->setPixmap(Bundle::pixmap(QStringLiteral("cam_lomo_bg.png")));

    auto *strip = new platform::SideStrip(this);
    strip->setObjectName(QStringLiteral("lomoStrip"));
    strip->setGeometry(0, 854, 768, 160);
    strip->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *content = new QWidget;
    // Fixed at 1728: a 15th button, index 14, starts at 14 + 114 × 14 = 1610 and ends at 1710.
    content->setFixedSize(1728, 160);
    const QPixmap mark = Bundle::pixmap(QStringLiteral("cam_lomo_selected.png"));
    for (int i = 0; i < ImageHelper::kEffectCount; ++i) {
        platform::EmbossLabel::title(content, QRect(14 + 114 * i, 110, 100, 25),
                                     L(ImageHelper::effectLabel(i)), 18, kMinLabelPixels);
        auto *btn = new platform::ImageButton(L(ImageHelper::effectLabel(i)), content);
        // Toggle buttons kept exclusive by hand: hiddenAllWhiteCase clears every one before the
        // chosen one is selected.
        btn->setToggle(true);
        // One effect of the fifteen is chosen.
        btn->setProperty(platform::Accessibility::kRoleProperty, QAccessible::RadioButton);
        btn->setSelected(i == 0);
        btn->setGeometry(14 + 114 * i, 10, 100, 100);
        btn->setImage(Bundle::pixmap(ImageHelper::effectThumbnail(i)));
        btn->setTag(i);
        connect(btn, &QAbstractButton::clicked, this, [this, i] { chooseLomo(i); });
        auto *case_ = new QLabel(btn);
        case_->setPixmap(mark);
        // The mark overlays the button from its top-left at its own size, or 100 by 100 without a
        // picture, and lets clicks through to the button.
        case_->setGeometry(QRect(QPoint(0, 0), mark.isNull() ? QSize(100, 100) : mark.size()));
        case_->setAttribute(Qt::WA_TransparentForMouseEvents);
        case_->setVisible(i == 0);
        lomoBtns.append(btn);
        whiteCase.append(case_);
    }
    strip->setWidget(content);
    // Both backgrounds stay clear so the strip picture behind shows through.
    strip->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    previewLomoImageView = new platform::Label(this);
    previewLomoImageView->setObjectName(QStringLiteral("lomoPreview"));
    previewLomoImageView->setAccessibleName(L("Preview"));
    previewLomoImageView->setGeometry(0, 76, 768, 768);
    previewLomoImageView->setScaledContents(true);

    rotateBtn = new platform::ImageButton(L("Rotate"), this);
    rotateBtn->setGeometry(667, 105, 74, 74);
    rotateBtn->setImageNamed(QStringLiteral("button_rotation.png"));
    connect(rotateBtn, &QAbstractButton::clicked, this, &ChooseLomoViewController::rotateBtnAction);

    // Any kRefreshLomo post, the rotate button's included, redraws the preview.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, notifications::kRefreshLomo, [this](const platform::Notification &) { refreshLomo(); });
}

int ChooseLomoViewController::chosenEffect() const
{
    return m_chosenEffect;
}

void ChooseLomoViewController::viewWillAppear(bool)
{
    // Clears the last visit's preview until showFirstFrame draws the new one.
    previewLomoImageView->clear();
}

void ChooseLomoViewController::viewDidAppear(bool)
{
    // Coming back on top with frames waiting pushes the editor instead of resetting the choice.
    if (m_editorPending) {
        pushEditor();
        return;
    }
    // Otherwise each appearance restarts at effect 0 and no rotation.
    m_chosenEffect = 0;
    hiddenAllWhiteCase();
    whiteCase.at(0)->setVisible(true);
    lomoBtns.at(0)->setSelected(true);
    degrees = 0;
    // The presenter fills the frames right after the push, which may have shown the screen already.
    QMetaObject::invokeMethod(this, &ChooseLomoViewController::showFirstFrame, Qt::QueuedConnection);
}

void ChooseLomoViewController::showFirstFrame()
{
    // The queued call may run after the screen has gone.
    if (!isAppeared())
        return;
    if (capturedImages.isEmpty()) {
        // Nothing to preview: the screen pops itself, but only while it is on top.
        if (auto *nav = navigationController(); nav && nav->topViewController() == this)
            nav->popViewControllerAnimated(true);
        return;
    }
    // Only the first frame is previewed; Done treats all of them alike.
    originalPreviewImage = capturedImages.first();
    showPreview();
}

void ChooseLomoViewController::hiddenAllWhiteCase()
{
    for (QLabel *c : std::as_const(whiteCase))
        c->setVisible(false);
    for (platform::ImageButton *b : std::as_const(lomoBtns))
        b->setSelected(false);
}

void ChooseLomoViewController::showPreview()
{
    if (originalPreviewImage.isNull())
        return;
    // Rotation comes first, then the effect; effect 0 shows the turned frame unfiltered.
    const QImage turned = imageRotatedByDegrees(originalPreviewImage, degrees);
    const int effect = chosenEffect();
    previewLomoImageView->setPixmap(
        QPixmap::fromImage(effect == 0 ? turned : ImageHelper::applyEffect(effect, turned)));
}

void ChooseLomoViewController::chooseLomo(int index)
{
    // No choice while a pass runs, and an index outside the strip is dropped.
    if (m_passing || index < 0 || index >= lomoBtns.size())
        return;
    if (auto *app = AppDelegate::shared())
        app->gifChanged = true;
    m_chosenEffect = index;
    showPreview();
    hiddenAllWhiteCase();
    whiteCase.at(index)->setVisible(true);
    lomoBtns.at(index)->setSelected(true);
}

void ChooseLomoViewController::refreshLomo()
{
    showPreview();
}

void ChooseLomoViewController::rotateBtnAction()
{
    if (m_passing)
        return;
    // A quarter turn more each time: 90, 180, 270, 360, then 90 again.
    degrees = float(m_nextRotation);
    m_nextRotation = m_nextRotation % 360 + 90;
    // Redraws through the notification rather than a direct call, reaching refreshLomo via the
    // observer set up in loadView.
    platform::NotificationCenter::defaultCenter().post(notifications::kRefreshLomo);
}

void ChooseLomoViewController::backBtnAction()
{
    if (m_passing)
        return;
    if (auto *nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void ChooseLomoViewController::setControlsEnabled(bool on)
{
    backBtn->setEnabled(on);
    doneBtn->setEnabled(on);
    rotateBtn->setEnabled(on);
    for (platform::ImageButton *b : std::as_const(lomoBtns))
        b->setEnabled(on);
}

void ChooseLomoViewController::doneBtnAction()
{
    if (m_passing)
        return;
    // With no frames Done acts as Back.
    if (capturedImages.isEmpty()) {
        backBtnAction();
        return;
    }
    // The pass works on what Done saw, whatever happens on screen meanwhile.
    const FrameList frames = capturedImages;
    const int effect = chosenEffect();
    const float angle = degrees;

    // m_passing blocks every action until the HUD's finished signal clears it.
    m_passing = true;
    setControlsEnabled(false);
    auto *hud = new platform::ProgressHud(this);
    HUD = hud;
    hud->setMode(platform::ProgressHud::Mode::Determinate);
    hud->setLabelText(L("Adding Lomo"));
    connect(hud, &platform::ProgressHud::finished, this, [this] {
        m_passing = false;
        setControlsEnabled(true);
    });
    // The hand-off reaches the chooser if it still exists, else the user is told.
    const QPointer<ChooseLomoViewController> self(this);
    hud->showWhileExecuting(
        [this, self, hud, frames, effect, angle] {
            FrameList out;
            out.reserve(frames.size());
            // Effect 0 only rotates and reports no progress; other effects show the HUD, prepare
            // once, then step progress by 1/n per frame, so 4 frames report 0.25, 0.5, 0.75, 1.
            if (effect == 0) {
                for (const QImage &f : frames)
                    out.append(imageRotatedByDegrees(f, angle));
            } else {
                hud->postShow();
                ImageHelper::prepareEffect(effect);
                float p = 0;
                for (const QImage &f : frames) {
                    out.append(ImageHelper::applyEffect(effect, imageRotatedByDegrees(f, angle)));
                    p += 1.0f / float(frames.size());
                    hud->postProgress(p);
                }
            }
            if (auto *app = AppDelegate::shared())
                app->LOMO_CHANGED = true;
            // Queued onto the application object, so push runs in its event loop; the QPointer is
            // null once this screen is destroyed, and then the alert is shown instead.
            QMetaObject::invokeMethod(
                qApp,
                [self, out] {
                    if (self)
                        self->push(out);
                    else
                        framesLost();
                },
                Qt::QueuedConnection);
        },
        true, false);
}

void ChooseLomoViewController::push(const FrameList &frames)
{
    *m_lomoed = frames;
    auto *nav = navigationController();
    // On top: push now; covered but still in the stack: wait for viewDidAppear; off the stack:
    // tell the user.
    if (nav && nav->topViewController() == this) {
        pushEditor();
    } else if (nav && nav->viewControllers().contains(this)) {
        m_editorPending = true; // kept until this screen is on top again
    } else {
        framesLost();
    }
}

void ChooseLomoViewController::framesLost()
{
    platform::Alert::show(QString(),
                          L("The frames could not be passed on to the editor, as their screen had closed. "
                            "Please make the GIF again."),
                          {L("OK")}, 0);
}

void ChooseLomoViewController::pushEditor()
{
    // Cleared first so the screen's next appearance does not push a second editor.
    m_editorPending = false;
    auto *nav = navigationController();
    auto *editor = new GifEditViewController;
    editor->setCapturedImages(m_lomoed);
    nav->pushViewController(editor, true);
}
