/*
 * Runs the Qzone token login and the API calls that use its token. `authorize` opens a
 * `QzoneLoginDialog` with a fresh state value. The dialog hands the redirect to
 * `loginWithRedirect`, which checks it against that state and fetches the open id through
 * `finishMe`. A login is in progress while `m_state` is non-empty and the dialog exists;
 * `endLogin` clears both. Every outcome reaches the delegate, which is checked each time because
 * the destructor clears it. `getUserInfo` and `uploadPic` need `isUsable` and report through
 * `run`.
 */
#include "networks/qzone/QzoneSession.h"

#include "app/AppDelegate.h"
#include "networks/OAuth2Redirect.h"
#include "networks/SignedRequest.h"
#include "networks/qzone/QzoneLoginDialog.h"
#include "platform/net/HttpFormRequest.h"
#include "platform/net/NetworkConfig.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Sheet.h"

#include <QJsonDocument>
#include <QUrlQuery>

using platform::HttpRequest;
using platform::NetworkConfig;

namespace {
constexpr auto kNetwork = NetworkConfig::Network::Qzone;

QJsonObject decodeObject(const QByteArray &body, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    *ok = error.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

// "oauth2.0/me" answers as a script call, "callback( {...} );", or as plain JSON.
QString openIdFrom(const QByteArray &body)
{
    // Takes everything from the first "{" to the last "}". For example, `callback( {"openid":"X"}
    // );` yields `{"openid":"X"}`, and a plain JSON body yields itself.
    const qsizetype open = body.indexOf('{'), close = body.lastIndexOf('}');
    if (open < 0 || close < open)
        return {};
    bool ok = false;
    const QJsonObject me = decodeObject(body.mid(open, close - open + 1), &ok);
    const QJsonValue openId = me.value(QStringLiteral("openid"));
    // A missing or non-string open id gives an empty string, which `finishMe` treats as a failed
    // login.
    return openId.isString() ? openId.toString() : QString();
}

platform::ViewController *topScreen()
{
    // A sheet that is already closing cannot present, so the app's navigation controller is used
    // instead. The result may be null.
    if (platform::Sheet *top = platform::Sheet::topSheet(); top && !top->isDismissing() && top->content())
        return top->content();
    AppDelegate *app = AppDelegate::shared();
    return app ? app->navigationController : nullptr;
}
} // namespace

QzoneSession::QzoneSession(const QString &appId, QzoneSessionDelegate *delegate, QObject *parent)
    : QObject(parent), m_appId(appId), m_delegate(delegate)
{
}

QzoneSession::~QzoneSession()
{
    // Cleared first so that closing the dialog, or any late reply, reaches no delegate.
    m_delegate = nullptr;
    if (m_dialog)
        m_dialog->closeWithoutReport();
}

QzoneLoginDialog *QzoneSession::loginDialog() const
{
    return m_dialog.data();
}

QString QzoneSession::redirectUri()
{
    return NetworkConfig::value(kNetwork, QStringLiteral("callback"));
}

QUrl QzoneSession::apiUrl(const QString &path) const
{
    return NetworkConfig::apiUrl(kNetwork, path);
}

QUrl QzoneSession::authorizationUrl(const QStringList &permissions) const
{
    QUrlQuery query;
    // Each value is percent-encoded before it is added to the query.
    const auto add = [&](const QString &key, const QString &value) {
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("response_type"), QStringLiteral("token"));
    add(QStringLiteral("client_id"), m_appId);
    add(QStringLiteral("redirect_uri"), redirectUri());
    add(QStringLiteral("scope"), permissions.join(QLatin1Char(',')));
    add(QStringLiteral("display"), QStringLiteral("mobile"));
    // The state value read back from the redirect in `loginWithRedirect`.
    add(QStringLiteral("state"), m_state);
    QUrl url = apiUrl(QStringLiteral("oauth2.0/authorize"));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

void QzoneSession::authorize(const QStringList &permissions)
{
    // Only one login dialog at a time; a second call while one is open is ignored.
    if (m_dialog)
        return;
    platform::ViewController *presenter = topScreen();
    m_state = OAuth2Redirect::newState();
    auto *dialog = new QzoneLoginDialog(this, authorizationUrl(permissions));
    m_dialog = dialog;
    if (!presenter || !presenter->presentModalViewController(dialog, platform::SheetStyle::FormSheet, true)) {
        // Deleting the dialog also clears `m_dialog`, so a later `authorize` can try again.
        delete dialog;
        // Reported as the page would: later, never from inside this call.
        QMetaObject::invokeMethod(this, &QzoneSession::loginPageFailed, Qt::QueuedConnection);
    }
}

void QzoneSession::loginCancelled()
{
    m_state.clear();
    // Deleting a null step is harmless when no request is pending.
    delete m_loginStep.data(); // a late reply changes nothing
    if (m_delegate)
        m_delegate->qzoneDidNotLogin(true);
}

void QzoneSession::loginPageFailed()
{
    m_state.clear();
    if (m_delegate)
        m_delegate->qzoneDidNotNetWork();
}

void QzoneSession::endLogin()
{
    m_state.clear();
    if (m_dialog)
        m_dialog->closeWithoutReport();
}

void QzoneSession::loginWithRedirect(const QUrl &redirect)
{
    const OAuth2Redirect answer = OAuth2Redirect::read(redirect, m_state);
    // Anything other than a token with a positive lifetime ends the login. Only an explicit
    // refusal counts as cancelled.
    if (answer.kind != OAuth2Redirect::Kind::Token || answer.expiresIn <= 0) {
        endLogin();
        const bool cancelled = answer.kind == OAuth2Redirect::Kind::Refused;
        // Queued so the delegate never hears the outcome from inside the dialog's redirect call.
        QMetaObject::invokeMethod(
            this,
            [this, cancelled] {
                if (m_delegate)
                    m_delegate->qzoneDidNotLogin(cancelled);
            },
            Qt::QueuedConnection);
        return;
    }
    auto me = std::make_unique<HttpRequest>(
        apiUrl(QStringLiteral("oauth2.0/me?access_token=") +
               QString::fromLatin1(QUrl::toPercentEncoding(answer.accessToken))));
    me->setTimeOutSeconds(kTimeOutSeconds);
    // Kept in `m_loginStep` so that `loginCancelled` can delete it.
    m_loginStep = SignedRequest::startStep(
        std::move(me), this,
        [this, token = answer.accessToken, lifetime = answer.expiresIn](const SignedRequest::Reply &r) {
            finishMe(r.text, r.status, token, lifetime);
        });
}

void QzoneSession::finishMe(const QString &body, int status, const QString &token, qint64 lifetime)
{
    m_loginStep = nullptr;
    // The open id is read only from a 200 reply; any other status counts as a failed login.
    const QString openId = status == 200 ? openIdFrom(body.toUtf8()) : QString();
    if (openId.isEmpty()) {
        endLogin();
        if (!m_delegate)
            return;
        // Status 0 means no reply came at all, so it is reported as no network, not as a failed
        // login.
        if (status == 0) // no answer, or none in time
            m_delegate->qzoneDidNotNetWork();
        else
            m_delegate->qzoneDidNotLogin(false);
        return;
    }
    m_accessToken = token;
    // For example, a lifetime of 3600 expires one hour after this reply arrives.
    m_expirationDate = QDateTime::currentDateTimeUtc().addSecs(lifetime);
    m_openId = openId;
    // The delegate ends the login: with its user-info call, or with endLogin().
    if (m_delegate)
        m_delegate->qzoneDidLogin();
    else
        endLogin();
}

bool QzoneSession::isUsable() const
{
    // All three values must be set and the expiry still in the future; a session that never logged
    // in has an invalid date and fails here.
    return !m_accessToken.isEmpty() && !m_openId.isEmpty() && m_expirationDate.isValid() &&
           m_expirationDate > QDateTime::currentDateTimeUtc();
}

bool QzoneSession::getUserInfo()
{
    if (!isUsable())
        return false;
    QUrlQuery query;
    for (const auto &[key, value] :
         {std::pair{"format", QStringLiteral("json")}, std::pair{"oauth_consumer_key", m_appId},
          std::pair{"access_token", m_accessToken}, std::pair{"openid", m_openId}})
        query.addQueryItem(QString::fromLatin1(key), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    QUrl url = apiUrl(QStringLiteral("user/get_user_info"));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    auto request = std::make_unique<HttpRequest>(url);
    request->setTimeOutSeconds(kTimeOutSeconds);
    // While a login is still open, this call is its last step: its reply closes the dialog, and
    // the reply is passed on only when a status came back and the body decoded to an object.
    if (m_dialog && !m_state.isEmpty()) {
        m_loginStep =
            SignedRequest::startStep(std::move(request), this, [this](const SignedRequest::Reply &r) {
                m_loginStep = nullptr;
                endLogin();
                bool ok = false;
                const QJsonObject reply = decodeObject(r.text.toUtf8(), &ok);
                if (m_delegate)
                    m_delegate->getUserInfoResponse(r.status != 0 && ok ? &reply : nullptr, r.status);
            });
        return true;
    }
    // Outside a login, the request belongs to the session and reports through `run`.
    HttpRequest *call = request.release();
    call->setParent(this);
    run(call, [](QzoneSessionDelegate *delegate, const QJsonObject *reply, const HttpRequest &r) {
        delegate->getUserInfoResponse(reply, r.responseStatusCode());
    });
    return true;
}

bool QzoneSession::uploadPic(const QVariantMap &params)
{
    if (!isUsable())
        return false;
    auto *request = new platform::HttpFormRequest(apiUrl(QStringLiteral("photo/upload_pic")), this);
    request->setTimeOutSeconds(kUploadTimeOutSeconds);
    request->addPostValueForKey(QStringLiteral("json"), QStringLiteral("format"));
    request->addPostValueForKey(m_appId, QStringLiteral("oauth_consumer_key"));
    request->addPostValueForKey(m_accessToken, QStringLiteral("access_token"));
    request->addPostValueForKey(m_openId, QStringLiteral("openid"));
    for (auto it = params.begin(); it != params.end(); ++it) {
        // Byte arrays go as GIF file parts with a fixed file name; every other value goes as text.
        if (it.value().typeId() == QMetaType::QByteArray)
            request->addDataWithFileNameAndContentTypeForKey(it.value().toByteArray(),
                                                             QStringLiteral("mirvogif.gif"),
                                                             QStringLiteral("image/gif"), it.key());
        else
            request->addPostValueForKey(it.value().toString(), it.key());
    }
    run(request, [](QzoneSessionDelegate *delegate, const QJsonObject *reply, const HttpRequest &r) {
        delegate->uploadPicResponse(reply, r);
    });
    return true;
}

void QzoneSession::run(HttpRequest *request, Report report)
{
    // Finish and failure share this handler. A reply is passed only when the request finished and
    // its body is a JSON object; otherwise the delegate gets null with the request.
    const auto ended = [this, report](HttpRequest *r) {
        // Deleted later, so `report` can still read the request.
        r->deleteLater();
        bool ok = false;
        const QJsonObject reply = decodeObject(r->responseData(), &ok);
        if (m_delegate)
            report(m_delegate, r->isFinished() && ok ? &reply : nullptr, *r);
    };
    request->onFinished(this, ended);
    request->onFailed(this, ended);
    request->startAsynchronous();
}
