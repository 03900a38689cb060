#pragma once
#include <QString>
#include <QUrl>

// What an OAuth 2 login page (response type token) sends the browser back with, read from the redirect's
// fragment, or its query where a server puts the answer there. A redirect belongs to the login only when it
// carries back the `state` the login sent: anything else is Unverified, whatever it holds.
struct OAuth2Redirect {
    enum class Kind {
        Token,      // accessToken set; expiresIn when the page gave a lifetime, else -1
        Refused,    // the user said no (error "access_denied", or "login_denied")
        Failed,     // any other error; errorText holds the page's description, if any
        Unverified, // no state or another state: not this login's answer
    };

    Kind kind = Kind::Unverified;
    QString accessToken;
    qint64 expiresIn = -1;
    QString error;     // the "error" code
    QString errorText; // "error_description", decoded

    static OAuth2Redirect read(const QUrl &redirect, const QString &expectedState);
    // The error a login page sent back, read as read() does without a state (the OAuth 1 logins' callbacks
    // carry none): Refused or Failed with error and errorText set, else Unverified.
    static OAuth2Redirect readError(const QUrl &redirect);
    // 128 random bits, hex: a fresh state for each login.
    static QString newState();
};
