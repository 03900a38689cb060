/*
 * Reports the model and system version, each taken from a non-empty config setting or else from
 * QSysInfo, and the bundle version fixed at build time.
 */
#include "platform/Device.h"
#include "platform/Config.h"

#include <QSysInfo>

namespace platform {

QString Device::model()
{
    const QString configured = Config::string(QStringLiteral("device/model"));
    if (!configured.isEmpty())
        return configured;
    return QSysInfo::currentCpuArchitecture();
}

QString Device::systemVersion()
{
    const QString configured = Config::string(QStringLiteral("device/systemVersion"));
    if (!configured.isEmpty())
        return configured;
    return QSysInfo::productVersion();
}

QString Device::bundleVersion()
{
    return QStringLiteral(MIRVO_VERSION);
}

} // namespace platform
