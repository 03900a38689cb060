/*
 * Wraps the three signed GET calls of the Tencent Weibo login and the helpers around them.
 * signedGet builds each request on the configured API address and starts it as a login step. The
 * two token calls wrap their callbacks with withTokenPair, so SignedRequest::requireTokenPair
 * checks each reply before the caller sees it. The login runs in order: request token, the
 * authorisation page (authorizeUrl, returning to callbackUrl), access token with the verifier,
 * then user info.
 */
#include "networks/tencent-weibo/QWeiboSyncApi.h"

#include "app/AppDelegate.h"
#include "platform/net/NetworkConfig.h"

#include <QJsonDocument>
#include <QJsonObject>

using platform::NetworkConfig;
using platform::OAuth1;

namespace {
constexpr auto kNetwork = NetworkConfig::Network::TencentWeibo;

platform::HttpRequest *signedGet(const QString &pathAndQuery, const OAuth1::Credentials &c, QObject *context,
                                 SignedRequest::Done done)
{
    return SignedRequest::startStep(
        SignedRequest::get(NetworkConfig::apiUrl(kNetwork, pathAndQuery), c, QWeiboSyncApi::kTimeOutSeconds),
        context, std::move(done));
}

SignedRequest::Done withTokenPair(SignedRequest::Done done)
{
    return [done = std::move(done)](const SignedRequest::Reply &reply) {
        // The reply is copied because requireTokenPair changes it, while the incoming reply is
        // const.
        SignedRequest::Reply checked = reply;
        SignedRequest::requireTokenPair(checked);
        done(checked);
    };
}
} // namespace

OAuth1::Credentials QWeiboSyncApi::credentials(const AppDelegate &delegate)
{
    return {delegate.appKey, delegate.appSecret, delegate.tokenKey, delegate.tokenSecret};
}

platform::HttpRequest *QWeiboSyncApi::getRequestToken(const QString &consumerKey,
                                                      const QString &consumerSecret, QObject *context,
                                                      Done done)
{
    OAuth1::Credentials c{consumerKey, consumerSecret, {}, {}};
    c.callback = callbackUrl();
    return signedGet(QStringLiteral("cgi-bin/request_token"), c, context, withTokenPair(std::move(done)));
}

platform::HttpRequest *QWeiboSyncApi::getAccessToken(const OAuth1::Credentials &requestToken,
                                                     const QString &verifier, QObject *context, Done done)
{
    OAuth1::Credentials c = requestToken;
    // The request pair still signs this call; only the verifier is added.
    c.verifier = verifier;
    return signedGet(QStringLiteral("cgi-bin/access_token"), c, context, withTokenPair(std::move(done)));
}

platform::HttpRequest *QWeiboSyncApi::getUserInfo(const OAuth1::Credentials &accessToken, QObject *context,
                                                  Done done)
{
    // User info gets no token-pair check, because its reply is JSON rather than a token query.
    return signedGet(QStringLiteral("api/user/info?format=json"), accessToken, context, std::move(done));
}

QString QWeiboSyncApi::nickFromUserInfo(const QString &reply)
{
    // Any missing level, whether bad JSON, no "data" or no "nick", ends in an empty string.
    const QJsonValue data = QJsonDocument::fromJson(reply.toUtf8()).object().value(QStringLiteral("data"));
    return data.toObject().value(QStringLiteral("nick")).toString();
}

QUrl QWeiboSyncApi::authorizeUrl(const QString &requestToken)
{
    // The token is percent-encoded so that one with reserved characters stays a single query
    // value.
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
        // For "oauth_token=ab&oauth_verifier=12" with key "oauth_verifier", the answer is "12". A
        // piece such as "a=b=c" has three parts and is skipped, and so is a piece with no "=".
        if (parts.size() == 2 && parts[0] == key)
            return parts[1];
    }
    return {};
}
