#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

namespace platform {

// OAuth 1.0 signing (RFC 5849), signature method HMAC-SHA1. Stateless; safe on any thread.
class OAuth1 {
public:
    using Params = QList<QPair<QString, QString>>;

    struct Credentials {
        QString consumerKey;
        QString consumerSecret;
        QString token; // empty: no "oauth_token" is sent
        QString tokenSecret;
        // Protocol parameters of the token steps; empty ones are not sent.
        QString callback; // "oauth_callback"
        QString verifier; // "oauth_verifier"
    };

    // RFC 3986 percent-encoding of the UTF-8 form; only A-Z a-z 0-9 - . _ ~ stay.
    static QString percentEncode(const QString &text);
    // Splits an application/x-www-form-urlencoded text into decoded pairs ("+" is a space; a piece
    // without "=" has an empty value; empty pieces are skipped).
    static Params parseFormEncoded(const QByteArray &text);
    // The request parameters of a request: its query's pairs, then the signing body's.
    static Params requestParameters(const QUrl &url, const std::optional<QByteArray> &body);
    static QString normalizedParameters(const Params &params);
    // Scheme, host, a non-default port and path; no query.
    static QString baseStringUri(const QUrl &url);
    static QString signatureBaseString(const QByteArray &method, const QUrl &url, const Params &params);
    static QString signingKey(const QString &consumerSecret, const QString &tokenSecret);
    static QByteArray hmacSha1(const QByteArray &text, const QByteArray &key);
    // Base64 of HMAC-SHA1(text, key), both taken as UTF-8.
    static QString hmacSha1Base64(const QString &text, const QString &key);

    // The protocol parameters with "oauth_signature" appended, signed over the request's query, the body's
    // pairs and the other protocol parameters.
    static Params signedProtocolParameters(const QUrl &url, const QByteArray &method,
                                           const std::optional<QByteArray> &body, const Credentials &c,
                                           const QString &nonce, qint64 timestamp);

    // The value of the "Authorization" header, with a fresh UUID nonce and the current time.
    static QByteArray authorizationHeader(const QUrl &url, const QByteArray &method,
                                          const std::optional<QByteArray> &body, const Credentials &c);
    static QByteArray authorizationHeader(const QUrl &url, const QByteArray &method,
                                          const std::optional<QByteArray> &body, const Credentials &c,
                                          const QString &nonce, qint64 timestamp);

    // The form-field form: the same parameters, to be sent in the query or the form body.
    static Params formFields(const QUrl &url, const QByteArray &method, const std::optional<QByteArray> &body,
                             const Credentials &c);

    static QString newNonce(); // a UUID, upper-case, 36 characters
};

} // namespace platform
