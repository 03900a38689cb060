#pragma once
#include "networks/SignedRequest.h"

#include <QString>
#include <QUrl>

class AppDelegate;

// The Tencent Weibo token and user-info calls of the login, signed per OAuth 1.0 with HMAC-SHA1 against the
// configured open-API address. Each runs as a login step (SignedRequest::startStep): 20 s without traffic or
// the step deadline ends it, and destroying the returned request cancels it. Main thread only.
class QWeiboSyncApi {
public:
    using Reply = SignedRequest::Reply;
    using Done = SignedRequest::Done;
    static constexpr double kTimeOutSeconds = 20.0;

    // The delegate's appKey/appSecret and tokenKey/tokenSecret as OAuth credentials.
    static platform::OAuth1::Credentials credentials(const AppDelegate &delegate);

    // "/cgi-bin/request_token", signed with the consumer pair alone, "oauth_callback" the configured
    // callback address. The reply is a query string holding the request token pair.
    static platform::HttpRequest *getRequestToken(const QString &consumerKey, const QString &consumerSecret,
                                                  QObject *context, Done done);
    // "/cgi-bin/access_token" with the request token pair and "oauth_verifier".
    static platform::HttpRequest *getAccessToken(const platform::OAuth1::Credentials &requestToken,
                                                 const QString &verifier, QObject *context, Done done);
    // "/api/user/info" in JSON, with the access token pair; the nickname is data.nick.
    static platform::HttpRequest *getUserInfo(const platform::OAuth1::Credentials &accessToken,
                                              QObject *context, Done done);
    // The nickname of a user-info reply; empty when it holds none.
    static QString nickFromUserInfo(const QString &reply);

    // The login page: "/cgi-bin/authorize?oauth_token=" and the request token, percent-encoded.
    static QUrl authorizeUrl(const QString &requestToken);
    // The address the login page sends the browser back to.
    static QString callbackUrl();

    // The value of `key` in a query: split at every "&", each piece at every "="; the first piece of exactly
    // two parts whose first equals the key (case-sensitive) gives its second, as written. Null when none.
    static QString valueForKeyOfQuery(const QString &key, const QString &query);
};
