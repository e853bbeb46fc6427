#pragma once

#include <cstdint>

// Elapsed time on g_clock, so that every timer read within one main-loop pass sees the same now.
class Timer {
public:
    Timer() { restart(); }

    void restart();
    void stop() { m_stopped = true; }
    // Moves the start by value milliseconds: a positive value makes less time seem elapsed.
    void adjust(int64_t value) { m_startTicks += value; }

    int64_t startTicks() const { return m_startTicks; }
    int64_t ticksElapsed() const;
    float timeElapsed() const { return static_cast<float>(ticksElapsed()) / 1000.0f; }
    bool running() const { return !m_stopped; }

private:
    int64_t m_startTicks = 0;
    bool m_stopped = false;
};
