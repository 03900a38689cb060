#include "platform/store/UserDefaults.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Localized.h"
#include "platform/store/Paths.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {
std::unique_ptr<UserDefaults> g_defaults;
QMutex g_defaultsMutex;

// As Qt's settings name a key: no empty parts, no slash at either end.
QString normalized(const QString &key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

bool isHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QByteArray hex(char16_t c, int digits)
{
    return QByteArray::number(c, 16).toUpper().rightJustified(digits, '0');
}

// A key or section name as Qt's INI reader unescapes it.
QByteArray iniKey(QStringView key)
{
    QByteArray out;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (u == '/')
            out += '\\';
        else if ((u < 0x80 && QChar::isLetterOrNumber(u)) || u == '_' || u == '-' || u == '.')
            out += char(u);
        else
            out += u <= 0xFF ? '%' + hex(u, 2) : "%U" + hex(u, 4);
    }
    return out;
}

// One string as Qt's INI reader gives it back: controls, quotes and backslashes escaped, the rest in UTF-8;
// quoted where the reader would otherwise trim it, split it into a list or end the line.
QByteArray iniString(const QString &text)
{
    QByteArray out;
    bool quote = text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' '));
    bool afterHexEscape = false; // the reader would take a hex digit here as part of the escape
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (afterHexEscape && isHexDigit(u)) {
            out += "\\x" + hex(u, 1);
            continue;
        }
        afterHexEscape = false;
        if (u == '"' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x7F) {
            quote = quote || u == ';' || u == ',' || u == '=';
            out += char(u);
        } else if (pair) {
            out += text.mid(i++, 2).toUtf8();
        } else if (u >= 0x80 && !c.isSurrogate()) {
            out += QString(c).toUtf8();
        } else {
            out += "\\x" + hex(u, 1);
            afterHexEscape = true;
        }
    }
    return quote ? '"' + out + '"' : out;
}

// A leading '@' marks a typed value for the reader; a text's own is doubled.
QString asText(const QString &text)
{
    return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
}

QByteArray iniValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return "@Invalid()";
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        if (list.isEmpty())
            return "@Invalid()";
        QByteArrayList items;
        for (const QString &item : list)
            items << iniString(asText(item));
        return items.join(", ");
    }
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return iniString(asText(value.toString()));
    case QMetaType::QByteArray:
        return iniString(QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) +
                         QLatin1Char(')'));
    default: {
        QByteArray stream;
        QDataStream out(&stream, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_0);
        out << value;
        return iniString(QStringLiteral("@Variant(") + QString::fromLatin1(stream) + QLatin1Char(')'));
    }
    }
}

// The file as Qt's settings write it: the keys without a group under [General], each group in a section.
QByteArray iniFile(const QVariantMap &values)
{
    QMap<QString, QByteArray> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        sections[section] += iniKey(QStringView(it.key()).mid(slash + 1)) + '=' + iniValue(it.value()) + '\n';
    }
    QByteArray out;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        if (!out.isEmpty())
            out += '\n';
        if (it.key().isEmpty())
            out += "[General]\n";
        else if (it.key().compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
            out += "[%" + it.key().toLatin1() + "]\n";
        else
            out += '[' + iniKey(it.key()) + "]\n";
        out += it.value();
    }
    return out;
}

QVariantMap readFile(const QString &path)
{
    // Qt keeps what it read of a settings file by the file's name, and trusts it while the file's size and
    // time to the millisecond stay the same; read through a name of its own, each read sees the file as is.
    QTemporaryDir alias;
    const QString link = alias.filePath(QStringLiteral("defaults.ini"));
    const QSettings settings(alias.isValid() && QFile::link(path, link) ? link : path, QSettings::IniFormat);
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}
} // namespace

UserDefaults::UserDefaults()
{
    const QString dir = Paths::library() + QStringLiteral("/Preferences");
    QDir().mkpath(dir);
    m_path = dir + QStringLiteral("/defaults.ini");
    m_values = readFile(m_path);
}

UserDefaults::~UserDefaults()
{
    if (m_unwritten)
        writeLocked(m_values, nullptr);
}

UserDefaults &UserDefaults::standard()
{
    QMutexLocker lock(&g_defaultsMutex);
    if (!g_defaults) {
        g_defaults.reset(new UserDefaults);
        // The program ends by quick_exit, past the destructors of statics: what was set is written then.
        static const bool atEnd = std::at_quick_exit([] { reset(); }) == 0;
        Q_UNUSED(atEnd);
    }
    return *g_defaults;
}

void UserDefaults::reset()
{
    QMutexLocker lock(&g_defaultsMutex);
    g_defaults.reset();
}

QVariant UserDefaults::value(const QString &key, const QVariant &def) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(normalized(key), def);
}

QString UserDefaults::string(const QString &key) const
{
    return value(key).toString();
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(normalized(key));
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    m_values.insert(normalized(key), value);
    m_unwritten = true;
}

void UserDefaults::remove(const QString &key)
{
    const QString name = normalized(key);
    const QString below = name + QLatin1Char('/');
    QMutexLocker lock(&m_mutex);
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (it.key() != name && !it.key().startsWith(below)) {
            ++it;
            continue;
        }
        it = m_values.erase(it);
        m_unwritten = true;
    }
}

bool UserDefaults::synchronize(QString *error)
{
    QMutexLocker lock(&m_mutex);
    if (m_unwritten && !writeLocked(m_values, error))
        return false;
    m_unwritten = false;
    return true;
}

bool UserDefaults::writeLocked(const QVariantMap &values, QString *error)
{
    QString reason;
    if (AtomicFile::write(m_path, iniFile(values), &reason))
        return true;
    if (error)
        *error = L("%1 could not be written: %2").arg(QDir::toNativeSeparators(m_path), reason);
    return false;
}

bool UserDefaults::commit(const QList<QPair<QString, QVariant>> &values, QString *error)
{
    QMutexLocker lock(&m_mutex);
    QVariantMap next = m_values;
    for (const auto &[key, value] : values) {
        if (value.isValid())
            next.insert(normalized(key), value);
        else
            next.remove(normalized(key));
    }
    if (next == m_values && !m_unwritten)
        return true;
    if (!writeLocked(next, error))
        return false;
    m_values = std::move(next);
    m_unwritten = false;
    return true;
}

} // namespace platform
