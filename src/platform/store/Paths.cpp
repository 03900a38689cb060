/*
 * Derives the application's folders from one home folder, reading the environment on every call.
 * It also finds the user's pictures folder from a setting or from the desktop's default.
 */
#include "platform/store/Paths.h"

#include "platform/store/Config.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString Paths::home()
{
    const QString env = qEnvironmentVariable("MIRVOGIF_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QDir::homePath() + QStringLiteral("/.local/share/MirvoGif_HD");
}

QString Paths::documents()
{
    return home() + QStringLiteral("/Documents");
}
QString Paths::library()
{
    return home() + QStringLiteral("/Library");
}
QString Paths::tmp()
{
    return home() + QStringLiteral("/tmp");
}

bool Paths::ensure()
{
    bool ok = true;
    for (const QString &p : {documents(), library(), library() + QStringLiteral("/Preferences"), tmp()})
        ok = QDir().mkpath(p) && ok;
    return ok;
}

QString Paths::pictures()
{
    const QString configured = Config::string(QStringLiteral("album/folder"));
    if (!configured.isEmpty())
        return QDir::cleanPath(QDir::fromNativeSeparators(configured));
    const QString def = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return def.isEmpty() ? QDir::homePath() : def;
}

} // namespace platform
