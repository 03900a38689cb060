#include "networks/tencent-weibo/QWeiboSyncApi.h"

#include "app/AppDelegate.h"
#include "platform/net/NetworkConfig.h"

#include <QJsonDocument>
#include <QJsonObject>

using platform::NetworkConfig;
using platform::OAuth1;

namespace {
constexpr auto kNetwork = NetworkConfig::Network::TencentWeibo;

SignedRequest::Reply signedGet(const QString &pathAndQuery, const OAuth1::Credentials &c)
{
    const auto request =
        SignedRequest::get(NetworkConfig::apiUrl(kNetwork, pathAndQuery), c, QWeiboSyncApi::kTimeOutSeconds);
    return SignedRequest::runSynchronously(*request);
}
} // namespace

OAuth1::Credentials QWeiboSyncApi::credentials(const AppDelegate &delegate)
{
    return {delegate.appKey, delegate.appSecret, delegate.tokenKey, delegate.tokenSecret};
}

QWeiboSyncApi::Reply QWeiboSyncApi::getRequestToken(const QString &consumerKey, const QString &consumerSecret)
{
    OAuth1::Credentials c{consumerKey, consumerSecret, {}, {}};
    c.callback = callbackUrl();
    Reply reply = signedGet(QStringLiteral("cgi-bin/request_token"), c);
    SignedRequest::requireTokenPair(reply);
    return reply;
}

QWeiboSyncApi::Reply QWeiboSyncApi::getAccessToken(const OAuth1::Credentials &requestToken,
                                                   const QString &verifier)
{
    OAuth1::Credentials c = requestToken;
    c.verifier = verifier;
    Reply reply = signedGet(QStringLiteral("cgi-bin/access_token"), c);
    SignedRequest::requireTokenPair(reply);
    return reply;
}

QWeiboSyncApi::Reply QWeiboSyncApi::getUserInfo(const OAuth1::Credentials &accessToken)
{
    return signedGet(QStringLiteral("api/user/info?format=json"), accessToken);
}

QString QWeiboSyncApi::nickFromUserInfo(const QString &reply)
{
    const QJsonValue data = QJsonDocument::fromJson(reply.toUtf8()).object().value(QStringLiteral("data"));
    return data.toObject().value(QStringLiteral("nick")).toString();
}

QUrl QWeiboSyncApi::authorizeUrl(const QString &requestToken)
{
    return NetworkConfig::apiUrl(kNetwork, QStringLiteral("cgi-bin/authorize?oauth_token=") +
                                               OAuth1::percentEncode(requestToken));
}

QString QWeiboSyncApi::callbackUrl()
{
    return NetworkConfig::value(kNetwork, QStringLiteral("callback"));
}

QString QWeiboSyncApi::valueForKeyOfQuery(const QString &key, const QString &query)
{
    if (query.isEmpty())
        return {};
    for (const QString &piece : query.split(QLatin1Char('&'))) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() == 2 && parts[0] == key)
            return parts[1];
    }
    return {};
}
