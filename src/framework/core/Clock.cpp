/*
 * Takes one microsecond sample per update and derives milliseconds and seconds from it, so the
 * three values agree until the next update. Wall-clock time bypasses that sample.
 */
#include "framework/core/Clock.h"

#include <chrono>

namespace {
// Taken during static initialisation, so the clock of a run starts near zero.
const auto s_startTime = std::chrono::steady_clock::now();
}

namespace stdext {
int64_t micros() { return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - s_startTime).count(); }
}

Clock g_clock;

void Clock::update()
{
    m_currentMicros = m_timeSource ? m_timeSource() : stdext::micros();
    // Whole milliseconds only: 1999 microseconds give 1, while the seconds below keep the
    // fraction, about 0.001999.
    m_currentMillis = m_currentMicros / 1000;
    m_currentSeconds = static_cast<float>(m_currentMicros / 1000000.0);
}

int64_t Clock::timeSinceEpochMs() const
{
    if (m_wallTimeSource)
        return m_wallTimeSource();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void Clock::setTimeSource(TimeSource source) { m_timeSource = std::move(source); }

void Clock::setWallTimeSource(TimeSource source) { m_wallTimeSource = std::move(source); }
