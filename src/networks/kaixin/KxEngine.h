#pragma once
#include "networks/SignedRequest.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

class AppDelegate;

// The Kaixin001 OAuth 1.0a login engine: one per process, made by the application delegate at start-up
// with the delegate as its token cache. Token calls are login steps (SignedRequest::startStep) signed with
// HMAC-SHA1, 10 s without traffic each, against the configured API address; destroying the returned request
// cancels one, and the engine then keeps nothing from it. Main thread only.
class KxEngine {
public:
    static constexpr double kTimeOutSeconds = 10.0;

    KxEngine(AppDelegate *delegate, const QString &scope);

    // Makes the application delegate create the engine as the last step of its start-up.
    static void installAsStartupEngine();

    QString scope() const { return m_scope; }
    void setConsumerKey(const QString &key) { m_consumerKey = key; }
    void setConsumerSecret(const QString &secret) { m_consumerSecret = secret; }
    QString consumerKey() const { return m_consumerKey; }

    // Whether the consumer has been made: at the first signed request, dropped at sign-out.
    bool OAuthSetup() const { return m_consumerMade; }
    // Holds an access token, or (unless signed out) can rebuild it from the delegate's cached token data.
    bool isAuthorized();
    // The consumer and the access token, for a signed API request.
    platform::OAuth1::Credentials credentials();

    // "/oauth/request_token" with "scope" and "oauth_callback"; every earlier request token is dropped.
    platform::HttpRequest *requestRequestToken(QObject *context, SignedRequest::Done done);
    QString requestToken() const { return m_requestToken; }
    // The login page: "/oauth/authorize" with "oauth_token" and "oauth_client" = "1".
    QUrl authorizeURLRequest() const;
    void setPin(const QString &verifier) { m_verifier = verifier; }
    // "/oauth/access_token" with the verifier. Only a reply holding a token pair is a login: the engine
    // keeps it, takes the user name and hands the reply to the delegate's token cache.
    platform::HttpRequest *requestAccessToken(QObject *context, SignedRequest::Done done);
    QString username() const { return m_username; }
    // Sign-out: forgets the tokens and the consumer; the token cache is emptied (and announced) in the
    // background, then `done`.
    void clearAccessToken(std::function<void()> done = {});

    static QString callbackUrl();

    // The engine that signs a client request made without one; whoever starts a request makes its engine
    // current first, as a login, a name lookup or a post may each have set another.
    static void setCurrentEngine(const std::shared_ptr<KxEngine> &engine);
    static std::shared_ptr<KxEngine> currentEngine();

private:
    platform::OAuth1::Credentials consumerWith(const QString &token, const QString &secret);
    bool takeAccessToken(const QString &tokenReply);

    QPointer<AppDelegate> m_delegate;
    QString m_scope;
    QString m_consumerKey, m_consumerSecret;
    bool m_consumerMade = false;
    // Signed out: the token cache is no longer a login, even before its emptying has reached the keyring.
    bool m_signedOut = false;
    QString m_requestToken, m_requestTokenSecret, m_verifier;
    QString m_accessToken, m_accessTokenSecret, m_username;
    // A reply that arrives after the engine has gone finds this expired.
    std::shared_ptr<int> m_life = std::make_shared<int>();
};
