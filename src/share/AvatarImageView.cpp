/*
 * Builds a 40-point avatar label for a screen name, then fills it from the disk cache, falling
 * back to the default picture plus a download. It may also lay a theme mask over the label. A
 * finished download is decoded, written to the cache under the screen name and shown. The
 * in-flight request is tracked so a new load or the destructor can detach and cancel it. The label
 * stays owned here until a parent takes it.
 */
#include "share/AvatarImageView.h"

#include "app/AppDelegate.h"
#include "app/Themes.h"
#include "platform/net/HttpQueue.h"
#include "platform/net/HttpRequest.h"
#include "platform/store/Bundle.h"
#include "platform/store/Paths.h"
#include "platform/store/SafeName.h"
#include "platform/ui/TableView.h"
#include "share/ListTheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
constexpr int kSide = 40;

// Aspect fill: scaled to cover the view, centred, the overhang cut.
QPixmap filled(const QImage &image, QSize size)
{
    // For example, an 80 x 40 image filled into 40 x 40 scales to 80 x 40 and is cropped at x 20,
    // y 0.
    if (image.isNull())
        return {};
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                     size.height());
    return QPixmap::fromImage(scaled.copy(crop));
}
} // namespace

// Tries the cache first; only on a miss does it show the default avatar and start a download.
AvatarImageView::AvatarImageView(const QString &url, const QString &screenName, int maskType, QObject *parent)
    : QObject(parent), mUrl(url), mName(screenName)
{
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
    // While the table scrolls, only the default shows; nothing is read or fetched until
    // loadImageFromCacheIfNecessary() is called.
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
    // Disconnecting first keeps the cancelled request's callbacks from reaching this
    // half-destroyed object.
    if (m_request) {
        m_request->disconnect(this);
        m_request->cancel();
    }
    // A view that no row took is ours to delete.
    if (m_view && !m_view->parent())
        delete m_view;
}

void AvatarImageView::create(int maskType)
{
    mMaskType = maskType;
    docDir = platform::Paths::library();
    // Created without a parent; the destructor deletes it unless a parent has taken it by then.
    m_view = new QLabel;
    m_view->setGeometry(5, 5, kSide, kSide);
    m_view->setScaledContents(false);
    // Touches go through to the row underneath.
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view->setAccessibleName(mName);
}

QString AvatarImageView::cachePath(const QString &screenName)
{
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
    // A label not yet sized is filled at 40 x 40.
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
    setImage(image);
    m_isLoaded = true;
    return true;
}

void AvatarImageView::loadImage()
{
    const QUrl url(mUrl);
    // Only absolute http or https addresses are fetched; anything else leaves the current picture.
    if (mUrl.isEmpty() || !url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    AppDelegate *delegate = AppDelegate::shared();
    if (!delegate || !delegate->mDownloadQueue)
        return;
    // A newer load replaces any request still running.
    if (m_request) {
        m_request->disconnect(this);
        m_request->cancel();
    }
    // The queue owns the request once it is added; m_request only observes it until
    // requestFinished clears it.
    auto request = std::make_unique<platform::HttpRequest>(url);
    request->setMaxResponseBytes(platform::HttpRequest::kLargeMaxResponseBytes);
    request->onFinished(this, [this](platform::HttpRequest *r) { requestFinished(r); });
    request->onFailed(this, [this](platform::HttpRequest *) { m_isLoading = false; });
    m_request = request.get();
    delegate->mDownloadQueue->addOperation(std::move(request));
}

void AvatarImageView::requestFinished(platform::HttpRequest *request)
{
    m_request = nullptr;
    m_isLoading = false;
    const int status = request->responseStatusCode();
    if (status < 200 || status > 299)
        return; // a failure: the default avatar stays
    const QByteArray data = request->responseData();
    const QImage image = QImage::fromData(data);
    m_isLoaded = true;
    // A 2xx reply that does not decode counts as loaded but is neither cached nor shown.
    if (image.isNull() || image.width() == 0)
        return;
    const QString path = cachePath(mName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The raw reply bytes are cached, so showCached decodes exactly what was received. The file
    // replaces the old one only after every byte is written.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size())
        file.commit();
    setImage(image);
}

void AvatarImageView::loadImageFromCacheIfNecessary()
{
    // The flag covers the cache read and the start of a download; it is cleared again when neither
    // leaves a request running.
    m_isLoading = true;
    if (showCached()) {
        m_isLoading = false;
        return;
    }
    // An image already shown is kept while the download runs.
    if (m_image.isNull())
        setImage(defaultAvatar());
    loadImage();
    if (!m_request)
        m_isLoading = false;
}

void AvatarImageView::addMask(int type)
{
    // Any earlier mask goes first, so a type without an overlay leaves none.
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
    if (!m_view)
        return;
    // Sized to the view's 40 x 40 and stretched, so the overlay covers the avatar whatever its
    // pixel size.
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
