#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"

#include <benchmark/benchmark.h>

namespace {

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
