/*
 * Shows one advertisement picture that opens a web link when clicked. loadAd asks the ad server
 * for an ad; its reply, when valid, starts fetchPicture, and a good picture is scaled, stored with
 * its link and shown. m_request holds whichever request is running and is set free by end() on
 * success or failure.
 */
#include "platform/ui/AdBanner.h"

#include "platform/device/Desktop.h"
#include "platform/net/HttpRequest.h"
#include "platform/store/Config.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QUrlQuery>

namespace platform {

namespace {
// Used for the server, the picture and the link alike: only http or https addresses with a host
// pass.
bool isWebAddress(const QUrl &url)
{
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}
} // namespace

AdBanner::AdBanner(const QString &adUnitId, QWidget *parent) : QWidget(parent), m_unit(adUnitId.trimmed())
{
    resize(kSize);
    setAccessibleName(QStringLiteral("Advertisement"));
    setCursor(Qt::PointingHandCursor);
    hide();
}

AdBanner::~AdBanner() = default;

void AdBanner::loadAd()
{
    const QUrl server(Config::string(QStringLiteral("ads/server")).trimmed());
    // The last guard keeps to one request at a time; an empty unit, an unusable server or no
    // delegate asks nothing.
    if (m_unit.isEmpty() || !isWebAddress(server) || !m_delegate || m_request)
        return;
    QUrl url = server;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("unit"), QString::fromUtf8(QUrl::toPercentEncoding(m_unit)));
    url.setQuery(query);
    m_request = std::make_unique<HttpRequest>(url);
    m_request->setTimeOutSeconds(20);
    // Counts ad queries only, not picture fetches.
    ++m_requests;
    m_request->onFailed(this, [this] { end(); });
    m_request->onFinished(this, [this](HttpRequest *r) {
        // A reply that is not a JSON object gives an empty object, whose missing addresses fail
        // isWebAddress and end the attempt.
        const QJsonObject ad = QJsonDocument::fromJson(r->responseData()).object();
        const QUrl picture(ad.value(QStringLiteral("image")).toString());
        const QUrl link(ad.value(QStringLiteral("link")).toString());
        // end() frees the finished query before fetchPicture puts the picture request in
        // m_request.
        end();
        if (r->responseStatusCode() == 200 && isWebAddress(picture) && isWebAddress(link))
            fetchPicture(picture, link);
    });
    m_request->startAsynchronous();
}

void AdBanner::fetchPicture(const QUrl &picture, const QUrl &link)
{
    m_request = std::make_unique<HttpRequest>(picture);
    m_request->setMaxResponseBytes(HttpRequest::kLargeMaxResponseBytes);
    m_request->setTimeOutSeconds(20);
    m_request->onFailed(this, [this] { end(); });
    m_request->onFinished(this, [this, link](HttpRequest *r) {
        QPixmap pix;
        if (r->responseStatusCode() == 200 && pix.loadFromData(r->responseData())) {
            // Fits inside 468x60 keeping the picture's shape: 936x240 scales by 0.25 to 234x60,
            // which paintEvent centres at x = 117.
            m_picture = pix.scaled(kSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            m_link = link;
            show();
            update();
            emit adLoaded();
        }
        end();
    });
    m_request->startAsynchronous();
}

void AdBanner::end()
{
    // Called from the request's own signal: it goes once that returns.
    if (m_request)
        m_request.release()->deleteLater();
}

void AdBanner::resumeAdRequest()
{
    if (!hasAd())
        loadAd();
}

void AdBanner::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    const QRect target(QPoint((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2),
                       m_picture.size());
    p.drawPixmap(target, m_picture);
}

void AdBanner::mouseReleaseEvent(QMouseEvent *e)
{
    // Opens only when the release lands inside the banner, so a press dragged off it does nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && hasAd())
        Desktop::openUrl(m_link);
}

} // namespace platform
