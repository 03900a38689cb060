#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>

namespace platform {

// The desktop's handlers for addresses and mail, standing in for the device's "open URL" and mail composer.
// Main thread. Programs are started with argument lists, never through a shell.
class Desktop {
public:
    // Hands the address to the desktop's handler for its scheme (the browser for http and https).
    static bool openUrl(const QUrl &url);
    // Whether some program handles the scheme: `xdg-mime query default x-scheme-handler/<scheme>` names one.
    static bool canOpenScheme(const QString &scheme);

    // Opens the user's mail program on a new mail: with xdg-email, the subject, the body and the attachment
    // written to a fresh folder under tmp/ with the given file name; without it, a "mailto:" address with
    // the subject and body. What the user then does with the mail is not reported. False when no program
    // could be started, or (with `error` saying so) when the attachment could not be written whole.
    static bool composeMail(const QString &subject, const QString &body, const QByteArray &attachment,
                            const QString &attachmentFileName, QString *error = nullptr);
};

} // namespace platform
