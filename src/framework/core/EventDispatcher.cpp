#include "EventDispatcher.h"

#include "framework/core/Clock.h"
#include "framework/core/Logger.h"
#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"

#include <algorithm>

EventDispatcher g_dispatcher;

namespace {
// One poll runs at most this many passes over the event list, so events that keep adding
// events cannot stall the frame.
constexpr int kMaxPollPasses = 51;
constexpr int kMinScheduleDelay = 10;
constexpr int64_t kWarningIntervalMs = 100;
}

// std heap functions build a max-heap; ordering by "later" puts the earliest event on top.
bool EventDispatcher::dueLater(const ScheduledEventPtr& a, const ScheduledEventPtr& b) { return a->dueMillis() > b->dueMillis(); }

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher()
{
    for (auto& event : m_scheduledEvents)
        event->m_queuedIn = nullptr;
}

EventPtr EventDispatcher::addEvent(Callback callback, bool pushFront)
{
    if (m_disabled)
        return EventPtr(new Event(nullptr));

    EventPtr event(new Event(std::move(callback)));
    if (pushFront) {
        m_eventList.push_front(event);
        // Taken by the pass in progress before the rest of that pass.
        ++m_pollEventsSize;
    } else {
        m_eventList.push_back(event);
    }
    return event;
}

ScheduledEventPtr EventDispatcher::scheduleEvent(Callback callback, int delay)
{
    if (m_disabled)
        return ScheduledEventPtr(new ScheduledEvent(nullptr, delay, 1));

    ScheduledEventPtr event(new ScheduledEvent(std::move(callback), std::max(delay, kMinScheduleDelay), 1));
    pushScheduled(event);
    return event;
}

ScheduledEventPtr EventDispatcher::cycleEvent(Callback callback, int delay)
{
    if (m_disabled)
        return ScheduledEventPtr(new ScheduledEvent(nullptr, delay, 0));
    if (delay <= 0)
        throw stdext::exception("cycle event delay must be greater than 0");

    ScheduledEventPtr event(new ScheduledEvent(std::move(callback), delay, 0));
    pushScheduled(event);
    return event;
}

void EventDispatcher::addEventFromThread(Callback callback)
{
    std::lock_guard lock(m_threadMutex);
    if (!m_disabled)
        m_threadEvents.push_back(std::move(callback));
}

void EventDispatcher::takeThreadEvents()
{
    std::vector<Callback> taken;
    {
        std::lock_guard lock(m_threadMutex);
        taken.swap(m_threadEvents);
    }
    for (auto& callback : taken)
        addEvent(std::move(callback));
}

void EventDispatcher::pushScheduled(const ScheduledEventPtr& event)
{
    event->m_queuedIn = this;
    m_scheduledEvents.push_back(event);
    std::push_heap(m_scheduledEvents.begin(), m_scheduledEvents.end(), dueLater);
}

ScheduledEventPtr EventDispatcher::popScheduled()
{
    std::pop_heap(m_scheduledEvents.begin(), m_scheduledEvents.end(), dueLater);
    ScheduledEventPtr event = std::move(m_scheduledEvents.back());
    m_scheduledEvents.pop_back();
    event->m_queuedIn = nullptr;
    return event;
}

void EventDispatcher::reschedule(ScheduledEvent* event, int64_t due)
{
    auto it = std::find_if(
        m_scheduledEvents.begin(), m_scheduledEvents.end(), [event](const ScheduledEventPtr& queued) { return queued.get() == event; });
    event->m_ticks = due;
    if (it == m_scheduledEvents.end())
        return;
    // Rare (scripts calling nextCycle), so a rebuild of the heap is cheaper than tracking
    // positions on every push and pop.
    std::make_heap(m_scheduledEvents.begin(), m_scheduledEvents.end(), dueLater);
}

void EventDispatcher::poll()
{
    takeThreadEvents();

    // Bounded by the heap's size now, so a cycle event that stays overdue cannot loop forever.
    size_t count = m_scheduledEvents.size();
    while (count-- > 0 && !m_scheduledEvents.empty()) {
        if (m_scheduledEvents.front()->remainingTicks() > 0)
            break;
        ScheduledEventPtr event = popScheduled();
        event->execute();
        if (event->hasCyclesLeft()) {
            event->m_ticks += event->m_delay;
            pushScheduled(event);
        } else {
            event->m_callback = nullptr;
        }
    }

    int passes = 0;
    while (!m_eventList.empty()) {
        if (passes >= kMaxPollPasses) {
            warnEventListNotEmptying();
            break;
        }
        m_pollEventsSize = static_cast<int>(m_eventList.size());
        while (m_pollEventsSize > 0 && !m_eventList.empty()) {
            EventPtr event = std::move(m_eventList.front());
            m_eventList.pop_front();
            --m_pollEventsSize;
            event->execute();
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
    for (int i = 0; i < maxShutdownPolls && !m_eventList.empty(); ++i)
        poll();
    if (!m_eventList.empty()) {
        g_logger.error(stdext::format("dropping %d events that were still being queued at shutdown", static_cast<int>(m_eventList.size())));
        for (auto& event : m_eventList)
            event->cancel();
        m_eventList.clear();
        m_pollEventsSize = 0;
    }
    while (!m_scheduledEvents.empty()) {
        ScheduledEventPtr event = popScheduled();
        event->cancel();
    }
    std::lock_guard lock(m_threadMutex);
    m_disabled = true;
}

void EventDispatcher::reset()
{
    {
        std::lock_guard lock(m_threadMutex);
        m_threadEvents.clear();
        m_disabled = false;
    }
    for (auto& event : m_eventList)
        event->cancel();
    m_eventList.clear();
    m_pollEventsSize = 0;
    while (!m_scheduledEvents.empty())
        popScheduled()->cancel();
    m_warningTimerStart.reset();
}
