/*
 * Decides each shot from the count held before counting it.
 */
#include "capture/CaptureCounter.h"

CaptureCounter::Shot CaptureCounter::shoot()
{
    // Shots 1 to 20 grab; shot 21 and any later shot hand the frames on.
    const bool full = m_shots >= kMaxFrames;
    ++m_shots;
    return full ? Shot::HandOn : Shot::Grab;
}
