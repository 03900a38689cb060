/*
 * Shows a user's avatar in a list row and keeps it in a per-name file cache. Construction draws
 * the cached file when one exists, else the default picture, and starts a download through
 * AvatarDownload, which merges avatars waiting on one address into a single queued request and
 * tells each living waiter when it ends. A good download is written to the cache under the
 * waiter's name and recorded per address, so a later avatar with the same address but another name
 * copies that file instead of fetching again. The mask overlay is a child label of the image view,
 * chosen by mask type.
 */
#include "share/lists/AvatarImageView.h"

#include "app/AppDelegate.h"
#include "app/Themes.h"
#include "platform/net/HttpQueue.h"
#include "platform/net/HttpRequest.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Bundle.h"
#include "platform/store/Paths.h"
#include "platform/store/SafeName.h"
#include "platform/ui/TableView.h"
#include "share/lists/ListTheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <utility>

// One download per address, however many avatars wait for it (a user listed twice, users sharing the
// network's default picture). It lives as a child of its request, which the download queue owns, and is
// cancelled when the last avatar waiting for it goes.
class AvatarDownload : public QObject {
public:
    // Returns the request the waiter now shares, or null when there is no queue or the request
    // already ended; the caller keeps it as m_request, which decides whether the avatar must leave
    // later.
    static platform::HttpRequest *join(const QUrl &url, AvatarImageView *waiter)
    {
        if (AvatarDownload *download = all().value(url)) {
            download->m_waiters.append(waiter);
            return download->m_request;
        }
        AppDelegate *delegate = AppDelegate::shared();
        if (!delegate || !delegate->mDownloadQueue)
            return nullptr;
        auto request = std::make_unique<platform::HttpRequest>(url);
        // Allows the larger response size limit.
        request->setMaxResponseBytes(platform::HttpRequest::kLargeMaxResponseBytes);
        platform::HttpRequest *started = request.get();
        // Registered before the queue gets the request, so a request the queue ends at once still
        // finds this entry and ended clears it.
        auto *download = new AvatarDownload(url, started);
        download->m_waiters.append(waiter);
        all().insert(url, download);
        delegate->mDownloadQueue->addOperation(std::move(request));
        // A request that ended at once has already told its waiter.
        return all().value(url) == download ? started : nullptr;
    }

    static void leave(const QUrl &url, AvatarImageView *waiter)
    {
        AvatarDownload *download = all().value(url);
        if (!download)
            return;
        download->m_waiters.removeAll(waiter);
        // Unregistering the address before cancelling makes a later join for it start a fresh
        // request instead of sharing the cancelled one.
        if (download->m_waiters.isEmpty()) {
            all().remove(url);
            download->m_request->cancel(); // the queue then deletes the request, and this with it
        }
    }

    // The cache file that already holds the picture of an address fetched before, for another name.
    static QString fetchedInto(const QUrl &url) { return fetched().value(url); }
    // Called only after the file was written, so each recorded path held a decodable picture when
    // stored.
    static void remember(const QUrl &url, const QString &cacheFile) { fetched().insert(url, cacheFile); }

    ~AvatarDownload() override
    {
        // Removes the entry only while it still points here, so a newer download for the same
        // address stays registered.
        if (all().value(m_url) == this)
            all().remove(m_url);
    }

private:
    AvatarDownload(const QUrl &url, platform::HttpRequest *request)
        : QObject(request), m_url(url), m_request(request)
    {
        request->onFinished(this, [this](platform::HttpRequest *r) { ended(r, true); });
        request->onFailed(this, [this](platform::HttpRequest *r) { ended(r, false); });
    }

    void ended(platform::HttpRequest *request, bool finished)
    {
        // The address is unregistered and the waiter list taken out before any waiter is told, so
        // a waiter that joins or leaves from downloadEnded touches neither; destroyed waiters are
        // skipped.
        all().remove(m_url);
        const QList<QPointer<AvatarImageView>> waiters = std::exchange(m_waiters, {});
        for (const QPointer<AvatarImageView> &waiter : waiters)
            if (waiter)
                waiter->downloadEnded(request, finished);
    }

    static QHash<QUrl, AvatarDownload *> &all()
    {
        // One registry per process, built on first use; main thread only, like the avatars.
        static QHash<QUrl, AvatarDownload *> downloads;
        return downloads;
    }
    static QHash<QUrl, QString> &fetched()
    {
        static QHash<QUrl, QString> files;
        return files;
    }

    QUrl m_url;
    platform::HttpRequest *m_request;
    QList<QPointer<AvatarImageView>> m_waiters;
};

namespace {
constexpr int kSide = 40;

// Aspect fill: scaled to cover the view, centred, the overhang cut.
QPixmap filled(const QImage &image, QSize size)
{
    if (image.isNull())
        return {};
    // Example: an 80 x 60 picture for 40 x 40 scales to 53 x 40, the crop starts at x (53 - 40) /
    // 2 = 6, keeping columns 6 to 45.
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                     size.height());
    return QPixmap::fromImage(scaled.copy(crop));
}
} // namespace

AvatarImageView::AvatarImageView(const QString &url, const QString &screenName, int maskType, QObject *parent)
    : QObject(parent), mUrl(url), mName(screenName)
{
    // The view exists before any picture is set, and the mask is added last so it is a child over
    // the picture.
    create(maskType);
    if (!showCached()) {
        setImage(defaultAvatar());
        loadImage();
    }
    addMask(maskType);
}

AvatarImageView::AvatarImageView(const QString &url, const QString &screenName, int maskType,
                                 MyImageViewDelegate *delegate, QObject *parent)
    : QObject(parent), mUrl(url), mName(screenName), m_delegate(delegate)
{
    create(maskType);
    // While the delegate's table is dragging or decelerating only the default shows and nothing
    // loads; the list calls loadImageFromCacheIfNecessary later. Without a delegate this acts like
    // the first constructor.
    if (delegate && delegate->shouldLoadOnlyWhenStopScrolling()) {
        platform::TableView *table = delegate->avatarTableView();
        if (table && (table->isDragging() || table->isDecelerating()))
            setImage(defaultAvatar());
        else
            loadImageFromCacheIfNecessary();
    } else if (!showCached()) {
        setImage(defaultAvatar());
        loadImage();
    }
    addMask(maskType);
}

AvatarImageView::~AvatarImageView()
{
    // Leaving a pending download lets the last leaving avatar cancel it.
    if (m_request)
        AvatarDownload::leave(QUrl(mUrl), this);
    // A view that no row took is ours to delete.
    if (m_view && !m_view->parent())
        delete m_view;
}

void AvatarImageView::create(int maskType)
{
    mMaskType = maskType;
    docDir = platform::Paths::library();
    m_view = new QLabel;
    // Placed at 5, 5 in the row; contents are not scaled because setImage crops to the label's
    // size itself, and mouse events pass through to the row.
    m_view->setGeometry(5, 5, kSide, kSide);
    m_view->setScaledContents(false);
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view->setAccessibleName(mName);
}

QString AvatarImageView::cachePath(const QString &screenName)
{
    // The screen name is made safe before use; the .jpg file holds the downloaded bytes whatever
    // their format.
    return platform::Paths::library() + QStringLiteral("/Cache/") + platform::SafeName::fileName(screenName) +
           QStringLiteral(".jpg");
}

QImage AvatarImageView::defaultAvatar()
{
    return platform::Bundle::image(QStringLiteral("images/avatar_default.png"));
}

void AvatarImageView::setImage(const QImage &image)
{
    m_image = image;
    // An empty label size falls back to 40 x 40 for the crop.
    if (m_view)
        m_view->setPixmap(filled(image, m_view->size().isEmpty() ? QSize(kSide, kSide) : m_view->size()));
}

bool AvatarImageView::showCached()
{
    const QString path = cachePath(mName);
    if (!QFile::exists(path))
        return false;
    // Any file under the name is the picture, decoded or not.
    QImage image;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        image = QImage::fromData(file.readAll());
    // An unreadable file shows a null picture yet counts as loaded, so no download starts.
    setImage(image);
    m_isLoaded = true;
    return true;
}

void AvatarImageView::loadImage()
{
    const QUrl url(mUrl);
    // Empty, invalid or non-http(s) addresses return before anything changes, keeping any current
    // download.
    if (mUrl.isEmpty() || !url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    // A current download is left before a new join, so this avatar never waits on two.
    if (m_request)
        AvatarDownload::leave(QUrl(mUrl), this);
    const QString fetched = AvatarDownload::fetchedInto(url);
    // Another name's cache file for the same address is copied under this name when it decodes;
    // otherwise the address is downloaded.
    if (!fetched.isEmpty() && fetched != cachePath(mName)) {
        QFile file(fetched);
        const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (!QImage::fromData(data).isNull()) {
            storeDownloaded(data);
            return;
        }
    }
    m_request = AvatarDownload::join(url, this);
}

bool AvatarImageView::storeDownloaded(const QByteArray &data)
{
    const QImage image = QImage::fromData(data);
    // Marked loaded even when the bytes are no picture, in which case the current picture stays.
    m_isLoaded = true;
    if (image.isNull() || image.width() == 0)
        return false;
    const QString path = cachePath(mName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written atomically; the address is recorded only when the write succeeds, but the view shows
    // the picture either way.
    if (platform::AtomicFile::write(path, data))
        AvatarDownload::remember(QUrl(mUrl), path);
    setImage(image);
    return true;
}

void AvatarImageView::downloadEnded(platform::HttpRequest *request, bool finished)
{
    // Cleared first, so the destructor does not leave a download that has already ended.
    m_request = nullptr;
    m_isLoading = false;
    const int status = request->responseStatusCode();
    // For example 304 or 404 keeps the default avatar and writes nothing.
    if (!finished || status < 200 || status > 299)
        return; // a failure: the default avatar stays
    storeDownloaded(request->responseData());
}

void AvatarImageView::loadImageFromCacheIfNecessary()
{
    // Stays true only while a download is pending: a cache hit, a rejected address or an ended
    // request clears it.
    m_isLoading = true;
    if (showCached()) {
        m_isLoading = false;
        return;
    }
    // A picture already shown is kept rather than reset to the default.
    if (m_image.isNull())
        setImage(defaultAvatar());
    loadImage();
    if (!m_request)
        m_isLoading = false;
}

void AvatarImageView::addMask(int type)
{
    // The old overlay is always removed first, so a type without an overlay also clears the
    // current one.
    if (m_mask)
        delete m_mask;
    QImage overlay;
    switch (type) {
    case 1:
        overlay = ListTheme::image(&Themes::mAvatarTimelineMask);
        break;
    case 2:
        overlay = ListTheme::image(&Themes::mAvatarTimelineMask_home);
        break;
    case 3:
    case 4:
        overlay = ListTheme::image(&Themes::mAvatarMaskDetail);
        break;
    default:
        return; // 5, 6 and anything else: no overlay
    }
    // No overlay is added once the view has been deleted.
    if (!m_view)
        return;
    m_mask = new QLabel(m_view);
    m_mask->setGeometry(0, 0, kSide, kSide);
    m_mask->setScaledContents(true);
    m_mask->setPixmap(QPixmap::fromImage(overlay));
    m_mask->show();
}

void AvatarImageView::updateMask()
{
    // As at creation for 1, 3 and 4; none for the others.
    addMask(mMaskType == 2 ? 0 : mMaskType);
}
