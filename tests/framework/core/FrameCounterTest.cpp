/*
 * Feeds FrameCounter chosen times to check its frame limit, its measuring window and its frame
 * time samples. Frame times are in microseconds, while ManualClock advances in milliseconds and
 * supplies the time that update() works from. A pass calls countFrame() before update(), so a
 * frame drawn in the pass that closes a window belongs to that window. Counters built on the same
 * SampleClock influence each other's samples.
 */
#include "framework/core/FrameCounter.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <climits>

using embr::test::ManualClock;

TEST(FrameCounterTest, LimitIsClampedAndGivesTheFrameInterval)
{
    struct Case {
        int requested;
        int maxFps;
        int64_t interval;
    };
    // The interval is 1000000 divided by the clamped limit, rounded down: 60 gives 16666. Zero or
    // a negative request means no limit, which shows as interval 0.
    const Case cases[] = {
        { 0, 0, 0 },
        { -1, 0, 0 },
        { INT_MIN, 0, 0 },
        { 1, 1, 1000000 },
        { 3, 3, 333333 },
        { 60, 60, 16666 },
        { 1000, 1000, 1000 },
        { 1001, 1000, 1000 },
        { 5000, 1000, 1000 },
    };
    FrameCounter::SampleClock sampleClock;
    FrameCounter counter(sampleClock);
    for (const Case& c : cases) {
        counter.setMaxFps(c.requested);
        EXPECT_EQ(counter.getMaxFps(), c.maxFps) << c.requested;
        EXPECT_EQ(counter.getFrameInterval(), c.interval) << c.requested;
        EXPECT_EQ(counter.hasLimit(), c.maxFps > 0) << c.requested;
    }
}

TEST(FrameCounterTest, AFrameIsDueOnceItsIntervalHasPassed)
{
    FrameCounter::SampleClock sampleClock;
    FrameCounter counter(sampleClock);
    EXPECT_TRUE(counter.isFrameDue(0));

    counter.setMaxFps(10);
    counter.countFrame(1000000);
    EXPECT_EQ(counter.getFrames(), 1);
    EXPECT_EQ(counter.getFrameStart(), 1000000);
    // Ten frames per second give an interval of 100000, so a frame started at 1000000 is followed
    // by one due at exactly 1100000, not a microsecond earlier.
    EXPECT_FALSE(counter.isFrameDue(1099999));
    EXPECT_TRUE(counter.isFrameDue(1100000));

    counter.setMaxFps(0);
    EXPECT_TRUE(counter.isFrameDue(1000000));
}

TEST(FrameCounterTest, MeasuringWindowClosesAfter100msWithFramesTimesTen)
{
    ManualClock clock(1000000);
    FrameCounter::SampleClock sampleClock;
    FrameCounter counter(sampleClock);

    // The first window began at 0, long ago.
    counter.countFrame(clock.micros());
    EXPECT_TRUE(counter.update());
    EXPECT_EQ(counter.getFps(), 10);
    EXPECT_EQ(counter.getFrames(), 0);

    // Seven steps of 14 ms reach 98 ms, just short of the window's end. The 2 ms after the loop
    // complete 100 ms, and 7 frames times ten give 70.
    for (int i = 0; i < 7; ++i) {
        clock.advance(14);
        counter.countFrame(clock.micros());
        EXPECT_FALSE(counter.update()) << i;
    }
    EXPECT_EQ(counter.getFps(), 10);

    clock.advance(2);
    EXPECT_TRUE(counter.update());
    EXPECT_EQ(counter.getFps(), 70);

    // A window that lasted much longer still counts its frames times ten.
    clock.advance(5000);
    counter.countFrame(clock.micros());
    EXPECT_TRUE(counter.update());
    EXPECT_EQ(counter.getFps(), 10);
}

TEST(FrameCounterTest, FrameTimeSampleIsTakenOnEveryThirdCallAcrossCounters)
{
    ManualClock clock(1000000);
    FrameCounter::SampleClock sampleClock;
    FrameCounter background(sampleClock);
    FrameCounter foreground(sampleClock);

    // Background then foreground, as the loop calls them; the iterations last 5, 7, 11, 13 and
    // 17 ms.
    std::vector<int64_t> backgroundSamples;
    std::vector<int64_t> foregroundSamples;
    // Calls are counted over both counters, two per step, so the third falls to background in step
    // 2 and the ninth in step 5. Each samples the time since the call before it, 7 and 17 ms. The
    // sixth and twelfth fall to foreground, right after background in the same step, and therefore
    // measure 0.
    for (int step : { 5, 7, 11, 13, 17, 19 }) {
        clock.advance(step);
        background.update();
        backgroundSamples.push_back(background.getFrameTimeSample());
        foreground.update();
        foregroundSamples.push_back(foreground.getFrameTimeSample());
    }
    EXPECT_EQ(backgroundSamples, (std::vector<int64_t> { 0, 7000, 7000, 7000, 17000, 17000 }));
    EXPECT_EQ(foregroundSamples, (std::vector<int64_t> { 0, 0, 0, 0, 0, 0 }));
}
