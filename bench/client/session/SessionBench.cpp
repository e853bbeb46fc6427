// The session's hot paths beside their floors: a server event raised on the scripts' g_game
// table through callGlobalHandler with no handler, one function and a table of five, beside a
// bare lua_pcall of one function; and a 30-byte creature name capitalised word by word beside a
// plain copy of it.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/LuaInterface.h"

#include "client/session/Game.h"

#include "common/FloorRatio.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

namespace {

// A Lua state whose g_game table holds the handler the case names; "calls" counts the calls.
struct LuaScope {
    explicit LuaScope(const std::string& handler)
    {
        g_lua.init();
        g_lua.loadChunk("calls = 0\n"
                        "function count(a, b, c) calls = calls + 1 end\n"
                        "g_game = {}\n"
                + handler,
            "=bench");
        g_lua.protectedCall(0, 0);
    }
    ~LuaScope() { g_lua.terminate(); }
};

// 0 no handler, 1 one function, 5 a table of five (none of which answers true, so all run).
void BM_ServerEventThroughCallGlobalHandler(benchmark::State& state)
{
    const int handlers = static_cast<int>(state.range(0));
    std::string setup;
    if (handlers == 1)
        setup = "g_game.onTextMessage = count\n";
    else if (handlers == 5)
        setup = "g_game.onTextMessage = { count, count, count, count, count }\n";
    LuaScope scope(setup);
    lua_State* L = g_lua.getLuaState();
    lua_getglobal(L, "count");
    const int floorFunction = luaL_ref(L, LUA_REGISTRYINDEX);
    const std::string text = "You see a wooden chair.";

    FloorRatio ratio("over_bare_pcall");
    for (auto _ : state) {
        ratio.run([&] { g_lua.callGlobalHandler("g_game", "onTextMessage", 22, text, 7); },
            [&] {
                lua_rawgeti(L, LUA_REGISTRYINDEX, floorFunction);
                lua_pushinteger(L, 22);
                lua_pushlstring(L, text.data(), text.size());
                lua_pushinteger(L, 7);
                lua_pcall(L, 3, 0, 0);
            });
    }
    ratio.report(state, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, floorFunction);
    state.counters["handlers"] = handlers;
}
BENCHMARK(BM_ServerEventThroughCallGlobalHandler)->Arg(0)->Arg(1)->Arg(5)->Unit(benchmark::kNanosecond);

void BM_FormatCreatureName(benchmark::State& state)
{
    g_game.enableFeature(static_cast<Kzn::GameFeature>(22));
    // 30 bytes, six words, two of them starting with accented letters.
    const std::string name = "sir \xe9mile of the \xe0ncient keeps";
    FloorRatio ratio("over_plain_copy");
    for (auto _ : state) {
        ratio.run([&] { benchmark::DoNotOptimize(g_game.formatCreatureName(name)); },
            [&] {
                std::string copy = name;
                benchmark::DoNotOptimize(copy);
            });
    }
    ratio.report(state, 1);
    state.counters["bytes"] = static_cast<double>(name.size());
    g_game.disableFeature(static_cast<Kzn::GameFeature>(22));
}
BENCHMARK(BM_FormatCreatureName)->Unit(benchmark::kNanosecond);

} // namespace
