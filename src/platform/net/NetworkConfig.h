#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

// Each network's API address and application keys: config.ini settings over compiled defaults (the real
// hosts over https, empty keys). The keys' names and defaults are all in NetworkConfig.cpp.
class NetworkConfig {
public:
    enum class Network { SinaWeibo, TencentWeibo, Renren, Kaixin001, Qzone };

    static QString displayName(Network network);
    // The setting's name, e.g. "sinaweibo/appKey".
    static QString settingName(Network network, const QString &name);
    // A setting of the network ("apiBase", "appKey", "appSecret", ...), or its compiled default.
    static QString value(Network network, const QString &name);

    static QUrl apiBase(Network network);
    // The API address joined with a path and query given as the caller writes them
    // ("statuses/friends.json?&user_id=1&count=400"; a leading "/" is relative to the API address too).
    static QUrl apiUrl(Network network, const QString &pathAndQuery);
    static QString appKey(Network network);
    static QString appSecret(Network network);

    // The key settings that are still empty; a network with any missing cannot be used.
    static QStringList missingKeys(Network network);
    static bool hasKeys(Network network) { return missingKeys(network).isEmpty(); }
    // What to tell the user when a network without keys is used; empty when the keys are there.
    static QString missingKeysText(Network network);
};

} // namespace platform
