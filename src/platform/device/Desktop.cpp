/*
 * Opens addresses and new mails through the desktop's own programs. openUrl passes an address with
 * a scheme to QDesktopServices. canOpenScheme asks xdg-mime whether a default handler is
 * registered for a scheme. composeMail prefers xdg-email, which can carry an attachment, and falls
 * back to a mailto: address through openUrl, which carries only the subject and body.
 */
#include "platform/device/Desktop.h"

#include "platform/store/AtomicFile.h"
#include "platform/store/Localized.h"
#include "platform/store/Paths.h"
#include "platform/store/SafeName.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace platform {

bool Desktop::openUrl(const QUrl &url)
{
    // A relative or scheme-less address is refused before it reaches QDesktopServices, so false
    // here means nothing was started.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

bool Desktop::canOpenScheme(const QString &scheme)
{
    // A letter, then letters, digits, '+', '-' or '.'. Anything else, such as a space or '/', is
    // refused before it becomes part of the MIME type handed to xdg-mime.
    static const QRegularExpression valid(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*$"));
    if (!valid.match(scheme).hasMatch())
        return false;
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Without xdg-mime there is no way to ask, so the answer is no.
    if (xdgMime.isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("x-scheme-handler/") + scheme.toLower()});
    // A hung query is killed after 3 s and given 0.5 s more to exit, so the QProcess is not
    // destroyed while it still runs. A timeout counts as no handler.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(500);
        return false;
    }
    // A zero exit with empty output still counts as no handler.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

bool Desktop::composeMail(const QString &subject, const QString &body, const QByteArray &attachment,
                          const QString &attachmentFileName, QString *error)
{
    const QString xdgEmail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (!xdgEmail.isEmpty()) {
        QStringList args{QStringLiteral("--subject"), subject, QStringLiteral("--body"), body};
        if (!attachment.isEmpty()) {
            // A folder of its own per mail: the mail program may read the file long after this returns.
            QTemporaryDir dir(Paths::tmp() + QStringLiteral("/mail-XXXXXX"));
            const QString file = dir.path() + QLatin1Char('/') + SafeName::fileName(attachmentFileName);
            // Preset with the folder's error, so a folder that could not be made reports that
            // reason. A failed write may put its own reason here instead.
            QString reason = dir.errorString();
            if (!dir.isValid() || !AtomicFile::write(file, attachment, &reason)) {
                if (error)
                    *error = L("The GIF could not be attached: %1").arg(reason);
                return false;
            }
            // The folder must outlive `dir`: xdg-email is started detached and returns before the
            // mail program has read the file.
            dir.setAutoRemove(false);
            args << QStringLiteral("--attach") << file;
        }
        // If xdg-email cannot be started, the mail falls back to mailto:, which drops the
        // attachment. A folder already written stays on disk.
        if (QProcess::startDetached(xdgEmail, args))
            return true;
    }
    // Subject and body are percent-encoded first, so '&', '=' and '+' in them cannot split or
    // alter query items. The query is then set as already encoded, in strict mode.
    QUrl mailto(QStringLiteral("mailto:"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QString::fromUtf8(QUrl::toPercentEncoding(subject)));
    query.addQueryItem(QStringLiteral("body"), QString::fromUtf8(QUrl::toPercentEncoding(body)));
    mailto.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return openUrl(mailto);
}

} // namespace platform
