/*
 * Adds to the shared progress with compare-exchange loops that retry after a lost race, rebuilding
 * the sum from the value read again. The stall counter turns every third repeated sample into a
 * 0.04 step.
 */
#include "editor/EncodeProgress.h"

void EncodeProgress::add(float step)
{
    float cur = m_value.load();
    while (!m_value.compare_exchange_weak(cur, cur + step)) {
    }
}

float EncodeProgress::addDouble(double step)
{
    float cur = m_value.load();
    float next = float(double(cur) + step);
    while (!m_value.compare_exchange_weak(cur, next))
        next = float(double(cur) + step);
    return next;
}

std::optional<float> ProgressStallCounter::sample(float value)
{
    if (value == m_previous)
        ++m_stalls;
    if (m_stalls >= 3) {
        const float moved = float(double(value) + 0.04);
        m_stalls = 0;
        m_previous = moved;
        return moved;
    }
    m_previous = value;
    return std::nullopt;
}
