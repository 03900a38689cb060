/*
 * Turns the end of one Renren REST call into a single `didLoad` or `didFail` signal. `finish`
 * copies the reply and judges it on a background task, then posts the result back and emits it.
 * After emitting, the object deletes itself. `judgeReply` orders the checks: transport, then the
 * network's refusal, then HTTP status, then readability. `readReply` alone decides what a body
 * means.
 */
#include "networks/renren/RenrenRequest.h"

#include "networks/SignedRequest.h"
#include "platform/store/Localized.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using platform::L;

RenrenRequest::RenrenRequest(const Parameters &params, QObject *parent) : QObject(parent), m_params(params)
{
    // The reading keeps its own copy of the reply: a closing screen need not wait for it.
    m_reading.setJoinTimeout(0);
}

RenrenRequest::~RenrenRequest() = default;

QString RenrenRequest::method() const
{
    // The first "method" entry wins; an empty string is returned when there is none.
    for (const auto &[key, value] : m_params)
        if (key == QLatin1String("method"))
            return value.toString();
    return {};
}

void RenrenRequest::finish(const platform::HttpRequest &request)
{
    // A reply of megabytes is decoded on a work thread, so the window keeps answering meanwhile.
    m_reading.start([reply = SignedRequest::replyOf(request), this](const platform::BackgroundTask &task) {
        // `judgeReply` runs in this capture's initializer, so the decoding happens on the work
        // thread and only the result is posted back.
        task.post([result = judgeReply(reply), this] {
            if (result.ok)
                emit didLoad(this, result.value);
            else
                emit didFail(this, result.errorCode, result.errorText);
            // Deletion is deferred until after the emit, so slots can still use the pointer the
            // signal carried.
            deleteLater();
        });
    });
}

RenrenRequest::Result RenrenRequest::judgeReply(const SignedRequest::Reply &reply)
{
    using Reading = platform::PostOutcome::Reading;
    const auto failure = [](int code, const QString &text) { return Result{false, {}, code, text}; };
    // Status 0 means no HTTP answer came, so the transport's error text is reported with code 0.
    if (reply.status == 0)
        return failure(0, reply.error);
    QJsonValue value;
    int code = 0;
    // The body is read before the status is checked, so a refusal wins over it. Example: status
    // 400 with {"error_code":102} fails with code 102, not with `reply.error`.
    const Reading reading = readReply(reply.status, reply.text.toUtf8(), &value, &code);
    // The network's own refusal, whatever status came with it.
    if (reading.verdict == Reading::Refusal)
        return failure(code, reading.text);
    // A failed status whose body is not a refusal reports the transport text with code 0.
    if (!reply.ok)
        return failure(0, reply.error);
    if (reading.verdict == Reading::Other)
        return failure(0, L("The server's answer could not be read."));
    return {true, value, 0, {}};
}

platform::PostOutcome::Reading RenrenRequest::readReply(int, const QByteArray &body, QJsonValue *value,
                                                        int *errorCode)
{
    using Reading = platform::PostOutcome::Reading;
    const QByteArray text = body.trimmed();
    const auto success = [&](const QJsonValue &v) {
        if (value)
            *value = v;
        return Reading{Reading::Success};
    };
    // A bare "true" is wrapped as an object, so listeners always get a JSON value.
    if (text == "true")
        return success(QJsonObject{{QStringLiteral("result"), QStringLiteral("true")}});
    if (text == "false")
        return {Reading::Refusal, L("Renren refused the request.")};
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (doc.isArray())
        return success(doc.array());
    // Anything that parses to neither an array nor an object, including a body that is not JSON at
    // all, reads as Other.
    if (!doc.isObject())
        return {Reading::Other};
    const QJsonObject json = doc.object();
    if (!json.contains(QStringLiteral("error_code")) && !json.contains(QStringLiteral("error")))
        return success(json);
    // Going through `toVariant` accepts either a number or a numeric string; a missing key gives
    // 0.
    const int code = json.value(QStringLiteral("error_code")).toVariant().toInt();
    if (errorCode)
        *errorCode = code;
    QString message = json.value(QStringLiteral("error_msg")).toString();
    if (message.isEmpty())
        message = json.value(QStringLiteral("error")).toVariant().toString();
    if (message.isEmpty())
        message = L("Renren refused the request.");
    // The third field flags the session-rejection codes (102, 450), so callers can tell an expired
    // session from other refusals.
    return {Reading::Refusal, message, isSessionRejection(code)};
}
