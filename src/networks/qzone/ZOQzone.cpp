/*
 * Keeps the one stored Qzone login and drives login, user info and GIF upload through a lazily
 * made QzoneSession, to which this object is the private delegate. A login first clears what is
 * stored and runs the session's page. Then qzoneDidLogin stores the token, open id and expiry and
 * asks for the nickname; isConnected holds only once the nickname is stored too. Every outcome
 * reaches the ZOQzoneDelegate through report as a map with "Code". m_callToken records the token a
 * call was sent with, so a rejection removes the stored login only when no newer login has
 * replaced it.
 */
#include "networks/qzone/ZOQzone.h"

#include "app/AppDelegate.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/NetworkConfig.h"
#include "platform/net/PostOutcome.h"
#include "platform/store/Keychain.h"
#include "platform/store/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <memory>

using platform::Keychain;
using platform::UserDefaults;

namespace {
// The token's keyring entry: the service is fixed, the account keeps this installation's entries apart.
QString tokenAccount()
{
    // The account part of the token's entry; loading, saving, removal and removeRejectedLogin all
    // use it, so they all address one entry.
    return AppDelegate::keychainService();
}

// A result code alone says nothing when the server answered with an error status.
bool isSuccessStatus(int status)
{
    // Inclusive 2xx range: 200 and 299 count, while 300 and 0 (no reply) do not.
    return status >= 200 && status <= 299;
}

QVariantMap codeOnly(const QString &code)
{
    return {{QStringLiteral("Code"), code}};
}

// The network's rejection of the token.
bool isTokenError(const QJsonObject &reply)
{
    const QJsonValue ret = reply.value(QStringLiteral("ret"));
    // A missing or non-numeric "ret", a string such as "100006" included, is never a token error.
    if (!ret.isDouble())
        return false;
    const double value = ret.toDouble();
    // JSON numbers arrive as doubles, so each code is compared as a double; integers of this size
    // convert exactly.
    for (qint64 code : ZOQzone::tokenErrorCodes())
        if (value == double(code))
            return true;
    return false;
}

// An upload's reply: a JSON "ret" of 0 is a success, any other a refusal, the token codes a rejected login.
platform::PostOutcome::Reading readUpload(int, const QByteArray &body)
{
    using Reading = platform::PostOutcome::Reading;
    // Bytes that are no JSON object give an empty object, so "ret" is missing and the reading is
    // Other; the HTTP status is not looked at here.
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    const QJsonValue ret = json.value(QStringLiteral("ret"));
    if (!ret.isDouble())
        return {Reading::Other};
    if (ret.toDouble() == 0)
        return {Reading::Success};
    // Any non-zero "ret" is a refusal; it also marks the login rejected when it is one of
    // tokenErrorCodes.
    return {Reading::Refusal, {}, isTokenError(json)};
}
} // namespace

ZOQzone::ZOQzone(QObject *parent) : QObject(parent) {}

ZOQzone::~ZOQzone()
{
    // The session is destroyed after this body runs; detaching it first means no report from it
    // reaches this object during that.
    if (m_session)
        m_session->setDelegate(nullptr);
}

QzoneSession *ZOQzone::session()
{
    if (!m_session) {
        // The application id comes from the network configuration; the cast is needed because
        // QzoneSessionDelegate is a private base.
        m_session = std::make_unique<QzoneSession>(
            platform::NetworkConfig::value(platform::NetworkConfig::Network::Qzone, QStringLiteral("appId")),
            static_cast<QzoneSessionDelegate *>(this));
        // Fills the new session from what is stored, so the first caller already sees the saved
        // login.
        loadAuthInformation();
    }
    return m_session.get();
}

platform::Keychain::Entry ZOQzone::keyringEntry()
{
    return {kAccessToken, tokenAccount()};
}

QList<qint64> ZOQzone::tokenErrorCodes()
{
    return {100006, 100007, 100013, 100014, 100015, 100016, 100030, 100031};
}

void ZOQzone::loadAuthInformation()
{
    // Without a session, session() creates one and runs this method itself; returning avoids
    // reading twice.
    if (!m_session) {
        session(); // its first use loads
        return;
    }
    QzoneSession *s = m_session.get();
    // Only the keyring's cached value is read here; when nothing is cached or no entry is found,
    // the session gets an empty token, which makes isConnected false.
    const std::optional<Keychain::Result> token = Keychain::cached(kAccessToken, tokenAccount());
    s->setAccessToken(token && token->found ? token->value : QString());
    const UserDefaults &defaults = UserDefaults::standard();
    s->setOpenId(defaults.string(kOpenID));
    // Read back in the same ISO form that saveAuthInformation writes; a missing or malformed
    // string gives an invalid date, which isConnected counts as not connected.
    s->setExpirationDate(QDateTime::fromString(defaults.string(kExpirationDate), Qt::ISODateWithMs));
}

void ZOQzone::saveAuthInformation(std::function<void(bool, const QString &)> done)
{
    const QzoneSession *s = session();
    // Open id and expiry are taken now, together with the token captured below, so all three
    // stored values belong to one login even if the session changes before the keyring is done.
    const QString openId = s->openId();
    const QDateTime expiry = s->expirationDate();
    // Shared between the background step and the completion, which reads what the keyring store
    // reported.
    auto stored = std::make_shared<bool>(false);
    Keychain::runInBackground(
        nullptr,
        [service = kAccessToken, account = tokenAccount(), token = s->accessToken(), stored] {
            *stored = Keychain::store(service, account, token).ok;
        },
        [self = QPointer<ZOQzone>(this), stored, openId, expiry, done = std::move(done)] {
            if (!self) {
                removeAuthInformation(); // the login was given up meanwhile
                return;
            }
            QString notKept;
            // When the keyring refused the token, the defaults are not written and notKept stays
            // empty; the caller reads that as a keyring failure rather than a write failure.
            const bool kept = *stored && UserDefaults::standard().commit(
                                             {{kOpenID, openId},
                                              {kExpirationDate, expiry.toUTC().toString(Qt::ISODateWithMs)}},
                                             &notKept);
            done(kept, notKept);
        });
}

void ZOQzone::removeAuthInformation(std::function<void()> done)
{
    // No longer connected from now on; the token follows in the background.
    UserDefaults &defaults = UserDefaults::standard();
    // Removing the nickname and open id is enough to make isConnected false at once, before the
    // token has left the keyring.
    for (const QString &key : {kOpenID, kExpirationDate, kUserName})
        defaults.remove(key);
    defaults.synchronize();
    // Input waits only when someone waits for the end.
    const Keychain::Input input = done ? Keychain::Input::Waits : Keychain::Input::GoesOn;
    Keychain::runInBackground(
        nullptr, [service = kAccessToken, account = tokenAccount()] { Keychain::remove(service, account); },
        std::move(done), input);
}

void ZOQzone::removeRejectedLogin(void (ZOQzoneDelegate::*what)(ZOQzone *, const QVariantMap &),
                                  const QVariantMap &result)
{
    const std::optional<Keychain::Result> stored = Keychain::cached(kAccessToken, tokenAccount());
    // No stored token, or the token the call was sent with, means the rejected login is still the
    // stored one and it goes. Example: an upload is sent with token A, the user logs in again and
    // token B is stored, then A's rejection arrives; B differs, so it stays and only the result is
    // reported.
    if (!stored || !stored->found || stored->value == m_callToken)
        forgetLoginThenReport(what, result);
    else
        report(what, result);
}

void ZOQzone::forgetLoginThenReport(void (ZOQzoneDelegate::*what)(ZOQzone *, const QVariantMap &),
                                    const QVariantMap &result)
{
    // If this instance is gone when the keyring removal ends, the removal still happened but no
    // one is told.
    removeAuthInformation([self = QPointer<ZOQzone>(this), what, result] {
        if (self)
            self->report(what, result);
    });
}

bool ZOQzone::isConnected()
{
    loadAuthInformation(); // another instance may have logged in or out since
    const QzoneSession *s = session();
    // All five must hold. For example, an expiry one second in the past, or a login whose nickname
    // was never stored after qzoneDidLogin, reads as not connected.
    return !s->openId().isEmpty() && !s->accessToken().isEmpty() && s->expirationDate().isValid() &&
           !UserDefaults::standard().string(kUserName).isEmpty() &&
           s->expirationDate() > QDateTime::currentDateTimeUtc();
}

QString ZOQzone::connectedUserName()
{
    return isConnected() ? UserDefaults::standard().string(kUserName) : QString();
}

void ZOQzone::report(void (ZOQzoneDelegate::*what)(ZOQzone *, const QVariantMap &), const QVariantMap &result)
{
    // Without a delegate the result is dropped.
    if (m_delegate)
        (m_delegate->*what)(this, result);
}

void ZOQzone::authorizeFailedWithCode(const QString &code)
{
    report(&ZOQzoneDelegate::qzoneAuthorizeComplete, codeOnly(code));
}

void ZOQzone::authorize()
{
    // Clears any stored login first, so a failed or abandoned login never leaves the previous one
    // connected.
    removeAuthInformation();
    session()->authorize({QStringLiteral("get_user_info"), QStringLiteral("upload_pic")});
}

void ZOQzone::loginNotKept(const QString &reason)
{
    forgetLoginThenReport(&ZOQzoneDelegate::qzoneAuthorizeComplete,
                          {{QStringLiteral("Code"), kOtherFailure},
                           {kNotKept, AppDelegate::loginNotKeptText(QStringLiteral("Qzone"), reason)}});
}

void ZOQzone::qzoneDidLogin()
{
    // The login page stays, busy, while the login is stored; the user-info call ends it.
    saveAuthInformation([this](bool saved, const QString &notKept) {
        // This lambda runs only while this instance lives, because saveAuthInformation checks it
        // first. The token is recorded before the user-info call so a rejection there can be
        // matched. Once that call starts, getUserInfoResponse finishes the login; otherwise the
        // page is closed here.
        m_callToken = session()->accessToken();
        if (saved && session()->getUserInfo())
            return;
        session()->endLogin();
        // The outcome is chosen here. A write failure reports its reason under kNotKept.
        // Otherwise, saved means the keyring kept the token but getUserInfo refused (kNotStarted),
        // and not saved means the keyring refused it (kLoginFailed). In each case the stored login
        // is removed before the report.
        if (!notKept.isEmpty())
            loginNotKept(notKept);
        else
            forgetLoginThenReport(&ZOQzoneDelegate::qzoneAuthorizeComplete,
                                  codeOnly(saved ? kNotStarted : kLoginFailed));
    });
}

// A cancel and a failure both go through forgetLoginThenReport, so the delegate hears only once
// the token is out of the keyring.
void ZOQzone::qzoneDidNotLogin(bool cancelled)
{
    // Cancelled after the token came: nothing of it stays.
    forgetLoginThenReport(&ZOQzoneDelegate::qzoneAuthorizeComplete,
                          codeOnly(cancelled ? kCancelled : kLoginFailed));
}

void ZOQzone::qzoneDidNotNetWork()
{
    authorizeFailedWithCode(kNoNetwork);
}

void ZOQzone::getUserInfoResponse(const QJsonObject *reply, int status)
{
    // A null reply gives an undefined value, which fails the string check below.
    const QJsonValue nickname = reply ? reply->value(QStringLiteral("nickname")) : QJsonValue();
    // Success needs both a 2xx status and a non-empty string nickname; a 2xx reply without one
    // falls through to the token check and then kOtherFailure.
    if (isSuccessStatus(status) && nickname.isString() && !nickname.toString().isEmpty()) {
        QString notKept;
        // The nickname is what completes isConnected; if it cannot be written, the whole login is
        // dropped through loginNotKept.
        if (!UserDefaults::standard().commit({{kUserName, nickname.toString()}}, &notKept)) {
            loginNotKept(notKept);
            return;
        }
        // reply is non-null here, since a null reply has no string nickname.
        report(&ZOQzoneDelegate::qzoneAuthorizeComplete,
               {{QStringLiteral("Code"), kSuccess}, {QStringLiteral("Content"), reply->toVariantMap()}});
        return;
    }
    if (reply && isTokenError(*reply)) {
        removeRejectedLogin(&ZOQzoneDelegate::qzoneAuthorizeComplete, codeOnly(kTokenRejected));
        return;
    }
    // Any other failure reports kOtherFailure and leaves the token, open id and expiry stored;
    // without the nickname, isConnected stays false.
    authorizeFailedWithCode(kOtherFailure);
}

void ZOQzone::sendPicture(const QByteArray &gif, const QString &text)
{
    loadAuthInformation(); // never an older token than the stored one
    // An empty GIF is reported as kOtherFailure without calling the network or touching the stored
    // login.
    if (gif.isEmpty()) {
        report(&ZOQzoneDelegate::qzoneSendPictureComplete, codeOnly(kOtherFailure));
        return;
    }
    const QVariantMap params{{QStringLiteral("picture"), gif},
                             {QStringLiteral("title"), QStringLiteral("MirvoGIF")},
                             {QStringLiteral("photodesc"), text}};
    // Recorded before the upload, so uploadPicResponse can tell whether the token it rejects is
    // still the stored one.
    m_callToken = session()->accessToken();
    if (!session()->uploadPic(params)) {
        // Refused at once, before this returns; the token leaves the keyring in the background.
        removeAuthInformation();
        report(&ZOQzoneDelegate::qzoneSendPictureComplete, codeOnly(kNotStarted));
    }
}

void ZOQzone::uploadPicResponse(const QJsonObject *reply, const platform::HttpRequest &request)
{
    using Kind = platform::PostOutcome::Kind;
    // readUpload judges the body, and PostOutcome combines that with the request's status or
    // failure into a kind, a reason and loginRejected.
    const platform::PostOutcome outcome = platform::PostOutcome::of(request, readUpload);
    // A Published outcome without a decoded reply is not a success here; it falls through to
    // kOtherFailure.
    if (outcome.kind == Kind::Published && reply) {
        report(&ZOQzoneDelegate::qzoneSendPictureComplete,
               {{QStringLiteral("Code"), kSuccess}, {QStringLiteral("Content"), reply->toVariantMap()}});
        return;
    }
    // A token rejection takes precedence over the other failures and may remove the stored login.
    if (outcome.loginRejected) {
        removeRejectedLogin(&ZOQzoneDelegate::qzoneSendPictureComplete, codeOnly(kTokenRejected));
        return;
    }
    QVariantMap result = codeOnly(kOtherFailure);
    // Only an Unknown outcome says the picture may be up, and then outcome.why travels under
    // kError.
    if (outcome.kind == Kind::Unknown) {
        result.insert(kMayHaveBeenPublished, true);
        result.insert(kError, outcome.why);
    }
    report(&ZOQzoneDelegate::qzoneSendPictureComplete, result);
}

void ZOQzone::logout(std::function<void()> done)
{
    // The removal is the whole logout; the session call creates a session when none exists yet.
    removeAuthInformation(std::move(done));
    session()->logout();
}
