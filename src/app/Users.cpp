/*
 * Converts one user record between a keyed QVariantMap, a compact binary archive file and the Sina
 * Weibo JSON user object. archiveToFile goes through encodeWithCoder and writes each map entry as
 * a tag byte, its value and its key, checked against the kFields table. unarchiveFromFile reads
 * that layout back into a map, refusing any entry outside the table, and builds the user with
 * initWithCoder. The JSON path uses lenient converters that clamp or fall back to zero or empty
 * instead of failing, and parseSinaDate for the creation time. Dates are kept in UTC on every
 * path.
 */
#include "app/Users.h"

#include "platform/store/AtomicFile.h"
#include "platform/store/Paths.h"
#include "platform/store/SafeName.h"

#include <QDataStream>
#include <QFile>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The reader refuses a file whose first two words are not exactly this magic and version.
constexpr quint32 kArchiveMagic = 0x4D475544; // "MGUD"
// 1 held a generic nested map, which a crafted file could make as deep or as large as it liked.
constexpr quint32 kArchiveVersion = 2;
// Files over 1 MiB are refused before a single byte is read.
constexpr qint64 kMaxArchiveBytes = 1 << 20;
// The longest keys in kFields are 17 bytes, so 32 leaves room while keeping a forged key length
// small.
constexpr quint32 kMaxTextBytes = 16 * 1024;
constexpr quint32 kMaxKeyBytes = 32;

// The archive is flat: each entry is a type tag, its value and the field's name.
enum class Tag : quint8 { Int32 = 1, Int64 = 2, Text = 3, Date = 4 };
struct Field {
    QLatin1String name;
    Tag tag;
};
// The only keys the archive accepts, each with the one type it must be stored as; its 22 entries
// also cap the entry count a file may declare.
constexpr Field kFields[] = {
    {QLatin1String("allow_all_act_msg"), Tag::Int32},
    {QLatin1String("geo_enabled"), Tag::Int32},
    {QLatin1String("verified"), Tag::Int32},
    {QLatin1String("city_id"), Tag::Int32},
    {QLatin1String("favourites_count"), Tag::Int32},
    {QLatin1String("followers_count"), Tag::Int32},
    {QLatin1String("following"), Tag::Int32},
    {QLatin1String("friends_count"), Tag::Int32},
    {QLatin1String("uid"), Tag::Int64},
    {QLatin1String("province_id"), Tag::Int32},
    {QLatin1String("statuses_count"), Tag::Int32},
    {QLatin1String("city"), Tag::Text},
    {QLatin1String("description"), Tag::Text},
    {QLatin1String("domain"), Tag::Text},
    {QLatin1String("gender"), Tag::Text},
    {QLatin1String("location"), Tag::Text},
    {QLatin1String("name"), Tag::Text},
    {QLatin1String("profile_image_url"), Tag::Text},
    {QLatin1String("province"), Tag::Text},
    {QLatin1String("screen_name"), Tag::Text},
    {QLatin1String("url"), Tag::Text},
    {QLatin1String("created_at"), Tag::Date},
};

// A linear search. Null for an unknown key: the writer then skips the entry and the reader refuses
// the file.
const Field *findField(const QString &key)
{
    for (const Field &f : kFields)
        if (f.name == key)
            return &f;
    return nullptr;
}

// A quint32 byte count followed by the raw bytes, with no terminator; readBytes reads exactly this
// shape back.
void writeBytes(QDataStream &out, const QByteArray &bytes)
{
    out << quint32(bytes.size());
    out.writeRawData(bytes.constData(), int(bytes.size()));
}

// The length is checked before anything is allocated.
bool readBytes(QDataStream &in, quint32 limit, QByteArray *bytes)
{
    quint32 size = 0;
    in >> size;
    if (in.status() != QDataStream::Ok || size > limit)
        return false;
    bytes->resize(size);
    // A file that ends early fails here, because readRawData returns fewer bytes than asked for.
    return in.readRawData(bytes->data(), int(size)) == int(size);
}

// Reads an optional sign and leading decimal digits, as the platform's text-to-number conversions do.
// `negative` tells the sign; the magnitude saturates instead of wrapping.
quint64 leadingDigits(const QString &text, bool *negative)
{
    // For "  -0042abc" this skips the blanks, sets negative, reads 42 and stops at 'a'. Text with
    // no digits gives 0.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    *negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        *negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    quint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        const quint64 digit = quint64(text.at(i).unicode() - u'0');
        // Example: with value 1844674407370955161 and digit 6, the bound (max - 6) / 10 is
        // 1844674407370955160, so the next step would pass 2^64 - 1 and the maximum is returned
        // instead.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::numeric_limits<quint64>::max();
        value = value * 10 + digit;
    }
    return value;
}

// Null, arrays and objects give false. A number is true when it is non-zero.
bool toBool(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString()) {
        // "Y", "y", "T", "t" or a non-zero digit after blanks, a sign and zeros.
        const QString s = v.toString();
        qsizetype i = 0;
        while (i < s.size() && s.at(i).isSpace())
            ++i;
        if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
            ++i;
        while (i < s.size() && s.at(i) == QLatin1Char('0'))
            ++i;
        if (i >= s.size())
            return false;
        const QChar c = s.at(i);
        // For " -007" the first significant character is '7', so the result is true; "0", "" and
        // "no" give false.
        return QStringLiteral("YyTt123456789").contains(c);
    }
    return false;
}

qint32 toInt32(const QJsonValue &v)
{
    // lo and hi are held as qint64 so that -lo, 2147483648, fits when negative strings are
    // compared.
    constexpr qint64 lo = std::numeric_limits<qint32>::min(), hi = std::numeric_limits<qint32>::max();
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isDouble()) {
        const double d = v.toDouble();
        // NaN is handled before clamping. Otherwise 3.9 gives 3, -3.9 gives -3 and 1e12 gives
        // 2147483647.
        if (std::isnan(d))
            return 0;
        return qint32(std::clamp(std::trunc(d), double(lo), double(hi)));
    }
    if (v.isString()) {
        bool negative = false;
        const quint64 m = leadingDigits(v.toString(), &negative);
        // "-5" gives -5, and "-2147483649" saturates to the qint32 minimum.
        if (negative)
            return m > quint64(-lo) ? qint32(lo) : qint32(-qint64(m));
        return m > quint64(hi) ? qint32(hi) : qint32(m);
    }
    return 0;
}

quint64 toUInt64(const QJsonValue &v)
{
    if (v.isDouble()) {
        // toInteger gives the exact value when the double holds a whole number that fits qint64,
        // and -1 otherwise. That covers negatives, fractions such as 2.5 (which gives 2 below) and
        // numbers past qint64.
        const qint64 exact = v.toInteger(-1);
        if (exact >= 0)
            return quint64(exact);
        const double d = v.toDouble();
        if (!(d > 0))
            return 0;
        // 2^64 is the first double that no longer fits a quint64; 1e20 therefore gives the
        // maximum.
        if (d >= 18446744073709551616.0)
            return std::numeric_limits<quint64>::max();
        return quint64(d);
    }
    if (v.isString()) {
        bool negative = false;
        const quint64 m = leadingDigits(v.toString(), &negative);
        // A negative string gives 0 rather than wrapping round.
        return negative ? 0 : m;
    }
    return 0;
}

QString toText(const QJsonValue &v)
{
    // Numbers and bools in a text entry give an empty string, not their printed form.
    return v.isString() ? v.toString() : QString();
}

} // namespace

void Users::encodeWithCoder(QVariantMap &coder) const
{
    // Empty texts are left out, and initWithCoder turns a missing key back into the same empty
    // string, so the round trip keeps them.
    auto putText = [&coder](const char *key, const QString &value) {
        if (!value.isEmpty())
            coder.insert(QLatin1String(key), value);
    };
    // Bools are stored as qint32 0 or 1, matching their Int32 tag in kFields.
    coder.insert(QStringLiteral("allow_all_act_msg"), qint32(allow_all_act_msg));
    coder.insert(QStringLiteral("geo_enabled"), qint32(geo_enabled));
    coder.insert(QStringLiteral("verified"), qint32(verified));
    coder.insert(QStringLiteral("city_id"), city_id);
    coder.insert(QStringLiteral("favourites_count"), favourites_count);
    coder.insert(QStringLiteral("followers_count"), followers_count);
    coder.insert(QStringLiteral("following"), qint32(following));
    coder.insert(QStringLiteral("friends_count"), friends_count);
    // A uid above the qint64 maximum is stored as a negative qint64; the quint64 cast in
    // initWithCoder gives back the same bits.
    coder.insert(QStringLiteral("uid"), qint64(uid));
    coder.insert(QStringLiteral("province_id"), province_id);
    coder.insert(QStringLiteral("statuses_count"), statuses_count);
    putText("city", city);
    putText("description", description);
    putText("domain", domain);
    putText("gender", gender);
    putText("location", location);
    putText("name", name);
    putText("profile_image_url", profile_image_url);
    putText("province", province);
    putText("screen_name", screen_name);
    putText("url", url);
    // An invalid date is left out; a valid one is stored in UTC.
    if (created_at.isValid())
        coder.insert(QStringLiteral("created_at"), created_at.toUTC());
}

Users Users::initWithCoder(const QVariantMap &coder)
{
    // A missing key gives an invalid QVariant, so its number is 0.
    auto num = [&coder](const char *key) { return coder.value(QLatin1String(key)).toLongLong(); };
    auto text = [&coder](const char *key) {
        const QVariant v = coder.value(QLatin1String(key));
        // Only a value that is already a QString counts; any other type reads as empty.
        return v.typeId() == QMetaType::QString ? v.toString() : QString();
    };
    Users u;
    u.allow_all_act_msg = num("allow_all_act_msg") != 0;
    u.geo_enabled = num("geo_enabled") != 0;
    u.verified = num("verified") != 0;
    // Values outside qint32 are narrowed by the cast; archived Int32 entries are already in range.
    u.city_id = qint32(num("city_id"));
    u.favourites_count = qint32(num("favourites_count"));
    u.followers_count = qint32(num("followers_count"));
    u.following = num("following") != 0;
    u.friends_count = qint32(num("friends_count"));
    u.uid = quint64(num("uid"));
    u.province_id = qint32(num("province_id"));
    u.statuses_count = qint32(num("statuses_count"));
    u.city = text("city");
    u.description = text("description");
    u.domain = text("domain");
    u.gender = text("gender");
    u.location = text("location");
    u.name = text("name");
    u.profile_image_url = text("profile_image_url");
    u.province = text("province");
    u.screen_name = text("screen_name");
    u.url = text("url");
    const QVariant date = coder.value(QStringLiteral("created_at"));
    // A created_at key that does not hold a QDateTime leaves the date invalid.
    if (date.typeId() == QMetaType::QDateTime)
        u.created_at = date.toDateTime().toUTC();
    return u;
}

bool Users::archiveToFile(const QString &path, QString *error) const
{
    QVariantMap coder;
    encodeWithCoder(coder);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The stream version is fixed to the same one the reader sets, so both sides use the same
        // encoding.
        out.setVersion(QDataStream::Qt_6_4);
        // Every key encodeWithCoder inserts is listed in kFields, so this count matches the
        // entries written. The reader needs exactly that many entries and then the end of the
        // data.
        out << kArchiveMagic << kArchiveVersion << quint32(coder.size());
        for (auto it = coder.constBegin(); it != coder.constEnd(); ++it) {
            const Field *field = findField(it.key());
            if (!field)
                continue;
            out << quint8(field->tag);
            switch (field->tag) {
            case Tag::Int32:
                out << qint32(it.value().toInt());
                break;
            case Tag::Int64:
                out << qint64(it.value().toLongLong());
                break;
            case Tag::Text:
                writeBytes(out, it.value().toString().toUtf8());
                break;
            case Tag::Date:
                // The date is written as milliseconds since the epoch; the reader rebuilds it in
                // UTC.
                out << qint64(it.value().toDateTime().toMSecsSinceEpoch());
                break;
            }
            writeBytes(out, it.key().toLatin1());
        }
    }
    // AtomicFile::write does the write; its result is returned and error is passed on to it.
    return platform::AtomicFile::write(path, bytes, error);
}

std::unique_ptr<Users> Users::unarchiveFromFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened, or that is too large, gives null without reading.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxArchiveBytes)
        return nullptr;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, version = 0, count = 0;
    in >> magic >> version >> count;
    // A declared count above the size of kFields is refused before the loop, which bounds the
    // number of iterations.
    if (in.status() != QDataStream::Ok || magic != kArchiveMagic || version != kArchiveVersion ||
        count > std::size(kFields))
        return nullptr;
    QVariantMap coder;
    for (quint32 i = 0; i < count; ++i) {
        quint8 tag = 0;
        in >> tag;
        QVariant value;
        // A byte that names no Tag reaches the default case and refuses the file.
        switch (Tag(tag)) {
        case Tag::Int32: {
            qint32 v = 0;
            in >> v;
            value = v;
            break;
        }
        case Tag::Int64: {
            qint64 v = 0;
            in >> v;
            value = v;
            break;
        }
        case Tag::Text: {
            QByteArray bytes;
            if (!readBytes(in, kMaxTextBytes, &bytes))
                return nullptr;
            value = QString::fromUtf8(bytes);
            break;
        }
        case Tag::Date: {
            qint64 ms = 0;
            in >> ms;
            const QDateTime date = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
            // Only years 1 to 9999 are accepted, so a forged millisecond count cannot produce an
            // out-of-range date.
            if (!date.isValid() || date.date().year() < 1 || date.date().year() > 9999)
                return nullptr;
            value = date;
            break;
        }
        default:
            return nullptr;
        }
        QByteArray key;
        if (!readBytes(in, kMaxKeyBytes, &key))
            return nullptr;
        // Keys are written as Latin-1 and decoded the same way before the lookup.
        const Field *field = findField(QString::fromLatin1(key));
        // Each known key once, with its own type; anything else means the file is not ours.
        if (!field || field->tag != Tag(tag) || coder.contains(field->name))
            return nullptr;
        // The value is stored under the table's own key string, which is the key initWithCoder
        // asks for.
        coder.insert(field->name, value);
    }
    // Trailing bytes after the declared entries, or any stream error, refuse the file.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return nullptr;
    // Keys the file left out take initWithCoder's defaults, so an archive with fewer than 22
    // entries still reads.
    return std::make_unique<Users>(initWithCoder(coder));
}

bool Users::moveAsideUnreadable(const QString &path)
{
    const QString aside = path + QStringLiteral(".unreadable");
    // QFile::rename does not overwrite an existing file, so an earlier aside copy is removed
    // first.
    QFile::remove(aside);
    return QFile::rename(path, aside);
}

QString Users::profileArchivePath(const QString &loginID)
{
    // Gives <Library>/<name from SafeName::fileName>.userdata.
    return platform::Paths::library() + QLatin1Char('/') + platform::SafeName::fileName(loginID) +
           QStringLiteral(".userdata");
}

QString Users::deletedUserName()
{
    return QStringLiteral("该用户已浮云");
}

// Every field except gender, city and province is overwritten, with 0, false or empty when its
// JSON entry is missing or the wrong type.
void Users::fillFromSinaJSON(const QJsonObject &o, Gender g)
{
    allow_all_act_msg = toBool(o.value(QLatin1String("allow_all_act_msg")));
    // The JSON "city" and "province" entries fill the numeric ids; the city and province texts are
    // not set by this mapping.
    city_id = toInt32(o.value(QLatin1String("city")));
    profile_image_url = toText(o.value(QLatin1String("profile_image_url")));
    screen_name = toText(o.value(QLatin1String("screen_name")));
    // An empty or non-text screen name becomes deletedUserName().
    if (screen_name.isEmpty())
        screen_name = deletedUserName();
    if (g == Gender::Fill)
        gender = toText(o.value(QLatin1String("gender")));
    // The JSON "id" entry feeds uid, whether it arrives as a number or as a string.
    uid = toUInt64(o.value(QLatin1String("id")));
    name = toText(o.value(QLatin1String("name")));
    province_id = toInt32(o.value(QLatin1String("province")));
    location = toText(o.value(QLatin1String("location")));
    description = toText(o.value(QLatin1String("description")));
    url = toText(o.value(QLatin1String("url")));
    domain = toText(o.value(QLatin1String("domain")));
    followers_count = toInt32(o.value(QLatin1String("followers_count")));
    friends_count = toInt32(o.value(QLatin1String("friends_count")));
    statuses_count = toInt32(o.value(QLatin1String("statuses_count")));
    favourites_count = toInt32(o.value(QLatin1String("favourites_count")));
    following = toBool(o.value(QLatin1String("following")));
    geo_enabled = toBool(o.value(QLatin1String("geo_enabled")));
    verified = toBool(o.value(QLatin1String("verified")));
    // A missing, non-text or malformed created_at gives an invalid date.
    created_at = parseSinaDate(toText(o.value(QLatin1String("created_at"))));
}

Users Users::fromSinaJSON(const QJsonObject &object, Gender gender)
{
    Users u;
    u.fillFromSinaJSON(object, gender);
    return u;
}

QDateTime Users::parseSinaDate(const QString &text)
{
    // The pattern is anchored at both ends, and the day name is checked only against the list, not
    // against the date. "Wed Jun 01 12:34:56 +0800 2011" gives 2011-06-01 04:34:56 UTC.
    static const QRegularExpression re(QStringLiteral(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) (\\d{1,2}) "
        "(\\d{2}):(\\d{2}):(\\d{2}) ([+-])(\\d{2})(\\d{2}) (\\d{4})$"));
    static const QStringList months = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                       QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                       QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                       QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    // The month is its index in the list plus one. An impossible day such as Feb 30 makes the
    // QDate invalid, and it is refused below.
    const QDate date(m.captured(10).toInt(), int(months.indexOf(m.captured(2))) + 1, m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    const int offHours = m.captured(8).toInt(), offMinutes = m.captured(9).toInt();
    // An offset must be at most 23 hours and 59 minutes.
    if (!date.isValid() || !time.isValid() || offHours > 23 || offMinutes > 59)
        return {};
    // The sign applies to the whole offset, so "-0530" gives -19800 seconds.
    const int offset = (m.captured(7) == QLatin1String("-") ? -1 : 1) * (offHours * 3600 + offMinutes * 60);
    return QDateTime(date, time, QTimeZone(offset)).toUTC();
}
