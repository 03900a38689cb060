/*
 * Converts between XML property lists and QVariant trees. Reading is a recursive descent over a
 * QXmlStreamReader: parse finds the plist root, value dispatches on the element name, and dict and
 * array call value for each child. All of these share the reader's error state, so the first
 * raised error stops every level and the whole result becomes an invalid QVariant. Writing walks
 * the tree with writeValue, which refuses types a property list cannot carry. toXml then drops the
 * whole output, and write reaches the file only when toXml succeeded.
 */
#include "platform/store/Plist.h"

#include "platform/store/AtomicFile.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <limits>

namespace platform {

namespace {

// Dates are written and read in UTC with a literal Z and whole seconds, so milliseconds are lost
// on a round trip.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");
// Deeper nesting than any real property list; a hostile file must not run the stack out.
constexpr int kMaxDepth = 100;

class Reader {
public:
    explicit Reader(const QByteArray &xml) : m_xml(xml) {}

    // Only the first start element inside plist is read as the root, and whatever follows it is
    // never looked at. The DOCTYPE, comments and whitespace are skipped as tokens that are not
    // start elements.
    QVariant parse(QString *error)
    {
        QVariant root;
        bool seenPlist = false;
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (!seenPlist) {
                if (m_xml.name() != QLatin1String("plist")) {
                    m_xml.raiseError(QStringLiteral("the root element is not <plist>"));
                    break;
                }
                seenPlist = true;
                continue;
            }
            root = value();
            break;
        }
        // A plist element with nothing inside ends here with an error rather than an invalid value
        // that carries no error.
        if (!m_xml.hasError() && !root.isValid())
            m_xml.raiseError(QStringLiteral("no value in the property list"));
        if (m_xml.hasError()) {
            if (error)
                *error = m_xml.errorString();
            return {};
        }
        return root;
    }

private:
    // Reads the value whose start element is current; leaves the reader on its end element.
    QVariant value()
    {
        // tag is a view into the reader's buffer and is only valid until the reader moves on,
        // which is why the name is copied below before the element's text is read.
        const QStringView tag = m_xml.name();
        if (tag == QLatin1String("dict"))
            return dict();
        if (tag == QLatin1String("array"))
            return array();
        if (tag == QLatin1String("true") || tag == QLatin1String("false")) {
            const bool v = tag == QLatin1String("true");
            m_xml.skipCurrentElement();
            return v;
        }
        const QString name = tag.toString();
        // A child element inside a scalar is an error, so a string holding another element fails
        // instead of being read as text.
        const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            return {};
        if (name == QLatin1String("string"))
            return text;
        if (name == QLatin1String("integer")) {
            bool ok = false;
            // Surrounding whitespace is allowed. A number outside the qint64 range makes
            // toLongLong fail and ends in the bad value error below.
            const qint64 v = text.trimmed().toLongLong(&ok);
            if (ok)
                return v;
        } else if (name == QLatin1String("real")) {
            bool ok = false;
            const double v = text.trimmed().toDouble(&ok);
            if (ok)
                return v;
        } else if (name == QLatin1String("date")) {
            // The text must match kDateFormat exactly, so fractional seconds or an offset fail and
            // end in the bad value error.
            QDateTime d = QDateTime::fromString(text.trimmed(), kDateFormat);
            if (d.isValid()) {
                d.setTimeSpec(Qt::UTC);
                return d;
            }
        } else if (name == QLatin1String("data")) {
            // Whitespace is stripped first, so that base64 wrapped over lines decodes and the
            // strict decode fails only on real base64 errors.
            QByteArray compact = text.toLatin1();
            compact.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
            const auto decoded =
                QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                return *decoded;
        } else {
            m_xml.raiseError(QStringLiteral("unknown element <%1>").arg(name));
            return {};
        }
        // Reached only when a known scalar's text did not convert.
        m_xml.raiseError(QStringLiteral("bad <%1> value \"%2\"").arg(name, text));
        return {};
    }

    // Counts the open containers of the value being read.
    struct Nested {
        // Increments on construction and decrements on destruction, so every return out of dict or
        // array restores the depth.
        explicit Nested(Reader &r) : reader(r) { ++reader.m_depth; }
        ~Nested() { --reader.m_depth; }
        // The depth includes the container being entered, so 100 nested containers read and the
        // 101st fails.
        bool tooDeep() const
        {
            if (reader.m_depth <= kMaxDepth)
                return false;
            reader.m_xml.raiseError(QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth));
            return true;
        }
        Reader &reader;
    };

    QVariant dict()
    {
        const Nested nested(*this);
        if (nested.tooDeep())
            return {};
        QVariantMap map;
        QString key;
        bool haveKey = false;
        // readNextStartElement returns false at the dict's end element, which leaves the reader
        // where value's contract needs it, or it returns false on an error.
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("key")) {
                // Keys and values must alternate: two keys in a row, a value before any key, and a
                // key left over at the end are all errors.
                if (haveKey) {
                    m_xml.raiseError(QStringLiteral("key \"%1\" has no value").arg(key));
                    return {};
                }
                key = m_xml.readElementText();
                haveKey = true;
                continue;
            }
            if (!haveKey) {
                m_xml.raiseError(QStringLiteral("a dict value without a key"));
                return {};
            }
            const QVariant v = value();
            if (m_xml.hasError())
                return {};
            // A repeated key overwrites the earlier one, so the last value given for it wins.
            map.insert(key, v);
            haveKey = false;
        }
        if (haveKey && !m_xml.hasError())
            m_xml.raiseError(QStringLiteral("key \"%1\" has no value").arg(key));
        return m_xml.hasError() ? QVariant() : QVariant(map);
    }

    QVariant array()
    {
        const Nested nested(*this);
        if (nested.tooDeep())
            return {};
        QVariantList list;
        while (m_xml.readNextStartElement()) {
            const QVariant v = value();
            if (m_xml.hasError())
                return {};
            list.append(v);
        }
        return m_xml.hasError() ? QVariant() : QVariant(list);
    }

    QXmlStreamReader m_xml;
    int m_depth = 0;
};

// Returns false at the first value of an unsupported type. What was already written stays in the
// writer, and toXml discards it.
bool writeValue(QXmlStreamWriter &w, const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        w.writeStartElement(QStringLiteral("dict"));
        // QVariantMap iterates in key order, so dicts are always written sorted by key.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            w.writeTextElement(QStringLiteral("key"), it.key());
            if (!writeValue(w, it.value()))
                return false;
        }
        w.writeEndElement();
        return true;
    }
    // The hash is copied into a QVariantMap, so it gives the same sorted output as a map instead
    // of the hash's unspecified order.
    case QMetaType::QVariantHash: {
        const QVariantHash hash = v.toHash();
        QVariantMap sorted;
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            sorted.insert(it.key(), it.value());
        return writeValue(w, sorted);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        w.writeStartElement(QStringLiteral("array"));
        for (const QVariant &item : v.toList())
            if (!writeValue(w, item))
                return false;
        w.writeEndElement();
        return true;
    }
    case QMetaType::QString:
        w.writeTextElement(QStringLiteral("string"), v.toString());
        return true;
    case QMetaType::Bool:
        w.writeEmptyElement(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
        w.writeTextElement(QStringLiteral("integer"), QString::number(v.toLongLong()));
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Reading produces qint64, so values above its maximum are refused rather than written as
        // integers that would fail to read back.
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        w.writeTextElement(QStringLiteral("integer"), QString::number(u));
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough for any double to read back equal.
        w.writeTextElement(QStringLiteral("real"), QString::number(v.toDouble(), 'g', 17));
        return true;
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        // A QDate goes through toDateTime before the UTC conversion, and an invalid result makes
        // the whole value unwritable.
        const QDateTime d = v.toDateTime();
        if (!d.isValid())
            return false;
        w.writeTextElement(QStringLiteral("date"), d.toUTC().toString(kDateFormat));
        return true;
    }
    case QMetaType::QByteArray:
        w.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.toByteArray().toBase64()));
        return true;
    // Anything else, including an invalid QVariant, makes the value unwritable.
    default:
        return false;
    }
}

} // namespace

QVariant Plist::fromXml(const QByteArray &xml, QString *error)
{
    return Reader(xml).parse(error);
}

QVariant Plist::read(const QString &path, QString *error)
{
    QFile f(path);
    // A missing path and a file that cannot be opened both give an invalid QVariant; error says
    // which of the two happened.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path.isEmpty() ? QStringLiteral("no file") : f.errorString();
        return {};
    }
    return fromXml(f.readAll(), error);
}

QByteArray Plist::toXml(const QVariant &root, bool *ok)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    w.writeStartElement(QStringLiteral("plist"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    const bool good = writeValue(w, root);
    w.writeEndElement();
    w.writeEndDocument();
    if (ok)
        *ok = good;
    // On failure the partly written bytes are dropped, so callers never get a truncated document.
    return good ? out : QByteArray();
}

bool Plist::write(const QString &path, const QVariant &root, QString *error)
{
    bool ok = false;
    // The value is serialized in full before any file is touched, so an unsupported type leaves
    // the existing file as it was.
    const QByteArray xml = toXml(root, &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("the value holds a type a property list cannot carry");
        return false;
    }
    return AtomicFile::write(path, xml, error);
}

} // namespace platform
