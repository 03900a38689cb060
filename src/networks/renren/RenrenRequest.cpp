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
    for (const auto &[key, value] : m_params)
        if (key == QLatin1String("method"))
            return value.toString();
    return {};
}

void RenrenRequest::finish(const platform::HttpRequest &request)
{
    // A reply of megabytes is decoded on a work thread, so the window keeps answering meanwhile.
    m_reading.start([reply = SignedRequest::replyOf(request), this](const platform::BackgroundTask &task) {
        task.post([result = judgeReply(reply), this] {
            if (result.ok)
                emit didLoad(this, result.value);
            else
                emit didFail(this, result.errorCode, result.errorText);
            deleteLater();
        });
    });
}

RenrenRequest::Result RenrenRequest::judge(const platform::HttpRequest &request)
{
    return judgeReply(SignedRequest::replyOf(request));
}

namespace {
// The network's own refusal: an object with "error_code" or "error".
bool isRefusal(const QJsonObject &json)
{
    return json.contains(QStringLiteral("error_code")) || json.contains(QStringLiteral("error"));
}
} // namespace

RenrenRequest::Result RenrenRequest::judgeReply(const SignedRequest::Reply &reply)
{
    const auto failure = [](int code, const QString &text) { return Result{false, {}, code, text}; };
    if (reply.status == 0)
        return failure(0, reply.error);
    const QByteArray body = reply.text.trimmed().toUtf8();
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // The network's own refusal, whatever status came with it.
    const QJsonObject json = doc.object();
    if (isRefusal(json)) {
        QString text = json.value(QStringLiteral("error_msg")).toString();
        if (text.isEmpty())
            text = json.value(QStringLiteral("error")).toVariant().toString();
        if (text.isEmpty())
            text = L("Renren refused the request.");
        return failure(json.value(QStringLiteral("error_code")).toVariant().toInt(), text);
    }
    if (!reply.ok)
        return failure(0, reply.error);
    if (body == "true")
        return {true, QJsonObject{{QStringLiteral("result"), QStringLiteral("true")}}, 0, {}};
    if (body == "false")
        return failure(0, L("Renren refused the request."));
    if (doc.isArray())
        return {true, doc.array(), 0, {}};
    if (!doc.isObject())
        return failure(0, L("The server's answer could not be read."));
    return {true, json, 0, {}};
}

platform::PostOutcome::Reading RenrenRequest::readPost(int, const QByteArray &body)
{
    using Reading = platform::PostOutcome::Reading;
    const QByteArray text = body.trimmed();
    if (text == "true")
        return Reading::Success;
    if (text == "false")
        return Reading::Refusal;
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (doc.isArray())
        return Reading::Success;
    if (!doc.isObject())
        return Reading::Other;
    return isRefusal(doc.object()) ? Reading::Refusal : Reading::Success;
}
