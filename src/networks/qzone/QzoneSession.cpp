#include "networks/qzone/QzoneSession.h"

#include "app/AppDelegate.h"
#include "networks/qzone/QzoneLoginDialog.h"
#include "platform/net/HttpFormRequest.h"
#include "platform/net/NetworkConfig.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Sheet.h"

#include <QJsonDocument>
#include <QUrlQuery>

using platform::HttpRequest;
using platform::NetworkConfig;

namespace {
constexpr auto kNetwork = NetworkConfig::Network::Qzone;

QJsonObject decodeObject(const QByteArray &body, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    *ok = error.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

// "oauth2.0/me" answers as a script call, "callback( {...} );", or as plain JSON.
QString openIdFrom(const QByteArray &body)
{
    const qsizetype open = body.indexOf('{'), close = body.lastIndexOf('}');
    if (open < 0 || close < open)
        return {};
    bool ok = false;
    const QJsonObject me = decodeObject(body.mid(open, close - open + 1), &ok);
    const QJsonValue openId = me.value(QStringLiteral("openid"));
    return openId.isString() ? openId.toString() : QString();
}

bool isNoNetwork(const HttpRequest &request)
{
    return request.errorCode() == HttpRequest::Error::ConnectionFailure ||
           request.errorCode() == HttpRequest::Error::TimedOut;
}

platform::ViewController *topScreen()
{
    if (platform::Sheet *top = platform::Sheet::topSheet(); top && !top->isDismissing() && top->content())
        return top->content();
    AppDelegate *app = AppDelegate::shared();
    return app ? app->navigationController : nullptr;
}
} // namespace

QzoneSession::QzoneSession(const QString &appId, QzoneSessionDelegate *delegate, QObject *parent)
    : QObject(parent), m_appId(appId), m_delegate(delegate)
{
}

QzoneSession::~QzoneSession()
{
    m_delegate = nullptr;
    if (m_dialog)
        m_dialog->closeWithoutReport();
}

QzoneLoginDialog *QzoneSession::loginDialog() const
{
    return m_dialog.data();
}

QString QzoneSession::redirectUri()
{
    return NetworkConfig::value(kNetwork, QStringLiteral("callback"));
}

QUrl QzoneSession::apiUrl(const QString &path) const
{
    return NetworkConfig::apiUrl(kNetwork, path);
}

QUrl QzoneSession::authorizationUrl(const QStringList &permissions) const
{
    QUrlQuery query;
    const auto add = [&](const QString &key, const QString &value) {
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("response_type"), QStringLiteral("token"));
    add(QStringLiteral("client_id"), m_appId);
    add(QStringLiteral("redirect_uri"), redirectUri());
    add(QStringLiteral("scope"), permissions.join(QLatin1Char(',')));
    add(QStringLiteral("display"), QStringLiteral("mobile"));
    QUrl url = apiUrl(QStringLiteral("oauth2.0/authorize"));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

void QzoneSession::authorize(const QStringList &permissions)
{
    if (m_dialog)
        return;
    platform::ViewController *presenter = topScreen();
    auto *dialog = new QzoneLoginDialog(this, authorizationUrl(permissions));
    m_dialog = dialog;
    if (!presenter || !presenter->presentModalViewController(dialog, platform::SheetStyle::FormSheet, true)) {
        delete dialog;
        // Reported as the page would: later, never from inside this call.
        QMetaObject::invokeMethod(this, &QzoneSession::loginPageFailed, Qt::QueuedConnection);
    }
}

void QzoneSession::loginCancelled()
{
    if (m_delegate)
        m_delegate->qzoneDidNotLogin(true);
}

void QzoneSession::loginPageFailed()
{
    if (m_delegate)
        m_delegate->qzoneDidNotNetWork();
}

void QzoneSession::loginWithRedirect(const QUrl &redirect)
{
    const QUrlQuery fragment(redirect.fragment(QUrl::FullyEncoded));
    const QString token = fragment.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    bool lifetimeOk = false;
    const qint64 lifetime = fragment.queryItemValue(QStringLiteral("expires_in")).toLongLong(&lifetimeOk);
    if (token.isEmpty() || !lifetimeOk || lifetime <= 0) {
        const QString error = QUrlQuery(redirect).queryItemValue(QStringLiteral("error"));
        const bool cancelled = error == QLatin1String("access_denied");
        QMetaObject::invokeMethod(
            this,
            [this, cancelled] {
                if (m_delegate)
                    m_delegate->qzoneDidNotLogin(cancelled);
            },
            Qt::QueuedConnection);
        return;
    }
    auto *me = new HttpRequest(apiUrl(QStringLiteral("oauth2.0/me?access_token=") +
                                      QString::fromLatin1(QUrl::toPercentEncoding(token))),
                               this);
    me->setTimeOutSeconds(kTimeOutSeconds);
    const auto ended = [this, token, lifetime](HttpRequest *r) { finishMe(r, token, lifetime); };
    me->onFinished(this, ended);
    me->onFailed(this, ended);
    me->startAsynchronous();
}

void QzoneSession::finishMe(HttpRequest *request, const QString &token, qint64 lifetime)
{
    request->deleteLater();
    const QString openId = request->isFinished() && request->responseStatusCode() == 200
                               ? openIdFrom(request->responseData())
                               : QString();
    if (!m_delegate)
        return;
    if (openId.isEmpty()) {
        if (!request->isFinished() && isNoNetwork(*request))
            m_delegate->qzoneDidNotNetWork();
        else
            m_delegate->qzoneDidNotLogin(false);
        return;
    }
    m_accessToken = token;
    m_expirationDate = QDateTime::currentDateTimeUtc().addSecs(lifetime);
    m_openId = openId;
    m_delegate->qzoneDidLogin();
}

bool QzoneSession::isUsable() const
{
    return !m_accessToken.isEmpty() && !m_openId.isEmpty() && m_expirationDate.isValid() &&
           m_expirationDate > QDateTime::currentDateTimeUtc();
}

bool QzoneSession::getUserInfo()
{
    if (!isUsable())
        return false;
    QUrlQuery query;
    for (const auto &[key, value] :
         {std::pair{"format", QStringLiteral("json")}, std::pair{"oauth_consumer_key", m_appId},
          std::pair{"access_token", m_accessToken}, std::pair{"openid", m_openId}})
        query.addQueryItem(QString::fromLatin1(key), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    QUrl url = apiUrl(QStringLiteral("user/get_user_info"));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    auto *request = new HttpRequest(url, this);
    request->setTimeOutSeconds(kTimeOutSeconds);
    run(request, &QzoneSessionDelegate::getUserInfoResponse);
    return true;
}

bool QzoneSession::uploadPic(const QVariantMap &params)
{
    if (!isUsable())
        return false;
    auto *request = new platform::HttpFormRequest(apiUrl(QStringLiteral("photo/upload_pic")), this);
    request->setTimeOutSeconds(kUploadTimeOutSeconds);
    request->addPostValueForKey(QStringLiteral("json"), QStringLiteral("format"));
    request->addPostValueForKey(m_appId, QStringLiteral("oauth_consumer_key"));
    request->addPostValueForKey(m_accessToken, QStringLiteral("access_token"));
    request->addPostValueForKey(m_openId, QStringLiteral("openid"));
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (it.value().typeId() == QMetaType::QByteArray)
            request->addDataWithFileNameAndContentTypeForKey(it.value().toByteArray(),
                                                             QStringLiteral("mirvogif.gif"),
                                                             QStringLiteral("image/gif"), it.key());
        else
            request->addPostValueForKey(it.value().toString(), it.key());
    }
    run(request, &QzoneSessionDelegate::uploadPicResponse);
    return true;
}

void QzoneSession::run(HttpRequest *request, void (QzoneSessionDelegate::*report)(const QJsonObject *))
{
    const auto ended = [this, report](HttpRequest *r) {
        r->deleteLater();
        bool ok = false;
        const QJsonObject reply = decodeObject(r->responseData(), &ok);
        if (m_delegate)
            (m_delegate->*report)(r->isFinished() && ok ? &reply : nullptr);
    };
    request->onFinished(this, ended);
    request->onFailed(this, ended);
    request->startAsynchronous();
}
