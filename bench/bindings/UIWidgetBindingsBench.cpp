// Each benchmark runs a Lua loop through the real bindings and one through a hand-written
// lua_CFunction doing the same work (the floor) in turn, on the same state; its time is the bound
// loop's, and it reports the floor's time per call and the ratio floor / bound (1 would be as fast
// as the floor). A full collection before each half keeps one half's garbage out of the other's
// time.
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/bindings/FrameworkBindings.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>
#include <exception>
#include <string>

namespace {

// --- the floors --------------------------------------------------------------------------------

UIWidget* rawWidget(lua_State* L) { return *static_cast<UIWidget**>(lua_touserdata(L, 1)); }

int rawGetWidth(lua_State* L)
{
    lua_pushinteger(L, rawWidget(L)->getWidth());
    return 1;
}

int rawSetWidth(lua_State* L)
{
    rawWidget(L)->setWidth(static_cast<int>(lua_tointeger(L, 2)));
    return 0;
}

int rawGetRect(lua_State* L)
{
    const Rect rect = rawWidget(L)->getRect();
    lua_createtable(L, 0, 4);
    const std::pair<const char*, int> fields[]
        = { { "x", rect.x() }, { "y", rect.y() }, { "width", rect.width() }, { "height", rect.height() } };
    for (const auto& [name, value] : fields) {
        lua_pushinteger(L, value);
        lua_setfield(L, -2, name);
    }
    return 1;
}

int rawCollect(lua_State* L)
{
    auto** block = static_cast<UIWidget**>(lua_touserdata(L, 1));
    if (*block)
        (*block)->dec_ref();
    *block = nullptr;
    return 0;
}

int s_rawMetatableRef = LUA_NOREF;

void rawPush(lua_State* L, UIWidget* widget)
{
    auto** block = static_cast<UIWidget**>(lua_newuserdata(L, sizeof(UIWidget*)));
    *block = widget;
    widget->add_ref();
    lua_rawgeti(L, LUA_REGISTRYINDEX, s_rawMetatableRef);
    lua_setmetatable(L, -2);
}

// raw_ui.createWidget(style, parent): the parent is a raw widget.
int rawCreateWidget(lua_State* L)
{
    size_t length = 0;
    const char* style = lua_tolstring(L, 1, &length);
    UIWidget* parent = lua_touserdata(L, 2) ? *static_cast<UIWidget**>(lua_touserdata(L, 2)) : nullptr;
    const UIWidgetPtr widget = g_ui.createWidget(std::string(style ? style : "", length), UIWidgetPtr(parent));
    if (widget)
        rawPush(L, widget.get());
    else
        lua_pushnil(L);
    return 1;
}

constexpr int kCallsPerRun = 1000;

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
        lua_createtable(L, 0, 2);
        lua_newtable(L);
        luaL_register(L, nullptr, methods);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, rawCollect);
        lua_setfield(L, -2, "__gc");
        s_rawMetatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_newtable(L);
        lua_pushcfunction(L, rawCreateWidget);
        lua_setfield(L, -2, "createWidget");
        lua_setglobal(L, "raw_ui");

        toLua(g_ui.getRootWidget());
        g_lua.setGlobal("w");
        rawPush(L, g_ui.getRootWidget().get());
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

    int loop(const std::string& statement)
    {
        g_lua.loadChunk("return function() for i = 1, " + std::to_string(kCallsPerRun) + " do " + statement + " end end", "=bench");
        g_lua.protectedCall(0, 1);
        return g_lua.makeRef();
    }

    void run(int ref)
    {
        g_lua.pushRef(ref);
        g_lua.protectedCall(0, 0);
    }
};

using Clock = std::chrono::steady_clock;

template <class Prepare> void compare(benchmark::State& state, const std::string& bound, const std::string& floor, Prepare prepare)
{
    BenchState lua;
    const int boundLoop = lua.loop(bound);
    const int floorLoop = lua.loop(floor);
    // Once each before measuring, so the JIT has seen both loops; a binding missing from the
    // registration ends the benchmark with the script's error.
    try {
        lua.run(boundLoop);
        prepare();
        lua.run(floorLoop);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    double boundNs = 0;
    double floorNs = 0;
    for (auto _ : state) {
        prepare();
        g_lua.collectGarbage();
        const auto start = Clock::now();
        lua.run(boundLoop);
        const auto middle = Clock::now();
        prepare();
        g_lua.collectGarbage();
        const auto floorStart = Clock::now();
        lua.run(floorLoop);
        const auto end = Clock::now();
        const std::chrono::duration<double, std::nano> boundTime = middle - start;
        boundNs += boundTime.count();
        floorNs += std::chrono::duration<double, std::nano>(end - floorStart).count();
        state.SetIterationTime(boundTime.count() / 1e9);
    }
    const double total = kCallsPerRun * static_cast<double>(state.iterations());
    state.counters["floor_ns"] = benchmark::Counter(floorNs / total);
    state.counters["ratio"] = benchmark::Counter(boundNs > 0 ? floorNs / boundNs : 0);
    state.SetItemsProcessed(static_cast<int64_t>(total));
}

void nothing() { }

void BM_WidgetGetWidth(benchmark::State& state) { compare(state, "w:getWidth()", "raw:getWidth()", nothing); }
void BM_WidgetSetWidth(benchmark::State& state) { compare(state, "w:setWidth(10)", "raw:setWidth(10)", nothing); }
void BM_WidgetGetRect(benchmark::State& state) { compare(state, "w:getRect()", "raw:getRect()", nothing); }

// 1,000 widgets made from the UIWidget style under the root per run; the root is emptied, untimed,
// before each half.
void BM_Create1000Widgets(benchmark::State& state)
{
    compare(state, "g_ui.createWidget('UIWidget', w)", "raw_ui.createWidget('UIWidget', raw)", [] {
        g_ui.getRootWidget()->destroyChildren();
        g_dispatcher.poll();
    });
}

BENCHMARK(BM_WidgetGetWidth)->UseManualTime();
BENCHMARK(BM_WidgetSetWidth)->UseManualTime();
BENCHMARK(BM_WidgetGetRect)->UseManualTime();
BENCHMARK(BM_Create1000Widgets)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
