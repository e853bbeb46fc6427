// Singleton calls through the framework's real bindings, and the whole registration, each beside
// a hand-written lua_CFunction doing the same work (the floor), run in turns by FloorRatio. A call
// benchmark runs a Lua loop of 1,000 calls per half; the registration benchmark registers on a
// fresh Lua state per half, the state's opening and closing left out of the time.
#include "framework/core/Clock.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/bindings/FrameworkBindings.h"

#include "common/FloorRatio.h"
#include "common/LuaLoop.h"
#include "common/RawRegistration.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kCallsPerRun = 1000;

// --- the floors --------------------------------------------------------------------------------

int rawMillis(lua_State* L)
{
    lua_pushnumber(L, static_cast<lua_Number>(g_clock.millis()));
    return 1;
}

int rawFileExists(lua_State* L)
{
    size_t length = 0;
    const char* file = lua_tolstring(L, 1, &length);
    lua_pushboolean(L, g_resources.fileExists(std::string(file ? file : "", length)));
    return 1;
}

// A data directory of the benchmark's own holding one file, searched by g_resources.
class DataDir {
public:
    DataDir()
    {
        char pattern[] = "/tmp/embr-bench-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("no temporary directory");
        m_path = pattern;
        std::ofstream(m_path + "/present.txt") << "here";
        g_resources.init(nullptr);
        if (!g_resources.addSearchPath(m_path))
            throw std::runtime_error("the data directory cannot be searched");
    }
    ~DataDir()
    {
        g_resources.terminate();
        std::filesystem::remove_all(m_path);
    }

private:
    std::string m_path;
};

class BenchState {
public:
    BenchState()
    {
        g_lua.init();
        registerFrameworkBindings();
        lua_State* L = g_lua.getLuaState();
        const luaL_Reg functions[] = { { "millis", rawMillis }, { "fileExists", rawFileExists }, { nullptr, nullptr } };
        lua_newtable(L);
        luaL_register(L, nullptr, functions);
        lua_setglobal(L, "raw");
    }
    ~BenchState()
    {
        g_lua.clearStack();
        g_lua.terminate();
    }
};

void compareCalls(benchmark::State& state, const std::string& bound, const std::string& floor)
{
    BenchState lua;
    const int boundLoop = makeLuaLoop(bound, kCallsPerRun);
    const int floorLoop = makeLuaLoop(floor, kCallsPerRun);
    // Once each before measuring, so the JIT has seen both loops; a binding missing from the
    // registration ends the benchmark with the script's error.
    try {
        runLuaLoop(boundLoop);
        runLuaLoop(floorLoop);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    FloorRatio ratio;
    for (auto _ : state)
        ratio.run([&] { runLuaLoop(boundLoop); }, [&] { runLuaLoop(floorLoop); });
    ratio.report(state, kCallsPerRun);
}

void BM_ClockMillis(benchmark::State& state) { compareCalls(state, "g_clock.millis()", "raw.millis()"); }

void BM_ResourcesFileExists(benchmark::State& state)
{
    DataDir dir;
    compareCalls(state, "g_resources.fileExists('/present.txt')", "raw.fileExists('/present.txt')");
}

// What the registration leaves: every table it made and the function names in each.
using Tables = std::vector<std::pair<std::string, std::vector<std::string>>>;

std::set<std::string> globalNames(lua_State* L)
{
    std::set<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING)
            names.emplace(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    return names;
}

// The globals that registration adds to an opened state: global functions, and tables with
// their function fields.
Tables registeredTables()
{
    g_lua.init();
    lua_State* L = g_lua.getLuaState();
    const std::set<std::string> opened = globalNames(L);
    registerFrameworkBindings();
    Tables tables;
    for (const std::string& global : globalNames(L)) {
        if (opened.count(global))
            continue;
        lua_getglobal(L, global.c_str());
        if (lua_isfunction(L, -1)) {
            tables.emplace_back("", std::vector<std::string> { global });
        } else if (lua_istable(L, -1)) {
            std::vector<std::string> names;
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1))
                    names.emplace_back(lua_tostring(L, -2));
                lua_pop(L, 1);
            }
            tables.emplace_back(global, std::move(names));
        }
        lua_pop(L, 1);
    }
    g_lua.clearStack();
    g_lua.terminate();
    return tables;
}

// The floor of a registration: the same tables made empty and the same names given a plain C
// function each, with nothing typed behind them.
void registerByHand(const Tables& tables)
{
    lua_State* L = g_lua.getLuaState();
    for (const auto& [table, names] : tables) {
        if (table.empty())
            rawRegistration::setGlobalFunction(L, names.front());
        else
            rawRegistration::setGlobalTable(L, table, names);
    }
}

void BM_RegisterLuaApi(benchmark::State& state)
{
    const Tables tables = registeredTables();
    size_t bindings = 0;
    for (const auto& [table, names] : tables)
        bindings += names.size();
    // The state's opening and closing stay out of either half's time.
    auto onFreshState = [](auto&& registration) { return rawRegistration::timedOnFreshState([] {}, registration); };
    FloorRatio ratio;
    for (auto _ : state)
        ratio.run([&] { return onFreshState([] { registerFrameworkBindings(); }); },
            [&] { return onFreshState([&] { registerByHand(tables); }); });
    ratio.report(state, 1);
    state.counters["functions"] = static_cast<double>(bindings);
}

BENCHMARK(BM_ClockMillis);
BENCHMARK(BM_ResourcesFileExists);
BENCHMARK(BM_RegisterLuaApi)->Unit(benchmark::kMicrosecond);

} // namespace
