#pragma once
#include "share/mentions/RecentATItem.h"

// One remembered Renren mention: the record of the Sina Weibo picker in its own files,
// Library/RecentAT/"<screen name>.rr_item" (the name made safe). The name holds no login, so every login
// shares one Renren list.
class RRRecentATItem : public RecentATItem {
public:
    static const QString kEnding; // ".rr_item"

    static QString filePath(const QString &screenName);
    // The remembered Renren friends, newest first; unreadable files are left out.
    static QList<Users> loadRecentArray();
    // A new file with count 1, or the stored item with count + 1 and the date `now`.
    static bool saveRecentAtForUser(const Users &user, const QDateTime &now, QString *error = nullptr);
};

// Newer dates first; items without a date last; two without dates are equal.
bool compareRRRecentAtItemsByDate(const RecentATItem &a, const RecentATItem &b);
