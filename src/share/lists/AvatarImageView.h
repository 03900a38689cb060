#pragma once
#include "platform/net/HttpRequest.h"

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

namespace platform {
class TableView;
} // namespace platform

// What the deferred variant asks the list it sits in.
class MyImageViewDelegate {
public:
    virtual ~MyImageViewDelegate() = default;
    virtual bool shouldLoadOnlyWhenStopScrolling() = 0;
    virtual platform::TableView *avatarTableView() = 0;
};

// One user's 40 x 40 picture in a list row. `mView` is the image view the list puts into its row (the row
// then owns it). The picture comes from the avatar cache, Library/Cache/"<screen name>.jpg" (name made
// safe); a miss shows the default avatar and downloads through the shared download queue. A download
// enters the cache only after a 2xx reply that decodes as an image, so a failed or partial one never
// becomes the cached picture; only http and https addresses are fetched. Avatars waiting for the same
// address share one download, which is cancelled when the last of them is destroyed. Main thread only.
class AvatarImageView : public QObject {
    Q_OBJECT
public:
    AvatarImageView(const QString &url, const QString &screenName, int maskType, QObject *parent = nullptr);
    // The deferred variant: while the delegate's table moves, nothing is loaded until
    // loadImageFromCacheIfNecessary().
    AvatarImageView(const QString &url, const QString &screenName, int maskType,
                    MyImageViewDelegate *delegate, QObject *parent = nullptr);
    ~AvatarImageView() override;

    QLabel *mView() const { return m_view; }
    bool isLoaded() const { return m_isLoaded; }
    bool isLoading() const { return m_isLoading; }
    platform::HttpRequest *mRequest() const { return m_request; }
    QWidget *mMask() const { return m_mask; }
    // What mView shows now (null: nothing at all).
    QImage image() const { return m_image; }

    void updateMask();
    void loadImageFromCacheIfNecessary();

    static QString cachePath(const QString &screenName);
    static QImage defaultAvatar();

private:
    void create(int maskType);
    void loadImage();
    friend class AvatarDownload;
    void downloadEnded(platform::HttpRequest *request, bool finished);
    // A downloaded picture into the cache and the view; false when it is no picture.
    bool storeDownloaded(const QByteArray &data);
    void setImage(const QImage &image);
    void addMask(int type);
    bool showCached();

    QPointer<QLabel> m_view;
    QPointer<QLabel> m_mask;
    QString mUrl;
    QString mName;
    QString docDir;
    bool m_isLoaded = false;
    bool m_isLoading = false;
    MyImageViewDelegate *m_delegate = nullptr;
    int mMaskType = 0;
    QPointer<platform::HttpRequest> m_request;
    QImage m_image;
};
