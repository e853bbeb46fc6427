#pragma once

#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"

#include "common/FloorRatio.h"
#include "common/LuaLoop.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

// A binding's floor as Lua calls it: a plain C function stored as raw.<name> in g_lua's state.
inline void exposeRawFunction(const char* name, lua_CFunction function)
{
    lua_State* L = g_lua.getLuaState();
    lua_getglobal(L, "raw");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "raw");
    }
    lua_pushcfunction(L, function);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

// Ours and the floor, each a compiled Lua loop running its statement `calls` times, in
// FloorRatio's turns; the counters are named after "over_raw_cfunction".
inline void runLuaLoopsBeside(benchmark::State& state, const std::string& ours, const std::string& floor, int calls)
{
    const int oursLoop = makeLuaLoop(ours, calls);
    const int floorLoop = makeLuaLoop(floor, calls);
    FloorRatio ratio("over_raw_cfunction");
    for (auto _ : state)
        ratio.run([&] { runLuaLoop(oursLoop); }, [&] { runLuaLoop(floorLoop); });
    ratio.report(state, calls);
    g_lua.releaseRef(oursLoop);
    g_lua.releaseRef(floorLoop);
}

// The same, once `check`, a Lua expression, has shown that both sides give the same; a benchmark
// whose two sides disagree is skipped with the expression as its error.
inline void runCheckedLuaLoopsBeside(
    benchmark::State& state, const std::string& ours, const std::string& floor, const std::string& check, int calls)
{
    g_lua.evalExpression(check);
    if (!g_lua.popAs<bool>()) {
        state.SkipWithError(("the two disagree: " + check).c_str());
        return;
    }
    runLuaLoopsBeside(state, ours, floor, calls);
}
