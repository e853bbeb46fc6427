// One pass of the main loop when there is nothing to draw: the polls (window, network service,
// event dispatcher) and the pacing with its script callbacks, without a frame. The loop makes
// such a pass after each sleep while the background pane waits for its interval, at least 60
// times a second.
#include "framework/core/GraphicalApplication.h"
#include "framework/luaengine/LuaInterface.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void runChunk(const std::string& code)
{
    g_lua.loadChunk(code, "=bench");
    g_lua.protectedCall(0, 0);
}

// handlers: the Lua code that sets up g_app; backgroundFps: the background pane's limit.
void iterate(benchmark::State& state, const std::string& handlers, int backgroundFps)
{
    g_lua.init();
    runChunk(handlers);
    {
        GraphicalApplication app;
        app.setBackgroundPaneMaxFps(backgroundFps);
        int drawn = 0;
        for (auto _ : state) {
            app.poll();
            drawn += app.planFrame(false).draw;
            app.finishFrame();
        }
        state.counters["drawn"] = benchmark::Counter(drawn, benchmark::Counter::kAvgIterations);
    }
    g_lua.clearStack();
    g_lua.terminate();
}

// The gate closed (a 1 fps background limit): nothing is drawn in almost every pass.
void BM_IterationWithoutHandlers(benchmark::State& state) { iterate(state, "g_app = {}", 1); }
BENCHMARK(BM_IterationWithoutHandlers);

// The frame-time callback that scripts usually set runs in every visible pass.
void BM_IterationWithFrameTimeHandler(benchmark::State& state)
{
    iterate(state, "frameTime = 0 g_app = { onFrameTimeUpdate = function(t) frameTime = t end }", 1);
}
BENCHMARK(BM_IterationWithFrameTimeHandler);

// No limit: every pass counts a frame of both panes (the drawing itself is not timed here).
void BM_IterationUnlimitedWithoutDrawing(benchmark::State& state)
{
    iterate(state, "frameTime = 0 g_app = { onFrameTimeUpdate = function(t) frameTime = t end }", 0);
}
BENCHMARK(BM_IterationUnlimitedWithoutDrawing);

} // namespace
