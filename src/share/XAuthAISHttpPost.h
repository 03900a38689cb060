#pragma once
#include "platform/net/HttpFormRequest.h"
#include "platform/net/OAuth1.h"

// A Sina Weibo API form request (POST, URL-encoded or multipart) that signs itself with the bound account's
// token. Callers set the address and every text field, call addAuthentication(), then attach files and start
// it: fields set later and file parts are not covered by the signature.
class XAuthAISHttpPost : public platform::HttpFormRequest {
    Q_OBJECT
public:
    explicit XAuthAISHttpPost(const QUrl &url, QObject *parent = nullptr);

    // Adds the "Authorization" header for this address, "POST" and the signing body.
    void addAuthentication();
    // The same with the given credentials (a copy taken on the main thread, for work threads).
    void addAuthentication(const platform::OAuth1::Credentials &credentials);
    // The text fields in order, "source" left out, each encoded as in the form body, joined with "&".
    QByteArray signingBody() const;

    static QString rawHMAC_SHA1EncodeStringUsingKey(const QString &text, const QString &key);
};
