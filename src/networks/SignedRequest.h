#pragma once
#include "platform/net/HttpFormRequest.h"
#include "platform/net/OAuth1.h"

#include <functional>
#include <memory>

// OAuth 1.0 (HMAC-SHA1) requests as the networks' token and API calls send them. Main thread; the caller
// owns what it gets and starts it.
class SignedRequest {
public:
    // What a synchronous call hands back: ok only for a whole reply with a 2xx status.
    struct Reply {
        bool ok = false;
        int status = 0; // 0 when no reply arrived
        QString text;   // the body as UTF-8
        QString error;  // what to tell the user when not ok
    };

    // A GET with the OAuth fields in the "Authorization" header, signed over the address's query.
    static std::unique_ptr<platform::HttpRequest> get(const QUrl &url, const platform::OAuth1::Credentials &c,
                                                      double timeOutSeconds);
    // A form POST whose text fields are signed and sent with the OAuth fields as further form fields; file
    // parts are added by the caller (they are never signed).
    static std::unique_ptr<platform::HttpFormRequest> formPost(const QUrl &url,
                                                               const platform::OAuth1::Params &fields,
                                                               const platform::OAuth1::Credentials &c,
                                                               double timeOutSeconds);
    using Done = std::function<void(const Reply &)>;
    // A login step: the request becomes a child of `context`, is bounded by the step deadline besides its
    // time-out, and starts at once; `done` gets its judged reply once. Destroying the returned request (or
    // `context`) cancels the step, and nothing is reported then.
    static platform::HttpRequest *startStep(std::unique_ptr<platform::HttpRequest> request, QObject *context,
                                            Done done);
    // Seconds a login step may take in all, however slowly its reply trickles in.
    static double stepDeadlineSeconds();
    static void setStepDeadlineSeconds(double seconds); // tests shorten it
    // The same judgement for a request that has ended.
    static Reply replyOf(const platform::HttpRequest &request);
    // A token call's reply is good only when it holds "oauth_token" and "oauth_token_secret".
    static void requireTokenPair(Reply &reply);
    // The value of a pair of a token reply ("a=1&b=2"), decoded; empty when missing.
    static QString tokenReplyValue(const QString &reply, const QString &name);
};
