// Widget calls through the framework's real bindings, each beside a hand-written lua_CFunction
// doing the same work (the floor), run in turns by FloorRatio: a Lua loop of 1,000 calls per half.
// The last benchmark makes 1,000 widgets with g_ui.createWidget per half, the root emptied
// before each half, out of its time.
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/bindings/FrameworkBindings.h"

#include "common/FloorRatio.h"
#include "common/LuaLoop.h"
#include "common/RawLuaClass.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <exception>
#include <string>

namespace {

constexpr int kCallsPerRun = 1000;

using RawWidget = RawLuaClass<UIWidget>;

// --- the floors --------------------------------------------------------------------------------

int rawGetWidth(lua_State* L)
{
    lua_pushinteger(L, RawWidget::self(L)->getWidth());
    return 1;
}

int rawSetWidth(lua_State* L)
{
    RawWidget::self(L)->setWidth(static_cast<int>(lua_tointeger(L, 2)));
    return 0;
}

int rawGetRect(lua_State* L) { return pushRawRect(L, RawWidget::self(L)->getRect()); }

// raw_ui.createWidget(style, parent): the parent is a raw widget.
int rawCreateWidget(lua_State* L)
{
    size_t length = 0;
    const char* style = lua_tolstring(L, 1, &length);
    UIWidget* parent = lua_touserdata(L, 2) ? *static_cast<UIWidget**>(lua_touserdata(L, 2)) : nullptr;
    const UIWidgetPtr widget = g_ui.createWidget(std::string(style ? style : "", length), UIWidgetPtr(parent));
    if (widget)
        RawWidget::push(L, widget.get());
    else
        lua_pushnil(L);
    return 1;
}

// The framework's bindings registered on a fresh state with g_ui's root; the root is the global
// w (bound) and raw (by hand).
class BenchState {
public:
    BenchState()
    {
        g_lua.init();
        registerFrameworkBindings();
        g_ui.init();
        lua_State* L = g_lua.getLuaState();
        const luaL_Reg methods[]
            = { { "getWidth", rawGetWidth }, { "setWidth", rawSetWidth }, { "getRect", rawGetRect }, { nullptr, nullptr } };
        RawWidget::declare(L, methods);
        lua_newtable(L);
        lua_pushcfunction(L, rawCreateWidget);
        lua_setfield(L, -2, "createWidget");
        lua_setglobal(L, "raw_ui");

        toLua(g_ui.getRootWidget());
        g_lua.setGlobal("w");
        RawWidget::push(L, g_ui.getRootWidget().get());
        g_lua.setGlobal("raw");
    }
    ~BenchState()
    {
        g_lua.clearStack();
        g_lua.loadChunk("w = nil raw = nil", "=bench");
        g_lua.protectedCall(0, 0);
        g_lua.collectGarbage();
        g_ui.terminate();
        g_dispatcher.poll();
        g_lua.terminate();
    }
};

template <class Between> void compare(benchmark::State& state, const std::string& bound, const std::string& floor, Between between)
{
    BenchState lua;
    const int boundLoop = makeLuaLoop(bound, kCallsPerRun);
    const int floorLoop = makeLuaLoop(floor, kCallsPerRun);
    // Once each before measuring, so the JIT has seen both loops; a binding missing from the
    // registration ends the benchmark with the script's error.
    try {
        runLuaLoop(boundLoop);
        between();
        runLuaLoop(floorLoop);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    // Each half clears up after the other before its own timing starts.
    auto half = [&](int loop) {
        return [&between, loop] {
            between();
            return FloorRatio::timed(FloorRatio::Timing::ThreadCpu, [loop] { runLuaLoop(loop); });
        };
    };
    FloorRatio ratio;
    for (auto _ : state)
        ratio.run(half(boundLoop), half(floorLoop));
    ratio.report(state, kCallsPerRun);
}

void nothing() { }

// What the other half's widgets left goes, collected, before a half runs.
void emptyRoot()
{
    g_ui.getRootWidget()->destroyChildren();
    g_dispatcher.poll();
    g_lua.collectGarbage();
}

void BM_WidgetGetWidth(benchmark::State& state) { compare(state, "w:getWidth()", "raw:getWidth()", nothing); }
void BM_WidgetSetWidth(benchmark::State& state) { compare(state, "w:setWidth(10)", "raw:setWidth(10)", nothing); }
void BM_WidgetGetRect(benchmark::State& state) { compare(state, "w:getRect()", "raw:getRect()", nothing); }
void BM_Create1000Widgets(benchmark::State& state)
{
    compare(state, "g_ui.createWidget('UIWidget', w)", "raw_ui.createWidget('UIWidget', raw)", emptyRoot);
}

BENCHMARK(BM_WidgetGetWidth);
BENCHMARK(BM_WidgetSetWidth);
BENCHMARK(BM_WidgetGetRect);
BENCHMARK(BM_Create1000Widgets)->Unit(benchmark::kMillisecond);

} // namespace
