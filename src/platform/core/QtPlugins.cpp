#include "platform/core/QtPlugins.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>

namespace platform {

void keepPluginsOutOfTheProgramsFolder()
{
    const QString folder = QDir(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()).canonicalPath();
    // Qt adds the program's folder when the application is made, and then takes out of the places it looks
    // in those that it had listed before and that the list set here leaves out. The folder is listed before
    // through Qt's own variable for more places, and left out here.
    const char *const variable = "QT_PLUGIN_PATH";
    const bool wasSet = qEnvironmentVariableIsSet(variable);
    const QByteArray was = qgetenv(variable);
    qputenv(variable, QFile::encodeName(folder));
    QStringList places = QCoreApplication::libraryPaths();
    if (wasSet)
        qputenv(variable, was);
    else
        qunsetenv(variable);
    places.removeAll(folder);
    QCoreApplication::setLibraryPaths(places);
}

void keepTheWebEngineOutOfTheProgramsFolder()
{
    const char *const variable = "QTWEBENGINE_CHROMIUM_FLAGS";
    QByteArray flags = qgetenv(variable);
    if (flags.contains("--widevine-path"))
        return;
    const QString own =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/webengine/libwidevinecdm.so");
    if (!flags.isEmpty())
        flags += ' ';
    flags += "--widevine-path=" + QFile::encodeName(own);
    qputenv(variable, flags);
}

} // namespace platform
