#include "library/LocalPreviewViewController.h"

#include "app/NotificationNames.h"
#include "app/Screens.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Bundle.h"
#include "platform/store/Localized.h"
#include "platform/ui/Animation.h"
#include "platform/ui/EmbossLabel.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenParts.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QVariantAnimation>
#include <atomic>

#include "app/AlbumImageReader.h"

using platform::boldFont;
using platform::ImageFit;
using platform::imageView;
using platform::L;

// Plays one GIF from memory in a QMovie that reads through a QBuffer, and steps through the list
// of paths handed over by the grid. It keeps the share button and the size label in step with the
// bytes. Three members carry the state: m_gifData holds the bytes that are sized and shared,
// m_shownBytes the bytes last passed to show, and m_shownShareable whether those decoded. The grid
// calls initWithRequestUrl, then setGifData, setGifFilesPath and setNowIndex; each one refreshes
// the buttons, so the screen is right whether or not the push has finished.
LocalPreviewViewController::LocalPreviewViewController(QWidget *parent) : platform::ViewController(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    // The GIF lies behind every other element; the background picture leaves its place see-through.
    m_stage = new QWidget(this);
    m_stage->setGeometry(kGifFrame);
    m_stage->setAutoFillBackground(true);
    m_stage->setPalette(pal);
    m_gifLabel = new QLabel(m_stage);
    m_gifLabel->setGeometry(0, 0, kGifFrame.width(), kGifFrame.height());
    m_gifLabel->setAlignment(Qt::AlignCenter);
    m_notice = new QLabel(m_stage);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setGeometry(40, 240, kGifFrame.width() - 80, 64);
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    m_notice->setFont(boldFont(18));
    m_notice->setStyleSheet(QStringLiteral("color: rgb(154,164,174);"));
    m_notice->setText(L("This file cannot be shown as a GIF."));
    m_notice->hide();
    m_buffer = new QBuffer(this);
    m_movie = new QMovie(this);
    m_movie->setCacheMode(QMovie::CacheNone);
    // The movie stays attached to the label for its whole life; show only swaps the device it
    // reads.
    m_gifLabel->setMovie(m_movie);

    auto *bar = new platform::NavBar(platform::NavBar::Variant::Screen, L("Preview"), this);
    // A plain bar: the capture bar's picture has the shutter's round seat, which looks like a missing button
    // here.
    imageView(this, QRect(0, 948, 768, 76), QStringLiteral("toolbar_76.png"), ImageFit::Natural);
    auto *background =
        imageView(this, QRect(0, 76, 768, 872), QStringLiteral("gif_local_bg.png"), ImageFit::Natural);
    // The background lies above the stage, so it lets clicks through to the widgets beneath.
    background->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_backBtn = bar->setLeftButton(L("Back"), QRect(0, 0, 134, 76), QStringLiteral("cam_button_1_1.png"),
                                   QStringLiteral("cam_button_1_2.png"));
    m_backBtn->setObjectName(QStringLiteral("backButton"));
    connect(m_backBtn, &QAbstractButton::clicked, this, &LocalPreviewViewController::backBtnAction);
    setEscapeButton(m_backBtn);

    m_shareBtn = bar->setRightButton(L("Share"), QRect(653, 0, 95, 76), QStringLiteral("gif_btn_76.png"));
    m_shareBtn->setObjectName(QStringLiteral("shareButton"));
    platform::setBarButtonTitle(m_shareBtn, L("Share"), 18);
    connect(m_shareBtn, &QAbstractButton::clicked, this, &LocalPreviewViewController::doneBtnAction);

    m_previousBtn = new platform::ImageButton(L("Previous GIF"), this);
    m_previousBtn->setObjectName(QStringLiteral("previousButton"));
    m_previousBtn->setGeometry(-20, 933, 114, 106);
    m_previousBtn->setImageNamed(QStringLiteral("gif_prev.png"));
    m_previousBtn->setImageFit(platform::ImageButton::Fit::Center);
    connect(m_previousBtn, &QAbstractButton::clicked, this, &LocalPreviewViewController::checkPrevious);

    m_nextBtn = new platform::ImageButton(L("Next GIF"), this);
    m_nextBtn->setObjectName(QStringLiteral("nextButton"));
    m_nextBtn->setGeometry(674, 933, 114, 106);
    m_nextBtn->setImageNamed(QStringLiteral("gif_next.png"));
    m_nextBtn->setImageFit(platform::ImageButton::Fit::Center);
    connect(m_nextBtn, &QAbstractButton::clicked, this, &LocalPreviewViewController::checkNext);

    m_sizeLabel = new QLabel(this);
    m_sizeLabel->setTextFormat(Qt::PlainText);
    m_sizeLabel->setGeometry(304, 948, 160, 76);
    m_sizeLabel->setFont(boldFont(18));
    m_sizeLabel->setAlignment(Qt::AlignCenter);
    m_sizeLabel->setStyleSheet(QStringLiteral("color: rgb(154,164,174); background: transparent;"));

    platform::NotificationCenter::defaultCenter().addObserver(
        this, notifications::kBackHomeLocal, [this](const platform::Notification &) { backHome(); });
    updateButtons();
    updateSizeLabel();
}

LocalPreviewViewController::~LocalPreviewViewController()
{
    // Removing the observer here means the back-home callback never runs on a destroyed screen;
    // playback stops before the child buffer and movie are torn down.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_movie->stop();
}

QAbstractButton *LocalPreviewViewController::previousBtn() const
{
    return m_previousBtn;
}
QAbstractButton *LocalPreviewViewController::nextBtn() const
{
    return m_nextBtn;
}
QAbstractButton *LocalPreviewViewController::shareButton() const
{
    return m_shareBtn;
}
QAbstractButton *LocalPreviewViewController::backButton() const
{
    return m_backBtn;
}
bool LocalPreviewViewController::isShowingGif() const
{
    return m_movie->state() == QMovie::Running;
}

QByteArray LocalPreviewViewController::readGifFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened, or one above kMaxFileBytes, gives empty bytes. The read is
    // capped as well, in case the file grows after the size check.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes)
        return {};
    return f.read(kMaxFileBytes);
}

namespace {
// Counts the decodes that isShareableGif performs on non-empty data; the count is readable through
// shareableChecks.
std::atomic<int> g_shareableChecks{0};
}

int LocalPreviewViewController::shareableChecks()
{
    return g_shareableChecks;
}

bool LocalPreviewViewController::isShareableGif(const QByteArray &data)
{
    if (data.isEmpty())
        return false;
    ++g_shareableChecks;
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    // A null image from the reader means the bytes are not shareable.
    return !AlbumImageReader::read(&buf, 0, "gif").isNull();
}

void LocalPreviewViewController::initWithRequestUrl(const QString &path)
{
    m_loadingPath = path;
    show(readGifFile(path));
}

void LocalPreviewViewController::setGifData(const QByteArray &data)
{
    m_gifData = data;
    // Equal bytes are already on screen, so the movie is neither decoded again nor restarted.
    if (data != m_shownBytes)
        show(data);
    updateSizeLabel();
    updateButtons();
}

// The grid hands these over after the push, which may already have completed.
void LocalPreviewViewController::setGifFilesPath(const QStringList &paths)
{
    m_gifFilesPath = paths;
    updateButtons();
}

void LocalPreviewViewController::setNowIndex(int index)
{
    m_nowIndex = index;
    updateButtons();
}

void LocalPreviewViewController::show(const QByteArray &bytes)
{
    // The movie drops its device before the buffer closes, so it never reads from a closed buffer;
    // this order matters on every call.
    m_movie->stop();
    m_movie->setDevice(nullptr);
    m_buffer->close();
    m_shownBytes = bytes;
    // Empty, oversized or undecodable bytes show the notice in place of the GIF, and the result is
    // kept for updateButtons.
    const bool ok = isShareableGif(bytes);
    m_shownShareable = ok;
    m_notice->setVisible(!ok);
    m_gifLabel->setVisible(ok);
    if (!ok)
        return;
    m_buffer->setData(bytes);
    m_buffer->open(QIODevice::ReadOnly);
    m_movie->setFormat("gif");
    m_movie->setDevice(m_buffer);
    // Frames are scaled to the full frame size, so the aspect ratio is not kept.
    m_movie->setScaledSize(kGifFrame.size());
    m_movie->start();
}

void LocalPreviewViewController::updateButtons()
{
    const int n = int(m_gifFilesPath.size());
    // Example with three paths at index 2: previous is enabled, and next is not, since 3 < 3
    // fails.
    m_previousBtn->setEnabled(m_nowIndex > 0 && n > 1);
    m_nextBtn->setEnabled(m_nowIndex + 1 < n);
    // The bytes on screen were looked at when shown; only other bytes are decoded here.
    const bool shareable = m_gifData == m_shownBytes ? m_shownShareable : isShareableGif(m_gifData);
    m_shareBtn->setEnabled(shareable);
    m_shareBtn->setToolTip(shareable ? QString() : L("This file is not a GIF that can be shared."));
}

// "%i" in the translated text is replaced by the size in KB, rounded down by integer division:
// 1500 bytes reads as 1.
void LocalPreviewViewController::updateSizeLabel()
{
    m_sizeLabel->setText(
        L("Size: %iKB").replace(QStringLiteral("%i"), QString::number(qint64(m_gifData.size()) / 1024)));
}

void LocalPreviewViewController::viewDidAppear(bool animated)
{
    Q_UNUSED(animated);
    updateButtons();
    updateSizeLabel();
    // Resumes only a valid GIF that was paused on the way out.
    if (m_gifLabel->isVisible() && m_movie->state() == QMovie::Paused)
        m_movie->setPaused(false);
}

void LocalPreviewViewController::viewWillDisappear(bool animated)
{
    Q_UNUSED(animated);
    if (m_movie->state() == QMovie::Running)
        m_movie->setPaused(true);
    // Jumping a running slide to its end stops it, which runs its finished handler; that handler
    // puts the labels back and frees the snapshot before the screen leaves.
    if (m_transition)
        m_transition->setCurrentTime(m_transition->duration());
}

void LocalPreviewViewController::checkPrevious()
{
    step(-1);
}
void LocalPreviewViewController::checkNext()
{
    step(+1);
}

void LocalPreviewViewController::step(int delta)
{
    const int n = int(m_gifFilesPath.size());
    const int target = m_nowIndex + delta;
    if (target >= 0 && target < n) {
        // A slide that is still running is finished first, so only one snapshot moves at a time.
        if (m_transition)
            m_transition->setCurrentTime(m_transition->duration());
        // Push the GIF shown out and the new one in: from the left when stepping back.
        const int ms = platform::Animation::duration(500);
        // The snapshot is taken only when the animation duration is above zero and the stage is
        // shown; it captures the GIF or the notice, whichever is visible.
        if (ms > 0 && m_stage->isVisible()) {
            auto *outgoing = new QLabel(m_stage);
            outgoing->setPixmap(m_gifLabel->isVisible() ? m_gifLabel->grab() : m_notice->grab());
            outgoing->setGeometry(m_gifLabel->geometry());
            outgoing->show();
            m_outgoing = outgoing;
        }
        m_nowIndex = target;
        m_loadingPath = m_gifFilesPath.at(m_nowIndex);
        // The new file is read from disk now, so a file changed since the list was made shows its
        // current bytes.
        m_gifData = readGifFile(m_loadingPath);
        show(m_gifData);
        if (m_outgoing) {
            const int w = kGifFrame.width();
            // dir is 1 when stepping back, so the pictures move right and the new one comes in
            // from the left.
            const int dir = delta < 0 ? 1 : -1;
            auto *anim = new QVariantAnimation(this);
            anim->setDuration(ms);
            anim->setStartValue(0.0);
            anim->setEndValue(1.0);
            anim->setEasingCurve(QEasingCurve::InOutQuad);
            QPointer<QLabel> out = m_outgoing;
            connect(anim, &QVariantAnimation::valueChanged, this, [this, out, w, dir](const QVariant &v) {
                // Example stepping back with width W at v 0.5: the old picture sits at W/2 and the
                // new one at W/2 - W = -W/2; at v 1 the new one reaches 0.
                const int dx = int(v.toDouble() * w) * dir;
                if (out)
                    out->move(dx, 0);
                m_gifLabel->move(dx - dir * w, 0);
                // The notice keeps its 40-pixel left margin while it slides.
                m_notice->move(40 + dx - dir * w, m_notice->y());
            });
            connect(anim, &QAbstractAnimation::finished, this, [this, out] {
                if (out)
                    out->deleteLater();
                m_gifLabel->move(0, 0);
                m_notice->move(40, m_notice->y());
            });
            m_transition = anim;
            anim->start(QAbstractAnimation::DeleteWhenStopped);
        }
    } else if (m_nowIndex >= 0 && m_nowIndex < n) {
        // A step past either end re-reads the current file, so the size and share state follow
        // what is on disk.
        m_gifData = readGifFile(m_gifFilesPath.at(m_nowIndex));
    }
    updateButtons();
    updateSizeLabel();
}

void LocalPreviewViewController::doneBtnAction()
{
    // The bytes are decoded once more before they go to the share screen, so bytes that do not
    // decode as a GIF are never passed on.
    if (!isShareableGif(m_gifData))
        return;
    Screens::openShare(this, m_gifData, this);
}

void LocalPreviewViewController::backBtnAction()
{
    if (platform::NavigationController *nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void LocalPreviewViewController::backHome()
{
    // Runs on the back-home notification and returns to the root screen.
    if (platform::NavigationController *nav = navigationController())
        nav->popToRootViewControllerAnimated(true);
}
