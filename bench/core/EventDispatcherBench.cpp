#include "framework/core/EventDispatcher.h"

#include "framework/core/Clock.h"

#include "common/FloorRatio.h"

#include <benchmark/benchmark.h>

#include <queue>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Callback = EventDispatcher::Callback;
constexpr int kEventsPerRound = 10000;

// Rounds of kEventsPerRound events through ours and through its floor, in turns.
template <class Ours, class Floor> void besideFloor(benchmark::State& state, Ours ours, Floor floor)
{
    FloorRatio ratio;
    for (auto _ : state)
        ratio.run(ours, floor);
    ratio.report(state, kEventsPerRound);
}

// The life of a posted event beside a plain deque of callables: queue them, then run them front
// first, each moved out before it runs, as anything that lets a callback post again must.
void BM_PostedEventsBesideDeque(benchmark::State& state)
{
    EventDispatcher dispatcher;
    std::deque<Callback> queue;
    int runs = 0;
    besideFloor(
        state,
        [&] {
            for (int i = 0; i < kEventsPerRound; ++i)
                dispatcher.addEvent([&runs] { ++runs; });
            dispatcher.poll();
        },
        [&] {
            for (int i = 0; i < kEventsPerRound; ++i)
                queue.push_back([&runs] { ++runs; });
            while (!queue.empty()) {
                Callback callback = std::move(queue.front());
                queue.pop_front();
                callback();
            }
        });
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_PostedEventsBesideDeque);

// A scheduled event's life, all of them due at one poll, beside a std::priority_queue of the
// same events: due time, insertion number (equal due times keep their order) and callable.
struct QueuedCallback {
    int64_t due;
    uint64_t order;
    Callback callback;
};
struct DueLater {
    bool operator()(const QueuedCallback& a, const QueuedCallback& b) const { return a.due != b.due ? a.due > b.due : a.order > b.order; }
};

void BM_DueScheduledEventsBesidePriorityQueue(benchmark::State& state)
{
    EventDispatcher dispatcher;
    int64_t micros = 0;
    g_clock.setTimeSource([&micros] { return micros; });
    g_clock.update();
    std::priority_queue<QueuedCallback, std::vector<QueuedCallback>, DueLater> queue;
    uint64_t order = 0;
    int runs = 0;
    besideFloor(
        state,
        [&] {
            for (int i = 0; i < kEventsPerRound; ++i)
                dispatcher.scheduleEvent([&runs] { ++runs; }, 10 + i % 1000);
            micros += 2'000'000;
            g_clock.update();
            dispatcher.poll();
        },
        [&] {
            const int64_t now = micros / 1000;
            for (int i = 0; i < kEventsPerRound; ++i)
                queue.push({ now + 10 + i % 1000, order++, [&runs] { ++runs; } });
            micros += 2'000'000;
            g_clock.update();
            const int64_t later = micros / 1000;
            while (!queue.empty() && queue.top().due <= later) {
                // The callable leaves the top before the pop: the heap reads due times only.
                Callback callback = std::move(const_cast<QueuedCallback&>(queue.top()).callback);
                queue.pop();
                callback();
            }
        });
    g_clock.setTimeSource(nullptr);
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_DueScheduledEventsBesidePriorityQueue);

// Callables handed over from another thread beside a locked vector swapped at each poll: the
// posting thread's time (one lock per callable) plus the poll that runs them all, each thread's
// own processor time.
void BM_EventsFromThreadBesideLockedVector(benchmark::State& state)
{
    using Duration = FloorRatio::Duration;
    constexpr auto cpu = FloorRatio::Timing::ThreadCpu;
    EventDispatcher dispatcher;
    std::mutex mutex;
    std::vector<Callback> posted;
    std::vector<Callback> taken;
    int runs = 0;
    auto postedFromThread = [](auto post) {
        Duration posting {};
        std::thread([&] { posting = FloorRatio::timed(cpu, post); }).join();
        return posting;
    };
    besideFloor(
        state,
        [&] {
            const Duration posting = postedFromThread([&] {
                for (int i = 0; i < kEventsPerRound; ++i)
                    dispatcher.addEventFromThread([&runs] { ++runs; });
            });
            return posting + FloorRatio::timed(cpu, [&] { dispatcher.poll(); });
        },
        [&] {
            const Duration posting = postedFromThread([&] {
                for (int i = 0; i < kEventsPerRound; ++i) {
                    std::lock_guard lock(mutex);
                    posted.push_back([&runs] { ++runs; });
                }
            });
            return posting + FloorRatio::timed(cpu, [&] {
                {
                    std::lock_guard lock(mutex);
                    taken.swap(posted);
                }
                for (Callback& callback : taken)
                    callback();
                taken.clear();
            });
        });
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_EventsFromThreadBesideLockedVector)->UseRealTime();

// Queues `count` events with `post` outside the timing, then times the poll that runs them.
template <class Post> void pollPosted(benchmark::State& state, Post post)
{
    const int count = static_cast<int>(state.range(0));
    EventDispatcher dispatcher;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < count; ++i)
            post(dispatcher, [&runs] { ++runs; });
        state.ResumeTiming();
        dispatcher.poll();
    }
    benchmark::DoNotOptimize(runs);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_PollQueuedEvents(benchmark::State& state)
{
    pollPosted(state, [](EventDispatcher& d, EventDispatcher::Callback cb) { d.addEvent(std::move(cb)); });
}
BENCHMARK(BM_PollQueuedEvents)->Arg(10000);

// Includes the hand-over: the swap under the lock and one addEvent per callable.
void BM_PollEventsPostedFromThread(benchmark::State& state)
{
    pollPosted(state, [](EventDispatcher& d, EventDispatcher::Callback cb) { d.addEventFromThread(std::move(cb)); });
}
BENCHMARK(BM_PollEventsPostedFromThread)->Arg(10000);

// Every event is due: the poll takes all of them out of the heap.
void BM_PollDueScheduledEvents(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    EventDispatcher dispatcher;
    int64_t now = 0;
    g_clock.setTimeSource([&now] { return now; });
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_clock.update();
        for (int i = 0; i < count; ++i)
            dispatcher.scheduleEvent([&runs] { ++runs; }, 10 + i % 1000);
        now += 2'000'000;
        g_clock.update();
        state.ResumeTiming();
        dispatcher.poll();
    }
    g_clock.setTimeSource(nullptr);
    benchmark::DoNotOptimize(runs);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PollDueScheduledEvents)->Arg(10000);

// The frame's usual case: many events waiting, none due, so the poll looks at the top only.
void BM_PollPendingScheduledEvents(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    EventDispatcher dispatcher;
    for (int i = 0; i < count; ++i)
        dispatcher.scheduleEvent([] {}, 60'000 + i);
    for (auto _ : state)
        dispatcher.poll();
    dispatcher.reset();
}
BENCHMARK(BM_PollPendingScheduledEvents)->Arg(10000);

} // namespace
