#pragma once
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

namespace platform {

class HttpRequest;

// The ad banner: asks the configured ad server ("ads/server", an http or https address) for one ad of the
// configured unit ("ads/unitId") as JSON {"image": address, "link": address}, fetches the picture, shows
// it, and opens the link in the desktop's browser when clicked. With no unit or server configured it asks
// nothing and stays hidden, as it does until an ad has arrived. One request at a time; a failed request
// leaves the banner as it was. The application keeps one for the life of the process and each share screen
// attaches it (setDelegate, resumeAdRequest). Main thread.
class AdBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{468, 60};

    explicit AdBanner(const QString &adUnitId, QWidget *parent = nullptr);
    ~AdBanner() override;

    // The screen that shows it, or null while no screen does; without one no request is made.
    void setDelegate(QWidget *delegate) { m_delegate = delegate; }
    QWidget *delegate() const { return m_delegate; }
    void loadAd();
    // Asks again unless an ad is showing or a request is under way.
    void resumeAdRequest();

    bool hasAd() const { return !m_picture.isNull(); }
    QUrl link() const { return m_link; }
    int requestCount() const { return m_requests; }

signals:
    void adLoaded();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void fetchPicture(const QUrl &picture, const QUrl &link);
    void end();

    QString m_unit;
    QPointer<QWidget> m_delegate;
    std::unique_ptr<HttpRequest> m_request;
    QPixmap m_picture;
    QUrl m_link;
    int m_requests = 0;
};

} // namespace platform
