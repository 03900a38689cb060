#pragma once
#include "networks/SignedRequest.h"
#include "networks/renren/RenrenRequest.h"
#include "platform/store/Keychain.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>

namespace platform {
class HttpFormRequest;
}

// A Renren session: made with the configured API key and application id. Every session shares one stored
// login (access token, expiry, session key and secret in the keyring; expiry and user id in the user
// defaults), looked at again at every validity check: its keyring part as memory holds it, once
// readStoredLogin() has read it. Main thread only.
class Renren : public QObject {
    Q_OBJECT
public:
    using Parameters = RenrenRequest::Parameters;
    static constexpr double kTimeOutSeconds = 60.0;

    struct Login {
        QString accessToken;
        QDateTime expirationDate;
        QString sessionKey;
        QString sessionSecret;
        QString userId;
    };

    explicit Renren(QObject *parent = nullptr);

    QString apiKey() const { return m_apiKey; }
    QString appId() const { return m_appId; }

    // The stored login is complete and its expiry is later than now.
    bool isSessionValid();
    static Login storedLogin();
    // The login's keyring entries; readStoredLogin reads those memory does not hold in the background, then
    // calls `then` while `context` lives (at once when memory holds them all). For the lists: input goes on
    // meanwhile.
    static QList<platform::Keychain::Entry> keyringEntries();
    static void readStoredLogin(QObject *context, std::function<void()> then);

    // The login dialog's page (OAuth 2, response type token) for one login, whose redirect must carry
    // `state` back, and where it sends the browser back.
    QUrl authorizationUrl(const QStringList &permissions, const QString &state) const;
    static QString redirectUri();
    // The last step of a login: the token of the dialog's redirect is traded for the session key and secret
    // (a login step, SignedRequest::startStep) and the login stored, its secrets in the background. `done`
    // gets ok, or the error to show: a failed call, an unreadable answer or a keyring that refused the login,
    // nothing stored then. Destroying the returned request, or `context`, stores nothing.
    static platform::HttpRequest *logInWithToken(const QString &token, qint64 expiresIn, QObject *context,
                                                 SignedRequest::Done done);
    // What a list tells the user when it finds the stored login no longer valid.
    static QString expiredLoginText();
    // Forgets the stored login: it is no longer valid from now on, and its secrets leave the keyring in the
    // background, then `done`.
    void logout(std::function<void()> done = {});

    // The signed REST call to "restserver.do". Adds "session_key", "call_id", "api_key", "v", "format",
    // "xn_ss" and "sig" to `params`; multipart with the file part "upload" ("no.gif", image/gif) when it
    // holds "upload", else URL-encoded; 60 s. Null (nothing sent) when the login is not valid or "method" is
    // missing. The request is a child of this session.
    RenrenRequest *requestWithParams(Parameters &params);
    // The same call built and not started, owned by the caller; read its reply with RenrenRequest::readReply.
    std::unique_ptr<platform::HttpFormRequest> signedCall(Parameters &params);

    // The REST signature: lowercase hex MD5 of the text parameters as key=value, sorted by key without regard
    // to case, followed by the secret.
    static QString sig(const Parameters &params, const QString &secret);

private:
    QString m_apiKey, m_appId;
};
