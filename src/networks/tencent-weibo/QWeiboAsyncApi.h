#pragma once
#include "platform/net/HttpFormRequest.h"
#include "platform/net/OAuth1.h"
#include "platform/net/PostOutcome.h"

#include <QObject>
#include <memory>

// The Tencent Weibo post with a picture: a multipart POST of "/api/t/add_pic" ("content", "clientip",
// "format" json, the OAuth fields as form fields, the picture as the part "pic" named "tmp.gif"), 20 s.
// Main thread. Exactly one `finished` follows start, after the whole reply has arrived or the request
// failed, unless the post is cancelled or destroyed first, which reports nothing. The owner (a screen)
// keeps it as a child, so a post whose screen has gone ends without reaching it.
class QWeiboAsyncApi : public QObject {
    Q_OBJECT
public:
    static constexpr double kTimeOutSeconds = 20.0;

    struct Result {
        bool ok = false;
        int status = 0;  // 0 when no reply arrived
        QString text;    // the reply body
        QString message; // the failure as the user reads it; empty on success
    };

    explicit QWeiboAsyncApi(QObject *parent = nullptr);
    ~QWeiboAsyncApi() override;

    void publishMsgWithPic(const platform::OAuth1::Credentials &c, const QString &content,
                           const QByteArray &picture);
    void cancel();
    bool isExecuting() const;

    // The post's request, ready to start.
    static std::unique_ptr<platform::HttpFormRequest>
    makeRequest(const platform::OAuth1::Credentials &c, const QString &content, const QByteArray &picture);
    // A success only for a whole 2xx reply whose JSON says "ret" 0; anything else is the network's failure.
    static Result judge(const platform::HttpRequest &request);
    // A complete reply to the post: 401, or a JSON "ret" other than 0, is a refusal; "ret" 0 a success.
    static platform::PostOutcome::Reading readPost(int status, const QByteArray &body);
    // Whether the network refused the access token: 401, or its token errors (revoked, unknown, expired).
    static bool isTokenRejection(const platform::HttpRequest &request);

signals:
    void finished(const QWeiboAsyncApi::Result &result);

private:
    std::unique_ptr<platform::HttpFormRequest> m_request;
};

Q_DECLARE_METATYPE(QWeiboAsyncApi::Result)
