/*
 * Each help overlay has a marker file named after it in the Library folder; the marker's presence
 * is the only record, and its contents are always empty.
 */
#include "app/HelpMarker.h"

#include "platform/store/AtomicFile.h"
#include "platform/store/Localized.h"
#include "platform/store/Paths.h"
#include "platform/ui/Alert.h"

#include <QDir>
#include <QFile>

using platform::L;

namespace {
QString path(const QString &name)
{
    return platform::Paths::library() + QLatin1Char('/') + name;
}
} // namespace

bool HelpMarker::exists(const QString &name)
{
    return QFile::exists(path(name));
}

bool HelpMarker::write(const QString &name)
{
    // The folder is created first so that a fresh install, which has no Library folder yet, can
    // still take the marker.
    QDir().mkpath(platform::Paths::library());
    QString reason;
    // The marker is written as an empty byte array through platform::AtomicFile, which fills
    // `reason` when it fails.
    if (platform::AtomicFile::write(path(name), QByteArray(), &reason))
        return true;
    platform::Alert::show(L("Error"), L("The help will show again next time: %1").arg(reason), {L("OK")}, 0);
    return false;
}
