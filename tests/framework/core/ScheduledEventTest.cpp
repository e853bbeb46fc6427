/*
 * Pins down how a scheduled event counts its runs, moves its due time and gives up its callback,
 * first by itself and then queued in a dispatcher. Each test sets up a ManualClock before anything
 * else, so time moves only where the test advances it and due times can be worked out beforehand.
 * Events built directly are run by hand through execute(). Queued ones run from poll() once they
 * are due, so a test advances the clock first and polls after.
 */
#include "framework/core/ScheduledEvent.h"

#include "framework/core/EventDispatcher.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using embr::test::ManualClock;

TEST(ScheduledEventTest, ExecuteCountsRunsAndRefusedRuns)
{
    ManualClock clock;
    int runs = 0;
    ScheduledEventPtr once(new ScheduledEvent([&] { ++runs; }, 50, 1));
    once->execute();
    // The one allowed run is used up, so this call leaves the callback alone yet still raises
    // cyclesExecuted() to 2.
    once->execute();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(once->cyclesExecuted(), 2);
    EXPECT_TRUE(once->isExecuted());
    EXPECT_FALSE(once->nextCycle()) << "no cycle left after its one run";

    ScheduledEventPtr cycle(new ScheduledEvent([&] { ++runs; }, 50, 0));
    for (int i = 0; i < 5; ++i)
        cycle->execute();
    EXPECT_EQ(runs, 6);
    EXPECT_EQ(cycle->cyclesExecuted(), 5);
    EXPECT_EQ(cycle->maxCycles(), 0);
}

TEST(ScheduledEventTest, TicksAndRemainingTicksFollowTheClock)
{
    ManualClock clock(3'000'000);
    ScheduledEventPtr event(new ScheduledEvent([] {}, 40, 1));
    EXPECT_EQ(event->ticks(), 3'040);
    EXPECT_EQ(event->delay(), 40);
    EXPECT_EQ(event->remainingTicks(), 40);
    clock.advance(65);
    EXPECT_EQ(event->remainingTicks(), -25);

    // The delay is added to the old due time, not to the present: 3040 + 40 = 3080, although the
    // clock already reads 3065.
    EXPECT_TRUE(event->nextCycle());
    EXPECT_EQ(event->ticks(), 3'080);
}

// The callback runs where it is stored: a cancel from inside it must leave it whole until it
// returns, and drop it then.
TEST(ScheduledEventTest, CancelFromInsideTheCallbackDropsItOnceItHasReturned)
{
    ManualClock clock;
    auto captured = std::make_shared<std::string>("still here");
    std::weak_ptr<std::string> watch = captured;
    std::string seenAfterCancel;
    ScheduledEventPtr event;
    event = new ScheduledEvent(
        [&, captured] {
            event->cancel();
            seenAfterCancel = *captured;
        },
        40, 0);
    // Leaves the callback's copy as the only owner of the string, so watch expires exactly when
    // the callback is destroyed.
    captured.reset();

    event->execute();
    EXPECT_EQ(seenAfterCancel, "still here");
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(event->isCanceled());
    EXPECT_FALSE(event->nextCycle());
}

TEST(ScheduledEventTest, NextCycleOfCancelledEventFails)
{
    ManualClock clock;
    ScheduledEventPtr event(new ScheduledEvent([] {}, 40, 0));
    event->cancel();
    EXPECT_FALSE(event->nextCycle());
}

// Moving the due time of an event that sits in the dispatcher's heap must re-sort it: events
// behind it may not be held up, and it may not run at its old time.
TEST(ScheduledEventTest, NextCycleOfQueuedEventKeepsTheHeapOrdered)
{
    ManualClock clock;
    EventDispatcher dispatcher;
    std::string order;
    ScheduledEventPtr a = dispatcher.scheduleEvent([&] { order += 'a'; }, 100);
    dispatcher.scheduleEvent([&] { order += 'b'; }, 200);
    dispatcher.scheduleEvent([&] { order += 'c'; }, 250);

    ASSERT_TRUE(a->nextCycle());
    ASSERT_TRUE(a->nextCycle());
    // Two more delays on top of the first 100 make it due at 300, behind b and c.
    EXPECT_EQ(a->remainingTicks(), 300);

    clock.advance(100);
    dispatcher.poll();
    EXPECT_EQ(order, "");
    clock.advance(100);
    dispatcher.poll();
    EXPECT_EQ(order, "b");
    clock.advance(50);
    dispatcher.poll();
    EXPECT_EQ(order, "bc");
    clock.advance(50);
    dispatcher.poll();
    EXPECT_EQ(order, "bca");
}

TEST(ScheduledEventTest, NextCycleFromInsideItsOwnCallbackDelaysTheNextRun)
{
    ManualClock clock;
    EventDispatcher dispatcher;
    int runs = 0;
    ScheduledEventPtr event;
    event = dispatcher.cycleEvent(
        [&] {
            ++runs;
            event->nextCycle();
        },
        100);

    clock.advance(100);
    dispatcher.poll();
    EXPECT_EQ(runs, 1);
    // Counted from the start, the callback moves the due time from 100 to 200 and the re-arm to
    // 300; the clock stands at 100.
    EXPECT_EQ(event->remainingTicks(), 200) << "one delay from the callback, one from the re-arm";
    event->cancel();
}
