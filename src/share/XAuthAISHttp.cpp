/*
 * A GET request that signs itself with OAuth 1. The constructor caps the wait at 60 seconds.
 * addAuthentication builds the Authorization header from the current URL and method, with no body,
 * and with the bound account's credentials read at that moment. The URL must therefore be final
 * before it is called. The static helpers pass through to the shared form encoder and HMAC helper.
 * The credentials pair the Sina Weibo application key and secret with a token pair.
 */
#include "share/XAuthAISHttp.h"

#include "app/Accounts.h"
#include "app/AppDelegate.h"
#include "platform/net/HttpFormRequest.h"
#include "platform/net/NetworkConfig.h"

#include <QRandomGenerator>

using platform::NetworkConfig;

XAuthAISHttp::XAuthAISHttp(const QUrl &url, QObject *parent) : platform::HttpRequest(url, parent)
{
    // An API reply is small: one that trickles for a minute is not coming.
    setDeadlineSeconds(60);
}

void XAuthAISHttp::addAuthentication()
{
    addRequestHeader("Authorization", platform::OAuth1::authorizationHeader(
                                          url(), requestMethod(), std::nullopt, accountCredentials()));
}

QString XAuthAISHttp::encodeURL(const QString &text)
{
    // The form body's own encoding, so what is signed is what is sent.
    return platform::HttpFormRequest::encodeURL(text);
}

QString XAuthAISHttp::rawHMAC_SHA1EncodeStringUsingKey(const QString &text, const QString &key)
{
    return platform::OAuth1::hmacSha1Base64(text, key);
}

QString XAuthAISHttp::createNonce()
{
    // Ten bytes, each taken from the low 8 bits of one 32-bit draw. toHex turns each byte into two
    // lower-case digits, giving 20 in all.
    quint8 bytes[10];
    for (quint8 &b : bytes)
        b = quint8(QRandomGenerator::system()->generate());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

platform::OAuth1::Credentials XAuthAISHttp::credentialsWithToken(const QString &token,
                                                                 const QString &tokenSecret)
{
    return {NetworkConfig::appKey(NetworkConfig::Network::SinaWeibo),
            NetworkConfig::appSecret(NetworkConfig::Network::SinaWeibo), token, tokenSecret};
}

platform::OAuth1::Credentials XAuthAISHttp::accountCredentials()
{
    const AppDelegate *delegate = AppDelegate::shared();
    // With no delegate or no default account, both the token and the secret are empty.
    const Accounts *account = delegate ? delegate->mDefaultAccount.get() : nullptr;
    return account ? credentialsWithToken(account->mAccessToken, account->mAccessTokenSecret)
                   : credentialsWithToken({}, {});
}
