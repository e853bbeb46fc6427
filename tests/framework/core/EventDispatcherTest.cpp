/*
 * Pins down when and in which order an EventDispatcher runs callbacks that are queued, scheduled,
 * repeated or posted from other threads. Time stands still until a test advances the manual clock,
 * and due work waits for the next poll, so the tests alternate between the two. Within a poll due
 * scheduled events come before queued ones, and queued events run in passes, with work added at
 * the back waiting for the next pass. An interrupt check can end a poll early, leaving the rest
 * for later polls. Shutdown runs what is queued, cancels what is scheduled and refuses new work
 * until a reset.
 */
#include "framework/core/EventDispatcher.h"

#include "framework/stdext/exception.h"
#include "framework/core/Clock.h"

#include "support/DispatcherScope.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using embr::test::LogCapture;
using embr::test::ManualClock;

namespace {

// Searched for as it stands, with the level in front, so it has to match the logged text letter by
// letter.
const char* const kNotEmptyingWarning = "ERROR: ATTENTION the event list is not getting empty, this could be caused by some bad code";

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int countOf(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
        ++n;
    return n;
}

class EventDispatcherTest : public ::testing::Test {
protected:
    // Declared before the dispatcher, so the manual clock is in place when the dispatcher is built
    // and outlives it.
    ManualClock clock;
    EventDispatcher dispatcher;
};

} // namespace

// The delay asked for, and the one the event must report and wait for.
struct DelayCase {
    int requested;
    int dueAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DelayCase. It makes a failing case print its delay instead of raw bytes.
void PrintTo(const DelayCase& c, std::ostream* os) { *os << "delay " << c.requested; }

class ScheduleDelayTest : public EventDispatcherTest, public ::testing::WithParamInterface<DelayCase> { };

TEST_P(ScheduleDelayTest, RunsOnceAtTheFirstPollAtOrAfterItsDueTime)
{
    const DelayCase c = GetParam();
    int runs = 0;
    ScheduledEventPtr event = dispatcher.scheduleEvent([&] { ++runs; }, c.requested);
    EXPECT_EQ(event->delay(), c.dueAfter);

    // One millisecond short of the due time nothing may run. For a requested delay of 0 that is 9
    // ms, and the run comes at 10 ms.
    clock.advance(c.dueAfter - 1);
    dispatcher.poll();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(event->isExecuted());

    clock.advance(1);
    dispatcher.poll();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(event->isExecuted());

    // A one-shot event must not come back, however far the clock moves on.
    clock.advance(1000);
    dispatcher.poll();
    EXPECT_EQ(runs, 1);
}

// 0, 5 and -3 are raised to 10, 10 is the limit itself, and 11 and 500 stay as they are.
INSTANTIATE_TEST_SUITE_P(MinimumOf10ms, ScheduleDelayTest,
    ::testing::Values(DelayCase { 0, 10 }, DelayCase { 5, 10 }, DelayCase { -3, 10 }, DelayCase { 10, 10 }, DelayCase { 11, 11 },
        DelayCase { 500, 500 }));

TEST_F(EventDispatcherTest, CancelledScheduledEventNeverRuns)
{
    int runs = 0;
    ScheduledEventPtr event = dispatcher.scheduleEvent([&] { ++runs; }, 50);
    clock.advance(20);
    event->cancel();
    clock.advance(100);
    dispatcher.poll();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(event->isExecuted());
}

TEST_F(EventDispatcherTest, ScheduledEventsRunInDueOrderAndEqualDueTimesInTheSamePoll)
{
    std::string order;
    dispatcher.scheduleEvent([&] { order += '3'; }, 30);
    dispatcher.scheduleEvent([&] { order += '1'; }, 10);
    dispatcher.scheduleEvent([&] { order += '2'; }, 20);
    dispatcher.scheduleEvent([&] { order += '2'; }, 20);
    // At 25 ms the event due at 10 and both due at 20 are overdue, but not the one due at 30; the
    // 5 ms added later reach it exactly.
    clock.advance(25);
    dispatcher.poll();
    EXPECT_EQ(order, "122");
    clock.advance(5);
    dispatcher.poll();
    EXPECT_EQ(order, "1223");
}

TEST_F(EventDispatcherTest, EqualDueTimesRunInTheOrderTheyWereScheduled)
{
    std::string order;
    for (char name : std::string("abc"))
        dispatcher.scheduleEvent([&order, name] { order += name; }, 20);
    // Scheduled after a, b and c but due at 10, so it runs first although a single poll runs them
    // all. The cycle event e takes its turn among the one-shot events due at 20.
    dispatcher.scheduleEvent([&] { order += 'd'; }, 10);
    dispatcher.cycleEvent([&] { order += 'e'; }, 20);
    dispatcher.scheduleEvent([&] { order += 'f'; }, 20);
    clock.advance(20);
    dispatcher.poll();
    EXPECT_EQ(order, "dabcef");
    // The cycle event is still waiting and its callback refers to the local string, so it is
    // dropped here.
    dispatcher.reset();
}

TEST_F(EventDispatcherTest, CycleEventRepeatsUntilCancelled)
{
    int runs = 0;
    ScheduledEventPtr event = dispatcher.cycleEvent([&] { ++runs; }, 100);
    // A maximum of 0 stands for no limit on the number of runs.
    EXPECT_EQ(event->maxCycles(), 0);
    for (int i = 1; i <= 5; ++i) {
        // Stepping 99 ms and then 1 ms shows in each round that the run comes at the full period
        // and not before.
        clock.advance(99);
        dispatcher.poll();
        EXPECT_EQ(runs, i - 1);
        clock.advance(1);
        dispatcher.poll();
        EXPECT_EQ(runs, i);
    }
    EXPECT_EQ(event->cyclesExecuted(), 5);

    event->cancel();
    clock.advance(1000);
    dispatcher.poll();
    EXPECT_EQ(runs, 5);
}

TEST_F(EventDispatcherTest, CycleEventCanCancelItselfFromItsCallback)
{
    int runs = 0;
    // Declared ahead of the call because the callback refers to it. The callback first runs inside
    // a poll, when the pointer has long been set.
    ScheduledEventPtr event;
    event = dispatcher.cycleEvent(
        [&] {
            if (++runs == 3)
                event->cancel();
        },
        10);
    for (int i = 0; i < 10; ++i) {
        clock.advance(10);
        dispatcher.poll();
    }
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(event->isCanceled());
}

TEST_F(EventDispatcherTest, OverdueCycleEventRunsOncePerPollWhileItIsTheOnlyOne)
{
    int runs = 0;
    ScheduledEventPtr event = dispatcher.cycleEvent([&] { ++runs; }, 100);
    clock.advance(1000);
    dispatcher.poll();
    EXPECT_EQ(runs, 1);
    // The clock has not moved since the last poll. The next due time counts from the previous due
    // time and not from now, so after the run due at 100 the one due at 200 is overdue as well.
    dispatcher.poll();
    EXPECT_EQ(runs, 2) << "it catches up poll by poll";
    event->cancel();
}

TEST_F(EventDispatcherTest, CycleEventRefusesADelayOfZeroOrLess)
{
    for (int delay : { 0, -1, -100 }) {
        int runs = 0;
        // scheduleEvent raises such a delay to its minimum, but a period is refused with an
        // exception, and nothing stays queued afterwards.
        EXPECT_THROW(dispatcher.cycleEvent([&] { ++runs; }, delay), stdext::exception) << delay;
        clock.advance(10);
        dispatcher.poll();
        EXPECT_EQ(runs, 0);
    }
}

TEST_F(EventDispatcherTest, ARearmedEventRunsOnceAtNowPlusItsDelayInTheTurnOfANewOne)
{
    std::string order;
    ScheduledEventPtr a = dispatcher.scheduleEvent([&] { order += 'a'; }, 30);
    dispatcher.scheduleEvent([&] { order += 'b'; }, 50);
    ScheduledEventPtr late = dispatcher.scheduleEvent([&] { order += 'x'; }, 200);
    dispatcher.scheduleEvent([&] { order += 'c'; }, 50);
    clock.advance(5);
    // Later: after b and c, which were due at the same time before it was re-armed.
    ASSERT_TRUE(dispatcher.rearmEvent(a, 45));
    EXPECT_EQ(a->remainingTicks(), 45);
    EXPECT_EQ(a->delay(), 45);
    // Earlier than all of them; a delay below the minimum counts as the minimum.
    ASSERT_TRUE(dispatcher.rearmEvent(late, 0));
    EXPECT_EQ(late->remainingTicks(), 10);

    clock.advance(10);
    dispatcher.poll();
    EXPECT_EQ(order, "x");
    clock.advance(15);
    dispatcher.poll();
    EXPECT_EQ(order, "x") << "a ran at its first due time";
    // The clock now stands at 10 + 15 + 10 from the earlier steps plus these 20 ms, counting the
    // first 5: that is 50, when b, c and a are due.
    clock.advance(20);
    dispatcher.poll();
    EXPECT_EQ(order, "xbca");
    EXPECT_TRUE(a->isExecuted());
    EXPECT_EQ(a->cyclesExecuted(), 1);
    clock.advance(1000);
    dispatcher.poll();
    EXPECT_EQ(order, "xbca") << "each ran once";
}

// The walk of many creatures re-arms where it used to cancel and schedule anew: over a long
// mixed run both must run the same callbacks at the same times in the same order.
TEST_F(EventDispatcherTest, RearmingRunsWhatCancellingAndSchedulingAgainWouldRun)
{
    // One side of the comparison: its own dispatcher, the event that now stands for each index,
    // and a log of which index ran at which time. Both sides read the same clock.
    struct Way {
        EventDispatcher dispatcher;
        std::vector<ScheduledEventPtr> events;
        std::string log;
    };
    Way rearming;
    Way replacing;
    constexpr int kEvents = 40;
    auto callback
        = [](Way& way, int i) { return [&way, i] { way.log += std::to_string(i) + '@' + std::to_string(g_clock.millis()) + ' '; }; };
    // The first delays are 10 + (i * 7 % 60), for example 10 for event 0 and 13 for event 9, so
    // they spread from 10 to 69 ms.
    for (Way* way : { &rearming, &replacing })
        for (int i = 0; i < kEvents; ++i)
            way->events.push_back(way->dispatcher.scheduleEvent(callback(*way, i), 10 + i * 7 % 60));

    // The fixed seed makes each run the same, so a failing round can be repeated. The lowest 8
    // bits are dropped because they repeat after short periods in a generator of this kind.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 400; ++round) {
        for (int change = 0; change < 5; ++change) {
            const int i = static_cast<int>(next() % kEvents);
            // Delays from 0 to 89 include some below the 10 ms minimum, so both ways have to raise
            // them alike.
            const int delay = static_cast<int>(next() % 90);
            const bool refused = !rearming.dispatcher.rearmEvent(rearming.events[i], delay);
            // A refusal means the event has already run. A new one takes its index then, so that
            // both sides have one pending event for it again.
            if (refused)
                rearming.events[i] = rearming.dispatcher.scheduleEvent(callback(rearming, i), delay);
            replacing.events[i]->cancel();
            replacing.events[i] = replacing.dispatcher.scheduleEvent(callback(replacing, i), delay);
        }
        // The step can be 0 to 24 ms, so some polls find no time passed and others find several
        // events due at once.
        clock.advance(static_cast<int>(next() % 25));
        rearming.dispatcher.poll();
        replacing.dispatcher.poll();
        ASSERT_EQ(rearming.log, replacing.log) << "round " << round;
    }
    // Two empty logs would be equal too; this makes sure that plenty of events ran.
    EXPECT_GT(rearming.log.size(), 1000u);
    // Events are still pending and their callbacks refer to the two local objects, so they are
    // dropped before those go away.
    for (Way* way : { &rearming, &replacing })
        way->dispatcher.reset();
}

TEST_F(EventDispatcherTest, ACancelAfterARearmStillHoldsAndWhatItCapturedIsReleased)
{
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watch = captured;
    int runs = 0;
    ScheduledEventPtr event = dispatcher.scheduleEvent([&runs, captured] { runs += *captured; }, 20);
    // From here on the callback is the only owner of the number, so watch expires at the moment
    // the callback is dropped.
    captured.reset();
    ASSERT_TRUE(dispatcher.rearmEvent(event, 40));
    event->cancel();
    // The cancel itself releases the callback, without waiting for the due time or for a poll.
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(dispatcher.rearmEvent(event, 40)) << "nothing left to run";
    clock.advance(100);
    dispatcher.poll();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(event->isExecuted());
    EXPECT_TRUE(event->isCanceled());
}

TEST_F(EventDispatcherTest, AnEventRearmedFromInsideItsCallbackRunsAgainAndKeepsWhatItCaptured)
{
    auto captured = std::make_shared<int>(1);
    std::weak_ptr<int> watch = captured;
    const int64_t start = g_clock.millis();
    std::vector<int64_t> runsAt;
    ScheduledEventPtr event;
    event = dispatcher.scheduleEvent(
        [&, captured] {
            // Multiplying by the captured 1 leaves the time as it is but reads the number in each
            // run, which needs the callback to be still alive after a re-arm.
            runsAt.push_back((g_clock.millis() - start) * *captured);
            if (runsAt.size() < 3) {
                EXPECT_TRUE(dispatcher.rearmEvent(event, 25));
                EXPECT_FALSE(event->isExecuted()) << "due again";
            }
        },
        10);
    captured.reset();
    for (int i = 0; i < 20; ++i) {
        clock.advance(5);
        dispatcher.poll();
        if (runsAt.size() < 3) {
            EXPECT_FALSE(watch.expired()) << "at " << g_clock.millis() - start;
        }
    }
    // The first run is due at 10, and each of the two re-arms adds 25 ms from the run it is made
    // in: 35 and 60. The third run does not re-arm, so the event is finished.
    EXPECT_EQ(runsAt, (std::vector<int64_t> { 10, 35, 60 }));
    EXPECT_TRUE(event->isExecuted());
    // Three runs but a count of 1: re-arming a one-shot event from inside its run starts the count
    // anew.
    EXPECT_EQ(event->cyclesExecuted(), 1);
    EXPECT_TRUE(watch.expired()) << "its last run drops the callback";
    EXPECT_FALSE(dispatcher.rearmEvent(event, 10)) << "done";
}

TEST_F(EventDispatcherTest, ARearmIsRefusedForACancelledOrFinishedEventAndQueuesNothing)
{
    int runs = 0;
    ScheduledEventPtr cancelled = dispatcher.scheduleEvent([&] { ++runs; }, 10);
    cancelled->cancel();
    EXPECT_FALSE(dispatcher.rearmEvent(cancelled, 10));

    ScheduledEventPtr finished = dispatcher.scheduleEvent([&] { ++runs; }, 10);
    clock.advance(10);
    dispatcher.poll();
    ASSERT_EQ(runs, 1);
    EXPECT_FALSE(dispatcher.rearmEvent(finished, 10));

    // Cancelled from inside its own run, before the re-arm.
    ScheduledEventPtr selfCancelled;
    bool refused = false;
    selfCancelled = dispatcher.scheduleEvent(
        [&] {
            // The run has already begun when the event is cancelled, so it counts, but the cancel
            // outweighs the re-arm that follows.
            ++runs;
            selfCancelled->cancel();
            refused = !dispatcher.rearmEvent(selfCancelled, 10);
        },
        10);
    // An empty pointer is refused like a finished event; it does not crash.
    EXPECT_FALSE(dispatcher.rearmEvent(ScheduledEventPtr(), 10));

    for (int i = 0; i < 5; ++i) {
        clock.advance(10);
        dispatcher.poll();
    }
    // One run of the finished event and one of the event that cancelled itself. A third would mean
    // that a refused re-arm had queued something after all.
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(finished->isCanceled());
    EXPECT_TRUE(finished->isExecuted());
}

TEST_F(EventDispatcherTest, ARearmedCycleEventMovesItsNextRunAndKeepsItsPeriod)
{
    const int64_t start = g_clock.millis();
    std::vector<int64_t> runsAt;
    ScheduledEventPtr event;
    event = dispatcher.cycleEvent(
        [&] {
            runsAt.push_back(g_clock.millis() - start);
            if (runsAt.size() == 2)
                dispatcher.rearmEvent(event, 15);
        },
        30);
    clock.advance(10);
    ASSERT_TRUE(dispatcher.rearmEvent(event, 50));
    for (int i = 0; i < 30; ++i) {
        clock.advance(5);
        dispatcher.poll();
    }
    // At 10 ms the re-arm by 50 moves the first run to 60, and the period of 30 gives 90. There
    // the callback re-arms by 15, which gives 105, and the period goes on from that to 135. The
    // polls end at 160, before the next run at 165.
    EXPECT_EQ(runsAt, (std::vector<int64_t> { 60, 90, 105, 135 }));
    EXPECT_EQ(event->cyclesExecuted(), 4);
    // A one-shot event reports the new delay after a re-arm, but a cycle event keeps its period.
    EXPECT_EQ(event->delay(), 30);
    event->cancel();
}

TEST_F(EventDispatcherTest, ARearmAfterShutdownIsRefused)
{
    int runs = 0;
    ScheduledEventPtr event = dispatcher.scheduleEvent([&] { ++runs; }, 10);
    ScheduledEventPtr kept = dispatcher.scheduleEvent([&] { ++runs; }, 10);
    // Both events are pending when shutdown cancels them. The re-arms that follow must neither
    // succeed nor bring them back.
    dispatcher.shutdown();
    EXPECT_FALSE(dispatcher.rearmEvent(event, 10));
    EXPECT_FALSE(dispatcher.rearmEvent(kept, 10));
    clock.advance(100);
    dispatcher.poll();
    EXPECT_EQ(runs, 0);
}

TEST_F(EventDispatcherTest, EventsAddedAtTheBackRunInTheNextPassOfTheSamePoll)
{
    std::string order;
    dispatcher.addEvent([&] {
        order += 'a';
        // Goes behind b and into the next pass, which the same poll still makes, so x does not
        // wait for a second poll.
        dispatcher.addEvent([&] { order += 'x'; });
    });
    dispatcher.addEvent([&] { order += 'b'; });
    dispatcher.poll();
    EXPECT_EQ(order, "abx");
}

TEST_F(EventDispatcherTest, EventsPushedToTheFrontRunBeforeTheRestOfThePass)
{
    std::string order;
    dispatcher.addEvent([&] {
        order += 'a';
        // Each push to the front goes ahead of the one before. y is pushed first and x second, so
        // x runs before y, and both before the waiting b and c.
        dispatcher.addEvent([&] { order += 'y'; }, true);
        dispatcher.addEvent([&] { order += 'x'; }, true);
    });
    dispatcher.addEvent([&] { order += 'b'; });
    dispatcher.addEvent([&] { order += 'c'; });
    dispatcher.poll();
    EXPECT_EQ(order, "axybc");
}

TEST_F(EventDispatcherTest, CancelledQueuedEventIsTakenAndDoesNothing)
{
    int runs = 0;
    EventPtr event = dispatcher.addEvent([&] { ++runs; });
    event->cancel();
    dispatcher.poll();
    EXPECT_EQ(runs, 0);
}

TEST_F(EventDispatcherTest, SelfFeedingChainRuns51PassesPerPollAndWarnsAtMostEvery100ms)
{
    LogCapture log;
    int runs = 0;
    // Each run queues one more event, which falls into the next pass. There is thus one run per
    // pass, and the number of runs is the number of passes a poll makes.
    std::function<void()> chain = [&] {
        ++runs;
        dispatcher.addEvent(chain);
    };
    dispatcher.addEvent(chain);

    dispatcher.poll();
    EXPECT_EQ(runs, 51);
    EXPECT_FALSE(log.contains(kNotEmptyingWarning)) << "the first hit only starts the timer";

    clock.advance(100);
    dispatcher.poll();
    EXPECT_EQ(runs, 102);
    EXPECT_FALSE(log.contains(kNotEmptyingWarning)) << "100 ms is not more than 100 ms";

    // 101 ms after the first hit, so the warning is written and the time counts anew from here.
    clock.advance(1);
    dispatcher.poll();
    EXPECT_EQ(countOf(log.text(), kNotEmptyingWarning), 1);

    clock.advance(50);
    dispatcher.poll();
    EXPECT_EQ(countOf(log.text(), kNotEmptyingWarning), 1);
    // 50 + 51 = 101 ms since the last warning, just over the limit again.
    clock.advance(51);
    dispatcher.poll();
    EXPECT_EQ(countOf(log.text(), kNotEmptyingWarning), 2);
    EXPECT_EQ(runs, 5 * 51);

    // The chain would never run dry, so its last link is dropped here.
    dispatcher.reset();
}

TEST_F(EventDispatcherTest, ChainThatEndsWithin51PassesDoesNotWarn)
{
    LogCapture log;
    int runs = 0;
    std::function<void()> chain = [&] {
        // The 51st run queues nothing, so the queue is empty just as the limit of passes is
        // reached, and that must not count as a hit.
        if (++runs < 51)
            dispatcher.addEvent(chain);
    };
    for (int poll = 0; poll < 3; ++poll) {
        runs = 0;
        dispatcher.addEvent(chain);
        dispatcher.poll();
        EXPECT_EQ(runs, 51);
        // Longer than the 100 ms between warnings: if the first poll had wrongly counted as a hit,
        // a later one would log it.
        clock.advance(200);
    }
    EXPECT_FALSE(log.contains(kNotEmptyingWarning));
}

TEST_F(EventDispatcherTest, EventsFromOtherThreadsRunAtTheNextPollInPostingOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    // One list per posting thread. The callbacks run inside poll on the test's own thread, so the
    // lists need no lock.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> posted { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                dispatcher.addEventFromThread([&seen, t, i] { seen[t].push_back(i); });
                // Raised after the post, so once the count reaches 4 * 500 = 2000 the posts have
                // been made.
                ++posted;
            }
        });
    }
    // Polling while the threads post: every hand-over must arrive exactly once.
    while (posted < kThreads * kPerThread)
        dispatcher.poll();
    for (auto& thread : threads)
        thread.join();
    // The loop can end with callbacks handed over after its last poll, and this one picks them up.
    dispatcher.poll();

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kPerThread)) << t;
        // Order is asked for within each thread only; how the threads mix is left open.
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(seen[t][i], i) << t;
    }
}

TEST_F(EventDispatcherTest, CallbackMayPostFromAnotherThreadWhileThePollRuns)
{
    int runs = 0;
    // The callback waits for the other thread to end. If a poll held the lock that posting needs
    // while callbacks run, this would hang.
    dispatcher.addEvent([&] { std::thread([&] { dispatcher.addEventFromThread([&] { ++runs; }); }).join(); });
    dispatcher.poll();
    // The running poll had already taken over what other threads posted, so this event waits for
    // the next one.
    EXPECT_EQ(runs, 0);
    dispatcher.poll();
    EXPECT_EQ(runs, 1);
}

// The ways of queueing work, for the cases every one of them must meet.
struct PostingWay {
    const char* name;
    std::function<void(EventDispatcher&, EventDispatcher::Callback)> post;
    // How far the clock has to move before a poll runs the callback; 0 where it needs no wait.
    int dueAfterMs;
};

void PrintTo(const PostingWay& way, std::ostream* os) { *os << way.name; }

class PostingWayTest : public EventDispatcherTest, public ::testing::WithParamInterface<PostingWay> { };

// Finished events that nobody holds are kept for the next ones: they must not keep what their
// callbacks captured, nor carry anything of their last run into the next.
TEST_P(PostingWayTest, WhatACallbackCapturedIsReleasedOnceItRanAlsoWhenItsEventServesAgain)
{
    const PostingWay& way = GetParam();
    // The later rounds can be served by the event of an earlier one. Each captures another number,
    // so a callback left over from the round before would show in seen.
    for (int round = 0; round < 3; ++round) {
        auto captured = std::make_shared<int>(round);
        std::weak_ptr<int> watch = captured;
        int seen = -1;
        way.post(dispatcher, [&seen, captured] { seen = *captured; });
        // Leaves the callback as the only owner, so the check after the poll tells whether it was
        // dropped.
        captured.reset();
        clock.advance(way.dueAfterMs);
        dispatcher.poll();
        EXPECT_EQ(seen, round) << "round " << round;
        EXPECT_TRUE(watch.expired()) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, PostingWayTest,
    ::testing::Values(PostingWay { "addEvent", [](EventDispatcher& d, EventDispatcher::Callback cb) { d.addEvent(std::move(cb)); }, 0 },
        PostingWay { "addEventFromThread",
            [](EventDispatcher& d, EventDispatcher::Callback cb) { std::thread([&] { d.addEventFromThread(std::move(cb)); }).join(); }, 0 },
        PostingWay { "scheduleEvent", [](EventDispatcher& d, EventDispatcher::Callback cb) { d.scheduleEvent(std::move(cb), 10); }, 10 }),
    [](const ::testing::TestParamInfo<PostingWay>& info) { return std::string(info.param.name); });

TEST_F(EventDispatcherTest, AFinishedEventNobodyHoldsServesTheNextOneAsNew)
{
    EventPtr cancelled = dispatcher.addEvent([] {});
    cancelled->cancel();
    // Kept as a number, because a second pointer would hold the event and keep it from being used
    // again.
    const auto first = reinterpret_cast<std::uintptr_t>(cancelled.get());
    cancelled.reset();
    dispatcher.poll();

    int runs = 0;
    EventPtr next = dispatcher.addEvent([&] { ++runs; });
    // The same address proves the reuse. The event was cancelled in its earlier use, so the flags
    // checked next would show anything carried over.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(next.get()), first) << "the finished event was not kept";
    EXPECT_FALSE(next->isCanceled());
    EXPECT_FALSE(next->isExecuted());
    dispatcher.poll();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(next->isExecuted());

    ScheduledEventPtr once = dispatcher.scheduleEvent([] {}, 10);
    clock.advance(10);
    dispatcher.poll();
    ASSERT_TRUE(once->isExecuted());
    once.reset();
    // A finished one-shot event may serve as a cycle event now, so its limit, count, delay and due
    // time must come from this call alone.
    ScheduledEventPtr cycle = dispatcher.cycleEvent([&] { ++runs; }, 30);
    EXPECT_EQ(cycle->maxCycles(), 0);
    EXPECT_EQ(cycle->cyclesExecuted(), 0);
    EXPECT_EQ(cycle->delay(), 30);
    EXPECT_EQ(cycle->remainingTicks(), 30);
    EXPECT_FALSE(cycle->isExecuted());
    clock.advance(30);
    dispatcher.poll();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(cycle->cyclesExecuted(), 1);
    cycle->cancel();
}

TEST_F(EventDispatcherTest, AFinishedEventSomeoneHoldsIsNeverHandedOutAgain)
{
    int runs = 0;
    EventPtr held = dispatcher.addEvent([&] { ++runs; });
    ScheduledEventPtr heldScheduled = dispatcher.scheduleEvent([&] { ++runs; }, 10);
    clock.advance(10);
    dispatcher.poll();
    ASSERT_EQ(runs, 2);

    // The two held pointers keep their events out of reuse, so none of these many new events may
    // have their address.
    for (int i = 0; i < 100; ++i) {
        EXPECT_NE(dispatcher.addEvent([] {}), held);
        EXPECT_NE(dispatcher.scheduleEvent([] {}, 10), heldScheduled);
        dispatcher.addEventFromThread([] {});
    }
    clock.advance(10);
    dispatcher.poll();
    dispatcher.poll();
    EXPECT_EQ(runs, 2);
    // A reused event would have had its flags and count set back, so the held ones must still show
    // their own single run.
    EXPECT_TRUE(held->isExecuted());
    EXPECT_FALSE(held->isCanceled());
    EXPECT_TRUE(heldScheduled->isExecuted());
    EXPECT_EQ(heldScheduled->cyclesExecuted(), 1);
}

TEST_F(EventDispatcherTest, ThrowingCallbackLeavesTheRestQueued)
{
    std::string order;
    dispatcher.addEvent([&] { order += 'a'; });
    dispatcher.addEvent([] { throw std::runtime_error("boom"); });
    dispatcher.addEvent([&] { order += 'c'; });
    EXPECT_THROW(dispatcher.poll(), std::runtime_error);
    EXPECT_EQ(order, "a");
    // The throwing event left the queue before its callback ran; otherwise this poll would throw
    // again and never reach c.
    dispatcher.poll();
    EXPECT_EQ(order, "ac");
}

TEST_F(EventDispatcherTest, ShutdownRunsWhatIsQueuedCancelsWhatIsScheduledAndRefusesNewWork)
{
    std::string order;
    dispatcher.addEvent([&] {
        order += 'a';
        dispatcher.addEvent([&] { order += 'b'; });
    });
    dispatcher.addEventFromThread([&] { order += 't'; });
    ScheduledEventPtr scheduled = dispatcher.scheduleEvent([&] { order += 's'; }, 1000);
    ScheduledEventPtr cycle = dispatcher.cycleEvent([&] { order += 'c'; }, 1000);

    dispatcher.shutdown();
    // The event posted as if from a thread joins behind a, and b, which a queues while running,
    // comes in a later pass. Neither the scheduled nor the cycle event runs.
    EXPECT_EQ(order, "atb");
    EXPECT_TRUE(scheduled->isCanceled());
    EXPECT_TRUE(cycle->isCanceled());

    EventPtr late = dispatcher.addEvent([&] { order += 'L'; });
    // Callers still get an event and need not test for null, but executing it does nothing and
    // leaves it marked as not executed.
    late->execute();
    ScheduledEventPtr lateScheduled = dispatcher.scheduleEvent([&] { order += 'S'; }, 3);
    EXPECT_EQ(lateScheduled->delay(), 3) << "not raised to the minimum after shutdown";
    ScheduledEventPtr lateCycle;
    // The period of 0 that throws on a working dispatcher is let through after shutdown, since the
    // event will not run anyway.
    EXPECT_NO_THROW(lateCycle = dispatcher.cycleEvent([&] { order += 'C'; }, 0));
    lateScheduled->execute();
    lateCycle->execute();
    dispatcher.addEventFromThread([&] { order += 'T'; });

    clock.advance(5000);
    dispatcher.poll();
    EXPECT_EQ(order, "atb");
    EXPECT_FALSE(late->isExecuted());
}

TEST_F(EventDispatcherTest, ShutdownEndsEvenWhenEventsKeepQueueingEvents)
{
    LogCapture log;
    int runs = 0;
    std::function<void()> feed = [&] {
        ++runs;
        dispatcher.addEvent(feed);
    };
    dispatcher.addEvent(feed);
    dispatcher.shutdown();
    // A single poll stops at 51 passes, so shutdown goes on beyond one poll before it gives up,
    // logs and drops the rest.
    EXPECT_GT(runs, 51);
    EXPECT_NE(log.text().find("events that were still being queued at shutdown"), std::string::npos);
    const int before = runs;
    dispatcher.poll();
    EXPECT_EQ(runs, before);
}

TEST(GlobalDispatcherTest, ResetDropsEverythingAndAcceptsWorkAgain)
{
    ManualClock clock;
    embr::test::DispatcherScope scope;
    int runs = 0;
    g_dispatcher.addEvent([&] { ++runs; });
    g_dispatcher.addEventFromThread([&] { ++runs; });
    ScheduledEventPtr scheduled = g_dispatcher.scheduleEvent([&] { ++runs; }, 10);
    g_dispatcher.shutdown();
    // The queued event and the posted one ran during shutdown, while the scheduled one was
    // cancelled.
    EXPECT_EQ(runs, 2);

    g_dispatcher.reset();
    g_dispatcher.addEvent([&] { ++runs; });
    g_dispatcher.scheduleEvent([&] { ++runs; }, 10);
    // Without a shutdown before it, reset throws the queued and the scheduled event away without
    // running them, so the count stays at 2.
    g_dispatcher.reset();
    clock.advance(10);
    g_dispatcher.poll();
    EXPECT_EQ(runs, 2);

    g_dispatcher.addEvent([&] { ++runs; });
    g_dispatcher.poll();
    EXPECT_EQ(runs, 3);
}

TEST_F(EventDispatcherTest, AnInterruptStopsThePollAfterTheEventAtHandAndKeepsTheRestInOrder)
{
    bool stop = false;
    dispatcher.setInterruptCheck([&] { return stop; });
    std::string order;
    // The check takes effect after an event has run: d sets the flag and still completes, and e to
    // j keep their places.
    for (char c = 'a'; c <= 'j'; ++c)
        dispatcher.addEvent([&, c] {
            order += c;
            stop = stop || c == 'd';
        });
    dispatcher.poll();
    EXPECT_EQ(order, "abcd");
    // Still asked to stop: every poll gets on by one event, so a close queued first still runs.
    dispatcher.addEvent([&] { order += '!'; }, true);
    dispatcher.poll();
    EXPECT_EQ(order, "abcd!");
    stop = false;
    dispatcher.poll();
    EXPECT_EQ(order, "abcd!efghij");
}

TEST_F(EventDispatcherTest, AnInterruptStopsTheDueScheduledEventsToo)
{
    bool stop = false;
    dispatcher.setInterruptCheck([&] { return stop; });
    std::string order;
    dispatcher.scheduleEvent(
        [&] {
            order += 's';
            stop = true;
        },
        10);
    dispatcher.scheduleEvent([&] { order += 't'; }, 10);
    dispatcher.addEvent([&] { order += 'e'; });
    clock.advance(10);
    dispatcher.poll();
    // Due scheduled events come first, so s runs and sets the flag. That holds back both t, which
    // is due as well, and the queued e, and the next poll runs them in that order.
    EXPECT_EQ(order, "s");
    stop = false;
    dispatcher.poll();
    EXPECT_EQ(order, "ste");
}

TEST_F(EventDispatcherTest, ShutdownWhileInterruptedDropsTheQueueAfterOnePoll)
{
    LogCapture log;
    dispatcher.setInterruptCheck([] { return true; });
    int runs = 0;
    for (int i = 0; i < 1000; ++i)
        dispatcher.addEvent([&] { ++runs; });
    dispatcher.shutdown();
    // The check asks to stop from the start, yet a poll still runs one event. Shutdown then drops
    // the other 999 at once and does not poll on one by one.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(log.contains("dropping 999 events that were still being queued at shutdown")) << log.text();
}
