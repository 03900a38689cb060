/*
 * Runs the Kaixin001 OAuth 1.0a login and keeps its state: the consumer key and secret, the
 * request token and verifier between the two token steps, and the access token and user name
 * afterwards. requestRequestToken fetches the token that authorizeURLRequest puts into the login
 * page address. setPin and then requestAccessToken exchange it, and a reply holding a token pair
 * is written to the delegate's cache before it is reported. isAuthorized and credentials fall back
 * to that cache unless the user has signed out. Reply callbacks check m_life, so a reply that
 * outlives the engine changes nothing in it.
 */
#include "networks/kaixin/KxEngine.h"

#include "app/AppDelegate.h"
#include "platform/net/NetworkConfig.h"

#include <QPointer>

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
    // Each engine the delegate creates gets the configured consumer key and secret before it is
    // handed back, so its first signed request can be made at once.
    AppDelegate::setKaixinEngineFactory([](AppDelegate *delegate, const QString &scope) {
        auto engine = std::make_shared<KxEngine>(delegate, scope);
        engine->setConsumerKey(NetworkConfig::appKey(kNetwork));
        engine->setConsumerSecret(NetworkConfig::appSecret(kNetwork));
        return engine;
    });
}

namespace {
// A function-local static, built at first use. Being weak, it owns nothing: currentEngine returns
// null once the last shared owner lets go.
std::weak_ptr<KxEngine> &current()
{
    static std::weak_ptr<KxEngine> engine;
    return engine;
}
} // namespace

void KxEngine::setCurrentEngine(const std::shared_ptr<KxEngine> &engine)
{
    current() = engine;
}

std::shared_ptr<KxEngine> KxEngine::currentEngine()
{
    return current().lock();
}

QString KxEngine::callbackUrl()
{
    return NetworkConfig::value(kNetwork, QStringLiteral("callback"));
}

// Sets OAuthSetup from the first signed request on. The token and secret may be empty, as they are
// for the request-token step.
OAuth1::Credentials KxEngine::consumerWith(const QString &token, const QString &secret)
{
    m_consumerMade = true;
    return {m_consumerKey, m_consumerSecret, token, secret};
}

// Parses a reply of the form "a=1&b=2". If either token is missing, it returns false and leaves
// every field as it was. The name falls back from screen_name to user_id to the default; for
// example, "oauth_token=t&oauth_token_secret=s&user_id=42" gives the user name "42".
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
    // The cache is looked up under the current m_username (empty before any login). The whole
    // cached record is the earlier token reply, so takeAccessToken reads it the same way. An empty
    // cache entry fails the token check, and the engine stays unauthorised.
    return !m_signedOut && m_delegate && takeAccessToken(m_delegate->cachedOAuthDataForUsername(m_username));
}

OAuth1::Credentials KxEngine::credentials()
{
    // isAuthorized is called only for its side effect of loading cached tokens. Without them, the
    // credentials carry an empty token and secret.
    isAuthorized();
    return consumerWith(m_accessToken, m_accessTokenSecret);
}

platform::HttpRequest *KxEngine::requestRequestToken(QObject *context, SignedRequest::Done done)
{
    // A new request token replaces every earlier one, and the verifier is dropped so it is never
    // sent with a token it did not come from.
    m_requestToken.clear();
    m_requestTokenSecret.clear();
    m_verifier.clear();
    OAuth1::Credentials c = consumerWith({}, {});
    // Only the request-token step carries the callback address.
    c.callback = callbackUrl();
    const QUrl url = NetworkConfig::apiUrl(kNetwork, QStringLiteral("oauth/request_token?scope=") +
                                                         OAuth1::percentEncode(m_scope));
    return SignedRequest::startStep(
        SignedRequest::get(url, c, kTimeOutSeconds), context,
        [this, life = std::weak_ptr<int>(m_life), done = std::move(done)](const SignedRequest::Reply &r) {
            SignedRequest::Reply reply = r;
            SignedRequest::requireTokenPair(reply);
            // A reply without a token pair is not stored, but done still gets it, with ok already
            // cleared by requireTokenPair.
            if (reply.ok && !life.expired()) {
                m_requestToken = SignedRequest::tokenReplyValue(reply.text, QStringLiteral("oauth_token"));
                m_requestTokenSecret =
                    SignedRequest::tokenReplyValue(reply.text, QStringLiteral("oauth_token_secret"));
            }
            done(reply);
        });
}

QUrl KxEngine::authorizeURLRequest() const
{
    return NetworkConfig::apiUrl(kNetwork, QStringLiteral("oauth/authorize?oauth_token=") +
                                               OAuth1::percentEncode(m_requestToken) +
                                               QStringLiteral("&oauth_client=1"));
}

platform::HttpRequest *KxEngine::requestAccessToken(QObject *context, SignedRequest::Done done)
{
    // The credentials take the request token before it is cleared. A failed exchange therefore
    // needs a fresh requestRequestToken before the user can try again.
    OAuth1::Credentials c = consumerWith(m_requestToken, m_requestTokenSecret);
    c.verifier = m_verifier;
    const QUrl url = NetworkConfig::apiUrl(kNetwork, QStringLiteral("oauth/access_token"));
    // A request token is good for one exchange.
    m_requestToken.clear();
    m_requestTokenSecret.clear();
    m_verifier.clear();
    return SignedRequest::startStep(
        SignedRequest::get(url, c, kTimeOutSeconds), context,
        [this, life = std::weak_ptr<int>(m_life), context = QPointer<QObject>(context),
         done = std::move(done)](const SignedRequest::Reply &r) {
            SignedRequest::Reply reply = r;
            SignedRequest::requireTokenPair(reply);
            if (life.expired()) {
                done(reply);
                return;
            }
            // Without a delegate, done runs at once and nothing is cached.
            if (reply.ok && takeAccessToken(reply.text) && m_delegate) {
                // The login goes on once its cache is written.
                m_delegate->storeCachedOAuthDataForUsername(reply.text, m_username, [context, reply, done] {
                    if (context)
                        done(reply);
                });
                return;
            }
            done(reply);
        });
}

void KxEngine::clearAccessToken(std::function<void()> done)
{
    // m_signedOut keeps isAuthorized from reloading the cache while the cache is being emptied.
    // The empty record is stored under the current user name. Without a delegate, done runs
    // directly, and a null done is skipped.
    m_accessToken.clear();
    m_accessTokenSecret.clear();
    m_requestToken.clear();
    m_requestTokenSecret.clear();
    m_verifier.clear();
    m_consumerMade = false;
    m_signedOut = true;
    if (m_delegate)
        m_delegate->storeCachedOAuthDataForUsername(QString(), m_username, std::move(done));
    else if (done)
        done();
}
