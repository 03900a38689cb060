/*
 * Flushes the usage-event sender, then reads its log file as one JSON object per line and collects
 * each line's "name". A file that cannot be opened gives an empty list.
 */
#include "support/LoggedEvents.h"

#include "platform/device/Analytics.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace mirvotest {

QStringList loggedEvents()
{
    platform::Analytics::flush(5000);
    QFile f(platform::Analytics::logFilePath());
    QStringList names;
    if (!f.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty())
            names << QJsonDocument::fromJson(line).object().value("name").toString();
    return names;
}

} // namespace mirvotest
