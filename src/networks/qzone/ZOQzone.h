#pragma once
#include "networks/qzone/QzoneSession.h"
#include "platform/store/Keychain.h"

#include <QList>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>

class ZOQzone;

// Receives a ZOQzone's outcomes: a map whose "Code" is one of ZOQzone's result codes and, for "20000",
// "Content" the reply's object.
class ZOQzoneDelegate {
public:
    virtual ~ZOQzoneDelegate() = default;
    virtual void qzoneAuthorizeComplete(ZOQzone *qzone, const QVariantMap &result) = 0;
    virtual void qzoneSendPictureComplete(ZOQzone *qzone, const QVariantMap &result) = 0;
};

// The program's contact with Qzone: the one stored login (the access token in the keyring, its open id,
// expiry and the nickname in the user defaults), the login, the GIF upload and logout. Each screen makes
// its own, as a child that dies with it. The stored login is looked at again whenever isConnected is asked
// and before every upload, so a login or logout made through any instance is seen by all: its token as
// memory holds it, once a screen has read keyringEntry() (platform::Keychain). Main thread.
class ZOQzone : public QObject, private QzoneSessionDelegate {
    Q_OBJECT
public:
    // Result codes.
    static inline const QString kSuccess = QStringLiteral("20000");
    static inline const QString kCancelled = QStringLiteral("30000");
    static inline const QString kTokenRejected = QStringLiteral("40000");
    static inline const QString kNotStarted = QStringLiteral("40001");
    static inline const QString kLoginFailed = QStringLiteral("40003");
    static inline const QString kNoNetwork = QStringLiteral("50000");
    static inline const QString kOtherFailure = QStringLiteral("99999");
    // Where the login is stored.
    static inline const QString kAccessToken = QStringLiteral("ZOQzoneAccessToken");
    static inline const QString kOpenID = QStringLiteral("ZOQzoneOpenID");
    static inline const QString kExpirationDate = QStringLiteral("ZOQzoneExpirationDate");
    static inline const QString kUserName = QStringLiteral("ZOQzoneUserName");
    // Beside "Code" when an upload's outcome is unknown (platform::PostOutcome): it may have been published;
    // kError holds what happened then.
    static inline const QString kMayHaveBeenPublished = QStringLiteral("MayHaveBeenPublished");
    static inline const QString kError = QStringLiteral("Error");
    // Beside "Code" when a login could not be kept (its record could not be written): what to tell the user.
    static inline const QString kNotKept = QStringLiteral("NotKept");

    explicit ZOQzone(QObject *parent = nullptr);
    ~ZOQzone() override;

    QzoneSession *session();
    ZOQzoneDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZOQzoneDelegate *delegate) { m_delegate = delegate; }

    static platform::Keychain::Entry keyringEntry();
    // The "ret" values by which the network rejects a token.
    static QList<qint64> tokenErrorCodes();
    bool isConnected();
    // The stored nickname while connected, else empty.
    QString connectedUserName();

    void loadAuthInformation();
    // Stores the session's login, its token in the background, then `done`: false when the keyring refused
    // the token, or when the rest could not be written (`notKept` then says why); the caller takes out what
    // was stored. When this instance goes meanwhile, nothing of the login stays.
    void saveAuthInformation(std::function<void(bool saved, const QString &notKept)> done);
    // The stored login is no longer connected from now on; its token leaves the keyring in the background,
    // then `done`.
    static void removeAuthInformation(std::function<void()> done = {});

    void authorize();
    void sendPicture(const QByteArray &gif, const QString &text);
    void logout(std::function<void()> done = {});

private:
    void authorizeFailedWithCode(const QString &code);
    // The login's record could not be written: nothing of it stays, and the delegate is told why.
    void loginNotKept(const QString &reason);
    void report(void (ZOQzoneDelegate::*what)(ZOQzone *, const QVariantMap &), const QVariantMap &result);
    // A token the network rejected: the stored login goes unless a newer login has replaced it meanwhile;
    // then the delegate hears `result`.
    void removeRejectedLogin(void (ZOQzoneDelegate::*what)(ZOQzone *, const QVariantMap &),
                             const QVariantMap &result);
    // The stored login goes; once it is out of the keyring, the delegate hears `result`.
    void forgetLoginThenReport(void (ZOQzoneDelegate::*what)(ZOQzone *, const QVariantMap &),
                               const QVariantMap &result);

    void qzoneDidLogin() override;
    void qzoneDidNotLogin(bool cancelled) override;
    void qzoneDidNotNetWork() override;
    void getUserInfoResponse(const QJsonObject *reply, int status) override;
    void uploadPicResponse(const QJsonObject *reply, const platform::HttpRequest &request) override;

    std::unique_ptr<QzoneSession> m_session;
    ZOQzoneDelegate *m_delegate = nullptr;
    QString m_callToken; // the token of the call under way
};
