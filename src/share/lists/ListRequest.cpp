/*
 * Builds the signed Sina Weibo requests of the lists and decodes their replies. make() ties each
 * request to the network activity indicator through one shared token held by two connections.
 * jsonArray() accepts only a body that parses cleanly as a top-level JSON array.
 */
#include "share/lists/ListRequest.h"

#include "platform/net/NetworkConfig.h"
#include "platform/ui/NetworkActivity.h"

#include <QJsonDocument>
#include <memory>

namespace ListRequest {

XAuthAISHttp *make(const QString &pathAndQuery, QObject *owner)
{
    auto *request = new XAuthAISHttp(
        platform::NetworkConfig::apiUrl(platform::NetworkConfig::Network::SinaWeibo, pathAndQuery), owner);
    request->addAuthentication();
    // The token is shared by both lambdas, so it lives until the later of the two connections
    // goes.
    auto token = std::make_shared<platform::NetworkActivity::Token>();
    token->start();
    // Whichever comes first switches the indicator off; the token does it once.
    QObject::connect(request, &platform::HttpRequest::ended, request, [token] { token->end(); });
    QObject::connect(request, &QObject::destroyed, [token] { token->end(); });
    return request;
}

std::optional<QJsonArray> jsonArray(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // An object body, such as an error reply, is refused just like malformed JSON.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

} // namespace ListRequest
