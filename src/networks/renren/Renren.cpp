/*
 * Holds the Renren login and signs REST calls. The login's secrets live in the keyring and are
 * read from its in-memory cache, its expiry and user id in the user defaults; each session reads
 * that same login, so any of them can check it or end it. logInWithToken trades the dialog's token
 * for the session key and secret and stores them in the background; logout clears the defaults at
 * once and the secrets afterwards. signedCall and requestWithParams add the session fields and an
 * MD5 signature to the caller's parameters and build the form request against the configured API
 * base.
 */
#include "networks/renren/Renren.h"

#include "app/AppDelegate.h"
#include "platform/net/HttpFormRequest.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Keychain.h"
#include "platform/store/Localized.h"
#include "platform/store/UserDefaults.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>
#include <algorithm>
#include <memory>

using platform::Keychain;
using platform::L;
using platform::NetworkConfig;
using platform::UserDefaults;

namespace {
constexpr auto kNetwork = NetworkConfig::Network::Renren;
// The first three names are keyring entries; expiry and user id are plain user defaults.
const QString kToken = QStringLiteral("renren_access_token");
const QString kSessionKey = QStringLiteral("renren_session_key");
const QString kSessionSecret = QStringLiteral("renren_session_secret");
const QString kExpiration = QStringLiteral("renren_expiration_date");
const QString kUserId = QStringLiteral("renren_user_id");

QString keyringValue(const QString &name)
{
    // Reads only what the keyring cache holds: an entry the cache lacks or did not find gives an
    // empty string, which leaves the login invalid until readStoredLogin has run.
    const std::optional<Keychain::Result> r = Keychain::cached(AppDelegate::keychainService(), name);
    return r && r->found ? r->value : QString();
}

QUrl graphUrl(const QString &pathAndQuery)
{
    // A trailing slash is added when the configured base lacks one, so the path is joined under
    // the base rather than onto its last segment.
    QString base = NetworkConfig::value(kNetwork, QStringLiteral("graphBase"));
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return QUrl(base + pathAndQuery, QUrl::TolerantMode);
}
} // namespace

Renren::Renren(QObject *parent)
    : QObject(parent), m_apiKey(NetworkConfig::appKey(kNetwork)),
      m_appId(NetworkConfig::value(kNetwork, QStringLiteral("appId")))
{
}

QList<Keychain::Entry> Renren::keyringEntries()
{
    const QString service = AppDelegate::keychainService();
    // Only the three secrets: expiry and user id are not in the keyring, so reading these entries
    // covers all that storedLogin takes from it.
    return {{service, kToken}, {service, kSessionKey}, {service, kSessionSecret}};
}

void Renren::readStoredLogin(QObject *context, std::function<void()> then)
{
    // Input goes on while the keyring is read; `then` runs only while `context` lives.
    Keychain::readAllInBackground(keyringEntries(), context, std::move(then), Keychain::Input::GoesOn);
}

Renren::Login Renren::storedLogin()
{
    Login login;
    login.accessToken = keyringValue(kToken);
    login.sessionKey = keyringValue(kSessionKey);
    login.sessionSecret = keyringValue(kSessionSecret);
    // An expiry that is missing or not ISO text gives an invalid date, which isSessionValid counts
    // as not valid.
    login.expirationDate =
        QDateTime::fromString(UserDefaults::standard().value(kExpiration).toString(), Qt::ISODate);
    login.userId = UserDefaults::standard().value(kUserId).toString();
    return login;
}

bool Renren::isSessionValid()
{
    const Login login = storedLogin();
    // All three secrets must be present and the expiry strictly later than now in UTC; an expiry
    // equal to now is already invalid.
    return !login.accessToken.isEmpty() && !login.sessionKey.isEmpty() && !login.sessionSecret.isEmpty() &&
           login.expirationDate.isValid() && login.expirationDate > QDateTime::currentDateTimeUtc();
}

QString Renren::redirectUri()
{
    return NetworkConfig::value(kNetwork, QStringLiteral("callback"));
}

QUrl Renren::authorizationUrl(const QStringList &permissions, const QString &state) const
{
    QUrlQuery query;
    // Every value, the spaces of the scope included, is percent-encoded by hand before it goes
    // into the query.
    const auto add = [&](const QString &key, const QString &value) {
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("client_id"), m_apiKey);
    add(QStringLiteral("redirect_uri"), redirectUri());
    add(QStringLiteral("response_type"), QStringLiteral("token"));
    add(QStringLiteral("display"), QStringLiteral("touch"));
    // Permissions are joined with spaces: {"a", "b"} gives "a b" before encoding.
    add(QStringLiteral("scope"), permissions.join(QLatin1Char(' ')));
    add(QStringLiteral("state"), state);
    QUrl url = graphUrl(QStringLiteral("oauth/authorize"));
    // The query is set already encoded and in strict mode, so QUrl does not encode it a second
    // time.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

namespace {
QStringList keyringNames()
{
    return {kToken, kSessionKey, kSessionSecret};
}

// Takes the login's secrets out of the keyring. For work threads: it touches nothing but the keyring.
void removeSecrets(const QString &service, const QStringList &names)
{
    // Each name is removed in turn.
    for (const QString &name : names)
        Keychain::remove(service, name);
}

void forgetDefaults()
{
    // Removing the expiry alone makes isSessionValid false at once, whatever the keyring still
    // holds.
    UserDefaults::standard().remove(kExpiration);
    UserDefaults::standard().remove(kUserId);
    UserDefaults::standard().synchronize();
}

// Stores the login of a session-key reply, its secrets in the background, then hands `done` the reply: not
// ok when it could not be read or stored. When `context` goes meanwhile, nothing of it stays.
void storeLogin(SignedRequest::Reply reply, const QString &token, qint64 expiresIn, QObject *context,
                SignedRequest::Done done)
{
    // A failed call is handed on as it is, with nothing stored.
    if (!reply.ok) {
        done(reply);
        return;
    }
    // A body that is not a JSON object reads as empty, so the empty key or secret below reports it
    // as unreadable.
    const QJsonObject json = QJsonDocument::fromJson(reply.text.toUtf8()).object();
    const QJsonObject renrenToken = json.value(QStringLiteral("renren_token")).toObject();
    const QString sessionKey = renrenToken.value(QStringLiteral("session_key")).toString();
    const QString sessionSecret = renrenToken.value(QStringLiteral("session_secret")).toString();
    if (sessionKey.isEmpty() || sessionSecret.isEmpty()) {
        reply.ok = false;
        reply.error = L("The server's answer could not be read.");
        done(reply);
        return;
    }
    // A negative expiresIn defers to the reply's "expires_in"; a missing one gives 0, an expiry of
    // the moment of storing, which is already invalid. With 3600 the expiry is one hour after the
    // secrets are stored.
    const qint64 lifetime =
        expiresIn >= 0 ? expiresIn : renrenToken.value(QStringLiteral("expires_in")).toVariant().toLongLong();
    const QString userId =
        json.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toVariant().toString();

    const QString service = AppDelegate::keychainService();
    // Shared by the keyring work and the finish step: non-empty means the keyring refused a value,
    // and holds its error.
    auto refusal = std::make_shared<QString>();
    // The keyring work gets no context, so it runs to its end even if `context` goes; the finish
    // step decides what stays.
    Keychain::runInBackground(
        nullptr,
        [service, names = keyringNames(), values = QStringList{token, sessionKey, sessionSecret}, refusal] {
            // The three are stored in order; on the first refusal all three are removed, so no
            // part of the login is left in the keyring.
            for (int i = 0; i < names.size(); ++i) {
                const Keychain::Result stored = Keychain::store(service, names[i], values[i]);
                if (!stored.ok) {
                    removeSecrets(service, names);
                    *refusal = stored.error;
                    return;
                }
            }
        },
        [reply, lifetime, userId, refusal, context = QPointer<QObject>(context), done]() mutable {
            // The login was given up meanwhile: the secrets just stored are removed again and
            // `done` is not called.
            if (!context) {
                Renren().logout(); // the login was given up meanwhile
                return;
            }
            if (!refusal->isEmpty()) {
                // The previous expiry and user id go as well, so nothing of any login is left
                // behind.
                forgetDefaults();
                reply.ok = false;
                reply.error = *refusal;
                done(reply);
                return;
            }
            QString error;
            // Expiry and user id are committed only after the secrets are in the keyring, so
            // isSessionValid sees a complete login only from here on.
            if (!UserDefaults::standard().commit(
                    {{kExpiration, QDateTime::currentDateTimeUtc().addSecs(lifetime).toString(Qt::ISODate)},
                     {kUserId, userId}},
                    &error)) {
                // The secrets come back out: a login without its expiry would never be valid.
                reply.ok = false;
                reply.error = AppDelegate::loginNotKeptText(QStringLiteral("Renren"), error);
                // `done` waits until the secrets have left the keyring, and is skipped if
                // `context` went meanwhile.
                Renren().logout([reply, context, done] {
                    if (context)
                        done(reply);
                });
                return;
            }
            done(reply);
        });
}
} // namespace

platform::HttpRequest *Renren::logInWithToken(const QString &token, qint64 expiresIn, QObject *context,
                                              SignedRequest::Done done)
{
    // The token is percent-encoded into the query by hand; this step is not signed and times out
    // after 60 s.
    auto request = std::make_unique<platform::HttpRequest>(
        graphUrl(QStringLiteral("renren_api/session_key?oauth_token=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(token))));
    request->setTimeOutSeconds(kTimeOutSeconds);
    // storeLogin runs on the step's reply; it keeps `context` as a QPointer for its background
    // part.
    return SignedRequest::startStep(
        std::move(request), context,
        [token, expiresIn, context, done = std::move(done)](const SignedRequest::Reply &r) {
            storeLogin(r, token, expiresIn, context, done);
        });
}

QString Renren::expiredLoginText()
{
    return L("Your Renren login has expired. Please log in again.");
}

void Renren::logout(std::function<void()> done)
{
    // No longer valid from now on; the secrets follow in the background.
    forgetDefaults();
    // Input waits only when someone waits for the end.
    const Keychain::Input input = done ? Keychain::Input::Waits : Keychain::Input::GoesOn;
    // The removal gets no context, so it is not cut short when the caller goes; with no `done`
    // nothing runs afterwards.
    Keychain::runInBackground(
        nullptr,
        [service = AppDelegate::keychainService(), names = keyringNames()] { removeSecrets(service, names); },
        std::move(done), input);
}

QString Renren::sig(const Parameters &params, const QString &secret)
{
    // Byte-array values (the upload) and any "sig" already present are left out; the rest are
    // sorted by key ignoring case, stably, so equal keys keep their order.
    QList<QPair<QString, QString>> pairs;
    for (const auto &[key, value] : params)
        if (value.typeId() != QMetaType::QByteArray && key != QLatin1String("sig"))
            pairs.append({key, value.toString()});
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    QByteArray text;
    // Pairs join with no separator: method=a and v=1.0 with secret s hash the text
    // "method=av=1.0s".
    for (const auto &[key, value] : pairs)
        text += key.toUtf8() + '=' + value.toUtf8();
    text += secret.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

std::unique_ptr<platform::HttpFormRequest> Renren::signedCall(Parameters &params)
{
    // A call needs a non-empty "method"; without it, or without a valid login, no request is built
    // and `params` is left untouched.
    const bool hasMethod = std::any_of(params.begin(), params.end(), [](const auto &p) {
        return p.first == QLatin1String("method") && !p.second.toString().isEmpty();
    });
    if (!hasMethod || !isSessionValid())
        return nullptr;
    // The login is read once more for the key and secret; isSessionValid read it only to check it.
    const Login login = storedLogin();
    params.append({QStringLiteral("session_key"), login.sessionKey});
    // The current time in milliseconds since the epoch.
    params.append({QStringLiteral("call_id"), QString::number(QDateTime::currentMSecsSinceEpoch())});
    params.append({QStringLiteral("api_key"), m_apiKey});
    params.append({QStringLiteral("v"), QStringLiteral("1.0")});
    params.append({QStringLiteral("format"), QStringLiteral("json")});
    params.append({QStringLiteral("xn_ss"), QStringLiteral("1")});
    // The signature is added last, after every field it has to cover.
    params.append({QStringLiteral("sig"), sig(params, login.sessionSecret)});

    auto http = std::make_unique<platform::HttpFormRequest>(NetworkConfig::apiBase(kNetwork));
    http->setTimeOutSeconds(kTimeOutSeconds);
    // Each byte-array value becomes a file part under its own key, with a fixed file name and the
    // GIF type; all other values become form values.
    for (const auto &[key, value] : params) {
        if (value.typeId() == QMetaType::QByteArray)
            http->addDataWithFileNameAndContentTypeForKey(value.toByteArray(), QStringLiteral("no.gif"),
                                                          QStringLiteral("image/gif"), key);
        else
            http->addPostValueForKey(value.toString(), key);
    }
    return http;
}

RenrenRequest *Renren::requestWithParams(Parameters &params)
{
    std::unique_ptr<platform::HttpFormRequest> http = signedCall(params);
    if (!http)
        return nullptr;
    // The session owns the call and the call owns the HTTP request, so deleting either the session
    // or the call takes the running request with it.
    auto *call = new RenrenRequest(params, this); // a child of this session
    platform::HttpFormRequest *running = http.release();
    running->setParent(call);
    // Success and failure both go to finish, which reads the outcome from the request; both are
    // tied to `call`, so neither arrives once the call is gone.
    const auto ended = [call](platform::HttpRequest *request) { call->finish(*request); };
    running->onFinished(call, ended);
    running->onFailed(call, ended);
    // Started only after both handlers are connected, so an early end is not missed.
    running->startAsynchronous();
    return call;
}
