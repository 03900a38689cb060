#include "networks/renren/RenrenRequest.h"

#include "networks/SignedRequest.h"
#include "platform/Localized.h"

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
    const SignedRequest::Reply reply = SignedRequest::replyOf(request);
    if (!reply.ok) {
        emit didFail(this, 0, reply.error);
        return;
    }
    const QByteArray body = reply.text.trimmed().toUtf8();
    if (body == "true") {
        emit didLoad(this, QJsonObject{{QStringLiteral("result"), QStringLiteral("true")}});
        return;
    }
    if (body == "false") {
        emit didFail(this, 0, L("Renren refused the request."));
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isArray()) {
        emit didLoad(this, doc.array());
        return;
    }
    if (!doc.isObject()) {
        emit didFail(this, 0, L("The server's answer could not be read."));
        return;
    }
    const QJsonObject json = doc.object();
    if (json.contains(QStringLiteral("error_code")) || json.contains(QStringLiteral("error"))) {
        QString text = json.value(QStringLiteral("error_msg")).toString();
        if (text.isEmpty())
            text = json.value(QStringLiteral("error")).toVariant().toString();
        if (text.isEmpty())
            text = L("Renren refused the request.");
        emit didFail(this, json.value(QStringLiteral("error_code")).toVariant().toInt(), text);
        return;
    }
    emit didLoad(this, json);
}
