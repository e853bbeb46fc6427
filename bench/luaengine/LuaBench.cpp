// The cost of crossing between Lua and native code: bound calls against a hand-written
// lua_CFunction doing the same work (the floor), raising a callback on an object field, and
// pushing objects.
#include "framework/luaengine/LuaTestBindings.h"

#include <framework/luaengine/LuaInterface.h>
#include <framework/luaengine/LuaObject.h>
#include "framework/luaengine/LuaCallbacks.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <vector>

namespace {

class Gauge : public LuaObject
{
public:
    int getValue() { return m_value; }
    int add3(int a, int b, int c) { return m_value + a + b + c; }

private:
    int m_value = 7;
};

using GaugePtr = stdext::shared_object_ptr<Gauge>;

// What a hand-written binding has to do at least: find the object in the userdata, call, push.
int rawGetValue(lua_State* L)
{
    auto** block = static_cast<Gauge**>(lua_touserdata(L, 1));
    lua_pushinteger(L, (*block)->getValue());
    return 1;
}

int rawAdd3(lua_State* L)
{
    auto** block = static_cast<Gauge**>(lua_touserdata(L, 1));
    const int a = static_cast<int>(lua_tointeger(L, 2));
    const int b = static_cast<int>(lua_tointeger(L, 3));
    const int c = static_cast<int>(lua_tointeger(L, 4));
    lua_pushinteger(L, (*block)->add3(a, b, c));
    return 1;
}

constexpr int kCallsPerRun = 1000;

// One Lua state for a benchmark, with the class bound both ways and one object as the global g.
class LuaState
{
public:
    LuaState()
    {
        g_lua.init();
        g_lua.declareClass("Gauge", "LuaObject");
        g_lua.setTableFunction("Gauge", "getValue", embr::test::bindMethod(&Gauge::getValue));
        g_lua.setTableFunction("Gauge", "add3", embr::test::bindMethod(&Gauge::add3));
        g_lua.getGlobal("Gauge");
        g_lua.pushCFunction(rawGetValue);
        g_lua.setField("rawGetValue");
        g_lua.pushCFunction(rawAdd3);
        g_lua.setField("rawAdd3");
        g_lua.pop();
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

    // A function running the statement kCallsPerRun times, kept in the registry.
    int loop(const std::string& statement)
    {
        g_lua.loadChunk("return function() for i = 1, " + std::to_string(kCallsPerRun) + " do " + statement + " end end", "=bench");
        g_lua.protectedCall(0, 1);
        return g_lua.makeRef();
    }

    void runLoop(int ref)
    {
        g_lua.pushRef(ref);
        g_lua.protectedCall(0, 0);
    }

    const GaugePtr& gauge() const { return m_gauge; }

private:
    GaugePtr m_gauge;
};

void runCalls(benchmark::State& state, const std::string& statement)
{
    LuaState lua;
    const int ref = lua.loop(statement);
    for (auto _ : state)
        lua.runLoop(ref);
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_BoundGetter(benchmark::State& state) { runCalls(state, "g:getValue()"); }
// The same call without finding the method through the object's __index.
void BM_BoundGetterFromClassTable(benchmark::State& state) { runCalls(state, "Gauge.getValue(g)"); }
void BM_RawGetter(benchmark::State& state) { runCalls(state, "Gauge.rawGetValue(g)"); }
void BM_BoundMethod3(benchmark::State& state) { runCalls(state, "g:add3(1, 2, 3)"); }
void BM_RawMethod3(benchmark::State& state) { runCalls(state, "Gauge.rawAdd3(g, 1, 2, 3)"); }
BENCHMARK(BM_BoundGetter);
BENCHMARK(BM_BoundGetterFromClassTable);
BENCHMARK(BM_RawGetter);
BENCHMARK(BM_BoundMethod3);
BENCHMARK(BM_RawMethod3);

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

void BM_CallScriptFieldWithoutHandler(benchmark::State& state)
{
    LuaState lua;
    for (auto _ : state)
        lua.gauge()->callScriptField("onNothing", 5);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallScriptFieldWithoutHandler);

void BM_Push1000Objects(benchmark::State& state)
{
    LuaState lua;
    std::vector<GaugePtr> objects;
    for (int i = 0; i < 1000; ++i)
        objects.push_back(stdext::make_shared_object<Gauge>());
    for (auto _ : state) {
        toLua(objects);
        g_lua.pop();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Push1000Objects);

} // namespace
