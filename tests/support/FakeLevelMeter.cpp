/*
 * Registers itself as the shared listener. listen(), pause() and stop() only set public flags and
 * forget levels, and hear() passes levels to the base's hearChunk as one chunk.
 */
#include "support/FakeLevelMeter.h"

namespace mirvotest {

FakeLevelMeter::FakeLevelMeter() : LevelMeter(nullptr)
{
    setSharedListener(this);
}

void FakeLevelMeter::listen()
{
    // Levels are forgotten only when listening starts; a repeated listen() keeps them.
    if (!listening)
        forgetLevels();
    listening = open = true;
}

void FakeLevelMeter::pause()
{
    listening = open = false;
    forgetLevels();
    ++pauses;
}

void FakeLevelMeter::stop()
{
    listening = open = false;
    forgetLevels();
}

void FakeLevelMeter::hear(float averageLevel, float peakLevel)
{
    if (listening)
        hearChunk(double(averageLevel) * kChunkFrames, kChunkFrames, peakLevel);
}

void FakeLevelMeter::reset()
{
    listening = open = false;
    available = true;
    pauses = 0;
    forgetLevels();
}

} // namespace mirvotest
