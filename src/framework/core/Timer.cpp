/*
 * Subtracts a stored start from the clock's milliseconds, even while stopped.
 */
#include "framework/core/Timer.h"

#include "framework/core/Clock.h"

void Timer::restart()
{
    m_startTicks = g_clock.millis();
    m_stopped = false;
}

int64_t Timer::ticksElapsed() const { return g_clock.millis() - m_startTicks; }
