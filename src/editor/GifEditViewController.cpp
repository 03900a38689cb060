/*
 * Runs the GIF edit screen. The captured frames, capped at `kMarkers`, appear as toggle
 * thumbnails, and the kept ones play in the preview at the chosen speed and play order.
 * `imageConvertYesOrNo` holds the kept flags, `showImagesArray` the kept frames, and
 * `capturedImagesReverse`/`capturedImagesABA` the sequences built from them. `viewDidAppear`
 * rebuilds the thumbnails and resets speed and order, and `viewDidDisappear` removes them. Done
 * either refuses, shows the existing GIF again, or encodes on a background task while a second
 * task moves the progress display; the two share one `EncodeOutcome`.
 */
#include "editor/GifEditViewController.h"

#include "app/AppDelegate.h"
#include "app/HelpMarker.h"
#include "app/NotificationNames.h"
#include "app/Screens.h"
#include "editor/AnimatedImageView.h"
#include "editor/EncodeProgress.h"
#include "editor/GifEncoder.h"
#include "editor/PlayOrder.h"
#include "editor/SpeedStop.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Bundle.h"
#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"
#include "platform/ui/FlipTransition.h"
#include "platform/ui/FocusLayers.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/ScreenParts.h"
#include "platform/ui/ThumbSlider.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QThread>
#include <memory>

using platform::Bundle;
using platform::imageView;
using platform::L;

namespace {
const QString kHelpMarker = QStringLiteral("seenhelpedit.cache");

// Lays thumbnails out in two rows of ten, 59 px apart from x 93. Index 12, for example, goes to x
// 93 + 59×2 = 211 in the second row at y 827. Indices 0 to 19 each get their own place; from 20 on
// they repeat places in the second row.
QRect thumbnailFrame(int i)
{
    return QRect(93 + 59 * (i % 10), i < 10 ? 760 : 827, 52, 59);
}

void setAlpha(QWidget *w, qreal alpha)
{
    // At full opacity the effect is removed, not kept at 1.0. `setGraphicsEffect` deletes the
    // previous effect, so toggling a thumbnail again and again never stacks effects.
    if (alpha >= 1.0) {
        w->setGraphicsEffect(nullptr);
        return;
    }
    auto *fx = new QGraphicsOpacityEffect(w);
    fx->setOpacity(alpha);
    w->setGraphicsEffect(fx);
}

// What an encoding hands back to the screen, shared by the encoding and the display's mover.
struct EncodeOutcome {
    // Both tasks write `progress`. The encoding task fills `result` and `path`, and the finished
    // handler reads them on the screen's side once the display ends.
    EncodeProgress progress;
    GifEncoder::Result result;
    QString path;
};

// Moves the progress display on once a second while the encoding runs, creeping by 0.04 after every third
// unchanged sample; stops as soon as the encoding says so.
void moveProgress(const platform::BackgroundTask &task, const std::shared_ptr<EncodeOutcome> &outcome,
                  const QPointer<platform::ProgressHud> &hud)
{
    ProgressStallCounter stalls;
    // The loop ends when the task is cancelled or the encoding sets progress to 1.
    const auto running = [&] { return !task.isCancelled() && outcome->progress.value() < 1.0f; };
    while (running()) {
        // The value is read now and handed to `task.post`. The `QPointer` check skips the update
        // if the display has been deleted in the meantime.
        task.post([hud, value = outcome->progress.value()] {
            if (hud)
                hud->setProgress(value);
        });
        // Only whether `sample` returns a value matters here. The step is added to the real
        // progress, which may have moved, not to the value returned. For example, samples of 0.3,
        // 0.3, 0.3 and 0.3 count stalls on the second, third and fourth, so 0.04 is added after
        // the fourth.
        if (stalls.sample(outcome->progress.value()))
            outcome->progress.addDouble(0.04);
        // Sleeps for one second in twenty 50 ms slices, checking between slices, so a finished or
        // cancelled encoding is noticed within about 50 ms.
        for (int i = 0; i < 20 && running(); ++i)
            QThread::msleep(50);
    }
}
} // namespace

// Refuses with 0 or 1 kept frames. With a GIF already made, unchanged since, and made at the
// current size, it shows that GIF again. Anything else, such as a size change since the last GIF,
// encodes anew.
GifEditViewController::DoneAction GifEditViewController::doneDecision(int usedFrames, bool hasGif,
                                                                      bool gifChanged, int gifMadeAtSize,
                                                                      int currentSize)
{
    if (usedFrames <= 1)
        return DoneAction::Refuse;
    if (hasGif && !gifChanged && gifMadeAtSize == currentSize)
        return DoneAction::Represent;
    return DoneAction::Encode;
}

GifEditViewController::GifEditViewController(QWidget *parent)
    : platform::ViewController(parent), imageConvertYesOrNo(40, true),
      m_capturedImages(std::make_shared<FrameList>())
{
    // The three timers do the same tick. `startMarkers` stops all three and then starts only the
    // one for the current order.
    connect(&gifBoxABTimer, &QTimer::timeout, this, [this] {
        markers.tick(imageConvertYesOrNo);
        showMarkers();
    });
    connect(&gifBoxBATimer, &QTimer::timeout, this, [this] {
        markers.tick(imageConvertYesOrNo);
        showMarkers();
    });
    connect(&gifBoxABATimer, &QTimer::timeout, this, [this] {
        markers.tick(imageConvertYesOrNo);
        showMarkers();
    });
    loadView();
}

GifEditViewController::~GifEditViewController()
{
    // An encoding may still run; its display waits for it before anything here goes.
    delete HUD.data();
    // Removing the observer keeps the "back home" notification away from a destroyed screen.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

namespace {
QString playOrderName(int order)
{
    switch (order) {
    case PlayOrder::Reverse:
        return L("Play order: reverse");
    case PlayOrder::ForwardAndBack:
        return L("Play order: forward and back");
    default:
        return L("Play order: forward");
    }
}

QString frameName(int index, bool used)
{
    // Names count from one, so index 0 reads "Frame 1".
    return (used ? L("Frame %1, kept") : L("Frame %1, left out")).arg(index + 1);
}
} // namespace

void GifEditViewController::loadView()
{
    resize(768, 1024);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    imageView(this, QRect(0, 76, 768, 872), QStringLiteral("gif_bg.png"));
    auto *bar = new platform::NavBar(platform::NavBar::Variant::Screen, L("Preview"), this);
    imageView(this, QRect(0, 948, 768, 76), QStringLiteral("toolbar_76.png"), platform::ImageFit::Natural);

    backBtn = bar->setLeftButton(L("Back"), QRect(0, 0, 134, 76), QStringLiteral("cam_button_1_1.png"),
                                 QStringLiteral("cam_button_1_2.png"));
    connect(backBtn, &QAbstractButton::clicked, this, &GifEditViewController::backBtnAction);
    setEscapeButton(backBtn);

    doneBtn = bar->setRightButton(L("Done"), QRect(634, 0, 134, 76), QStringLiteral("cam_button_ok.png"),
                                  QStringLiteral("cam_button_ok_h.png"));
    connect(doneBtn, &QAbstractButton::clicked, this, &GifEditViewController::doneBtnAction);

    playOrderBtn = platform::imageButton(this, playOrderName(PlayOrder::Forward), QRect(649, 962, 94, 50),
                                         PlayOrder::buttonImage(PlayOrder::Forward));
    // The current order is kept in `m_playOrder`, alongside the button's picture and name.
    m_playOrder = PlayOrder::Forward;
    connect(playOrderBtn, &QAbstractButton::clicked, this, &GifEditViewController::playOrderBtnAction);

    sliderBg = imageView(this, QRect(25, 938, 360, 86), QStringLiteral("gif_speed_h2.png"));
    speedSlider = new platform::ThumbSlider(platform::ThumbSlider::Report::WhileDragging, this);
    speedSlider->setGeometry(25, 938, 360, 86);
    speedSlider->setAccessibleName(L("Speed"));
    speedSlider->setAccessibleDescription(L("Left: slow, middle: normal, right: fast"));
    speedSlider->setKeyStep(1.f); // one key, one stop
    // The stops come from `SpeedStop` for -1, 0 and 1, so the slider snaps to the same values
    // `speedSliderAction` maps to speeds.
    speedSlider->setStops({{SpeedStop::forSliderValue(-1.f).sliderValue, L("slow")},
                           {SpeedStop::forSliderValue(0.f).sliderValue, L("normal")},
                           {SpeedStop::forSliderValue(1.f).sliderValue, L("fast")}});
    speedSlider->setThumbImage(Bundle::pixmap(QStringLiteral("gif_speed.png")));
    connect(speedSlider, &platform::ThumbSlider::valueChanged, this,
            &GifEditViewController::speedSliderAction);

    previewAllView = new AnimatedImageView(this);
    previewAllView->setObjectName(QStringLiteral("gifPreview"));
    previewAllView->setGeometry(112, 136, 544, 544);

    helpBtn = new platform::ImageButton(L("Help"), this);
    helpBtn->setGeometry(304, 0, 160, 76);
    helpBtn->setShowsTouchWhenHighlighted(true);
    connect(helpBtn, &QAbstractButton::clicked, this, &GifEditViewController::helpBtnAction);

    helpOverlay = new platform::ImageButton(L("Close help"), this);
    helpOverlay->setTag(123);
    helpOverlay->setGeometry(0, 0, 768, 1024);
    helpOverlay->setImageNamed(platform::preferredLanguage() == QLatin1String("zh-Hans")
                                   ? QStringLiteral("help_edit.png")
                                   : QStringLiteral("help_edit_en.png"));
    helpOverlay->setAccessibleDescription(L(
        "Edit your GIF: the preview plays it. Tap a thumbnail to leave a frame out (keep at least two). Set "
        "the speed and the play order (forward, reverse, back and forth) at the bottom; Done makes the "
        "GIF."));
    // The overlay is shown only until `editHelpAction` writes the marker.
    helpOverlay->setVisible(!HelpMarker::exists(kHelpMarker));
    connect(helpOverlay, &QAbstractButton::clicked, this, &GifEditViewController::editHelpAction);
    platform::FocusLayers::holdWhileShown(helpOverlay);

    platform::NotificationCenter::defaultCenter().addObserver(
        this, notifications::kBackHomeCam, [this](const platform::Notification &) { backHome(); });
}

int GifEditViewController::frameCount() const
{
    // A null list counts as no frames. With more captured images than `kMarkers`, only the first
    // `kMarkers` are edited.
    return m_capturedImages ? int(qMin<qsizetype>(m_capturedImages->size(), MarkerStepper::kMarkers)) : 0;
}

int GifEditViewController::playOrder() const
{
    return m_playOrder;
}

void GifEditViewController::markChanged()
{
    // `doneBtnAction` reads this flag to decide whether an existing GIF is still current. Without
    // an app object, nothing is recorded.
    if (auto *app = AppDelegate::shared())
        app->gifChanged = true;
}

void GifEditViewController::viewDidAppear(bool)
{
    if (frameCount() == 0) {
        // Nothing to edit: go back rather than read an empty list.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (auto *nav = navigationController(); nav && nav->topViewController() == this)
                    nav->popViewControllerAnimated(true);
            },
            Qt::QueuedConnection);
        return;
    }
    const int N = frameCount();
    // Each appearance starts over: 0.15 s per frame, forward order, all 40 flags kept, and every
    // frame in the preview.
    gifIntervalTime = 0.15f;
    nowABA = false;
    imageConvertYesOrNo = QList<bool>(40, true);
    showImagesArray = m_capturedImages->mid(0, N);
    startMarkers(MarkerStepper::Order::Forward, 0.15f);

    animate(showImagesArray);

    // Thumbnails are rebuilt each time the screen appears and removed when it disappears, so
    // `imageButton[i]` always stands for frame `i`.
    for (int i = 0; i < N; ++i) {
        auto *btn = new platform::ImageButton(frameName(i, true), this);
        btn->setToggle(true);
        btn->setSelected(true);
        btn->setGeometry(thumbnailFrame(i));
        btn->setImage(QPixmap::fromImage(m_capturedImages->at(i)));
        connect(btn, &QAbstractButton::pressed, this, [this, i] { imageButtonActon(i); });
        btn->show();
        imageButton.append(btn);
    }
    // Box pictures are made only on the first appearance, while `blueBoxView` is still empty. The
    // gray boxes are not kept in a list.
    if (blueBoxView.isEmpty()) {
        for (int i = 0; i < MarkerStepper::kMarkers; ++i) {
            QLabel *box = imageView(this, thumbnailFrame(i), QStringLiteral("gif_ibox.png"));
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            box->show();
        }
        for (int i = 0; i < MarkerStepper::kMarkers; ++i) {
            QLabel *blue = imageView(this, thumbnailFrame(i), QStringLiteral("gif_ibox_blue.png"));
            blue->setAttribute(Qt::WA_TransparentForMouseEvents);
            blue->hide();
            blueBoxView.append(blue);
        }
    }
    // The new thumbnails were created after the blue boxes and would cover them. Raising the
    // boxes, then help and its overlay, restores the intended order.
    for (QLabel *blue : std::as_const(blueBoxView))
        blue->raise();
    helpBtn->raise();
    helpOverlay->raise();
    showMarkers();

    // The speed returns to the middle stop, and its track picture to the matching one.
    speedSlider->setValue(0, true);
    sliderBg->setPixmap(Bundle::pixmap(QStringLiteral("gif_speed_h2.png")));
    playOrderBtn->setImageNamed(PlayOrder::buttonImage(PlayOrder::Forward));
    playOrderBtn->setAccessibleName(playOrderName(PlayOrder::Forward));
    m_playOrder = PlayOrder::Forward;
}

void GifEditViewController::viewDidDisappear(bool)
{
    stopMarkers();
    for (platform::ImageButton *b : std::as_const(imageButton))
        b->deleteLater();
    imageButton.clear();
}

void GifEditViewController::stopMarkers()
{
    gifBoxABTimer.stop();
    gifBoxBATimer.stop();
    gifBoxABATimer.stop();
}

void GifEditViewController::startMarkers(MarkerStepper::Order order, float interval)
{
    stopMarkers();
    markers.start(order, frameCount());
    showMarkers();
    QTimer &timer = order == MarkerStepper::Order::Forward   ? gifBoxABTimer
                    : order == MarkerStepper::Order::Reverse ? gifBoxBATimer
                                                             : gifBoxABATimer;
    // Turns seconds into rounded milliseconds: 0.15 s gives 150.5, which becomes 150 ms.
    timer.start(int(interval * 1000.0f + 0.5f));
}

void GifEditViewController::showMarkers()
{
    const QList<bool> &lit = markers.lit();
    // Stops at the shorter of the two lists, so no index goes past either one.
    for (int i = 0; i < blueBoxView.size() && i < lit.size(); ++i)
        blueBoxView.at(i)->setVisible(lit.at(i));
}

void GifEditViewController::animate(const QList<QImage> &images)
{
    previewAllView->setAnimationImages(images);
    // The duration is the interval times the number of images, so each image stays up for
    // `gifIntervalTime`: 8 images at 0.15 s play in 1.2 s. A repeat count of 0 loops without end.
    previewAllView->setAnimationDuration(double(gifIntervalTime) * images.size());
    previewAllView->setAnimationRepeatCount(0);
    previewAllView->startAnimating();
}

void GifEditViewController::speedSliderAction()
{
    // The released value is mapped to one speed stop, and the thumb then snaps to that stop's
    // value.
    const SpeedStop stop = SpeedStop::forSliderValue(speedSlider->value());
    markChanged();
    speedSlider->setValue(stop.sliderValue, true);
    sliderBg->setPixmap(Bundle::pixmap(stop.trackImage));
    gifIntervalTime = stop.interval;
    // In forward-and-back order the duration is doubled. For example, 6 kept frames at 0.1 s give
    // 1.2 s. The images are not replaced; `startAnimating` restarts them from the first.
    previewAllView->setAnimationDuration(double(stop.interval) * showImagesArray.size() * (nowABA ? 2 : 1));
    // The markers restart in their current order at the new interval.
    startMarkers(markers.order(), stop.interval);
    previewAllView->setAnimationRepeatCount(0);
    previewAllView->startAnimating();
}

void GifEditViewController::playOrderBtnAction()
{
    markChanged();
    // `PlayOrder::next` gives the order after the current one. Each derived sequence is rebuilt
    // from the kept frames. `nowABA` tells `speedSliderAction` whether to double the duration.
    const int next = PlayOrder::next(playOrder());
    playOrderBtn->setImageNamed(PlayOrder::buttonImage(next));
    playOrderBtn->setAccessibleName(playOrderName(next));
    m_playOrder = next;
    switch (next) {
    case PlayOrder::Reverse:
        startMarkers(MarkerStepper::Order::Reverse, gifIntervalTime);
        nowABA = false;
        capturedImagesReverse = PlayOrder::sequence(PlayOrder::Reverse, showImagesArray);
        animate(capturedImagesReverse);
        break;
    case PlayOrder::ForwardAndBack:
        startMarkers(MarkerStepper::Order::ForwardAndBack, gifIntervalTime);
        capturedImagesABA = PlayOrder::sequence(PlayOrder::ForwardAndBack, showImagesArray);
        animate(capturedImagesABA);
        nowABA = true;
        break;
    default:
        startMarkers(MarkerStepper::Order::Forward, gifIntervalTime);
        nowABA = false;
        animate(showImagesArray);
        break;
    }
}

void GifEditViewController::imageButtonActon(int index)
{
    // Indices outside the current thumbnails are ignored. Leaving out frames down to one is
    // allowed here; Done refuses it later.
    if (index < 0 || index >= imageButton.size())
        return;
    markChanged();
    platform::ImageButton *btn = imageButton.at(index);
    const bool used = !imageConvertYesOrNo.at(index);
    // Left out: the thumbnail turns over from the left; taken back: from the right.
    platform::FlipTransition::run(
        btn, used ? platform::FlipTransition::From::Right : platform::FlipTransition::From::Left,
        [btn, used] { setAlpha(btn, used ? 1.0 : 0.2); });
    imageConvertYesOrNo[index] = used;
    btn->setAccessibleName(frameName(index, used));
    btn->setSelected(used);
    refreshAnimationPreview();
}

void GifEditViewController::refreshAnimationPreview()
{
    // Rebuilds the kept frames in capture order, then the sequence for the current order. `nowABA`
    // stays as it was.
    showImagesArray.clear();
    for (int i = 0; i < frameCount(); ++i)
        if (imageConvertYesOrNo.at(i))
            showImagesArray.append(m_capturedImages->at(i));
    const int order = playOrder();
    playOrderBtn->setImageNamed(PlayOrder::buttonImage(order));
    playOrderBtn->setAccessibleName(playOrderName(order));
    if (order == PlayOrder::Reverse) {
        capturedImagesReverse = PlayOrder::sequence(order, showImagesArray);
        animate(capturedImagesReverse);
    } else if (order == PlayOrder::ForwardAndBack) {
        capturedImagesABA = PlayOrder::sequence(order, showImagesArray);
        animate(capturedImagesABA);
    } else {
        animate(showImagesArray);
    }
}

void GifEditViewController::doneBtnAction()
{
    // While an encoding runs, Done is ignored.
    if (m_encoding)
        return;
    const AppDelegate *app = AppDelegate::shared();
    // The count is of kept frames. With no app object, the GIF counts as changed, so this never
    // shows an old GIF again.
    switch (doneDecision(int(showImagesArray.size()), !gifData.isEmpty(), app ? app->gifChanged : true,
                         m_gifSize, GifEncoder::gifSize())) {
    case DoneAction::Refuse:
        platform::Alert::show(QString(), L("Please keep two frames at least"), {L("OK")}, 0, {},
                              platform::Alert::Style::Alert, this);
        break;
    case DoneAction::Represent:
        pushShareView();
        break;
    case DoneAction::Encode:
        showWithLabelDeterminate();
        break;
    }
}

void GifEditViewController::showWithLabelDeterminate()
{
    if (m_encoding)
        return;
    QList<QImage> sequence;
    QList<bool> taken;
    // For reverse and forward-and-back orders, the already built sequence is sent with no flags.
    // For forward order, all first `frameCount` frames are sent with their kept flags.
    switch (playOrder()) {
    case PlayOrder::Reverse:
        sequence = capturedImagesReverse;
        break;
    case PlayOrder::ForwardAndBack:
        sequence = capturedImagesABA;
        break;
    default:
        sequence = m_capturedImages->mid(0, frameCount());
        taken = imageConvertYesOrNo.mid(0, sequence.size());
        break;
    }
    // Interval and size are read here and captured by value, so the encoding work below reads no
    // member of the controller.
    const float interval = gifIntervalTime;
    const int size = GifEncoder::gifSize();

    m_encoding = true;
    auto *hud = new platform::ProgressHud(this);
    HUD = hud;
    hud->setMode(platform::ProgressHud::Mode::Determinate);
    hud->setLabelText(L("Converting"));
    auto outcome = std::make_shared<EncodeOutcome>();
    // The result reaches the screen before the display's end clears the busy state.
    connect(hud, &platform::ProgressHud::finished, this, [this, outcome, size] {
        const GifEncoder::Result &result = outcome->result;
        // On failure, an alert shows and the signal carries the error with an empty path. On
        // success, the GIF and its size are kept, so an unchanged Done can show it again.
        if (!result.ok()) {
            platform::Alert::show(L("Error"), result.error, {L("OK")}, 0, {}, platform::Alert::Style::Alert,
                                  this);
            emit encodingFinished({}, result.error);
            return;
        }
        gifData = result.gif;
        m_gifSize = size;
        pushShareView();
        emit encodingFinished(outcome->path, {});
    });
    // Clears the busy state after the result handler, so a Done press during that handler is still
    // ignored.
    connect(hud, &platform::ProgressHud::finished, this, [this] { m_encoding = false; });
    // The progress mover runs on its own task and holds the display only through a `QPointer`.
    m_progressMover.start([outcome, hud = QPointer<platform::ProgressHud>(hud)](
                              const platform::BackgroundTask &task) { moveProgress(task, outcome, hud); });
    hud->showWhileExecuting(
        [hud, outcome, sequence, taken, interval, size] {
            GifEncoder::Result &result = outcome->result;
            result = GifEncoder::encode(sequence, taken, interval, size, &outcome->progress);
            if (result.ok()) {
                // If writing fails and gives an empty path, the GIF data is cleared, and the
                // write's error stays in `result.error`.
                outcome->path =
                    GifEncoder::writeToDocuments(result.gif, QDateTime::currentDateTime(), &result.error);
                if (outcome->path.isEmpty())
                    result.gif.clear();
            }
            // Setting progress to 1 also ends the mover's loop.
            outcome->progress.set(1.0f);
            hud->postProgress(1.0f);
        },
        true, true);
}

void GifEditViewController::pushShareView()
{
    // Without GIF data there is nothing to share.
    if (gifData.isEmpty())
        return;
    Screens::openShare(this, gifData);
}

void GifEditViewController::backBtnAction()
{
    // Leaving is blocked while an encoding runs.
    if (m_encoding)
        return;
    stopMarkers();
    if (auto *nav = navigationController())
        nav->popViewControllerAnimated(true);
    previewAllView->stopAnimating();
    // The list is shared through a `shared_ptr`, so clearing it empties it for every holder of the
    // pointer.
    if (m_capturedImages)
        m_capturedImages->clear();
    capturedImagesReverse.clear();
    capturedImagesABA.clear();
}

void GifEditViewController::backHome()
{
    if (auto *nav = navigationController())
        nav->popToRootViewControllerAnimated(true);
}

void GifEditViewController::helpBtnAction()
{
    helpOverlay->raise();
    helpOverlay->show();
}

void GifEditViewController::editHelpAction()
{
    // Writing the marker keeps the overlay hidden on later visits.
    HelpMarker::write(kHelpMarker);
    helpOverlay->hide();
}

// Appends every other image of `a`, then of `b`, to `capturedImagesABA` without clearing it first.
// With 5 images in `a` and 4 in `b`, it appends `a`[0], `a`[2], `a`[4], `b`[0] and `b`[2].
void GifEditViewController::get20CapturedImagesABAFromAndBArray(const QList<QImage> &a,
                                                                const QList<QImage> &b)
{
    for (const QList<QImage> *list : {&a, &b})
        for (qsizetype i = 0; i < list->size(); i += 2)
            capturedImagesABA.append(list->at(i));
}
