/*
 * A form POST that signs itself with OAuth 1. signingBody rebuilds the text fields in postData
 * order, skips "source", encodes each name and value with the same encoder as XAuthAISHttp, and
 * joins them with "&". addAuthentication passes that body, with method "POST", to the header
 * builder, so only fields already set at that point are signed.
 */
#include "share/XAuthAISHttpPost.h"

#include "share/XAuthAISHttp.h"

XAuthAISHttpPost::XAuthAISHttpPost(const QUrl &url, QObject *parent) : platform::HttpFormRequest(url, parent)
{
}

QByteArray XAuthAISHttpPost::signingBody() const
{
    QStringList parts;
    // Example: fields a=1, source=x, b=2 give the body "a=1&b=2".
    for (const auto &[name, value] : postData()) {
        // The network leaves "source" out of its own signature check.
        if (name == QLatin1String("source"))
            continue;
        parts.append(XAuthAISHttp::encodeURL(name) + QLatin1Char('=') + XAuthAISHttp::encodeURL(value));
    }
    return parts.join(QLatin1Char('&')).toUtf8();
}

void XAuthAISHttpPost::addAuthentication()
{
    // The credentials are read from the delegate at this call.
    addAuthentication(XAuthAISHttp::accountCredentials());
}

void XAuthAISHttpPost::addAuthentication(const platform::OAuth1::Credentials &credentials)
{
    addRequestHeader("Authorization",
                     platform::OAuth1::authorizationHeader(url(), "POST", signingBody(), credentials));
}

QString XAuthAISHttpPost::rawHMAC_SHA1EncodeStringUsingKey(const QString &text, const QString &key)
{
    return XAuthAISHttp::rawHMAC_SHA1EncodeStringUsingKey(text, key);
}
