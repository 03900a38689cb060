#pragma once
#include "platform/net/HttpRequest.h"
#include "platform/net/OAuth1.h"

// A Sina Weibo API request (GET) that signs itself with the bound account's token.
// Callers set the full address (query included), call addAuthentication(), then start it.
class XAuthAISHttp : public platform::HttpRequest {
    Q_OBJECT
public:
    explicit XAuthAISHttp(const QUrl &url, QObject *parent = nullptr);

    // Adds the "Authorization" header for this address and method, with no body parameters.
    void addAuthentication();

    // The form encoder: UTF-8, keeping only A-Z a-z 0-9 - . _; empty when the text cannot be converted.
    static QString encodeURL(const QString &text);
    // Base64 (28 characters) of the HMAC-SHA1 of the text under the key, both as UTF-8.
    static QString rawHMAC_SHA1EncodeStringUsingKey(const QString &text, const QString &key);
    // 20 lower-case hexadecimal digits from a generator of our own.
    static QString createNonce();

    // The application's key pair with a token pair (an empty token: none).
    static platform::OAuth1::Credentials credentialsWithToken(const QString &token,
                                                              const QString &tokenSecret);
    // The credentials of the application delegate's bound account, read now.
    static platform::OAuth1::Credentials accountCredentials();
};
