/*
 * Reports the device identity. The model and system version come from config settings when those
 * are set, and otherwise from QSysInfo. The bundle version is the build-time MIRVO_VERSION macro.
 */
#include "platform/device/Device.h"
#include "platform/store/Config.h"

#include <QSysInfo>

namespace platform {

QString Device::model()
{
    const QString configured = Config::string(QStringLiteral("device/model"));
    if (!configured.isEmpty())
        return configured;
    // With no setting, the model is the CPU architecture (such as "x86_64"), not a device model
    // name.
    return QSysInfo::currentCpuArchitecture();
}

QString Device::deviceSystemVersion()
{
    return Config::string(QStringLiteral("device/systemVersion"));
}

QString Device::systemVersion()
{
    const QString configured = deviceSystemVersion();
    if (!configured.isEmpty())
        return configured;
    return QSysInfo::productVersion();
}

QString Device::bundleVersion()
{
    return QStringLiteral(MIRVO_VERSION);
}

} // namespace platform
