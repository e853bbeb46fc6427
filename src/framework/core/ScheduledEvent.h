#pragma once

#include "framework/core/Event.h"

#include <cstdint>

// An event due at a time of the clock's millisecond scale, run once or every `delay` ms.
class ScheduledEvent : public Event {
public:
    // maxCycles 0 repeats until cancelled.
    ScheduledEvent(Callback callback, int32_t delay, int32_t maxCycles);
    ~ScheduledEvent() override;

    void execute() override;
    // Moves the due time only. An event waiting in the dispatcher keeps its place there until the
    // dispatcher reaches it, sees the later time and puts it back where that time belongs.
    bool nextCycle();

    int32_t ticks() const { return static_cast<int32_t>(m_ticks); }
    int32_t remainingTicks() const;
    int32_t delay() const { return m_delay; }
    int32_t cyclesExecuted() const { return m_cyclesExecuted; }
    int32_t maxCycles() const { return m_maxCycles; }

private:
    friend class EventDispatcher;

    bool hasCyclesLeft() const;
    // Due time, kept wide so that ordering holds past the 24 days a 32-bit value allows.
    int64_t dueMillis() const { return m_ticks; }
    bool isQueued() const { return m_heapIndex != kNotQueued; }

    static constexpr uint32_t kNotQueued = UINT32_MAX;
    static constexpr uint32_t kUntracked = UINT32_MAX - 1;

    int64_t m_ticks;
    int32_t m_delay;
    int32_t m_maxCycles;
    int32_t m_cyclesExecuted = 0;
    // The order of its live entry in the dispatcher's heap, and where that entry is if the heap
    // tells it (kUntracked if not), so that a re-arm moves the entry in place.
    uint64_t m_order = 0;
    uint32_t m_heapIndex = kNotQueued;
    // Counts the re-arms: a run that saw it change was re-armed from inside its callback and
    // counts as not run yet.
    uint32_t m_armings = 0;
};
