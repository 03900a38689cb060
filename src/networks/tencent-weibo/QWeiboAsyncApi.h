#pragma once
#include "platform/net/HttpFormRequest.h"
#include "platform/net/OAuth1.h"
#include "platform/net/PostOutcome.h"

#include <QJsonObject>
#include <memory>

// The Tencent Weibo post with a picture: a multipart POST of "/api/t/add_pic" ("content", "clientip",
// "format" json, the OAuth fields as form fields, the picture as the part "pic" named "tmp.gif"), 20 s. The
// compose screen starts and owns the request; its reply is read by readPost alone.
class QWeiboAsyncApi {
public:
    static constexpr double kTimeOutSeconds = 20.0;

    // The post's request, ready to start.
    static std::unique_ptr<platform::HttpFormRequest>
    makeRequest(const platform::OAuth1::Credentials &c, const QString &content, const QByteArray &picture);
    // A complete reply to the post: a JSON "ret" of 0 is a success, another "ret" the network's refusal
    // (its "msg" for the user); anything else, a bare 401 page among them, is neither.
    static platform::PostOutcome::Reading readPost(int status, const QByteArray &body);
    // Whether the network refused the access token in its own words: "ret" 3 with the codes of a token
    // that is revoked, unknown or expired.
    static bool isTokenRejection(const QJsonObject &json);
};
