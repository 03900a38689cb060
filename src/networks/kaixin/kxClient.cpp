/*
 * Builds Kaixin001 API addresses, sends one signed GET or POST per client, and turns the finished
 * or failed request into exactly one report to the caller's action. The error texts are set on the
 * client before the report, so the action reads them from `client`. The outcome the connection
 * computed through `readReply` decides whether a finished post counts as taken, refused or failed.
 * After the report the client deletes itself.
 */
#include "networks/kaixin/kxClient.h"

#include "platform/net/NetworkConfig.h"
#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using platform::HttpRequest;
using platform::NetworkConfig;

namespace {
// Shared by `authError` and the 401 reading in `readReply`, so both give the same wording.
const QString kAuthDetail = QStringLiteral("Wrong username/Email and password combination.");

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}
} // namespace

kxClient *kxClient::initWithTargetEngineAction(QObject *target, std::shared_ptr<KxEngine> engine,
                                               Action action)
{
    return new kxClient(target, std::move(engine), std::move(action)); // owns itself
}

kxClient::kxClient(QObject *target, std::shared_ptr<KxEngine> engine, Action action)
    : KxURLConnection(std::move(engine)), m_target(target), m_action(std::move(action))
{
}

QString kxClient::_encodeString(const QString &text)
{
    // Unreserved characters and the sub-delimiters that cannot end a value stay; "%", "#" and every
    // character of ";/?:@&=$+{}<>," are escaped.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("!*'()~")));
}

QString kxClient::_queryStringWithBaseParametersPrefixed(const QString &base, const Parameters &parameters,
                                                         bool prefixed)
{
    QString out = base;
    bool first = true;
    // Pairs come in the container's order. Keys are appended without encoding.
    for (const auto &[key, value] : parameters) {
        const int type = value.typeId();
        // Byte arrays and images only go into the form body, never into the address; skipping them
        // does not use up the "first" slot.
        if (type == QMetaType::QByteArray || type == QMetaType::QImage)
            continue;
        // Without `prefixed` the first pair is glued straight onto `base`. With base "u" and {a:1,
        // b:2}, prefixed gives "u?a=1&b=2" and unprefixed gives "ua=1&b=2".
        if (!first || prefixed)
            out += first ? QLatin1Char('?') : QLatin1Char('&');
        out += key + QLatin1Char('=') + _encodeString(value.toString());
        first = false;
    }
    return out;
}

QString kxClient::getURLQueryParameters(const QString &path, const Parameters *parameters)
{
    const QString url =
        NetworkConfig::apiUrl(NetworkConfig::Network::Kaixin001, path).toString(QUrl::FullyEncoded);
    // A null dictionary gives the bare API address with no "?".
    if (!parameters)
        return url;
    return _queryStringWithBaseParametersPrefixed(url, *parameters, true);
}

void kxClient::getUserInfo()
{
    setNeedsSignature(true);
    sendGet(getURLQueryParameters(QStringLiteral("users/me.%1").arg(QStringLiteral("json")), nullptr));
}

void kxClient::sendRecord(Parameters &parameters)
{
    setNeedsSignature(true);
    sendPost(getURLQueryParameters(QStringLiteral("records/add.%1").arg(QStringLiteral("json")), &parameters),
             parameters);
}

void kxClient::URLConnectionDidFinishLoading(const QString &text)
{
    using Kind = platform::PostOutcome::Kind;
    const int status = statusCode();
    const platform::PostOutcome &ended = outcome();
    // A 401 is handled before the outcome, so it always reports an authentication failure,
    // whatever the post's outcome says.
    if (status == 401) {
        authError();
        return;
    }
    const QJsonObject json = QJsonDocument::fromJson(text.toUtf8()).object();
    if (ended.kind == Kind::Published) {
        // The screen is told before the report, so its success steps run before the action. A
        // screen that has gone, or that is not a `kxClientSuperVC`, is skipped.
        if (auto *screen = dynamic_cast<kxClientSuperVC *>(m_superVC.data()))
            screen->recordTaken();
        report(json);
        return;
    }
    // A refusal only keeps the network's reply when the status is 2xx, 400 or 403. A refusal with
    // any other status falls through to `serverError`.
    if (ended.kind == Kind::Refused && (isSuccess(status) || status == 400 || status == 403)) {
        hasError = true;
        errorMessage = QStringLiteral("kaixin Server Error");
        errorDetail = ended.why;
        report(json);
        return;
    }
    if (isSuccess(status)) {
        // A busy page or a cut-off reply: nothing says the record was taken.
        hasError = true;
        errorMessage = QStringLiteral("kaixin Server Error");
        errorDetail = ended.why;
        report(QJsonValue(QJsonValue::Undefined));
        return;
    }
    // Any status that none of the cases above took ends here, with the status turned into readable
    // text.
    serverError(status); // 304 included: nothing came of the request
}

void kxClient::serverError(int status)
{
    hasError = true;
    errorMessage = QStringLiteral("Server responded with an error");
    errorDetail = HttpRequest::localizedStringForStatusCode(status);
    report(QJsonValue(QJsonValue::Undefined));
}

void kxClient::authError()
{
    hasError = true;
    errorMessage = QStringLiteral("Authentication Failed");
    errorDetail = kAuthDetail;
    report(QJsonValue(QJsonValue::Undefined));
}

void kxClient::URLConnectionDidFailWithError(const HttpRequest &request)
{
    hasError = true;
    if (request.errorCode() == HttpRequest::Error::Authentication) {
        authError();
        return;
    }
    errorMessage = QStringLiteral("Connection Failed");
    errorDetail = request.error();
    report(QJsonValue(QJsonValue::Undefined));
}

platform::PostOutcome::Reading kxClient::readReply(int status, const QByteArray &body) const
{
    using Reading = platform::PostOutcome::Reading;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue error = doc.object().value(QStringLiteral("error"));
    // Every 401 is told as a failed authentication; only the network's own error object rejects the login.
    if (status == 401)
        return {Reading::Refusal, kAuthDetail, !error.isUndefined()};
    if (!doc.isObject())
        return {Reading::Other};
    if (error.isUndefined())
        return {Reading::Success};
    const QString detail =
        error.isObject() ? QString::fromUtf8(QJsonDocument(error.toObject()).toJson(QJsonDocument::Compact))
                         : error.toVariant().toString();
    return {Reading::Refusal, detail};
}

void kxClient::report(const QJsonValue &reply)
{
    // Only the first report counts. Later calls do nothing, so the action runs at most once.
    if (m_reported)
        return;
    m_reported = true;
    if (m_target && m_action)
        m_action(this, reply);
    // The client is deleted even when the action is not called, because the target has gone or the
    // action is empty.
    deleteLater();
}

void kxClient::alert() const
{
    platform::Alert::show(errorMessage, errorDetail, {QStringLiteral("Close")}, 0);
}
