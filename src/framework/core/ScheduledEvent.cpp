#include "framework/core/ScheduledEvent.h"

#include "framework/core/Clock.h"

ScheduledEvent::ScheduledEvent(Callback callback, int32_t delay, int32_t maxCycles)
    : Event(std::move(callback))
    , m_ticks(g_clock.millis() + delay)
    , m_delay(delay)
    , m_maxCycles(maxCycles)
{
}

ScheduledEvent::~ScheduledEvent() = default;

bool ScheduledEvent::hasCyclesLeft() const { return !m_canceled && m_callback && (m_maxCycles == 0 || m_cyclesExecuted < m_maxCycles); }

void ScheduledEvent::execute()
{
    if (hasCyclesLeft()) {
        // In place, as a cycle event keeps its callback for the next cycle; a callback that
        // cancels its own event has it dropped once it returns.
        const uint32_t armings = m_armings;
        {
            Running running(*this);
            m_callback();
        }
        // Re-armed from inside to run once more: this run does not count against it.
        if (armings != m_armings && m_maxCycles != 0)
            return;
        m_executed = true;
    } else {
        dropCallback();
    }
    ++m_cyclesExecuted;
}

bool ScheduledEvent::nextCycle()
{
    if (!hasCyclesLeft()) {
        dropCallback();
        return false;
    }
    m_ticks += m_delay;
    return true;
}

int32_t ScheduledEvent::remainingTicks() const { return static_cast<int32_t>(m_ticks - g_clock.millis()); }
