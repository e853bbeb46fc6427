#include "framework/core/GraphicalApplication.h"

#include "framework/luaengine/LuaTestSupport.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include "framework/luaengine/LuaInterface.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(app.runFrame(), GraphicalApplication::HiddenSleepMs);
    EXPECT_TRUE(list("frameTimes").empty());
    EXPECT_EQ(app.getBackgroundFrameCounter().getFrames(), 0);
    EXPECT_EQ(app.getForegroundFrameCounter().getFrames(), 0);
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
