/*
 * Turns what a request's last hop recorded into one of four outcomes and the text the user sees.
 * of() gathers the Facts, asks the network's reader only for a complete reply, and hands both to
 * decide(). decide() tests in a fixed order: no status, an incomplete reply, a refusal, a success,
 * an error status, then an unreadable 2xx.
 */
#include "platform/net/PostOutcome.h"

#include "platform/store/Localized.h"

namespace platform {

namespace {
bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

// A status and no error but a 401 challenge: the reply arrived whole.
bool isComplete(const PostOutcome::Facts &facts)
{
    // A 401 still counts as complete: the server answered in full, so its body is read like any
    // other reply.
    return facts.status != 0 &&
           (facts.error == HttpRequest::Error::None || facts.error == HttpRequest::Error::Authentication);
}
} // namespace

PostOutcome::Facts PostOutcome::factsOf(const HttpRequest &request)
{
    // A finished request counts as error-free; only one that ended otherwise takes its errorCode.
    return {request.bodyBytes(), request.bodyBytesWritten(), request.responseStatusCode(),
            request.isFinished() ? HttpRequest::Error::None : request.errorCode()};
}

PostOutcome PostOutcome::decide(const Facts &facts, const Reading &reading)
{
    // With no status, the body counts as not sent when the request never started or fewer bytes
    // went out than it holds: 4096 of 10000 written gives NotSent, 10000 of 10000 gives Unknown.
    if (facts.status == 0) {
        if (facts.error == HttpRequest::Error::UnableToStart || facts.bodyBytesWritten < facts.bodyBytes)
            return {Kind::NotSent, HttpRequest::errorText(facts.error)};
        return {Kind::Unknown, HttpRequest::errorText(facts.error)};
    }
    // A status came back: the server has the body, whatever ends the reply.
    if (!isComplete(facts))
        return {Kind::Unknown, HttpRequest::errorText(facts.error)};
    // A redirect that ends a post answers its body without saying what became of it.
    const bool redirect = facts.status >= 300 && facts.status <= 399;
    // A refusal is checked before the status, so a 4xx the network reads as its refusal is Refused
    // rather than a server error.
    if (reading.verdict == Reading::Refusal && !redirect)
        return {Kind::Refused, reading.text, reading.loginRejected};
    if (reading.verdict == Reading::Success && isSuccessStatus(facts.status))
        return {Kind::Published, {}};
    // Any other reading of a non-2xx status ends here as Unknown with the status shown, including
    // a refusal that arrived on a redirect.
    if (!isSuccessStatus(facts.status))
        return {Kind::Unknown, serverErrorText(facts.status)};
    return {Kind::Unknown,
            reading.text.isEmpty() ? L("The server's answer could not be read.") : reading.text};
}

PostOutcome PostOutcome::of(const HttpRequest &request, const Reader &read)
{
    const Facts facts = factsOf(request);
    // The reader is skipped, leaving the default Other reading, when the reply is incomplete or no
    // reader was given.
    return decide(facts, isComplete(facts) && read ? read(facts.status, request.responseData()) : Reading{});
}

QString PostOutcome::serverErrorText(int status)
{
    return L("Server responded with an error") +
           QStringLiteral(" (%1 %2)").arg(status).arg(HttpRequest::localizedStringForStatusCode(status));
}

QString PostOutcome::mayHaveBeenPublishedText()
{
    return L("The post may have been published. Please check before sending it again.");
}

} // namespace platform
