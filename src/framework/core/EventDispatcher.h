#pragma once

#include "framework/core/ScheduledEvent.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The main thread's work queue: events for the next poll, scheduled and cycle events, and
// callables handed over from other threads.
//
// Events run by the thousand in a frame. One that nobody else holds once it has run (the usual
// case: the caller let go of what addEvent returned) is made fresh and kept as a spare for the
// next one, so the common path neither allocates nor frees.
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
    // Due again `delay` ms from now (at least 10, as scheduleEvent), its turn among equal due
    // times taken anew: what cancelling it and scheduling its callback again would do, without a
    // new event. A one-shot event runs once more; a cycle event moves its next run and keeps its
    // period. Allowed from inside the event's own callback. An event that was cancelled, or that
    // ran and was done (its callback dropped), cannot run again: refused with false, nothing is
    // queued. The event is one this dispatcher made.
    bool rearmEvent(const ScheduledEventPtr& event, int delay);
    // The only call allowed off the main thread. The callable is wrapped in its event here, on
    // the posting thread, and the poll takes all that were posted in one splice.
    void addEventFromThread(Callback callback);

    void poll();
    void shutdown();

    // Asked after every event a poll runs: while it answers true the poll stops after the event
    // at hand and the rest stays queued, in order, for a later poll, and shutdown drops what one
    // more poll leaves instead of draining it. The program asks it whether a signal wants it to
    // end, so that a long queue cannot hold the close back. Empty by default.
    void setInterruptCheck(std::function<bool()> check) { m_interruptCheck = std::move(check); }
    // What the check answers now; an event that runs long work of its own may ask it too.
    bool interrupted() const { return m_interruptCheck && m_interruptCheck(); }

    // Back to the state of static initialisation: everything queued is dropped unrun and the
    // dispatcher accepts work again. The program never calls it; tests that share the one
    // global dispatcher do.
    void reset();

private:
    // Events in order, linked through Event::m_next. The queue owns one reference to each: a push
    // hands it one, popFront hands it back.
    class EventQueue {
    public:
        EventQueue() = default;
        EventQueue(const EventQueue&) = delete;
        EventQueue& operator=(const EventQueue&) = delete;
        ~EventQueue() { clear(); }

        bool empty() const { return m_head == nullptr; }
        Event* front() const { return m_head; }
        size_t size() const { return m_size; }
        void pushBack(Event* event)
        {
            event->m_next = nullptr;
            (m_tail ? m_tail->m_next : m_head) = event;
            m_tail = event;
            ++m_size;
        }
        void pushFront(Event* event)
        {
            event->m_next = m_head;
            m_head = event;
            if (!m_tail)
                m_tail = event;
            ++m_size;
        }
        Event* popFront()
        {
            Event* event = m_head;
            m_head = event->m_next;
            if (!m_head)
                m_tail = nullptr;
            --m_size;
            return event;
        }
        void cancelAll();
        void clear();

    private:
        Event* m_head = nullptr;
        Event* m_tail = nullptr;
        size_t m_size = 0;
    };

    // A heap entry carries what ordering needs, so sifting never reads the events. Equal due
    // times come out in the order they went in. The order's lowest bit marks an entry whose event
    // is told each place it moves to: one that was re-armed, and may be again. The rest are left
    // alone, as telling thousands of events their places costs a third of a poll. An event
    // re-armed while an unmarked entry holds it gets a marked one, and the old entry, whose order
    // is no longer the event's, is dropped when it comes out.
    struct ScheduledEntry {
        int64_t due;
        uint64_t order;
        ScheduledEvent* event;

        bool isLive() const { return order == event->m_order; }
    };
    static constexpr uint64_t kTracked = 1;
    struct DueLater {
        bool operator()(const ScheduledEntry& a, const ScheduledEntry& b) const
        {
            return a.due != b.due ? a.due > b.due : a.order > b.order;
        }
    };

    // Without a spare at hand, or after shutdown.
    EventPtr addNewEvent(Callback&& callback, bool pushFront);
    void queueEvent(Event* event, bool pushFront)
    {
        if (pushFront) {
            m_eventList.pushFront(event);
            // Taken by the pass in progress before the rest of that pass.
            ++m_pollEventsSize;
        } else {
            m_eventList.pushBack(event);
        }
    }
    // One reference for the caller.
    ScheduledEvent* newScheduledEvent(Callback&& callback, int32_t delay, int32_t maxCycles);
    // Takes the caller's reference.
    void release(Event* event);
    void release(ScheduledEvent* event);

    void takeThreadEvents();
    // The heap owns one reference per entry; pushScheduled takes the caller's, popScheduled
    // hands it back. The order's lowest bit is kTracked or 0.
    void pushScheduled(ScheduledEvent* event, uint64_t order);
    uint64_t nextOrder(uint64_t tracked) { return m_scheduledOrder++ << 1 | tracked; }
    ScheduledEntry popScheduled();
    // Takes the top entry, live or not, and gives its reference up; a live one's event is
    // cancelled.
    void dropScheduled();
    void placeScheduled(size_t index, const ScheduledEntry& entry)
    {
        m_scheduledEvents[index] = entry;
        if (entry.order & kTracked)
            entry.event->m_heapIndex = static_cast<uint32_t>(index);
    }
    // Moves the entry at `index` towards the top or the bottom until the heap holds again.
    void siftUp(size_t index);
    void siftDown(size_t index);
    void runEventList();
    void warnEventListNotEmptying();

    // The hand-over from other threads is a list of pointers rather than a chain through the
    // events: the main thread can then fetch the events' lines ahead, which a chain of lines in
    // another core's cache would not let it.
    std::mutex m_threadMutex;
    // In posting order; each holds one reference.
    std::vector<Event*> m_threadEvents;
    // Fresh events for the posting threads, taken under the lock they take anyway.
    std::vector<Event*> m_threadSpares;
    bool m_disabled = false;

    EventQueue m_eventList;
    int m_pollEventsSize = 0;
    // Min-heap on (due time, order).
    std::vector<ScheduledEntry> m_scheduledEvents;
    uint64_t m_scheduledOrder = 0;
    std::optional<int64_t> m_warningTimerStart;
    std::function<bool()> m_interruptCheck;

    // Main thread only: spares for addEvent and the scheduling calls; how many events the last
    // hand-over brought, as many spares as go back to the posting threads at the next one; room
    // for both halves of the hand-over, kept from poll to poll.
    std::vector<Event*> m_spareEvents;
    std::vector<ScheduledEvent*> m_spareScheduled;
    size_t m_postedFromThreads = 0;
    std::vector<Event*> m_takenThreadEvents;
    std::vector<Event*> m_returningSpares;
};

// In the header, so that the common case costs the caller no call: a spare takes the callable
// and joins the list.
inline EventPtr EventDispatcher::addEvent(Callback callback, bool pushFront)
{
    if (m_disabled || m_spareEvents.empty()) [[unlikely]]
        return addNewEvent(std::move(callback), pushFront);
    Event* event = m_spareEvents.back();
    m_spareEvents.pop_back();
    // A spare's callback is empty: the swap leaves that empty one to the caller.
    event->m_callback.swap(callback);
    queueEvent(event, pushFront);
    return EventPtr(event);
}

extern EventDispatcher g_dispatcher;
