#include "ScheduledEvent.h"

#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"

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
        // A copy runs, because the callback may cancel its own event (dropping m_callback)
        // while it runs, and a cycle event keeps its callback for the next cycle.
        Callback callback = m_callback;
        callback();
        m_executed = true;
    } else {
        m_callback = nullptr;
    }
    ++m_cyclesExecuted;
}

bool ScheduledEvent::nextCycle()
{
    if (!hasCyclesLeft()) {
        m_callback = nullptr;
        return false;
    }
    const int64_t due = m_ticks + m_delay;
    // The heap is ordered by due time: an event sitting in it must be moved, not edited.
    if (m_queuedIn)
        m_queuedIn->reschedule(this, due);
    else
        m_ticks = due;
    return true;
}

int32_t ScheduledEvent::remainingTicks() const { return static_cast<int32_t>(m_ticks - g_clock.millis()); }
