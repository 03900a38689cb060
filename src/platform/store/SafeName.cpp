#include "platform/store/SafeName.h"

#include <QCryptographicHash>

namespace platform {

namespace {

bool keepsAsIs(char32_t c)
{
    if (c == U'-' || c == U'_' || c == U'.' || c == U'@' || c == U'+' || c == U' ')
        return true;
    // Letters and digits of any script stay readable; spacing and format characters (bidi overrides,
    // zero-width joiners) do not, since they hide what the name really is.
    return QChar::isLetterOrNumber(c);
}

void appendEscaped(QString &out, const QByteArray &utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    for (char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        out += QLatin1Char('%');
        out += QLatin1Char(hex[b >> 4]);
        out += QLatin1Char(hex[b & 0xF]);
    }
}

// The readable encoding, without a length limit. "~" (the hash marker) is always escaped, `reserved` too.
QString encode(const QString &text, QChar reserved)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        char32_t cp = c.unicode();
        qsizetype len = 1;
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text.at(i + 1));
            len = 2;
        } else if (c.isSurrogate()) {
            // A lone surrogate has no UTF-8 form; spell the unit out so it stays distinct.
            out += QStringLiteral("%u") + QString::number(c.unicode(), 16).toUpper();
            continue;
        }
        const QString piece = text.mid(i, len);
        const bool leadingDot = out.isEmpty() && cp == U'.';
        if (keepsAsIs(cp) && !leadingDot && !(len == 1 && c == reserved))
            out += piece;
        else
            appendEscaped(out, piece.toUtf8());
        i += len - 1;
    }
    return out;
}

QString limited(const QString &text, QChar reserved, int maxBytes)
{
    if (text.isEmpty())
        return QStringLiteral("%"); // a lone "%" never comes out of the encoding otherwise
    QString name = encode(text, reserved);
    if (name.toUtf8().size() <= maxBytes)
        return name;
    // Too long: a readable prefix cut at a character boundary, then "~" and a hash of the whole text.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(
                                QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * 2),
                                QCryptographicHash::Sha256)
                                .toHex()
                                .left(32));
    const int room = maxBytes - 1 - int(hash.size());
    QString prefix;
    int bytes = 0;
    for (qsizetype i = 0; i < name.size();) {
        qsizetype len = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        if (name.at(i) == QLatin1Char('%'))
            len = name.at(i + 1) == QLatin1Char('u') ? 6 : 3;
        const QString piece = name.mid(i, len);
        const int pieceBytes = int(piece.toUtf8().size());
        if (bytes + pieceBytes > room)
            break;
        prefix += piece;
        bytes += pieceBytes;
        i += len;
    }
    return prefix + QLatin1Char('~') + hash;
}

} // namespace

QString SafeName::fileName(const QString &text)
{
    return limited(text, QChar(), kMaxBytes);
}

QString SafeName::fileName(const QStringList &parts, QChar separator)
{
    if (parts.isEmpty())
        return fileName(QString());
    const int each = (kMaxBytes - int(parts.size() - 1)) / int(parts.size());
    QStringList names;
    for (const QString &p : parts) {
        names << limited(p, separator, each);
    }
    return names.join(separator);
}

} // namespace platform
