#pragma once
#include "share/XAuthAISHttp.h"

#include <QJsonArray>
#include <QString>
#include <optional>

// The Sina Weibo list requests of the mention picker (following list, suggestions, user show, user search).
namespace ListRequest {

// A signed GET for the path and query, owned by `owner` (so it is aborted when the owner goes). The network
// activity indicator is on from now until the request ends or is destroyed. Not started.
XAuthAISHttp *make(const QString &pathAndQuery, QObject *owner);

// The reply body as a JSON array; nothing when it is not one.
std::optional<QJsonArray> jsonArray(const QByteArray &body);

} // namespace ListRequest
