#include "support/SmallDisk.h"
#include "support/TestEnv.h"

#include "app/Users.h"
#include "editor/GifEncoder.h"
#include "networks/renren/RRRecentATItem.h"
#include "platform/store/Paths.h"
#include "platform/store/Plist.h"
#include "platform/store/UserDefaults.h"
#include "share/compose/ComposeDraft.h"
#include "share/mentions/RecentATItem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>
#include <functional>

using mirvotest::SmallDisk;

namespace {

// One store as the program uses it: `write` puts version 1 or then 2 of its content and says whether it was
// kept; `read` is a fresh read of it: the version it finds whole, 0 for nothing, -1 for anything else.
struct Store {
    std::function<bool(int version, QString *error)> write;
    std::function<int()> read;
    QString reasonStart; // how a refusal starts, when the store words it itself
};

// A text several pages long on disk, whatever the encoding.
QString longText(int version)
{
    return QString(14000, QLatin1Char('d')) + QString::number(version);
}

template <typename T> int versionOf(const T &found, const std::function<T(int)> &made)
{
    for (int v : {1, 2})
        if (found == made(v))
            return v;
    return -1;
}

Users someone(const QString &name, const QString &description)
{
    Users u;
    u.uid = 1002;
    u.screen_name = name;
    u.description = description;
    return u;
}

// A recent mention: version n is the n-th pick of the same user.
template <typename Item>
Store recentMention(const QString &path, std::function<bool(const Users &, QString *)> pick)
{
    return {[=](int, QString *e) { return pick(someone(QStringLiteral("张三"), longText(1)), e); },
            [=] {
                const auto item = Item::unarchiveFromFile(path);
                if (!item)
                    return QFile::exists(path) ? -1 : 0;
                return item->user && item->user->description == longText(1) ? item->count : -1;
            }};
}

QString defaultsKey(int i)
{
    return QStringLiteral("key%1").arg(i, 3, 10, QLatin1Char('0'));
}
QList<QPair<QString, QVariant>> defaultsOf(int version)
{
    QList<QPair<QString, QVariant>> values{{QStringLiteral("gifSize"), version == 1 ? 200 : 120}};
    for (int i = 0; i < 200; ++i)
        values.append(
            {defaultsKey(i), QStringLiteral("%1:%2:").arg(version).arg(i) + QString(55, QLatin1Char('v'))});
    return values;
}

QByteArray gifOf(int version)
{
    return "GIF89a" + QByteArray(5 * int(SmallDisk::pageSize()), char('0' + version));
}

QStringList documentsGifs()
{
    QStringList found;
    for (const QString &name : QDir(platform::Paths::documents()).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(platform::Paths::documents() + QLatin1Char('/') + name);
        found << (f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().left(7)) : QString());
    }
    found.sort();
    return found;
}

QList<std::pair<const char *, Store>> stores()
{
    const QString plist = platform::Paths::library() + QStringLiteral("/rated.plist");
    const QString profile = Users::profileArchivePath(QStringLiteral("me@example.com"));
    const QString recent = RecentATItem::filePath(QStringLiteral("张三"), QStringLiteral("me@example.com"));
    const QString rrRecent = RRRecentATItem::filePath(QStringLiteral("张三"));
    return {
        {"compose draft",
         {[](int v, QString *e) { return ComposeDraft::write(longText(v), e); },
          [] {
              const auto draft = ComposeDraft::read();
              return draft ? versionOf<QString>(*draft, longText) : 0;
          }}},
        {"property list",
         {[=](int v, QString *e) {
              return platform::Plist::write(plist, QVariantMap{{QStringLiteral("Rated"), longText(v)}}, e);
          },
          [=] {
              return versionOf<QString>(platform::Plist::read(plist).toMap().value("Rated").toString(),
                                        longText);
          }}},
        {"profile archive",
         {[=](int v, QString *e) {
              return someone(QStringLiteral("me"), longText(v)).archiveToFile(profile, e);
          },
          [=] {
              const auto user = Users::unarchiveFromFile(profile);
              return user ? versionOf<QString>(user->description, longText) : -1;
          }}},
        {"recent mention", recentMention<RecentATItem>(recent,
                                                       [](const Users &u, QString *e) {
                                                           return RecentATItem::saveRecentAtForUser(
                                                               u, QStringLiteral("me@example.com"),
                                                               QDateTime::currentDateTimeUtc(), e);
                                                       })},
        {"renren recent mention",
         recentMention<RRRecentATItem>(rrRecent,
                                       [](const Users &u, QString *e) {
                                           return RRRecentATItem::saveRecentAtForUser(
                                               u, QDateTime::currentDateTimeUtc(), e);
                                       })},
        // Each key changes, so a file cut short or half old shows in one of them.
        {"user defaults",
         {[](int v, QString *e) { return platform::UserDefaults::standard().commit(defaultsOf(v), e); },
          [] {
              platform::UserDefaults::reset(); // as after a restart
              auto &defaults = platform::UserDefaults::standard();
              const auto found = [&](int v) {
                  for (const auto &[key, value] : defaultsOf(v))
                      if (defaults.string(key) != value.toString())
                          return false;
                  return true;
              };
              return found(1) ? 1 : found(2) ? 2 : -1;
          }}},
        // A new GIF never replaces another: version 2 is the second GIF beside the first.
        {"saved GIF",
         {[](int v, QString *e) {
              const QDateTime when = QDateTime::currentDateTime().addSecs(v);
              return !GifEncoder::writeToDocuments(gifOf(v), when, e).isEmpty();
          },
          [] {
              const QStringList found = documentsGifs();
              const QStringList whole{QStringLiteral("GIF89a1"), QStringLiteral("GIF89a2")};
              if (found == whole.mid(0, 1))
                  return 1;
              return found == whole ? 2 : -1;
          },
          QStringLiteral("The GIF could not be saved: ")}},
    };
}

// Every file under the home, hidden ones included: a temporary file left behind shows here.
QStringList homeFiles()
{
    QStringList files;
    QDirIterator it(platform::Paths::home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

} // namespace

Q_DECLARE_METATYPE(Store)

// Every whole-file store on a disk that has room for none, one, two or three pages of its new content,
// several pages long, and on one with room enough: the store says whether it kept the new content, and a
// fresh read finds all of it, or all of the old with a reason given and nothing left beside it.
class TestFullDisk : public QObject {
    Q_OBJECT

private slots:
    void storeKeepsAllOrNothing_data()
    {
        QTest::addColumn<Store>("store");
        QTest::addColumn<int>("pages");
        for (const auto &[name, store] : stores()) {
            for (int pages : {0, 1, 2, 3})
                QTest::addRow("%s, room for %d pages", name, pages) << store << pages;
            QTest::addRow("%s, room enough", name) << store << 64;
        }
    }

    void storeKeepsAllOrNothing()
    {
        QFETCH(Store, store);
        QFETCH(int, pages);
        const bool roomEnough = pages > 3;
        const SmallDisk disk;
        QString error;
        QVERIFY2(store.write(1, &error), qPrintable(error));
        QCOMPARE(store.read(), 1);
        const QStringList before = homeFiles();

        error.clear();
        bool kept = false;
        {
            const auto room = disk.leaveRoom(pages);
            kept = store.write(2, &error);
        }
        QCOMPARE(kept, roomEnough);
        QCOMPARE(store.read(), kept ? 2 : 1);
        if (kept)
            return;
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.startsWith(store.reasonStart), qPrintable(error));
        QCOMPARE(homeFiles(), before);
    }
};

MIRVO_TEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
