#pragma once

#include "framework/luaengine/LuaInterface.h"

#include <string>

// A Lua function of g_lua's state that runs the statement the given number of times, kept by a
// registry reference: the loop is compiled once, so a benchmark's time is that of its calls.
inline int makeLuaLoop(const std::string& statement, int calls)
{
    g_lua.loadChunk("return function() for i = 1, " + std::to_string(calls) + " do " + statement + " end end", "=bench");
    g_lua.protectedCall(0, 1);
    return g_lua.makeRef();
}

inline void runLuaLoop(int ref)
{
    g_lua.pushRef(ref);
    g_lua.protectedCall(0, 0);
}
