// The cost of raising a callback on an object field from native code; one that no script defines
// beside its floor. Bound calls from Lua and object pushes, each beside its floor, are in
// LuaBinderBench.cpp.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/LuaObject.h"

#include "common/FloorRatio.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

namespace {

class Gauge : public LuaObject { };

using GaugePtr = stdext::shared_object_ptr<Gauge>;

// One Lua state for a benchmark, with one object of a declared class as the global g.
class LuaState {
public:
    LuaState()
    {
        g_lua.init();
        g_lua.declareClass("Gauge", "LuaObject");
        m_gauge = stdext::make_shared_object<Gauge>();
        toLua(m_gauge);
        g_lua.setGlobal("g");
    }
    ~LuaState()
    {
        m_gauge.reset();
        g_lua.clearStack();
        g_lua.terminate();
    }

    const GaugePtr& gauge() const { return m_gauge; }

private:
    GaugePtr m_gauge;
};

// A field holding a table of N handlers, each returning nothing so that all of them run.
void BM_CallScriptField(benchmark::State& state)
{
    LuaState lua;
    const int handlers = static_cast<int>(state.range(0));
    g_lua.loadChunk("local n = ... g.onChange = {} for i = 1, n do g.onChange[i] = function(self, v) end end", "=bench");
    g_lua.pushInteger(handlers);
    g_lua.protectedCall(1, 0);
    for (auto _ : state)
        lua.gauge()->callScriptField("onChange", 5);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallScriptField)->Arg(0)->Arg(1)->Arg(5);

// A callback no script defines, raised on an object as every server message raises several:
// beside its floor, a hand-written check that looks the name up once in the class's table and
// finds nothing there. Arg 1: the object has a field of its own (another name), as objects that
// scripts annotate do.
void BM_CallScriptFieldWithoutHandler(benchmark::State& state)
{
    LuaState lua;
    if (state.range(0) != 0) {
        g_lua.loadChunk("g.note = 'annotated'", "=bench");
        g_lua.protectedCall(0, 0);
    }
    lua_State* L = g_lua.getLuaState();
    g_lua.getGlobal("Gauge");
    const int classRef = g_lua.makeRef();
    constexpr int kCalls = 1000;
    Gauge& gauge = *lua.gauge();
    FloorRatio ratio;
    int found = 0;
    for (auto _ : state) {
        ratio.run(
            [&] {
                for (int i = 0; i < kCalls; ++i)
                    gauge.callScriptField("onNothing", 5);
            },
            [&] {
                for (int i = 0; i < kCalls; ++i) {
                    lua_rawgeti(L, LUA_REGISTRYINDEX, classRef);
                    lua_getfield(L, -1, "onNothing");
                    found += lua_isnil(L, -1) ? 0 : 1;
                    lua_settop(L, -3);
                }
            });
    }
    benchmark::DoNotOptimize(found);
    ratio.report(state, kCalls);
}
BENCHMARK(BM_CallScriptFieldWithoutHandler)->Arg(0)->Arg(1)->ArgName("own_field");

} // namespace
