#pragma once
#include "platform/net/HttpRequest.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

// How a post ended: the one judgement of every network's post, from what the transport knows of the
// request and the network's one reading of a complete reply. Pure; main thread or not.
//
// NotSent: no status came back and part of the body at most was handed to the connection (or none: the
// connection was refused); the server cannot have it whole. Refused: a complete reply that the network
// reads as its own refusal, whatever its status but a redirect's. Published: a complete 2xx reply that the
// network reads as its success. Unknown: the whole body went out and then no reply came, the time ran out,
// the reply was cut off, or a complete reply is neither a success nor a refusal (a gateway's 5xx page, a
// redirect, an unreadable body).
//
// Only a NotSent or Refused post may be sent again by a network's retry rule. An Unknown post never is: the
// user is told it may have been published and to check before sending it again.
struct PostOutcome {
    enum class Kind { NotSent, Refused, Published, Unknown };
    // What the network makes of a complete reply, read once: the outcome and the user's text both come
    // from it.
    struct Reading {
        enum Verdict { Success, Refusal, Other };
        Verdict verdict = Other;
        // Refusal: what the user reads of it. Other: the network's words for a 2xx reply it cannot read
        // (empty: the program's).
        QString text;
        // A refusal by which the network no longer accepts the stored login.
        bool loginRejected = false;
    };
    using Reader = std::function<Reading(int status, const QByteArray &body)>;

    // What the transport records of a request's last hop.
    struct Facts {
        qint64 bodyBytes = 0;                                // the body
        qint64 bodyBytesWritten = 0;                         // how much of it was handed to the connection
        int status = 0;                                      // 0 when no status came back
        HttpRequest::Error error = HttpRequest::Error::None; // None for a complete reply
    };
    static Facts factsOf(const HttpRequest &request);
    // `reading` counts only for a complete reply (a status and no error but a 401 challenge).
    static PostOutcome decide(const Facts &facts, const Reading &reading);
    // The request must have ended (finished or failed).
    static PostOutcome of(const HttpRequest &request, const Reader &read);

    Kind kind = Kind::Unknown;
    // What the user reads: NotSent and Unknown what happened (the transport's error, the server's status,
    // a reply that could not be read), Refused the network's refusal. Empty when Published.
    QString why;
    // Refused only: the network no longer accepts the stored login.
    bool loginRejected = false;

    // "Server responded with an error (502 bad gateway)".
    static QString serverErrorText(int status);
    // The text that follows an Unknown post's `why`.
    static QString mayHaveBeenPublishedText();
};

} // namespace platform
