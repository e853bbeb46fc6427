// The cost of raising a callback on an object field from native code. Bound calls from Lua and
// object pushes, each beside its floor, are in LuaBinderBench.cpp.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/LuaObject.h"

#include <benchmark/benchmark.h>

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

void BM_CallScriptFieldWithoutHandler(benchmark::State& state)
{
    LuaState lua;
    for (auto _ : state)
        lua.gauge()->callScriptField("onNothing", 5);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallScriptFieldWithoutHandler);

} // namespace
