#pragma once

namespace platform {

// Animation timing. Tests (or $MIRVOGIF_INSTANT_ANIMATIONS=1) make every animation instant.
class Animation {
public:
    static bool instant();
    static void setInstant(bool on);
    // The duration to use for an animation of `ms` milliseconds: 0 when animations are instant.
    static int duration(int ms);
};

} // namespace platform
