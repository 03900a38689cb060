/*
 * Remembers each mention pick as a small versioned QDataStream file holding a keyed QVariantMap,
 * one file per screen name and login in a shared folder. Saving reads any existing file, raises
 * its count, stamps the date and rewrites the file atomically. Loading lists the folder, keeps the
 * files whose names end with the login's suffix, decodes each one, sorts the items with a
 * comparator and returns their users. encodeWithCoder and initWithCoder give the map form that
 * both directions share.
 */
#include "share/mentions/RecentATItem.h"

#include "platform/store/AtomicFile.h"
#include "platform/store/Paths.h"
#include "platform/store/SafeName.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {
constexpr quint32 kMagic = 0x4D524154; // "MRAT"
constexpr quint32 kVersion = 1;
// A larger file is refused before any decoding, so its contents never drive the reader.
constexpr qint64 kMaxBytes = 256 * 1024;
constexpr QChar kSeparator = QLatin1Char('.');
const QString kItemEnding = QStringLiteral("_item");
} // namespace

void RecentATItem::encodeWithCoder(QVariantMap &coder) const
{
    coder.insert(QStringLiteral("count"), count);
    if (user) {
        QVariantMap u;
        user->encodeWithCoder(u);
        coder.insert(QStringLiteral("user"), u);
    }
    if (date.isValid())
        coder.insert(QStringLiteral("date"), date);
}

RecentATItem RecentATItem::initWithCoder(const QVariantMap &coder)
{
    RecentATItem item;
    item.count = coder.value(QStringLiteral("count")).toInt();
    const QVariant u = coder.value(QStringLiteral("user"));
    // Every key is optional on read: a missing or mistyped "user" or "date" leaves that field
    // empty or invalid, and a missing "count" gives 0.
    if (u.typeId() == QMetaType::QVariantMap)
        item.user = Users::initWithCoder(u.toMap());
    const QVariant d = coder.value(QStringLiteral("date"));
    if (d.typeId() == QMetaType::QDateTime)
        item.date = d.toDateTime();
    return item;
}

bool RecentATItem::archiveToFile(const QString &path, QString *error) const
{
    QVariantMap coder;
    encodeWithCoder(coder);
    // The result of mkpath is not checked, so a folder that cannot be made shows up only as a
    // failed write.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version is pinned on both write and read, so the QVariantMap encoding does not
    // change with the Qt release in use.
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << kVersion << coder;
    return platform::AtomicFile::write(path, bytes, error);
}

std::optional<RecentATItem> RecentATItem::unarchiveFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes)
        return std::nullopt;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, version = 0;
    in >> magic >> version;
    // A short file, a foreign magic or another version yields nothing; nothing past the header is
    // decoded.
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion)
        return std::nullopt;
    QVariantMap coder;
    in >> coder;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return initWithCoder(coder);
}

QString RecentATItem::folder()
{
    return platform::Paths::library() + QStringLiteral("/RecentAT");
}

QString RecentATItem::filePath(const QString &screenName, const QString &loginID)
{
    return folder() + QLatin1Char('/') + platform::SafeName::fileName({screenName, loginID}, kSeparator) +
           kItemEnding;
}

QString RecentATItem::fileSuffix(const QString &loginID)
{
    // The screen-name part never holds the separator, so the login part is all that follows the first one.
    const QString name = platform::SafeName::fileName({QString(), loginID}, kSeparator);
    // For example, a safe name of "x.42" gives ".42" from the first separator on, so the suffix is
    // ".42_item".
    return name.mid(name.indexOf(kSeparator)) + kItemEnding;
}

bool RecentATItem::compareRecentAtItemsByDate(const RecentATItem &a, const RecentATItem &b)
{
    // Both dates valid: the later one sorts first. Only one valid: true only when a is the valid
    // one. Neither valid: false both ways, so the two are equal and the ordering stays strict
    // weak.
    if (!a.date.isValid() || !b.date.isValid())
        return a.date.isValid() && !b.date.isValid();
    return a.date > b.date;
}

QList<Users> RecentATItem::loadRecentArray(const QString &loginID)
{
    return loadRecentArrayEndingWith(fileSuffix(loginID), compareRecentAtItemsByDate);
}

QList<Users> RecentATItem::loadRecentArrayEndingWith(const QString &suffix, Compare compare)
{
    const QDir dir(folder());
    QList<RecentATItem> items;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (!name.endsWith(suffix))
            continue;
        if (auto item = unarchiveFromFile(dir.filePath(name)))
            items.append(std::move(*item));
    }
    // The stable sort keeps folder-listing order among equal items, such as two undated ones.
    std::stable_sort(items.begin(), items.end(), compare);
    QList<Users> users;
    for (const RecentATItem &item : items)
        if (item.user)
            users.append(*item.user);
    return users;
}

bool RecentATItem::saveRecentAtForUser(const Users &user, const QString &loginID, const QDateTime &now,
                                       QString *error)
{
    return saveRecentAtForUserToFile(user, filePath(user.screen_name, loginID), now, error);
}

bool RecentATItem::saveRecentAtForUserToFile(const Users &user, const QString &path, const QDateTime &now,
                                             QString *error)
{
    RecentATItem item;
    if (QFile::exists(path)) {
        auto stored = unarchiveFromFile(path);
        if (stored)
            item = std::move(*stored);
        // An unreadable file is replaced by a fresh item.
        item.count = stored ? item.count + 1 : 1;
        // The stored user wins; the passed one is used only when the stored item has none.
        if (!item.user)
            item.user = user;
    } else {
        item.user = user;
        item.count = 1;
    }
    // The date is always replaced with `now`, whether the item is new, stored or recovered.
    item.date = now;
    return item.archiveToFile(path, error);
}
