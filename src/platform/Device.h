#pragma once
#include <QString>

namespace platform {

// The device model string and system version. The model comes from the setting "device/model"
// (config.ini), else the machine's own; "iPad1,1" is the camera-less model.
class Device {
public:
    static QString model();
    static QString systemVersion();
    static QString bundleVersion();
};

} // namespace platform
