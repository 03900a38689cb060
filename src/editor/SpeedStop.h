#pragma once
#include <QString>

// The three stops of the editor's speed slider.
struct SpeedStop {
    float interval;     // seconds per frame
    float sliderValue;  // where the thumb is moved
    QString trackImage; // the track picture that shows the stop
    int delay;          // GIF delay in hundredths of a second

    // The stop a slider value in [-1, 1] selects (single-precision comparisons).
    static SpeedStop forSliderValue(float value);
};
