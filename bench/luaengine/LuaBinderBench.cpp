// Calls through the binder beside the same work done by a hand-written lua_CFunction (the
// floor). Each benchmark runs a Lua loop of the bound call and one of the floor's in turn, so
// both see the same machine; its time is the bound call's, and it reports the floor's time, the
// ratio floor / bound (1 would be as fast as the floor) and the heap allocations per call. A full
// collection before each half keeps one half's garbage from being collected in the other's time:
// what is measured is the call, not the collector.
#include "framework/luaengine/luabinder/luabinder.h"

#include "framework/luaengine/AllocationCounter.h"

#include "common/RawLuaClass.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using embr::test::AllocationCounter;

class Gauge : public LuaObject {
public:
    int getValue() const { return m_value; }
    int add3(int a, int b, int c) const { return m_value + a + b + c; }
    void setLabel(const std::string& label) { m_label = label; }
    Rect getRect() const { return Rect(1, 2, 30, 40); }
    stdext::shared_object_ptr<Gauge> getSelf() { return stdext::shared_object_ptr<Gauge>(this); }

private:
    int m_value = 7;
    std::string m_label;
};

using GaugePtr = stdext::shared_object_ptr<Gauge>;

// The singleton behind g_meter.
class Meter {
public:
    int getValue() const { return 9; }
};
Meter s_meter;

// --- the floors: what a hand-written binding has to do at least ---------------------------------

using RawGauge = RawLuaClass<Gauge>;

Gauge* rawGauge(lua_State* L) { return RawGauge::self(L); }

int rawGetValue(lua_State* L)
{
    lua_pushinteger(L, rawGauge(L)->getValue());
    return 1;
}

int rawAdd3(lua_State* L)
{
    Gauge* gauge = rawGauge(L);
    lua_pushinteger(L,
        gauge->add3(static_cast<int>(lua_tointeger(L, 2)), static_cast<int>(lua_tointeger(L, 3)), static_cast<int>(lua_tointeger(L, 4))));
    return 1;
}

int rawSetLabel(lua_State* L)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, 2, &length);
    rawGauge(L)->setLabel(std::string(text ? text : "", length));
    return 0;
}

int rawGetRect(lua_State* L) { return pushRawRect(L, rawGauge(L)->getRect()); }

int rawGetSelf(lua_State* L)
{
    RawGauge::push(L, rawGauge(L)->getSelf().get());
    return 1;
}

int rawMeterGetValue(lua_State* L)
{
    lua_pushinteger(L, s_meter.getValue());
    return 1;
}

// The failure a binding raises for an argument that does not convert, written by hand.
int rawFailingAdd3(lua_State* L)
{
    if (!lua_isnumber(L, 2))
        return luaL_error(L, "attempt to cast a '%s' lua value to 'int'", luaL_typename(L, 2));
    return rawAdd3(L);
}

constexpr int kCallsPerRun = 1000;

// One Lua state with Gauge bound both ways and two objects as the globals g (bound) and raw.
class BenchState {
public:
    BenchState()
    {
        g_lua.init();
        lua_State* L = g_lua.getLuaState();
        g_lua.exposeClass<Gauge, LuaObject>();
        g_lua.exposeClassMethod<Gauge>("getValue", &Gauge::getValue);
        g_lua.exposeClassMethod<Gauge>("add3", &Gauge::add3);
        g_lua.exposeClassMethod<Gauge>("setLabel", &Gauge::setLabel);
        g_lua.exposeClassMethod<Gauge>("getRect", &Gauge::getRect);
        g_lua.exposeClassMethod<Gauge>("getSelf", &Gauge::getSelf);
        g_lua.declareSingleton("g_meter");
        g_lua.exposeSingletonMethod("g_meter", "getValue", &Meter::getValue, &s_meter);

        const luaL_Reg methods[] = { { "getValue", rawGetValue }, { "add3", rawAdd3 }, { "setLabel", rawSetLabel },
            { "getRect", rawGetRect }, { "getSelf", rawGetSelf }, { "failingAdd3", rawFailingAdd3 }, { nullptr, nullptr } };
        RawGauge::declare(L, methods);
        lua_newtable(L);
        lua_pushcfunction(L, rawMeterGetValue);
        lua_setfield(L, -2, "getValue");
        lua_setglobal(L, "raw_meter");

        m_gauge = stdext::make_shared_object<Gauge>();
        toLua(m_gauge);
        g_lua.setGlobal("g");
        RawGauge::push(L, m_gauge.get());
        g_lua.setGlobal("raw");
    }
    ~BenchState()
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

    void run(int ref)
    {
        g_lua.pushRef(ref);
        g_lua.protectedCall(0, 0);
    }

    const GaugePtr& gauge() const { return m_gauge; }

private:
    GaugePtr m_gauge;
};

using Clock = std::chrono::steady_clock;

// Runs the bound half and the floor's in turn, each after a full collection and, before both, a
// preparation that is not timed. The benchmark's time is the bound half's; calls is the number of
// calls one half makes.
template <class Prepare, class Bound, class Floor>
void measure(benchmark::State& state, double calls, Prepare prepare, Bound bound, Floor floor)
{
    double boundNs = 0;
    double floorNs = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        prepare();
        g_lua.collectGarbage();
        const std::size_t allocationsBefore = AllocationCounter::allocations();
        const auto start = Clock::now();
        bound();
        const auto middle = Clock::now();
        allocations += AllocationCounter::allocations() - allocationsBefore;
        g_lua.collectGarbage();
        const auto floorStart = Clock::now();
        floor();
        const auto end = Clock::now();
        const std::chrono::duration<double, std::nano> boundTime = middle - start;
        boundNs += boundTime.count();
        floorNs += std::chrono::duration<double, std::nano>(end - floorStart).count();
        state.SetIterationTime(boundTime.count() / 1e9);
    }
    const double total = calls * static_cast<double>(state.iterations());
    state.counters["floor_ns"] = benchmark::Counter(floorNs / total);
    state.counters["ratio"] = benchmark::Counter(boundNs > 0 ? floorNs / boundNs : 0);
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations) / total);
    state.SetItemsProcessed(static_cast<int64_t>(total));
}

void compare(benchmark::State& state, const std::string& bound, const std::string& floor)
{
    BenchState lua;
    const int boundLoop = lua.loop(bound);
    const int floorLoop = lua.loop(floor);
    // Once each before measuring, so the JIT has compiled both loops.
    lua.run(boundLoop);
    lua.run(floorLoop);
    measure(
        state, kCallsPerRun, [] {}, [&] { lua.run(boundLoop); }, [&] { lua.run(floorLoop); });
}

void BM_SingletonGetter(benchmark::State& state) { compare(state, "g_meter.getValue()", "raw_meter.getValue()"); }
void BM_ObjectGetter(benchmark::State& state) { compare(state, "g:getValue()", "raw:getValue()"); }
void BM_ObjectMethod3Args(benchmark::State& state) { compare(state, "g:add3(1, 2, 3)", "raw:add3(1, 2, 3)"); }
void BM_StringArgument(benchmark::State& state)
{
    compare(state, "g:setLabel('a label of some length')", "raw:setLabel('a label of some length')");
}
void BM_RectResult(benchmark::State& state) { compare(state, "g:getRect()", "raw:getRect()"); }
void BM_ObjectResult(benchmark::State& state) { compare(state, "g:getSelf()", "raw:getSelf()"); }
void BM_CastFailure(benchmark::State& state) { compare(state, "pcall(g.add3, g, {}, 2, 3)", "pcall(raw.failingAdd3, raw, {}, 2, 3)"); }
BENCHMARK(BM_SingletonGetter)->UseManualTime();
BENCHMARK(BM_ObjectGetter)->UseManualTime();
BENCHMARK(BM_ObjectMethod3Args)->UseManualTime();
BENCHMARK(BM_StringArgument)->UseManualTime();
BENCHMARK(BM_RectResult)->UseManualTime();
BENCHMARK(BM_ObjectResult)->UseManualTime();
BENCHMARK(BM_CastFailure)->UseManualTime();

// 1,000 objects into one table, against the hand-written push.
void BM_Push1000Objects(benchmark::State& state)
{
    BenchState lua;
    lua_State* L = g_lua.getLuaState();
    std::vector<GaugePtr> objects;
    for (int i = 0; i < 1000; ++i)
        objects.push_back(stdext::make_shared_object<Gauge>());
    measure(
        state, 1000, [] {},
        [&] {
            toLua(objects);
            g_lua.pop();
        },
        [&] {
            lua_createtable(L, static_cast<int>(objects.size()), 0);
            int index = 1;
            for (const GaugePtr& object : objects) {
                RawGauge::push(L, object.get());
                lua_rawseti(L, -2, index++);
            }
            lua_pop(L, 1);
        });
}
BENCHMARK(BM_Push1000Objects)->UseManualTime();

// Registering 1,000 class methods on a fresh state, against storing 1,000 C functions.
void BM_Register1000Bindings(benchmark::State& state)
{
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back("method" + std::to_string(i));
    std::unique_ptr<BenchState> lua;
    measure(
        state, 1000,
        [&] {
            lua.reset();
            lua = std::make_unique<BenchState>();
        },
        [&] {
            for (const std::string& name : names)
                g_lua.exposeClassMethod<Gauge>(name, &Gauge::add3);
        },
        [&] {
            lua_State* L = g_lua.getLuaState();
            lua_getglobal(L, "Gauge");
            for (const std::string& name : names) {
                lua_pushcfunction(L, rawAdd3);
                lua_setfield(L, -2, name.c_str());
            }
            lua_pop(L, 1);
        });
}
BENCHMARK(BM_Register1000Bindings)->UseManualTime();

} // namespace
