#pragma once
#include "app/Users.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

// One remembered mention of a Sina Weibo login: the user as first stored, how often picked, when last.
// Each lives in its own file of Library/RecentAT, "<screen name>.<login id>_item" (both parts made safe).
class RecentATItem {
public:
    std::optional<Users> user;
    int count = 0;
    QDateTime date; // invalid when unknown

    // The keyed archive: "count" (int), "user" (the user's own archive) and "date".
    void encodeWithCoder(QVariantMap &coder) const;
    static RecentATItem initWithCoder(const QVariantMap &coder);

    // Written atomically; reading gives nothing for a missing or unreadable file.
    bool archiveToFile(const QString &path, QString *error = nullptr) const;
    static std::optional<RecentATItem> unarchiveFromFile(const QString &path);

    static QString folder(); // Library/RecentAT
    static QString filePath(const QString &screenName, const QString &loginID);
    // The file-name ending shared by every file of one login.
    static QString fileSuffix(const QString &loginID);

    // Newer dates first; items without a date last; two without dates are equal.
    static bool compareRecentAtItemsByDate(const RecentATItem &a, const RecentATItem &b);

    // The remembered users of a login, newest first; unreadable files are left out.
    static QList<Users> loadRecentArray(const QString &loginID);
    // Stores a pick: a new file with count 1, or the stored item with count + 1 and the date `now` (its
    // user kept as first stored). False when the file could not be written.
    static bool saveRecentAtForUser(const Users &user, const QString &loginID, const QDateTime &now,
                                    QString *error = nullptr);

    // The same two for any set of files: those of the folder whose names end with `ending`, and one file.
    using Compare = bool (*)(const RecentATItem &, const RecentATItem &);
    static QList<Users> loadRecentArrayEndingWith(const QString &ending, Compare compare);
    static bool saveRecentAtForUserToFile(const Users &user, const QString &path, const QDateTime &now,
                                          QString *error = nullptr);
};
