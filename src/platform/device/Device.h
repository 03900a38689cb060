#pragma once
#include <QString>

namespace platform {

// The device model string and system version. The model comes from the setting "device/model"
// (config.ini), else the machine's own; "iPad1,1" is the camera-less model.
class Device {
public:
    static QString model();
    static QString systemVersion();
    // The device system version set by "device/systemVersion"; empty on a plain Linux machine, whose
    // distribution version means nothing to checks written for the device's system.
    static QString deviceSystemVersion();
    static QString bundleVersion();
};

} // namespace platform
