/*
 * Advances the lit markers one place per tick: used places light, unused ones are passed over, and
 * the end hides all markers and starts again.
 */
#include "editor/MarkerStepper.h"

#include <algorithm>

void MarkerStepper::start(Order order, int frameCount)
{
    m_order = order;
    // Beyond 20 places the count stops at kMarkers, so m_lit is never indexed past its size.
    m_count = std::clamp(frameCount, 0, int(kMarkers));
    hideAll();
    m_n = 0;
    m_abYes = true;
}

void MarkerStepper::hideAll()
{
    for (int i = 0; i < m_count; ++i)
        m_lit[i] = false;
}

void MarkerStepper::show(int k)
{
    if (k >= 0 && k < m_count)
        m_lit[k] = true;
}

void MarkerStepper::tick(const QList<bool> &flags)
{
    if (m_count == 0)
        return;
    const int N = m_count;
    switch (m_order) {
    case Order::Forward:
        if (used(flags, m_n)) {
            show(m_n);
            ++m_n;
            // The last marker lights one tick early, used or not: with 5 places it comes on
            // together with marker 3.
            if (m_n == N - 1)
                show(m_n);
        } else {
            ++m_n;
        }
        if (m_n >= N) {
            m_n = 0;
            hideAll();
        }
        break;
    case Order::Reverse: {
        const int k = N - m_n - 1;
        if (used(flags, k)) {
            show(k);
            ++m_n;
            // The early light of marker 0 waits for position 19 whatever the number of frames.
            if (m_n == 19)
                show(0);
        } else {
            ++m_n;
        }
        if (m_n >= N) {
            m_n = 0;
            hideAll();
        }
        break;
    }
    case Order::ForwardAndBack: {
        const int k = m_abYes ? m_n : N - m_n - 1;
        if (used(flags, k))
            show(k);
        ++m_n;
        if (m_n >= N) {
            m_n = 0;
            hideAll();
            // Each wrap flips the direction, so passes alternate 0 to N-1 and N-1 to 0.
            m_abYes = !m_abYes;
        }
        break;
    }
    }
}
