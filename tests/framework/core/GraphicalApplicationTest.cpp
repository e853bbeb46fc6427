#include "framework/core/GraphicalApplication.h"

#include "framework/core/InputEvent.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/LuaTestSupport.h"

#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using embr::test::ManualClock;

namespace {

// A real Lua state whose g_app and g_ui handlers record what the main loop raises.
class GraphicalApplicationTest : public embr::test::LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        run(R"(
            fps, frameTimes, resizes = {}, {}, {}
            g_app = {
                onFps = function(value) fps[#fps + 1] = value end,
                onFrameTimeUpdate = function(value) frameTimes[#frameTimes + 1] = value end,
            }
            g_ui = {
                onWindowResize = function(...) resizes[#resizes + 1] = table.concat({ ... }, ' ') end,
            }
        )");
    }
    std::vector<std::string> list(const std::string& name)
    {
        std::vector<std::string> values;
        const int size = eval<int>("#" + name);
        for (int i = 1; i <= size; ++i)
            values.push_back(eval<std::string>("tostring(" + name + "[" + std::to_string(i) + "])"));
        return values;
    }

    // One visible iteration that begins `step` milliseconds after the previous one.
    GraphicalApplication::FramePlan iterate(int step, bool canCache)
    {
        clock.advance(step);
        const GraphicalApplication::FramePlan plan = app.planFrame(canCache);
        app.finishFrame();
        return plan;
    }

    ManualClock clock { 1000000 };
    GraphicalApplication app;
};

TEST_F(GraphicalApplicationTest, PaneLimitsAreClamped)
{
    struct Case {
        int requested;
        int maxFps;
    };
    for (const Case& c : { Case { -5, 0 }, Case { 0, 0 }, Case { 60, 60 }, Case { 1000, 1000 }, Case { 5000, 1000 } }) {
        app.setForegroundPaneMaxFps(c.requested);
        app.setBackgroundPaneMaxFps(c.requested);
        EXPECT_EQ(app.getForegroundPaneMaxFps(), c.maxFps) << c.requested;
        EXPECT_EQ(app.getBackgroundPaneMaxFps(), c.maxFps) << c.requested;
    }
}

TEST_F(GraphicalApplicationTest, BackgroundLimitGatesFramesButEveryIterationReportsItsFrameTime)
{
    app.setBackgroundPaneMaxFps(10);
    std::vector<int> drawnAt;
    for (int i = 1; i <= 100; ++i) {
        if (iterate(10, false).draw)
            drawnAt.push_back(i);
    }
    // One frame per 100 ms: at 10 ms, 110 ms, ... 910 ms.
    EXPECT_EQ(drawnAt, (std::vector<int> { 1, 11, 21, 31, 41, 51, 61, 71, 81, 91 }));
    EXPECT_EQ(list("frameTimes").size(), 100u);
}

TEST_F(GraphicalApplicationTest, WithoutTheCacheEveryFrameDrawsBothPanes)
{
    app.setForegroundPaneMaxFps(1);
    for (int i = 0; i < 20; ++i) {
        const auto plan = iterate(10, false);
        EXPECT_TRUE(plan.draw);
        EXPECT_FALSE(plan.cached);
    }
    EXPECT_EQ(app.getForegroundFrameCounter().getFrameStart(), clock.micros());
    EXPECT_EQ(app.getBackgroundFrameCounter().getFrameStart(), clock.micros());
}

TEST_F(GraphicalApplicationTest, CacheNeedsAForegroundLimit)
{
    EXPECT_FALSE(iterate(10, true).cached);
    app.setForegroundPaneMaxFps(30);
    EXPECT_TRUE(iterate(10, true).cached);
}

TEST_F(GraphicalApplicationTest, CachedForegroundIsRedrawnAtItsLimitOrOnRepaint)
{
    app.setForegroundPaneMaxFps(1);
    auto redraws = [this](int iterations) {
        std::vector<bool> redrawn;
        for (int i = 0; i < iterations; ++i) {
            const auto plan = iterate(100, true);
            EXPECT_TRUE(plan.draw && plan.cached);
            redrawn.push_back(plan.redrawForeground);
        }
        return redrawn;
    };

    EXPECT_EQ(redraws(3), (std::vector<bool> { true, false, false }));
    app.repaint();
    EXPECT_EQ(redraws(3), (std::vector<bool> { true, false, false }));
    // A second has passed since the redraw on request.
    EXPECT_EQ(redraws(8), (std::vector<bool> { false, false, false, false, false, false, false, true }));
    // A resize asks for a repaint as well.
    app.resize(Size(640, 480));
    EXPECT_EQ(redraws(2), (std::vector<bool> { true, false }));
}

TEST_F(GraphicalApplicationTest, OnFpsReportsEachClosedWindowTimesTen)
{
    std::vector<int64_t> reportedAt;
    for (int i = 0; i < 100; ++i) {
        const size_t before = list("fps").size();
        iterate(5, false);
        if (list("fps").size() > before)
            reportedAt.push_back(clock.micros());
    }
    // The first window began at 0 and closes at once with its one frame; then every 100 ms
    // with 20 frames.
    EXPECT_EQ(list("fps"), (std::vector<std::string> { "10", "200", "200", "200", "200" }));
    for (size_t i = 1; i < reportedAt.size(); ++i)
        EXPECT_GE(reportedAt[i] - reportedAt[i - 1], 100000);
}

TEST_F(GraphicalApplicationTest, FrameTimeIsTheBackgroundSampleOfEveryThirdIteration)
{
    for (int step : { 5, 7, 11, 13, 17, 19, 23 })
        iterate(step, false);
    EXPECT_EQ(list("frameTimes"), (std::vector<std::string> { "0", "7000", "7000", "7000", "17000", "17000", "17000" }));
}

TEST_F(GraphicalApplicationTest, HiddenWindowSleepsAndDrawsNothing)
{
    // The window was never shown.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(app.runFrame(), GraphicalApplication::kHiddenSleepMs * 1000);
    EXPECT_TRUE(list("frameTimes").empty());
    EXPECT_EQ(app.getBackgroundFrameCounter().getFrames(), 0);
    EXPECT_EQ(app.getForegroundFrameCounter().getFrames(), 0);
}

// What a visible loop sleeps after a pass that drew a frame `elapsed` milliseconds ago.
TEST_F(GraphicalApplicationTest, TheWaitLastsUntilTheNextFrameIsDue)
{
    constexpr int64_t paced = GraphicalApplication::kPacedFrameIntervalMicros;
    constexpr int64_t rest = GraphicalApplication::kRestFrameIntervalMicros;
    struct Case {
        int backgroundFps;
        int64_t pace;
        int elapsedMs;
        int64_t wait;
    };
    const Case cases[] = {
        // Nothing holds the next frame back: the swap waits for the display, or nothing does.
        { 0, 0, 0, 0 },
        // Without a swap that waits, the loop keeps to the display's rate itself.
        { 0, paced, 0, paced },
        { 0, paced, 5, paced - 5000 },
        { 0, paced, 17, 0 },
        // A background limit waits for its interval, in slices no longer than a paced frame so
        // that polling goes on.
        { 10, 0, 0, paced },
        { 10, 0, 90, 10000 },
        { 10, paced, 90, 10000 },
        { 10, 0, 100, 0 },
        // A limit above the display's rate counts only where the swap waits.
        { 1000, 0, 0, 1000 },
        { 1000, paced, 0, paced },
        // At rest the frames are far apart, but the passes are not.
        { 0, rest, 0, rest / 12 + 1 },
        { 0, rest, 190, 10000 },
        { 10, rest, 100, paced },
    };
    for (const Case& c : cases) {
        GraphicalApplication fresh;
        fresh.setBackgroundPaneMaxFps(c.backgroundFps);
        clock.advance(1000);
        ASSERT_TRUE(fresh.planFrame(false).draw);
        fresh.finishFrame();
        clock.advance(c.elapsedMs);
        EXPECT_EQ(fresh.frameWait(c.pace), c.wait) << c.backgroundFps << " fps, pace " << c.pace << ", " << c.elapsedMs << " ms";
    }
}

TEST_F(GraphicalApplicationTest, TheLoopPacesItselfOnlyWithoutASwapThatWaits)
{
    clock.advance(5000);
    EXPECT_EQ(app.paceInterval(false), 0);
    // Nothing has happened yet: at rest.
    EXPECT_EQ(app.paceInterval(true), GraphicalApplication::kRestFrameIntervalMicros);

    // Input, a resize and a repaint request each bring back the display's rate for a while.
    struct Activity {
        const char* name;
        std::function<void(GraphicalApplication&)> make;
    };
    const Activity activities[] = {
        { "input", [](GraphicalApplication& a) { a.inputEvent(InputEvent()); } },
        { "resize", [](GraphicalApplication& a) { a.resize(Size(640, 480)); } },
        { "repaint", [](GraphicalApplication& a) { a.repaint(); } },
    };
    for (const Activity& activity : activities) {
        activity.make(app);
        EXPECT_EQ(app.paceInterval(true), GraphicalApplication::kPacedFrameIntervalMicros) << activity.name;
        EXPECT_EQ(app.paceInterval(false), 0) << activity.name;
        clock.advance(999);
        EXPECT_EQ(app.paceInterval(true), GraphicalApplication::kPacedFrameIntervalMicros) << activity.name;
        clock.advance(1);
        EXPECT_EQ(app.paceInterval(true), GraphicalApplication::kRestFrameIntervalMicros) << activity.name;
    }
}

TEST_F(GraphicalApplicationTest, APaceHoldsFramesBackButKeepsARepaintForTheNextFrame)
{
    app.setForegroundPaneMaxFps(1);
    ASSERT_TRUE(iterate(10, true).draw);
    app.repaint();
    clock.advance(10);
    EXPECT_FALSE(app.planFrame(true, GraphicalApplication::kPacedFrameIntervalMicros).draw);
    app.finishFrame();
    clock.advance(10);
    const auto plan = app.planFrame(true, GraphicalApplication::kPacedFrameIntervalMicros);
    EXPECT_TRUE(plan.draw);
    EXPECT_TRUE(plan.redrawForeground);
}

// Seconds of a visible loop that sleeps what it is told to, whose passes take no time: how many
// frames it draws and how often it polls.
TEST_F(GraphicalApplicationTest, APacedLoopDrawsAtTheDisplaysRateAndAtRestRarelyButPollsAsOften)
{
    struct Second {
        int frames;
        int passes;
    };
    auto runSecond = [this](GraphicalApplication& loop) {
        const int64_t end = clock.micros() + 1000000;
        Second second { 0, 0 };
        while (clock.micros() < end) {
            const int64_t pace = loop.paceInterval(true);
            second.frames += loop.planFrame(false, pace).draw;
            loop.finishFrame();
            ++second.passes;
            const int64_t wait = loop.frameWait(pace);
            EXPECT_GT(wait, 0) << "the loop would spin";
            if (wait <= 0)
                break;
            clock.set(clock.micros() + wait);
        }
        return second;
    };

    struct Case {
        int backgroundFps;
        int activeFrames;
        int restFrames;
    };
    for (const Case& c : { Case { 0, 60, 5 }, Case { 10, 10, 5 }, Case { 30, 30, 5 } }) {
        GraphicalApplication loop;
        loop.setBackgroundPaneMaxFps(c.backgroundFps);
        // Input starts the first second; the next one is at rest from its start on.
        loop.inputEvent(InputEvent());
        const Second active = runSecond(loop);
        const Second atRest = runSecond(loop);
        EXPECT_NEAR(active.frames, c.activeFrames, 1) << c.backgroundFps << " fps";
        EXPECT_NEAR(atRest.frames, c.restFrames, 1) << c.backgroundFps << " fps";
        for (const Second& second : { active, atRest }) {
            EXPECT_GE(second.passes, 60) << c.backgroundFps << " fps";
            EXPECT_LE(second.passes, 61) << c.backgroundFps << " fps";
        }
    }
}

TEST_F(GraphicalApplicationTest, ResizeTellsTheScriptsTheOldAndTheNewSize)
{
    app.resize(Size(800, 600));
    app.resize(Size(1024, 768));
    EXPECT_EQ(list("resizes"), (std::vector<std::string> { "0 0 800 600", "800 600 1024 768" }));
}

TEST_F(GraphicalApplicationTest, ScriptHandlerErrorsDoNotStopTheLoop)
{
    embr::test::LogCapture log;
    run("g_app.onFrameTimeUpdate = function() error('broken handler') end");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(iterate(10, false).draw);
    EXPECT_EQ(list("fps").size(), 1u);
    int failures = 0;
    for (const std::string& line : log.lines())
        failures += line.rfind("ERROR: protected lua call failed: ", 0) == 0;
    EXPECT_EQ(failures, 3) << log.text();
}

} // namespace
