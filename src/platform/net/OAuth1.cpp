/*
 * Builds OAuth 1.0 HMAC-SHA1 signatures for a request and gives them as an Authorization header or
 * as form fields. The URL's query and an optional form-encoded body are decoded into name/value
 * pairs and joined with the protocol parameters. These are percent-encoded, sorted and put with
 * the method and the normalized address into the base string, which is signed with the consumer
 * and token secrets. Nonce and timestamp come from newNonce() and the clock, unless a caller
 * passes both to get repeatable output.
 */
#include "platform/net/OAuth1.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QUuid>
#include <algorithm>

namespace platform {

namespace {
// '+' becomes a space before percent-decoding, so a literal plus only survives as %2B; the decoded
// bytes are read as UTF-8.
QString formDecode(QByteArray piece)
{
    piece.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(piece));
}
} // namespace

QString OAuth1::percentEncode(const QString &text)
{
    // Only letters, digits and '-', '.', '_', '~' stay as they are; every other UTF-8 byte becomes
    // %XX with uppercase hex, so "a b+" gives "a%20b%2B".
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArray(), QByteArray(), '%'));
}

OAuth1::Params OAuth1::parseFormEncoded(const QByteArray &text)
{
    Params out;
    for (const QByteArray &piece : text.split('&')) {
        // Skips the empty pieces left by "a=1&&b=2" or a trailing '&'.
        if (piece.isEmpty())
            continue;
        // Splits at the first '=' only: "a=b=c" gives "a" and "b=c", and a piece without '=' keeps
        // its name with an empty value.
        const qsizetype eq = piece.indexOf('=');
        if (eq < 0)
            out.append({formDecode(piece), QString()});
        else
            out.append({formDecode(piece.left(eq)), formDecode(piece.mid(eq + 1))});
    }
    return out;
}

OAuth1::Params OAuth1::requestParameters(const QUrl &url, const std::optional<QByteArray> &body)
{
    // Query pairs come before body pairs and duplicates are kept; the order does not matter, since
    // normalizedParameters() sorts them. Any body passed is read as form fields.
    Params params = parseFormEncoded(url.query(QUrl::FullyEncoded).toLatin1());
    if (body)
        params += parseFormEncoded(*body);
    return params;
}

QString OAuth1::normalizedParameters(const Params &params)
{
    QList<QPair<QString, QString>> encoded;
    // Encoding comes before sorting, so the order is by encoded bytes; pairs with equal names are
    // ordered by their values.
    encoded.reserve(params.size());
    for (const auto &[name, value] : params)
        encoded.append({percentEncode(name), percentEncode(value)});
    // Encoded texts are ASCII, so comparing UTF-16 units orders them by byte value.
    std::sort(encoded.begin(), encoded.end());
    QStringList parts;
    parts.reserve(encoded.size());
    for (const auto &[name, value] : encoded)
        parts.append(name + QLatin1Char('=') + value);
    return parts.join(QLatin1Char('&'));
}

QString OAuth1::baseStringUri(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    QString authority = url.host(QUrl::FullyEncoded).toLower();
    if (authority.contains(QLatin1Char(':'))) // IPv6 literal
        authority = QLatin1Char('[') + authority + QLatin1Char(']');
    const int port = url.port();
    const bool defaultPort = port < 0 || (scheme == QLatin1String("http") && port == 80) ||
                             (scheme == QLatin1String("https") && port == 443);
    if (!defaultPort)
        authority += QLatin1Char(':') + QString::number(port);
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    return scheme + QStringLiteral("://") + authority + path;
}

QString OAuth1::signatureBaseString(const QByteArray &method, const QUrl &url, const Params &params)
{
    // The already encoded parameter string is encoded once more, so "a=1&b=2" appears as
    // "a%3D1%26b%3D2".
    return QString::fromLatin1(method.toUpper()) + QLatin1Char('&') + percentEncode(baseStringUri(url)) +
           QLatin1Char('&') + percentEncode(normalizedParameters(params));
}

QString OAuth1::signingKey(const QString &consumerSecret, const QString &tokenSecret)
{
    // The '&' is kept even when there is no token secret, giving "secret&".
    return percentEncode(consumerSecret) + QLatin1Char('&') + percentEncode(tokenSecret);
}

QByteArray OAuth1::hmacSha1(const QByteArray &text, const QByteArray &key)
{
    return QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha1);
}

QString OAuth1::hmacSha1Base64(const QString &text, const QString &key)
{
    return QString::fromLatin1(hmacSha1(text.toUtf8(), key.toUtf8()).toBase64());
}

OAuth1::Params OAuth1::signedProtocolParameters(const QUrl &url, const QByteArray &method,
                                                const std::optional<QByteArray> &body, const Credentials &c,
                                                const QString &nonce, qint64 timestamp)
{
    Params protocol{
        {QStringLiteral("oauth_nonce"), nonce},
        {QStringLiteral("oauth_timestamp"), QString::number(timestamp)},
        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
        {QStringLiteral("oauth_version"), QStringLiteral("1.0")},
        {QStringLiteral("oauth_consumer_key"), c.consumerKey},
    };
    if (!c.token.isEmpty())
        protocol.append({QStringLiteral("oauth_token"), c.token});
    if (!c.callback.isEmpty())
        protocol.append({QStringLiteral("oauth_callback"), c.callback});
    if (!c.verifier.isEmpty())
        protocol.append({QStringLiteral("oauth_verifier"), c.verifier});

    // The signature is computed over the request parameters plus every protocol field but itself,
    // and is appended afterwards. The returned list holds the protocol fields only.
    const Params all = requestParameters(url, body) + protocol;
    const QString signature =
        hmacSha1Base64(signatureBaseString(method, url, all), signingKey(c.consumerSecret, c.tokenSecret));
    protocol.append({QStringLiteral("oauth_signature"), signature});
    return protocol;
}

QByteArray OAuth1::authorizationHeader(const QUrl &url, const QByteArray &method,
                                       const std::optional<QByteArray> &body, const Credentials &c)
{
    return authorizationHeader(url, method, body, c, newNonce(), QDateTime::currentSecsSinceEpoch());
}

QByteArray OAuth1::authorizationHeader(const QUrl &url, const QByteArray &method,
                                       const std::optional<QByteArray> &body, const Credentials &c,
                                       const QString &nonce, qint64 timestamp)
{
    QStringList parts;
    for (const auto &[name, value] : signedProtocolParameters(url, method, body, c, nonce, timestamp))
        parts.append(percentEncode(name) + QStringLiteral("=\"") + percentEncode(value) + QLatin1Char('"'));
    return "OAuth " + parts.join(QStringLiteral(", ")).toLatin1();
}

OAuth1::Params OAuth1::formFields(const QUrl &url, const QByteArray &method,
                                  const std::optional<QByteArray> &body, const Credentials &c)
{
    return signedProtocolParameters(url, method, body, c, newNonce(), QDateTime::currentSecsSinceEpoch());
}

QString OAuth1::newNonce()
{
    // A random UUID in uppercase without braces: 36 characters of hex digits and dashes.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace platform
