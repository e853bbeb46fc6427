#pragma once

#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"

#include <string>

namespace embr::test {

// A recorder for chunks that define their own `show(value)`: `record(...)` appends its arguments,
// each written out by `show`, joined by spaces, to the global list `events`.
inline constexpr const char* kRecordThroughShow = "function record(...)\n"
                                                  "  local parts = {}\n"
                                                  "  for i = 1, select('#', ...) do parts[#parts + 1] = show((select(i, ...))) end\n"
                                                  "  events[#events + 1] = table.concat(parts, ' ')\n"
                                                  "end\n";

// Running a chunk and evaluating an expression on g_lua's state, for fixtures whose base is not a
// Lua one: a Lua error escapes as the engine's exception.
class LuaSnippets {
protected:
    static void run(const std::string& code)
    {
        g_lua.loadChunk(code, "=test");
        g_lua.protectedCall(0, 0);
    }

    template <class T> static T eval(const std::string& expression)
    {
        g_lua.evalExpression(expression);
        return g_lua.popAs<T>();
    }
};

} // namespace embr::test
