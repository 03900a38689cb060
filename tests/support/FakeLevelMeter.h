#pragma once
#include "platform/device/LevelMeter.h"

namespace mirvotest {

// Behaves as the microphone meter does: input arrives in chunks (of 200 ms here) and is only heard while
// listening; pausing closes the input as stopping does, and forgets the levels. It stands in for the
// microphone while it lives.
class FakeLevelMeter : public platform::LevelMeter {
public:
    static constexpr qint64 kChunkFrames = 4410; // 200 ms at 22050 Hz

    FakeLevelMeter();

    void listen() override;
    void pause() override;
    void stop() override;
    bool isListening() const override { return listening; }
    bool isAvailable() const override { return available; }

    // One chunk of input reaching the microphone.
    void hear(float averageLevel, float peakLevel);
    // Back to a closed, silent, available meter.
    void reset();

    bool listening = false;
    bool open = false; // the input stream
    bool available = true;
    int pauses = 0;
};

} // namespace mirvotest
