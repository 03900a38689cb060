#include "support/FakeLevelMeter.h"

namespace mirvotest {

FakeLevelMeter::FakeLevelMeter() : LevelMeter(nullptr)
{
    setSharedListener(this);
}

void FakeLevelMeter::listen()
{
    if (!listening)
        average = peak = 0;
    listening = true;
}

void FakeLevelMeter::pause()
{
    listening = false;
    average = peak = 0;
    ++pauses;
}

void FakeLevelMeter::stop()
{
    listening = false;
    average = peak = 0;
}

void FakeLevelMeter::hear(float averageLevel, float peakLevel)
{
    if (!listening)
        return;
    average = averageLevel;
    peak = peakLevel;
}

void FakeLevelMeter::reset()
{
    listening = false;
    available = true;
    pauses = 0;
    average = peak = 0;
}

} // namespace mirvotest
