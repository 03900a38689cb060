#pragma once
#include "platform/device/LevelMeter.h"

namespace mirvotest {

// Behaves as the microphone meter does: levels are only heard while listening, and pausing or resuming
// forgets them, so both read 0 until fresh input arrives. It stands in for the microphone while it lives.
class FakeLevelMeter : public platform::LevelMeter {
public:
    FakeLevelMeter();

    void listen() override;
    void pause() override;
    void stop() override;
    bool isListening() const override { return listening; }
    float averagePower() const override { return average; }
    float peakPower() const override { return peak; }
    bool isAvailable() const override { return available; }

    // Input reaching the microphone.
    void hear(float averageLevel, float peakLevel);
    // Back to a silent, available meter that is not listening.
    void reset();

    bool listening = false;
    bool available = true;
    int pauses = 0;
    float average = 0;
    float peak = 0;
};

} // namespace mirvotest
