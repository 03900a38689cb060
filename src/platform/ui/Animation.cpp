/*
 * Reads once whether animations are instant (from the environment, unless setInstant() came
 * first), and turns requested durations into 0 when they are.
 */
#include "platform/ui/Animation.h"

#include <QtGlobal>
#include <atomic>

namespace platform {

namespace {
// -1 means not read yet; 0 or 1 is the cached answer.
std::atomic<int> g_instant{-1};
}

bool Animation::instant()
{
    int v = g_instant.load();
    if (v < 0) {
        v = qEnvironmentVariableIntValue("MIRVOGIF_INSTANT_ANIMATIONS") ? 1 : 0;
        g_instant.store(v);
    }
    return v == 1;
}

void Animation::setInstant(bool on)
{
    g_instant.store(on ? 1 : 0);
}

int Animation::duration(int ms)
{
    return instant() ? 0 : ms;
}

} // namespace platform
