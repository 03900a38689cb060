#pragma once
#include <atomic>
#include <optional>

// The encoding's progress, written by the encoding thread and by the progress thread: every change is
// one atomic read-modify-write so neither writer loses the other's step.
class EncodeProgress {
public:
    float value() const { return m_value.load(); }
    void set(float v) { m_value.store(v); }
    void add(float step);
    // Adds `step` in double precision and stores it as a float; returns the new value.
    float addDouble(double step);

private:
    std::atomic<float> m_value{0.f};
};

// The progress thread's rule: a sample equal to the one before it counts one stall, over the whole
// encoding (not only in a row); the third stall moves the bar on by 0.04 and starts the count again.
class ProgressStallCounter {
public:
    // Given a sample of the progress; returns the value to move the bar to, or nothing.
    std::optional<float> sample(float value);
    int stalls() const { return m_stalls; }

private:
    float m_previous = 0.f;
    int m_stalls = 0;
};
