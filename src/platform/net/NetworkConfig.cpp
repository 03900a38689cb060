#include "platform/net/NetworkConfig.h"

#include "platform/store/Config.h"
#include "platform/store/Localized.h"

namespace platform {

namespace {

struct Setting {
    NetworkConfig::Network network;
    const char *name;
    const char *compiledDefault;
    bool requiredKey;
};

using N = NetworkConfig::Network;

// Every network setting and its compiled default. Keys are empty: each installation supplies its own.
constexpr Setting kSettings[] = {
    {N::SinaWeibo, "apiBase", "https://api.t.sina.com.cn/", false},
    {N::SinaWeibo, "appKey", "", true},
    {N::SinaWeibo, "appSecret", "", true},
    {N::SinaWeibo, "makerUserId", "", false}, // the account the settings screen offers to follow

    {N::TencentWeibo, "apiBase", "https://open.t.qq.com/", false},
    {N::TencentWeibo, "appKey", "", true},
    {N::TencentWeibo, "appSecret", "", true},
    // Where the login page sends the browser back; the login screen catches it before it loads. A web
    // address, since the page never reports a redirect to a scheme it cannot load.
    {N::TencentWeibo, "callback", "https://www.mirvo.com/oauth/tencent-weibo/callback", false},

    {N::Renren, "apiBase", "https://api.renren.com/restserver.do", false},
    {N::Renren, "appKey", "", true}, // the API key
    {N::Renren, "appId", "", true},
    {N::Renren, "graphBase", "https://graph.renren.com/", false}, // the login page and the session key
    {N::Renren, "callback", "https://graph.renren.com/oauth/login_success.html", false},

    {N::Kaixin001, "apiBase", "https://api.kaixin001.com/", false},
    {N::Kaixin001, "appKey", "", true},
    {N::Kaixin001, "appSecret", "", true},
    {N::Kaixin001, "callback", "mirvogifhd://kaixin001/callback", false},

    {N::Qzone, "apiBase", "https://graph.qq.com/", false},
    {N::Qzone, "appId", "", true},
    // Where the login page sends the browser back; the login sheet catches it before it loads.
    {N::Qzone, "callback", "https://graph.qq.com/oauth2.0/login_success.html", false},
};

QString group(N network)
{
    switch (network) {
    case N::SinaWeibo:
        return QStringLiteral("sinaweibo");
    case N::TencentWeibo:
        return QStringLiteral("tencentweibo");
    case N::Renren:
        return QStringLiteral("renren");
    case N::Kaixin001:
        return QStringLiteral("kaixin001");
    case N::Qzone:
        return QStringLiteral("qzone");
    }
    return {};
}

const Setting *find(N network, const QString &name)
{
    for (const Setting &s : kSettings)
        if (s.network == network && name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

} // namespace

QString NetworkConfig::displayName(Network network)
{
    switch (network) {
    case N::SinaWeibo:
        return L("Sina Weibo");
    case N::TencentWeibo:
        return L("Tencent Weibo");
    case N::Renren:
        return L("Renren");
    case N::Kaixin001:
        return L("Kaixin001");
    case N::Qzone:
        return L("Qzone");
    }
    return {};
}

QString NetworkConfig::settingName(Network network, const QString &name)
{
    return group(network) + '/' + name;
}

QString NetworkConfig::value(Network network, const QString &name)
{
    const Setting *s = find(network, name);
    return Config::string(settingName(network, name), s ? QString::fromUtf8(s->compiledDefault) : QString())
        .trimmed();
}

QUrl NetworkConfig::apiBase(Network network)
{
    return QUrl(value(network, QStringLiteral("apiBase")));
}

QUrl NetworkConfig::apiUrl(Network network, const QString &pathAndQuery)
{
    QString base = value(network, QStringLiteral("apiBase"));
    QString rest = pathAndQuery;
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    if (rest.isEmpty())
        return QUrl(base);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return QUrl(base + rest, QUrl::TolerantMode);
}

QString NetworkConfig::appKey(Network network)
{
    return value(network, QStringLiteral("appKey"));
}
QString NetworkConfig::appSecret(Network network)
{
    return value(network, QStringLiteral("appSecret"));
}

QStringList NetworkConfig::missingKeys(Network network)
{
    QStringList missing;
    for (const Setting &s : kSettings)
        if (s.network == network && s.requiredKey && value(network, QString::fromUtf8(s.name)).isEmpty())
            missing.append(settingName(network, QString::fromUtf8(s.name)));
    return missing;
}

QString NetworkConfig::missingKeysText(Network network)
{
    const QStringList missing = missingKeys(network);
    if (missing.isEmpty())
        return {};
    return L("%1 is not set up on this computer: add %2 to %3.")
        .arg(displayName(network), missing.join(QStringLiteral(", ")), Config::path());
}

} // namespace platform
