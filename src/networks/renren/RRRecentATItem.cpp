/*
 * Keeps Renren recent mentions as RecentATItem files with their own ending, so they are loaded
 * apart from other networks' files and sorted by the shared date rule.
 */
#include "networks/renren/RRRecentATItem.h"

#include "platform/store/SafeName.h"

const QString RRRecentATItem::kEnding = QStringLiteral(".rr_item");

QString RRRecentATItem::filePath(const QString &screenName)
{
    // The screen name is made safe for a file name.
    return folder() + QLatin1Char('/') + platform::SafeName::fileName(screenName) + kEnding;
}

QList<Users> RRRecentATItem::loadRecentArray()
{
    return loadRecentArrayEndingWith(kEnding, compareRRRecentAtItemsByDate);
}

bool RRRecentATItem::saveRecentAtForUser(const Users &user, const QDateTime &now, QString *error)
{
    return saveRecentAtForUserToFile(user, filePath(user.screen_name), now, error);
}

bool compareRRRecentAtItemsByDate(const RecentATItem &a, const RecentATItem &b)
{
    return RecentATItem::compareRecentAtItemsByDate(a, b);
}
