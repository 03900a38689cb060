#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

class QzoneLoginDialog;

namespace platform {
class HttpRequest;
}

// What a QzoneSession reports. Every callback arrives on the main thread, never from inside the call that
// started the work.
class QzoneSessionDelegate {
public:
    virtual ~QzoneSessionDelegate() = default;
    virtual void qzoneDidLogin() = 0;
    virtual void qzoneDidNotLogin(bool cancelled) = 0;
    virtual void qzoneDidNotNetWork() = 0;
    // The decoded JSON object of the answer (null when no answer arrived or it is no JSON object) and the
    // reply's HTTP status (0 when none arrived), or the ended request, for its status or its failure.
    virtual void getUserInfoResponse(const QJsonObject *reply, int status) = 0;
    virtual void uploadPicResponse(const QJsonObject *reply, const platform::HttpRequest &request) = 0;
};

// A Qzone session: the application id, and the access token, open id and expiry of one login. The login
// runs the OAuth 2 page (response type token) in a web sheet over the topmost screen, takes the token and
// its lifetime from the page's redirect when it carries back this login's state, and asks "oauth2.0/me" for
// the open id. The sheet stays up, busy, through that call and until the delegate ends the login after
// qzoneDidLogin: with its user-info call or with endLogin(). Cancel can end the login at any step (reported
// as cancelled; a late reply is dropped); each call is a login step (SignedRequest::startStep). API calls
// carry "format", "oauth_consumer_key", "access_token" and "openid" and are refused (false, nothing sent)
// without an unexpired token and an open id. Calls in flight are children of the session and end with it.
// Main thread.
class QzoneSession : public QObject {
    Q_OBJECT
public:
    static constexpr double kTimeOutSeconds = 30.0;
    static constexpr double kUploadTimeOutSeconds = 60.0;

    QzoneSession(const QString &appId, QzoneSessionDelegate *delegate, QObject *parent = nullptr);
    ~QzoneSession() override;

    QString appId() const { return m_appId; }
    QString accessToken() const { return m_accessToken; }
    void setAccessToken(const QString &token) { m_accessToken = token; }
    QString openId() const { return m_openId; }
    void setOpenId(const QString &openId) { m_openId = openId; }
    QDateTime expirationDate() const { return m_expirationDate; }
    void setExpirationDate(const QDateTime &date) { m_expirationDate = date; }
    void setDelegate(QzoneSessionDelegate *delegate) { m_delegate = delegate; }

    // Shows the login page; one at a time.
    void authorize(const QStringList &permissions);
    QzoneLoginDialog *loginDialog() const;
    // The login page's address, for the state of the login under way.
    QUrl authorizationUrl(const QStringList &permissions) const;
    QString loginState() const { return m_state; }
    static QString redirectUri();
    // The login page's redirect: a token and its lifetime, then the open id; reports the login's outcome.
    void loginWithRedirect(const QUrl &redirect);
    void loginCancelled();
    void loginPageFailed();
    // The login is over: its sheet closes without a report.
    void endLogin();

    // "user/get_user_info" (GET) and "photo/upload_pic" (multipart: "picture" as a GIF file part, the other
    // parameters as text fields). False when the session is not usable.
    bool getUserInfo();
    bool uploadPic(const QVariantMap &params);
    // The login page keeps no cookie and the values stay: nothing to forget here.
    void logout() {}

private:
    bool isUsable() const;
    QUrl apiUrl(const QString &path) const;
    void finishMe(const QString &body, int status, const QString &token, qint64 lifetime);
    // Runs `request`, then hands its decoded object (or null) to `report`.
    using Report = void (*)(QzoneSessionDelegate *, const QJsonObject *, const platform::HttpRequest &);
    void run(platform::HttpRequest *request, Report report);

    QString m_appId;
    QzoneSessionDelegate *m_delegate = nullptr;
    QString m_accessToken, m_openId;
    QDateTime m_expirationDate;
    QPointer<QzoneLoginDialog> m_dialog;
    QString m_state;
    QPointer<platform::HttpRequest> m_loginStep;
};
