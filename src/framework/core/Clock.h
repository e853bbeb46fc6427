#pragma once

#include <cstdint>
#include <functional>

namespace stdext {
// Microseconds of the monotonic clock since the program started.
int64_t micros();
}

// One notion of "now" per main-loop iteration: the values change only when update() runs.
class Clock {
public:
    // A source of microseconds that replaces stdext::micros; an empty one restores it.
    using TimeSource = std::function<int64_t()>;

    void update();

    int64_t micros() const { return m_currentMicros; }
    int64_t millis() const { return m_currentMillis; }
    float seconds() const { return m_currentSeconds; }

    // Wall-clock time, read anew on every call.
    int64_t timeSinceEpochMs() const;

    void setTimeSource(TimeSource source);
    // A source of wall-clock milliseconds that replaces the system clock; an empty one restores it.
    void setWallTimeSource(TimeSource source);

private:
    int64_t m_currentMicros = 0;
    int64_t m_currentMillis = 0;
    float m_currentSeconds = 0;
    TimeSource m_timeSource;
    TimeSource m_wallTimeSource;
};

extern Clock g_clock;
