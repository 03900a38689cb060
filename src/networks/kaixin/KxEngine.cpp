#include "networks/kaixin/KxEngine.h"

#include "app/AppDelegate.h"
#include "platform/net/NetworkConfig.h"

using platform::NetworkConfig;
using platform::OAuth1;

namespace {
constexpr auto kNetwork = NetworkConfig::Network::Kaixin001;
// The name the engine gives a login whose reply names nobody.
const QString kDefaultUsername = QStringLiteral("kaixin001_user");

} // namespace

KxEngine::KxEngine(AppDelegate *delegate, const QString &scope) : m_delegate(delegate), m_scope(scope) {}

void KxEngine::installAsStartupEngine()
{
    AppDelegate::setKaixinEngineFactory([](AppDelegate *delegate, const QString &scope) {
        auto engine = std::make_shared<KxEngine>(delegate, scope);
        engine->setConsumerKey(NetworkConfig::appKey(kNetwork));
        engine->setConsumerSecret(NetworkConfig::appSecret(kNetwork));
        return engine;
    });
}

QString KxEngine::callbackUrl()
{
    return NetworkConfig::value(kNetwork, QStringLiteral("callback"));
}

OAuth1::Credentials KxEngine::consumerWith(const QString &token, const QString &secret)
{
    m_consumerMade = true;
    return {m_consumerKey, m_consumerSecret, token, secret};
}

bool KxEngine::takeAccessToken(const QString &tokenReply)
{
    const auto value = [&](const char *name) {
        return SignedRequest::tokenReplyValue(tokenReply, QString::fromLatin1(name));
    };
    const QString token = value("oauth_token");
    const QString secret = value("oauth_token_secret");
    if (token.isEmpty() || secret.isEmpty())
        return false;
    m_accessToken = token;
    m_accessTokenSecret = secret;
    m_username = value("screen_name");
    if (m_username.isEmpty())
        m_username = value("user_id");
    if (m_username.isEmpty())
        m_username = kDefaultUsername;
    return true;
}

bool KxEngine::isAuthorized()
{
    if (!m_accessToken.isEmpty() && !m_accessTokenSecret.isEmpty())
        return true;
    return m_delegate && takeAccessToken(m_delegate->cachedOAuthDataForUsername(m_username));
}

OAuth1::Credentials KxEngine::credentials()
{
    isAuthorized();
    return consumerWith(m_accessToken, m_accessTokenSecret);
}

SignedRequest::Reply KxEngine::requestRequestToken()
{
    m_requestToken.clear();
    m_requestTokenSecret.clear();
    m_verifier.clear();
    OAuth1::Credentials c = consumerWith({}, {});
    c.callback = callbackUrl();
    const QUrl url = NetworkConfig::apiUrl(kNetwork, QStringLiteral("oauth/request_token?scope=") +
                                                         OAuth1::percentEncode(m_scope));
    SignedRequest::Reply reply =
        SignedRequest::runSynchronously(*SignedRequest::get(url, c, kTimeOutSeconds));
    SignedRequest::requireTokenPair(reply);
    if (reply.ok) {
        m_requestToken = SignedRequest::tokenReplyValue(reply.text, QStringLiteral("oauth_token"));
        m_requestTokenSecret =
            SignedRequest::tokenReplyValue(reply.text, QStringLiteral("oauth_token_secret"));
    }
    return reply;
}

QUrl KxEngine::authorizeURLRequest() const
{
    return NetworkConfig::apiUrl(kNetwork, QStringLiteral("oauth/authorize?oauth_token=") +
                                               OAuth1::percentEncode(m_requestToken) +
                                               QStringLiteral("&oauth_client=1"));
}

SignedRequest::Reply KxEngine::requestAccessToken()
{
    OAuth1::Credentials c = consumerWith(m_requestToken, m_requestTokenSecret);
    c.verifier = m_verifier;
    const QUrl url = NetworkConfig::apiUrl(kNetwork, QStringLiteral("oauth/access_token"));
    SignedRequest::Reply reply =
        SignedRequest::runSynchronously(*SignedRequest::get(url, c, kTimeOutSeconds));
    // A request token is good for one exchange.
    m_requestToken.clear();
    m_requestTokenSecret.clear();
    m_verifier.clear();
    SignedRequest::requireTokenPair(reply);
    if (!reply.ok || !takeAccessToken(reply.text))
        return reply;
    if (m_delegate)
        m_delegate->storeCachedOAuthDataForUsername(reply.text, m_username);
    return reply;
}

void KxEngine::clearAccessToken()
{
    m_accessToken.clear();
    m_accessTokenSecret.clear();
    m_requestToken.clear();
    m_requestTokenSecret.clear();
    m_verifier.clear();
    m_consumerMade = false;
    if (m_delegate)
        m_delegate->storeCachedOAuthDataForUsername(QString(), m_username);
}
