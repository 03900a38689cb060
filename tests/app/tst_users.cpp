/*
 * Tests Users, a user record: how a JSON object maps onto its fields under loose typing, how it
 * archives to a file and back, how it encodes into and decodes from a key-value coder map, and
 * where its profile archive may live. ArchiveBytes writes archive files by hand, header then
 * tagged entries, so a table row can state byte by byte what a broken or hostile file holds, and
 * unarchiveFromFile must refuse each such file with a null result. field() gives access by name so
 * one data-driven test can check any field, and fullRecord sets every field away from its default
 * so a round trip that drops or narrows one no longer compares equal.
 */
#include "support/TestEnv.h"

#include "app/Users.h"
#include "platform/store/Paths.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTimeZone>

namespace {

// Hand-made archive bytes, so a table row can say exactly what a hostile file holds.
struct ArchiveBytes {
    QByteArray bytes;
    // Declared after bytes, and members are built in declaration order, so the buffer exists
    // before the stream is opened on it.
    QDataStream out{&bytes, QIODevice::WriteOnly};
    // Header of three 32-bit big-endian words: a fixed magic word, the format version and the
    // number of entries that follow; the defaults describe a version-2 file with one entry.
    explicit ArchiveBytes(quint32 version = 2, quint32 count = 1)
    {
        out << quint32(0x4D475544) << version << count;
    }
    // Split into length and raw bytes so a row can write a length with no matching content after
    // it, as "text claims 4 GB" does.
    ArchiveBytes &text(const QByteArray &value) { return length(value.size()).raw(value); }
    ArchiveBytes &length(quint32 n)
    {
        out << n;
        return *this;
    }
    ArchiveBytes &raw(const QByteArray &b)
    {
        // Writes the bytes without any length prefix, for hand-placed tags, content or trailing
        // junk.
        out.writeRawData(b.constData(), int(b.size()));
        return *this;
    }
    // An entry is a tag byte, the value in its QDataStream encoding (4 bytes for qint32, 8 for
    // qint64) and then the key as text; the rows use tag 1 with qint32, 2 with qint64 and 4 with a
    // qint64 date.
    template <typename T> ArchiveBytes &entry(quint8 tag, T value, const QByteArray &key)
    {
        out << tag << value;
        return text(key);
    }
    // Text values use tag 3 and are written in the same length-and-bytes form as keys.
    ArchiveBytes &textEntry(const QByteArray &value, const QByteArray &key)
    {
        out << quint8(3);
        text(value);
        return text(key);
    }
};

// The old generic archive: a map holding a map holding a map..., `depth` deep.
QByteArray nestedMaps(int depth)
{
    // Version 1 marks the older generic layout, which nests variants instead of using tagged
    // entries.
    ArchiveBytes a(1, 1);
    QByteArray level;
    QDataStream l(&level, QIODevice::WriteOnly);
    // One level in QVariant stream form: key "k", the map's type id, a null flag of 0 and an
    // element count of 1, whose single value is the next level.
    l << QString("k") << quint32(QMetaType::QVariantMap) << quint8(0) << quint32(1);
    for (int i = 0; i < depth; ++i)
        a.raw(level);
    // A string leaf closes the innermost map, so the file is well-formed but needs `depth` levels
    // of descent to read.
    a.out << QString("k") << quint32(QMetaType::QString) << quint8(0) << QString("leaf");
    return a.bytes;
}

// Every field by its name, so one table row can name the field it checks.
QVariant field(const Users &u, const QString &name)
{
    const QHash<QString, QVariant> all = {{"allow_all_act_msg", u.allow_all_act_msg},
                                          {"geo_enabled", u.geo_enabled},
                                          {"following", u.following},
                                          {"verified", u.verified},
                                          {"city_id", u.city_id},
                                          {"favourites_count", u.favourites_count},
                                          {"followers_count", u.followers_count},
                                          {"friends_count", u.friends_count},
                                          {"province_id", u.province_id},
                                          {"statuses_count", u.statuses_count},
                                          {"uid", QVariant::fromValue(u.uid)},
                                          {"city", u.city},
                                          {"description", u.description},
                                          {"domain", u.domain},
                                          {"gender", u.gender},
                                          {"location", u.location},
                                          {"name", u.name},
                                          {"profile_image_url", u.profile_image_url},
                                          {"province", u.province},
                                          {"screen_name", u.screen_name},
                                          {"url", u.url},
                                          {"created_at", u.created_at}};
    // A misspelled field name in a table row stops here in debug builds instead of comparing
    // against an invalid QVariant.
    Q_ASSERT(all.contains(name));
    return all.value(name);
}

QJsonObject json(const QByteArray &text)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    // The table rows are all valid JSON, so a parse error here means a broken row, not a result of
    // Users.
    Q_ASSERT_X(err.error == QJsonParseError::NoError, "json", text.constData());
    return doc.object();
}

// Edge values chosen to catch narrowing: a negative count, the largest qint32, a uid above 2^32,
// non-ASCII and multi-line texts, and a date in UTC.
Users fullRecord()
{
    Users u;
    u.allow_all_act_msg = true;
    u.geo_enabled = false;
    u.following = true;
    u.verified = true;
    u.city_id = 11;
    u.favourites_count = 3;
    u.followers_count = -7;
    u.friends_count = 2147483647;
    u.province_id = 31;
    u.statuses_count = 12;
    u.uid = (quint64(1) << 32) + 5;
    u.city = QString::fromUtf8("海淀");
    u.description = "line one\nline two";
    u.domain = "dom";
    u.gender = "f";
    u.location = QString::fromUtf8("北京");
    u.name = "name";
    u.profile_image_url = "https://tp1.sinaimg.cn/1/50/1.jpg";
    u.province = "BJ";
    u.screen_name = QString::fromUtf8("小明");
    u.url = "https://example.com";
    u.created_at = QDateTime(QDate(2011, 6, 1), QTime(4, 34, 56), QTimeZone::utc());
    return u;
}

// The text the mapping puts in screen_name when the JSON has no usable one.
const QString kDeleted = QString::fromUtf8("该用户已浮云");

} // namespace

class TestUsers : public QObject {
    Q_OBJECT
private slots:
    // Each row is one JSON object, the field it affects and the value that field must end with.
    void mapping_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");

        // Missing, null, empty and numeric screen names all give kDeleted; only a non-empty string
        // is kept.
        QTest::newRow("screen name missing") << QByteArray("{}") << "screen_name" << QVariant(kDeleted);
        QTest::newRow("screen name null")
            << QByteArray("{\"screen_name\":null}") << "screen_name" << QVariant(kDeleted);
        QTest::newRow("screen name empty")
            << QByteArray("{\"screen_name\":\"\"}") << "screen_name" << QVariant(kDeleted);
        QTest::newRow("screen name a number")
            << QByteArray("{\"screen_name\":42}") << "screen_name" << QVariant(kDeleted);
        QTest::newRow("screen name kept") << QByteArray("{\"screen_name\":\"小明\"}") << "screen_name"
                                          << QVariant(QString::fromUtf8("小明"));
        QTest::newRow("id 2^31") << QByteArray("{\"id\":2147483648}") << "uid"
                                 << QVariant::fromValue(quint64(2147483648u));
        // A double holds 2^53+1 only as 2^53, so this row passes only if the id's digits are read
        // exactly, whether as a number or as text.
        QTest::newRow("id 2^53+1") << QByteArray("{\"id\":9007199254740993}") << "uid"
                                   << QVariant::fromValue(quint64(9007199254740993ull));
        QTest::newRow("id as text") << QByteArray("{\"id\":\"9007199254740993\"}") << "uid"
                                    << QVariant::fromValue(quint64(9007199254740993ull));
        QTest::newRow("id negative") << QByteArray("{\"id\":-5}") << "uid" << QVariant::fromValue(quint64(0));
        // A numeric city string fills city_id and leaves the city text empty, as the next row
        // checks.
        QTest::newRow("city numeric text") << QByteArray("{\"city\":\"11\"}") << "city_id" << QVariant(11);
        QTest::newRow("city text stays empty")
            << QByteArray("{\"city\":\"11\"}") << "city" << QVariant(QString());
        QTest::newRow("city number") << QByteArray("{\"city\":1000}") << "city_id" << QVariant(1000);
        QTest::newRow("city not a number") << QByteArray("{\"city\":\"x1\"}") << "city_id" << QVariant(0);
        QTest::newRow("province text")
            << QByteArray("{\"province\":\"-31\"}") << "province_id" << QVariant(-31);
        // 5000000000 exceeds the qint32 range and is expected to clamp to 2147483647, not wrap.
        QTest::newRow("count beyond 32 bits saturates")
            << QByteArray("{\"followers_count\":5000000000}") << "followers_count" << QVariant(2147483647);
        QTest::newRow("count null") << QByteArray("{\"friends_count\":null}") << "friends_count"
                                    << QVariant(0);
        QTest::newRow("flag true") << QByteArray("{\"verified\":true}") << "verified" << QVariant(true);
        // Flags accept true, 1 and the text "true"; null gives false.
        QTest::newRow("flag 1") << QByteArray("{\"following\":1}") << "following" << QVariant(true);
        QTest::newRow("flag text") << QByteArray("{\"geo_enabled\":\"true\"}") << "geo_enabled"
                                   << QVariant(true);
        QTest::newRow("flag null") << QByteArray("{\"allow_all_act_msg\":null}") << "allow_all_act_msg"
                                   << QVariant(false);
        QTest::newRow("text null") << QByteArray("{\"name\":null}") << "name" << QVariant(QString());
        QTest::newRow("text number") << QByteArray("{\"description\":12}") << "description"
                                     << QVariant(QString());
        QTest::newRow("text object") << QByteArray("{\"url\":{\"a\":1}}") << "url" << QVariant(QString());
        QTest::newRow("avatar null") << QByteArray("{\"profile_image_url\":null}") << "profile_image_url"
                                     << QVariant(QString());
        // 12:34:56 at +0800 is 04:34:56 in UTC.
        QTest::newRow("date example")
            << QByteArray("{\"created_at\":\"Wed Jun 01 12:34:56 +0800 2011\"}") << "created_at"
            << QVariant(QDateTime(QDate(2011, 6, 1), QTime(4, 34, 56), QTimeZone::utc()));
        // 23:00 at -0130 is 00:30 UTC on the next day, so the date crosses into a new year.
        QTest::newRow("date west") << QByteArray("{\"created_at\":\"Tue Dec 31 23:00:00 -0130 2013\"}")
                                   << "created_at"
                                   << QVariant(QDateTime(QDate(2014, 1, 1), QTime(0, 30), QTimeZone::utc()));
        QTest::newRow("date unparseable")
            << QByteArray("{\"created_at\":\"2011-06-01\"}") << "created_at" << QVariant(QDateTime());
        // The format matches but the day does not exist, so the date must come back invalid.
        QTest::newRow("date impossible") << QByteArray("{\"created_at\":\"Wed Feb 31 12:34:56 +0800 2011\"}")
                                         << "created_at" << QVariant(QDateTime());
        // Without Gender::Fill the mapping leaves gender empty even when the JSON has one.
        QTest::newRow("gender ignored by lists")
            << QByteArray("{\"gender\":\"m\"}") << "gender" << QVariant(QString());
    }
    void mapping()
    {
        QFETCH(QByteArray, object);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        const Users u = Users::fromSinaJSON(json(object));
        const QVariant actual = ::field(u, field);
        // Dates are compared first on validity, then as UTC, so only the moment counts, not
        // whatever offset the parsed value carries.
        if (expected.typeId() == QMetaType::QDateTime) {
            QCOMPARE(actual.toDateTime().isValid(), expected.toDateTime().isValid());
            if (expected.toDateTime().isValid())
                QCOMPARE(actual.toDateTime().toUTC(), expected.toDateTime());
        } else {
            QCOMPARE(actual, expected);
        }
    }

    void loginMapsEveryRow()
    {
        const QJsonObject o =
            json("{\"id\":1904178193,\"screen_name\":\"u\",\"name\":\"n\",\"province\":\"11\",\"city\":\"5\","
                 "\"location\":\"l\",\"description\":\"d\",\"url\":\"http://"
                 "u\",\"profile_image_url\":\"http://p\",\"domain\":\"dm\","
                 "\"gender\":\"m\",\"followers_count\":1,\"friends_count\":2,\"statuses_count\":3,"
                 "\"favourites_count\":4,"
                 "\"created_at\":\"Wed Jun 01 12:34:56 +0800 "
                 "2011\",\"following\":false,\"allow_all_act_msg\":true,"
                 "\"geo_enabled\":true,\"verified\":false}");
        // Gender::Fill is the login variant, the only one here that fills gender.
        const Users u = Users::fromSinaJSON(o, Users::Gender::Fill);
        QCOMPARE(u.uid, quint64(1904178193));
        QCOMPARE(u.gender, QString("m"));
        QCOMPARE(u.province_id, 11);
        QCOMPARE(u.city_id, 5);
        QCOMPARE(u.favourites_count, 4);
        QVERIFY(u.allow_all_act_msg && u.geo_enabled && !u.following && !u.verified);
        QCOMPARE(u.domain, QString("dm"));
        // Numeric province and city strings go to the id fields only.
        QVERIFY(u.city.isEmpty() && u.province.isEmpty());

        // A profile refresh refills in place and keeps the gender the login gave.
        Users again = u;
        // Refilling replaces fields from the new object, so screen_name, absent here, becomes
        // kDeleted rather than keeping "u"; only gender keeps the login value.
        again.fillFromSinaJSON(json("{\"id\":7,\"gender\":\"f\"}"));
        QCOMPARE(again.gender, QString("m"));
        QCOMPARE(again.uid, quint64(7));
        QCOMPARE(again.screen_name, kDeleted);
    }

    // The uids need more than 32 bits, more than a double's exact range and, for the last, the
    // sign bit of a qint64.
    void archiveRoundTrip_data()
    {
        QTest::addColumn<quint64>("uid");
        QTest::newRow("above 2^32") << (quint64(1) << 32) + 5;
        QTest::newRow("above 2^53") << quint64(9007199254740993ull);
        QTest::newRow("top bit set") << (quint64(1) << 63) + 1;
    }
    void archiveRoundTrip()
    {
        QFETCH(quint64, uid);
        Users u = fullRecord();
        u.uid = uid;
        const QString path = platform::Paths::library() + "/roundtrip.userdata";
        QString error;
        QVERIFY2(u.archiveToFile(path, &error), qPrintable(error));
        const std::unique_ptr<Users> back = Users::unarchiveFromFile(path);
        QVERIFY(back);
        QCOMPARE(back->uid, uid);
        // The whole record must come back equal, not just the uid.
        QVERIFY(*back == u);

        // Writing a mostly default record to the same path checks that the file is replaced and
        // that default fields come back default.
        Users flagsOnly;
        flagsOnly.geo_enabled = true;
        QVERIFY(flagsOnly.archiveToFile(path));
        QVERIFY(*Users::unarchiveFromFile(path) == flagsOnly);
    }

    void archiveKeysAreFieldNames()
    {
        QVariantMap coder;
        fullRecord().encodeWithCoder(coder);
        // The coder keys are exactly the 22 field names, checked as a set since map order is by
        // key.
        const QStringList expected = {"allow_all_act_msg",
                                      "geo_enabled",
                                      "verified",
                                      "city_id",
                                      "favourites_count",
                                      "followers_count",
                                      "following",
                                      "friends_count",
                                      "uid",
                                      "province_id",
                                      "statuses_count",
                                      "city",
                                      "description",
                                      "domain",
                                      "gender",
                                      "location",
                                      "name",
                                      "profile_image_url",
                                      "province",
                                      "screen_name",
                                      "url",
                                      "created_at"};
        QCOMPARE(QSet<QString>(coder.keyBegin(), coder.keyEnd()),
                 QSet<QString>(expected.begin(), expected.end()));
        // uid is stored as a signed 64-bit value, so a uid with the top bit set goes in as a
        // negative number.
        QCOMPARE(coder.value("uid").typeId(), int(QMetaType::LongLong));

        // Empty texts and an unknown date are stored as no object.
        QVariantMap sparse;
        // A default record has an empty screen_name and an invalid created_at, and neither is
        // written.
        Users().encodeWithCoder(sparse);
        QVERIFY(!sparse.contains("screen_name") && !sparse.contains("created_at"));
    }

    void absentKeysDecodeEmpty()
    {
        // Keys not given stay at their defaults; an int 1 reads as true, and uid -1 reinterprets
        // as 2^64-1, the reverse of the signed storage above.
        const Users u = Users::initWithCoder({{"screen_name", "only"}, {"verified", 1}, {"uid", qint64(-1)}});
        QCOMPARE(u.screen_name, QString("only"));
        QVERIFY(u.verified);
        QCOMPARE(u.uid, std::numeric_limits<quint64>::max());
        Users expected;
        expected.screen_name = "only";
        expected.verified = true;
        expected.uid = u.uid;
        QVERIFY(u == expected);
    }

    void unreadableArchiveGivesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("garbage") << QByteArray("not an archive at all");
        QByteArray truncated;
        {
            // Archives a full record, then drops its last 10 bytes so the final entry is cut
            // short.
            const QString p = platform::Paths::tmp() + "/full.userdata";
            fullRecord().archiveToFile(p);
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            truncated = f.readAll();
            truncated.chop(10);
        }
        QTest::newRow("truncated") << truncated;
        QTest::newRow("60000 nested maps, old format") << nestedMaps(60000);
        // A count of 0xFFFFFFFF must be refused before anything is allocated or read for that many
        // entries.
        QTest::newRow("count 0xFFFFFFFF") << ArchiveBytes(2, 0xFFFFFFFF).bytes;
        // A record has 22 fields, so a count of 23 cannot be valid even before any entry is read.
        QTest::newRow("more entries than fields") << ArchiveBytes(2, 23).bytes;
        // Tag 3 followed by a length of 0xFFFFFFFF and no content.
        QTest::newRow("text claims 4 GB") << ArchiveBytes().raw("\x03").length(0xFFFFFFFF).bytes;
        // A 17 KiB text value and, below, a 33-byte key are expected to be refused for their size
        // alone.
        QTest::newRow("text over the cap")
            << ArchiveBytes().textEntry(QByteArray(17 * 1024, 'a'), "name").bytes;
        QTest::newRow("key over the cap") << ArchiveBytes().entry(1, qint32(1), QByteArray(33, 'k')).bytes;
        // A well-formed entry for a key that is no field must fail the whole read, not be skipped.
        QTest::newRow("unknown key") << ArchiveBytes().entry(1, qint32(1), "admin").bytes;
        QTest::newRow("unknown tag") << ArchiveBytes().entry(9, qint32(1), "verified").bytes;
        // Each of these pairs a known key with the wrong tag for its field's type.
        QTest::newRow("uid as text") << ArchiveBytes().textEntry("12", "uid").bytes;
        QTest::newRow("screen_name as number") << ArchiveBytes().entry(1, qint32(5), "screen_name").bytes;
        QTest::newRow("flag as 64-bit") << ArchiveBytes().entry(2, qint64(1), "verified").bytes;
        // The same key twice is refused, even though each entry alone is valid.
        QTest::newRow("key twice")
            << ArchiveBytes(2, 2).entry(1, qint32(1), "verified").entry(1, qint32(0), "verified").bytes;
        QTest::newRow("fewer entries than counted")
            << ArchiveBytes(2, 2).entry(1, qint32(1), "verified").bytes;
        // A single byte after the counted entries makes the file unreadable.
        QTest::newRow("bytes after the last entry")
            << ArchiveBytes().entry(1, qint32(1), "verified").raw("x").bytes;
        // The largest qint64 as a date value is outside what a date can hold and must be refused.
        QTest::newRow("date out of range")
            << ArchiveBytes().entry(4, std::numeric_limits<qint64>::max(), "created_at").bytes;
    }
    void unreadableArchiveGivesNothing()
    {
        QFETCH(QByteArray, content);
        const QString path = platform::Paths::library() + "/bad.userdata";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        QVERIFY(!Users::unarchiveFromFile(path));
        // A file that does not exist also gives a null result.
        QVERIFY(!Users::unarchiveFromFile(platform::Paths::library() + "/missing.userdata"));
    }

    // The accepted counterpart of the rows above: three well-formed entries under a count of 3.
    void handMadeArchiveReads()
    {
        const QString path = platform::Paths::library() + "/made.userdata";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ArchiveBytes(2, 3)
                    .entry(1, qint32(1), "verified")
                    .entry(2, qint64(-1), "uid")
                    .textEntry("小明", "screen_name")
                    .bytes);
        f.close();
        const std::unique_ptr<Users> u = Users::unarchiveFromFile(path);
        QVERIFY(u);
        QVERIFY(u->verified);
        QCOMPARE(u->uid, std::numeric_limits<quint64>::max());
        QCOMPARE(u->screen_name, QString("小明"));
    }

    void profileArchiveStaysInLibrary()
    {
        // A name holding parent-directory steps must still land directly in the library folder
        // with the .userdata suffix.
        const QString path = Users::profileArchivePath("../../escape");
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(platform::Paths::library()).absolutePath());
        QVERIFY(path.endsWith(".userdata"));
        // An ordinary name, with @ and dots, is kept unchanged and only gets the suffix.
        QCOMPARE(QFileInfo(Users::profileArchivePath("me@example.com")).fileName(),
                 QString("me@example.com.userdata"));
    }
};

MIRVO_TEST_MAIN(TestUsers)
#include "tst_users.moc"
