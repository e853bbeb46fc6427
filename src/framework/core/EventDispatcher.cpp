#include "framework/core/EventDispatcher.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/core/Clock.h"
#include "framework/core/Logger.h"

#include <algorithm>
#include <memory>

EventDispatcher g_dispatcher;

namespace {
// One poll runs at most this many passes over the event list, so events that keep adding
// events cannot stall the frame.
constexpr int kMaxPollPasses = 51;
constexpr int kMinScheduleDelay = 10;
constexpr int64_t kWarningIntervalMs = 100;
// A burst of this many events of a kind in a frame comes back without the heap; beyond it they
// are freed, so that a one-off flood does not stay reserved for good.
constexpr size_t kMaxSpares = 16384;

template <class F> struct OnExit {
    F f;
    ~OnExit() { f(); }
};
template <class F> OnExit(F) -> OnExit<F>;

// How far ahead of its use an event that another thread touched last is fetched: enough to
// cover the trip of a cache line between cores.
constexpr size_t kPrefetchAhead = 8;

void prefetchForWrite(const Event* event, const void* field)
{
    __builtin_prefetch(event, 1);
    __builtin_prefetch(field, 1);
}

void releaseAll(std::vector<Event*>& events)
{
    for (Event* event : events)
        event->dec_ref();
    events.clear();
}
}

void EventDispatcher::EventQueue::cancelAll()
{
    for (Event* event = m_head; event; event = event->m_next)
        event->cancel();
}

void EventDispatcher::EventQueue::clear()
{
    while (!empty())
        popFront()->dec_ref();
}

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher()
{
    for (const ScheduledEntry& entry : m_scheduledEvents) {
        if (entry.isLive())
            entry.event->m_heapIndex = ScheduledEvent::kNotQueued;
        entry.event->dec_ref();
    }
    releaseAll(m_threadEvents);
    releaseAll(m_threadSpares);
    releaseAll(m_spareEvents);
    for (ScheduledEvent* event : m_spareScheduled)
        event->dec_ref();
}

ScheduledEvent* EventDispatcher::newScheduledEvent(Callback&& callback, int32_t delay, int32_t maxCycles)
{
    if (m_spareScheduled.empty()) {
        ScheduledEvent* event = new ScheduledEvent(std::move(callback), delay, maxCycles);
        event->add_ref();
        return event;
    }
    ScheduledEvent* event = m_spareScheduled.back();
    m_spareScheduled.pop_back();
    event->m_callback.swap(callback);
    event->m_ticks = g_clock.millis() + delay;
    event->m_delay = delay;
    event->m_maxCycles = maxCycles;
    event->m_cyclesExecuted = 0;
    return event;
}

inline void EventDispatcher::release(Event* event)
{
    // Held elsewhere, carrying script fields or still running further out: it lives on, or
    // ends, as any object does.
    if (event->ref_count() != 1 || event->getFieldsRef() != -1 || event->m_running || m_spareEvents.size() >= kMaxSpares) {
        event->dec_ref();
        return;
    }
    // Run or cancelled, its callback is gone already.
    event->m_canceled = false;
    event->m_executed = false;
    m_spareEvents.push_back(event);
}

void EventDispatcher::release(ScheduledEvent* event)
{
    if (event->ref_count() != 1 || event->getFieldsRef() != -1 || event->m_running || m_spareScheduled.size() >= kMaxSpares) {
        event->dec_ref();
        return;
    }
    event->m_callback = nullptr;
    event->m_canceled = false;
    event->m_executed = false;
    m_spareScheduled.push_back(event);
}

EventPtr EventDispatcher::addNewEvent(Callback&& callback, bool pushFront)
{
    if (m_disabled)
        return EventPtr(new Event(nullptr));
    Event* event = new Event(std::move(callback));
    event->add_ref();
    queueEvent(event, pushFront);
    return EventPtr(event);
}

ScheduledEventPtr EventDispatcher::scheduleEvent(Callback callback, int delay)
{
    if (m_disabled)
        return ScheduledEventPtr(new ScheduledEvent(nullptr, delay, 1));

    ScheduledEvent* event = newScheduledEvent(std::move(callback), std::max(delay, kMinScheduleDelay), 1);
    ScheduledEventPtr held(event);
    pushScheduled(event, nextOrder(0));
    return held;
}

ScheduledEventPtr EventDispatcher::cycleEvent(Callback callback, int delay)
{
    if (m_disabled)
        return ScheduledEventPtr(new ScheduledEvent(nullptr, delay, 0));
    if (delay <= 0)
        throw stdext::exception("cycle event delay must be greater than 0");

    ScheduledEvent* event = newScheduledEvent(std::move(callback), delay, 0);
    ScheduledEventPtr held(event);
    pushScheduled(event, nextOrder(0));
    return held;
}

void EventDispatcher::addEventFromThread(Callback callback)
{
    {
        std::lock_guard lock(m_threadMutex);
        if (m_disabled)
            return;
        if (!m_threadSpares.empty()) {
            Event* event = m_threadSpares.back();
            m_threadSpares.pop_back();
            // The spares were last touched on the main thread: fetching those of the next posts
            // now lets their way over overlap with this one.
            if (m_threadSpares.size() > kPrefetchAhead) {
                const Event* ahead = m_threadSpares[m_threadSpares.size() - 1 - kPrefetchAhead];
                __builtin_prefetch(&ahead->m_callback, 1);
            }
            event->m_callback.swap(callback);
            m_threadEvents.push_back(event);
            return;
        }
    }
    // No spare: made outside the lock, so that the allocation is not the other threads' wait.
    // Once queued the event is the main thread's: its count is not atomic, so this thread
    // leaves it be.
    std::unique_ptr<Event> made(new Event(std::move(callback)));
    made->add_ref();
    std::lock_guard lock(m_threadMutex);
    if (!m_disabled) {
        m_threadEvents.push_back(made.get());
        made.release();
    }
}

void EventDispatcher::takeThreadEvents()
{
    // As many spares go to the posting threads as they posted since the last hand-over.
    const size_t giving = std::min(m_postedFromThreads, m_spareEvents.size());
    m_returningSpares.assign(m_spareEvents.end() - static_cast<std::ptrdiff_t>(giving), m_spareEvents.end());
    bool given = false;
    {
        std::lock_guard lock(m_threadMutex);
        m_takenThreadEvents.swap(m_threadEvents);
        if (m_threadSpares.empty()) {
            m_threadSpares.swap(m_returningSpares);
            given = true;
        } else if (m_threadSpares.size() + giving <= kMaxSpares) {
            m_threadSpares.insert(m_threadSpares.end(), m_returningSpares.begin(), m_returningSpares.end());
            given = true;
        }
    }
    // What the posting threads had no room for stays here.
    if (given)
        m_spareEvents.resize(m_spareEvents.size() - giving);
    m_returningSpares.clear();

    // The posting threads touched these last; linked in with the lines fetched ahead, they are
    // close at hand when the passes run them.
    const size_t count = m_takenThreadEvents.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kPrefetchAhead < count) {
            const Event* ahead = m_takenThreadEvents[i + kPrefetchAhead];
            prefetchForWrite(ahead, &ahead->m_next);
        }
        m_eventList.pushBack(m_takenThreadEvents[i]);
    }
    m_takenThreadEvents.clear();
    m_postedFromThreads = count;
}

inline void EventDispatcher::siftUp(size_t index)
{
    ScheduledEntry* const heap = m_scheduledEvents.data();
    const ScheduledEntry entry = heap[index];
    while (index > 0) {
        const size_t parent = (index - 1) / 2;
        if (!DueLater {}(heap[parent], entry))
            break;
        placeScheduled(index, heap[parent]);
        index = parent;
    }
    placeScheduled(index, entry);
}

void EventDispatcher::pushScheduled(ScheduledEvent* event, uint64_t order)
{
    event->m_order = order;
    if (!(order & kTracked))
        event->m_heapIndex = ScheduledEvent::kUntracked;
    m_scheduledEvents.push_back({ event->dueMillis(), order, event });
    siftUp(m_scheduledEvents.size() - 1);
}

EventDispatcher::ScheduledEntry EventDispatcher::popScheduled()
{
    const ScheduledEntry top = m_scheduledEvents.front();
    const ScheduledEntry last = m_scheduledEvents.back();
    m_scheduledEvents.pop_back();
    const size_t size = m_scheduledEvents.size();
    if (size > 0) {
        // The last entry mostly belongs near the bottom: the hole goes all the way down along
        // the earlier children, one comparison a level, and the last entry rises from there.
        ScheduledEntry* const heap = m_scheduledEvents.data();
        size_t hole = 0;
        for (size_t child = 1; child < size; child = 2 * hole + 1) {
            if (child + 1 < size && DueLater {}(heap[child], heap[child + 1]))
                ++child;
            placeScheduled(hole, heap[child]);
            hole = child;
        }
        heap[hole] = last;
        siftUp(hole);
    }
    if (top.isLive())
        top.event->m_heapIndex = ScheduledEvent::kNotQueued;
    return top;
}

void EventDispatcher::dropScheduled()
{
    const ScheduledEntry entry = popScheduled();
    if (entry.isLive())
        entry.event->cancel();
    release(entry.event);
}

void EventDispatcher::siftDown(size_t index)
{
    const ScheduledEntry entry = m_scheduledEvents[index];
    const size_t size = m_scheduledEvents.size();
    for (;;) {
        size_t child = 2 * index + 1;
        if (child >= size)
            break;
        if (child + 1 < size && DueLater {}(m_scheduledEvents[child], m_scheduledEvents[child + 1]))
            ++child;
        if (!DueLater {}(entry, m_scheduledEvents[child]))
            break;
        placeScheduled(index, m_scheduledEvents[child]);
        index = child;
    }
    placeScheduled(index, entry);
}

bool EventDispatcher::rearmEvent(const ScheduledEventPtr& held, int delay)
{
    ScheduledEvent* event = held.get();
    // The callback is what would run: gone once cancelled or done, or about to go (cancelled
    // from inside its own run).
    if (!event || m_disabled || event->m_canceled || !event->m_callback || event->m_dropWhenReturned)
        return false;

    const int clamped = std::max(delay, kMinScheduleDelay);
    event->m_ticks = g_clock.millis() + clamped;
    if (event->m_maxCycles != 0) {
        event->m_delay = clamped;
        event->m_cyclesExecuted = 0;
        event->m_executed = false;
    }
    ++event->m_armings;

    const uint64_t order = nextOrder(kTracked);
    if (event->m_heapIndex == ScheduledEvent::kNotQueued || event->m_heapIndex == ScheduledEvent::kUntracked) {
        // Running in its own callback, or held by an entry that does not know it: a new entry
        // with a reference of its own.
        event->add_ref();
        pushScheduled(event, order);
        return true;
    }
    // The new order comes after every other, so the entry goes down unless it is due earlier.
    const size_t index = event->m_heapIndex;
    ScheduledEntry& entry = m_scheduledEvents[index];
    const bool earlier = event->dueMillis() < entry.due;
    entry.due = event->dueMillis();
    entry.order = order;
    event->m_order = order;
    if (earlier)
        siftUp(index);
    else
        siftDown(index);
    return true;
}

void EventDispatcher::poll()
{
    takeThreadEvents();

    // Bounded by the heap's size now, so a cycle event that stays overdue cannot loop forever.
    size_t count = m_scheduledEvents.size();
    while (count > 0 && !m_scheduledEvents.empty()) {
        const ScheduledEntry& top = m_scheduledEvents.front();
        // The clock is read each time: a callback may update it (a module loading does).
        if (top.due > g_clock.millis())
            break;
        if (!top.isLive()) {
            // Left behind by a re-arm: its event has a newer entry, or has run from it.
            --count;
            release(popScheduled().event);
            continue;
        }
        if (top.due != top.event->dueMillis()) {
            // nextCycle moved it later while it waited: back in at its new time, in its old turn
            // among equal times. Each entry is late at most once, so this ends.
            m_scheduledEvents.front().due = top.event->dueMillis();
            siftDown(0);
            continue;
        }
        --count;
        const uint64_t tracked = top.order & kTracked;
        ScheduledEvent* event = popScheduled().event;
        bool rearmed = false;
        OnExit done { [&] {
            if (!rearmed)
                release(event);
        } };
        event->execute();
        if (event->isQueued()) {
            // Re-armed from inside its callback: the heap holds it again, with a reference of
            // its own.
        } else if (event->hasCyclesLeft()) {
            event->m_ticks += event->m_delay;
            pushScheduled(event, nextOrder(tracked));
            rearmed = true;
        } else {
            event->dropCallback();
        }
        if (interrupted())
            return;
    }

    runEventList();
}

void EventDispatcher::runEventList()
{
    int passes = 0;
    while (!m_eventList.empty()) {
        if (passes >= kMaxPollPasses) {
            warnEventListNotEmptying();
            break;
        }
        m_pollEventsSize = static_cast<int>(m_eventList.size());
        while (m_pollEventsSize > 0 && !m_eventList.empty()) {
            Event* event = m_eventList.popFront();
            --m_pollEventsSize;
            {
                OnExit done { [this, event] { release(event); } };
                // The list holds plain events only, made by addEvent.
                event->runOnce();
            }
            if (interrupted()) {
                m_pollEventsSize = 0;
                return;
            }
        }
        ++passes;
    }
}

void EventDispatcher::warnEventListNotEmptying()
{
    const int64_t now = g_clock.millis();
    // The first hit only starts the timer: a single slow frame is not worth a report.
    if (!m_warningTimerStart) {
        m_warningTimerStart = now;
        return;
    }
    if (now - *m_warningTimerStart > kWarningIntervalMs) {
        g_logger.error("ATTENTION the event list is not getting empty, this could be caused by some bad code");
        m_warningTimerStart = now;
    }
}

void EventDispatcher::shutdown()
{
    takeThreadEvents();
    // Events that keep queueing new events would hold shut-down for ever; after a generous number of
    // polls whatever is still queued is dropped.
    constexpr int maxShutdownPolls = 100;
    for (int i = 0; i < maxShutdownPolls && !m_eventList.empty(); ++i) {
        poll();
        if (interrupted())
            break;
    }
    if (!m_eventList.empty()) {
        g_logger.error(stdext::format("dropping %d events that were still being queued at shutdown", static_cast<int>(m_eventList.size())));
        m_eventList.cancelAll();
        m_eventList.clear();
        m_pollEventsSize = 0;
    }
    while (!m_scheduledEvents.empty())
        dropScheduled();
    std::lock_guard lock(m_threadMutex);
    m_disabled = true;
}

void EventDispatcher::reset()
{
    std::vector<Event*> posted;
    {
        std::lock_guard lock(m_threadMutex);
        posted.swap(m_threadEvents);
        m_disabled = false;
    }
    // Released outside the lock: a callable's captures may post again as they go.
    releaseAll(posted);
    m_eventList.cancelAll();
    m_eventList.clear();
    m_pollEventsSize = 0;
    while (!m_scheduledEvents.empty())
        dropScheduled();
    m_warningTimerStart.reset();
    m_interruptCheck = nullptr;
}
