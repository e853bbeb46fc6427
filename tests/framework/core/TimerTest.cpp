/*
 * Checks that a timer's elapsed time is the clock's present tick less its start tick, and what
 * stop(), restart() and adjust() do to that.
 */
#include "framework/core/Timer.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

using embr::test::ManualClock;

namespace {

TEST(TimerTest, CountsTheClockFromItsStartAndRestarts)
{
    ManualClock clock(5'000'000);
    Timer timer;
    // The clock's start is given in microseconds and the timer counts milliseconds, so 5'000'000
    // reads as 5000.
    EXPECT_EQ(timer.startTicks(), 5000);
    EXPECT_TRUE(timer.running());
    EXPECT_EQ(timer.ticksElapsed(), 0);

    clock.advance(250);
    EXPECT_EQ(timer.ticksElapsed(), 250);
    EXPECT_FLOAT_EQ(timer.timeElapsed(), 0.25f);

    // Stopping only marks the timer; the time goes on counting.
    timer.stop();
    EXPECT_FALSE(timer.running());
    clock.advance(50);
    EXPECT_EQ(timer.ticksElapsed(), 300);

    timer.restart();
    EXPECT_TRUE(timer.running());
    EXPECT_EQ(timer.startTicks(), 5300);
    EXPECT_EQ(timer.ticksElapsed(), 0);

    // Acts as if the timer had started 100 ms earlier, so the elapsed time grows.
    timer.adjust(-100);
    EXPECT_EQ(timer.ticksElapsed(), 100);
}

TEST(TimerTest, EveryTimerOfAPassSeesTheSameNow)
{
    ManualClock clock;
    Timer first;
    clock.advance(10);
    Timer second;
    clock.advance(30);
    EXPECT_EQ(first.ticksElapsed() - second.ticksElapsed(), 10);
    EXPECT_EQ(first.ticksElapsed(), 40);
}

} // namespace
