/*
 * Reads each maker setting from config.ini through Config, trimmed, and uses the compiled default
 * when the setting is absent. reviewPage builds its address from the store settings and falls back
 * to storePage when no store id is set.
 */
#include "share/hub/MakerConfig.h"

#include "platform/store/Config.h"

using platform::Config;

namespace {
QString setting(const char *key, const char *def)
{
    // Trimming keeps stray spaces from the ini file out of the addresses and texts.
    return Config::string(QString::fromLatin1(key), QString::fromUtf8(def)).trimmed();
}
} // namespace

QUrl MakerConfig::storePage()
{
    return QUrl(setting("maker/storePage", "https://www.mirvo.com/apps/mirvogif-hd"));
}

QUrl MakerConfig::reviewPage()
{
    const QString id = setting("maker/storeId", "");
    if (id.isEmpty())
        return storePage();
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(setting("maker/storeHost", "itunes.apple.com"));
    url.setPath(QStringLiteral("/WebObjects/MZStore.woa/wa/viewContentsUserReviews"));
    // The id is percent-encoded, so an id like "12 3" goes in as "12%203" and cannot break the
    // query.
    url.setQuery(QStringLiteral("type=Purple+Software&id=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(id)));
    return url;
}

QUrl MakerConfig::tutorialPage()
{
    return QUrl(setting("maker/tutorialPage", "https://www.mirvo.com/gif/tutorial.html"));
}

QString MakerConfig::copyright()
{
    return setting("maker/copyright", "Copyright © 2011 Mirvo Studio. All rights reserved.");
}

QString MakerConfig::adUnitId()
{
    return setting("ads/unitId", "");
}

QString MakerConfig::otherAppScheme(int index)
{
    // Index 0 gives the first application, and any other index gives the second.
    return index == 0 ? setting("maker/otherApp1Scheme", "mirvolomo")
                      : setting("maker/otherApp2Scheme", "mirvocam");
}

QUrl MakerConfig::otherAppStorePage(int index)
{
    return QUrl(index == 0 ? setting("maker/otherApp1Store", "https://www.mirvo.com/apps/mirvolomo")
                           : setting("maker/otherApp2Store", "https://www.mirvo.com/apps/mirvocam"));
}
