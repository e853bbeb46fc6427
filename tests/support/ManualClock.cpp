/*
 * Feeds g_clock from a counter that tests set in microseconds or advance in milliseconds.
 */
#include "ManualClock.h"

#include "framework/core/Clock.h"

namespace embr::test {

ManualClock::ManualClock(int64_t startMicros)
    : m_micros(startMicros)
{
    // The lambda holds this, so the destructor must replace it.
    g_clock.setTimeSource([this] { return m_micros; });
    g_clock.update();
}

ManualClock::~ManualClock()
{
    g_clock.setTimeSource(nullptr);
    g_clock.update();
}

void ManualClock::set(int64_t micros)
{
    m_micros = micros;
    g_clock.update();
}

// advance(250) adds 250,000 microseconds.
void ManualClock::advance(int64_t millis) { set(m_micros + millis * 1000); }

} // namespace embr::test
