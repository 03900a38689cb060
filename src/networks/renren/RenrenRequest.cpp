#include "networks/renren/RenrenRequest.h"

#include "networks/SignedRequest.h"
#include "platform/store/Localized.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using platform::L;

RenrenRequest::RenrenRequest(const Parameters &params, QObject *parent) : QObject(parent), m_params(params) {}

QString RenrenRequest::method() const
{
    for (const auto &[key, value] : m_params)
        if (key == QLatin1String("method"))
            return value.toString();
    return {};
}

void RenrenRequest::finish(const platform::HttpRequest &request)
{
    const Result result = judge(request);
    if (result.ok)
        emit didLoad(this, result.value);
    else
        emit didFail(this, result.errorCode, result.errorText);
}

RenrenRequest::Result RenrenRequest::judge(const platform::HttpRequest &request)
{
    const auto failure = [](int code, const QString &text) { return Result{false, {}, code, text}; };
    const SignedRequest::Reply reply = SignedRequest::replyOf(request);
    if (!reply.ok)
        return failure(0, reply.error);
    const QByteArray body = reply.text.trimmed().toUtf8();
    if (body == "true")
        return {true, QJsonObject{{QStringLiteral("result"), QStringLiteral("true")}}, 0, {}};
    if (body == "false")
        return failure(0, L("Renren refused the request."));
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isArray())
        return {true, doc.array(), 0, {}};
    if (!doc.isObject())
        return failure(0, L("The server's answer could not be read."));
    const QJsonObject json = doc.object();
    if (json.contains(QStringLiteral("error_code")) || json.contains(QStringLiteral("error"))) {
        QString text = json.value(QStringLiteral("error_msg")).toString();
        if (text.isEmpty())
            text = json.value(QStringLiteral("error")).toVariant().toString();
        if (text.isEmpty())
            text = L("Renren refused the request.");
        return failure(json.value(QStringLiteral("error_code")).toVariant().toInt(), text);
    }
    return {true, json, 0, {}};
}
