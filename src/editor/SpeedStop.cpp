/*
 * Tried in order: -0.5 gives the first stop, 0.5 the middle, anything else, even below -1, the
 * last.
 */
#include "editor/SpeedStop.h"

SpeedStop SpeedStop::forSliderValue(float value)
{
    if (value >= -1.0f && value <= -0.5f)
        return {0.25f, -0.93f, QStringLiteral("gif_speed_h1.png"), 25};
    if (value >= -0.5f && value <= 0.5f)
        return {0.15f, 0.0f, QStringLiteral("gif_speed_h2.png"), 15};
    return {0.05f, 0.92f, QStringLiteral("gif_speed_h3.png"), 5};
}
