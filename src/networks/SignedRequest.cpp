/*
 * Builds OAuth 1 signed requests: a GET signed in its Authorization header, and a form POST whose
 * fields and signature travel in the body. startStep() runs a request under a process-wide
 * deadline and hands its outcome, as a Reply, to a callback once. replyOf() turns a finished
 * request into ok or an error text. requireTokenPair() and tokenReplyValue() check a token step's
 * form-encoded answer.
 */
#include "networks/SignedRequest.h"

#include "platform/net/PostOutcome.h"
#include "platform/store/Localized.h"

using platform::HttpFormRequest;
using platform::HttpRequest;
using platform::L;
using platform::OAuth1;

std::unique_ptr<HttpRequest> SignedRequest::get(const QUrl &url, const OAuth1::Credentials &c,
                                                double timeOutSeconds)
{
    auto request = std::make_unique<HttpRequest>(url);
    // A GET has no body, so only the URL and the credentials go into the signature.
    request->addRequestHeader("Authorization", OAuth1::authorizationHeader(url, "GET", std::nullopt, c));
    request->setTimeOutSeconds(timeOutSeconds);
    return request;
}

std::unique_ptr<HttpFormRequest> SignedRequest::formPost(const QUrl &url, const OAuth1::Params &fields,
                                                         const OAuth1::Credentials &c, double timeOutSeconds)
{
    // The signature is computed over the percent-encoded pairs joined by "&", while the request
    // gets the plain fields and the OAuth fields as separate post values.
    QStringList pairs;
    for (const auto &[name, value] : fields)
        pairs.append(OAuth1::percentEncode(name) + QLatin1Char('=') + OAuth1::percentEncode(value));
    const QByteArray signingBody = pairs.join(QLatin1Char('&')).toLatin1();

    auto request = std::make_unique<HttpFormRequest>(url);
    for (const auto &[name, value] : fields)
        request->addPostValueForKey(value, name);
    for (const auto &[name, value] : OAuth1::formFields(url, "POST", signingBody, c))
        request->addPostValueForKey(value, name);
    request->setTimeOutSeconds(timeOutSeconds);
    return request;
}

namespace {
// One limit shared by every step in the process; setStepDeadlineSeconds() changes it for later
// steps.
double stepDeadline = 30.0;
} // namespace

double SignedRequest::stepDeadlineSeconds()
{
    return stepDeadline;
}

void SignedRequest::setStepDeadlineSeconds(double seconds)
{
    stepDeadline = seconds;
}

HttpRequest *SignedRequest::startStep(std::unique_ptr<HttpRequest> request, QObject *context, Done done)
{
    // Ownership moves to context; the request is deleted after its callback has been given the
    // reply.
    HttpRequest *step = request.release();
    step->setParent(context);
    // A missing deadline or one beyond the limit becomes the limit: with 30, a 60-second deadline
    // drops to 30 and a 10-second one stays.
    if (step->deadlineSeconds() <= 0 || step->deadlineSeconds() > stepDeadline)
        step->setDeadlineSeconds(stepDeadline);
    // The reply is copied before deleteLater, and done runs only after that.
    const auto ended = [done = std::move(done)](HttpRequest *r) {
        const Reply reply = replyOf(*r);
        r->deleteLater();
        done(reply);
    };
    // Success and failure share one handler, so done is called once either way.
    step->onFinished(step, ended);
    step->onFailed(step, ended);
    step->startAsynchronous();
    return step;
}

SignedRequest::Reply SignedRequest::replyOf(const HttpRequest &request)
{
    Reply reply;
    reply.status = request.responseStatusCode();
    reply.text = request.responseString();
    // An unfinished request failed before any answer came, so its own error text is used and ok
    // stays false.
    if (!request.isFinished()) {
        reply.error = request.error();
        return reply;
    }
    // Only 2xx statuses count as success; other statuses get the server error text.
    reply.ok = reply.status >= 200 && reply.status < 300;
    if (!reply.ok)
        reply.error = platform::PostOutcome::serverErrorText(reply.status);
    return reply;
}

void SignedRequest::requireTokenPair(Reply &reply)
{
    if (!reply.ok)
        return;
    // Both values must be present and non-empty, or the step fails even when the status was 2xx.
    if (tokenReplyValue(reply.text, QStringLiteral("oauth_token")).isEmpty() ||
        tokenReplyValue(reply.text, QStringLiteral("oauth_token_secret")).isEmpty()) {
        reply.ok = false;
        reply.error = L("The server's answer could not be read.");
    }
}

QString SignedRequest::tokenReplyValue(const QString &reply, const QString &name)
{
    // Returns the first pair with this name; none gives an empty string.
    for (const auto &[key, value] : OAuth1::parseFormEncoded(reply.toUtf8()))
        if (key == name)
            return value;
    return {};
}
