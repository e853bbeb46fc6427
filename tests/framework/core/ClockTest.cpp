/*
 * Checks that g_clock holds its values still between updates, that ManualClock can drive it and
 * hands the real time source back when its scope ends, and that the process clock and the wall
 * clock behave as expected.
 */
#include "framework/core/Clock.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>

using embr::test::ManualClock;

TEST(ClockTest, ValuesChangeOnlyOnUpdateAndAgreeWithEachOther)
{
    ManualClock clock(2'345'678);
    EXPECT_EQ(g_clock.micros(), 2'345'678);
    // Milliseconds are cut off, not rounded: 2,345,678 microseconds give 2,345.
    EXPECT_EQ(g_clock.millis(), 2'345);
    EXPECT_FLOAT_EQ(g_clock.seconds(), 2.345678f);

    g_clock.setTimeSource([] { return int64_t(9'000'000); });
    EXPECT_EQ(g_clock.micros(), 2'345'678) << "a new source shows only after update";
    g_clock.update();
    EXPECT_EQ(g_clock.millis(), 9'000);
}

TEST(ClockTest, ManualClockAdvancesAndRestoresTheRealSource)
{
    {
        ManualClock clock(5'000'000);
        // advance counts milliseconds while set takes microseconds, and both show without a call
        // to update: 5,000 + 250 = 5,250, then 7,000 becomes 7.
        clock.advance(250);
        EXPECT_EQ(g_clock.millis(), 5'250);
        clock.set(7'000);
        EXPECT_EQ(g_clock.millis(), 7);
    }
    // The real time is read before and after, so the updated value must lie between the two.
    const int64_t before = stdext::micros();
    g_clock.update();
    EXPECT_GE(g_clock.micros(), before);
    EXPECT_LE(g_clock.micros(), stdext::micros());
}

TEST(ClockTest, MicrosIsMonotonicFromProgramStart)
{
    const int64_t a = stdext::micros();
    const int64_t b = stdext::micros();
    EXPECT_GE(a, 0);
    EXPECT_LE(a, b);
}

TEST(ClockTest, TimeSinceEpochIsTheWallClock)
{
    using namespace std::chrono;
    const int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const int64_t value = g_clock.timeSinceEpochMs();
    const int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_GE(value, before);
    EXPECT_LE(value, after);
}
