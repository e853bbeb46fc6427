#pragma once

#include "framework/core/ScheduledEvent.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The main thread's work queue: events for the next poll, scheduled and cycle events, and
// callables handed over from other threads.
class EventDispatcher {
public:
    using Callback = std::function<void()>;

    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    EventPtr addEvent(Callback callback, bool pushFront = false);
    ScheduledEventPtr scheduleEvent(Callback callback, int delay);
    // A delay of 0 or less would re-arm the event forever inside one poll: it is refused with a
    // stdext::exception and nothing is queued.
    ScheduledEventPtr cycleEvent(Callback callback, int delay);
    // The only call allowed off the main thread.
    void addEventFromThread(Callback callback);

    void poll();
    void shutdown();

    // Back to the state of static initialisation: everything queued is dropped unrun and the
    // dispatcher accepts work again. The program never calls it; tests that share the one
    // global dispatcher do.
    void reset();

private:
    friend class ScheduledEvent;

    static bool dueLater(const ScheduledEventPtr& a, const ScheduledEventPtr& b);
    void takeThreadEvents();
    void pushScheduled(const ScheduledEventPtr& event);
    ScheduledEventPtr popScheduled();
    void reschedule(ScheduledEvent* event, int64_t due);
    void warnEventListNotEmptying();

    std::mutex m_threadMutex;
    std::vector<Callback> m_threadEvents;
    bool m_disabled = false;

    std::deque<EventPtr> m_eventList;
    int m_pollEventsSize = 0;
    // Min-heap on the due time, kept with std::push_heap/std::pop_heap.
    std::vector<ScheduledEventPtr> m_scheduledEvents;
    std::optional<int64_t> m_warningTimerStart;
};

extern EventDispatcher g_dispatcher;
