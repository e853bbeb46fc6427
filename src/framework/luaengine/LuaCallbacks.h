#pragma once

// The bodies of the templates that raise Lua callbacks from native code: LuaObject's
// callScriptField and LuaInterface's callGlobalHandler. They pull in the whole conversion layer,
// so only the sources that raise callbacks include this file; headers never do.

#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/luaengine/luavaluecasts.h"

#include <string>
#include <string_view>
#include <type_traits>

template <typename R, typename... T> R LuaInterface::callGlobalHandler(std::string_view global, std::string_view field, const T&... args)
{
    static_assert(std::is_void_v<R> || std::is_same_v<R, int>, "callGlobalHandler gives void or int");
    // Without a handler no argument is converted.
    if (!pushGlobalHandler(global, field)) {
        if constexpr (std::is_same_v<R, int>)
            return 0;
        else
            return;
    }
    const int numArgs = pushValues(args...);
    const int rets = callHandlers(numArgs, -1);
    if constexpr (std::is_same_v<R, int>) {
        return rets;
    } else {
        if (rets > 0)
            popValues(rets);
    }
}

template <typename R, typename... T> R LuaObject::callScriptField(std::string_view field, const T&... args)
{
    // Most objects have no handler for most of their callbacks: those never reach Lua.
    if (!g_lua.mayAnswerField(*this, field)) {
        if constexpr (!std::is_void_v<R>)
            return R();
        else
            return;
    }
    g_lua.pushLuaObject(asLuaObject());
    g_lua.readField(std::string(field));
    if (g_lua.isNil()) {
        g_lua.popValues(2);
        if constexpr (!std::is_void_v<R>)
            return R();
        else
            return;
    }
    // handler, self, args...
    g_lua.insert(-2);
    const int numArgs = g_lua.pushValues(args...);
    const int rets = g_lua.callHandlers(numArgs + 1, -1);

    if constexpr (std::is_void_v<R>) {
        if (rets > 0)
            g_lua.popValues(rets);
    } else if constexpr (std::is_same_v<R, int>) {
        return rets;
    } else if constexpr (std::is_same_v<R, bool>) {
        if (rets <= 0)
            return false;
        // One result is the contract; extra ones are dropped so the stack stays balanced.
        const bool result = g_lua.toBoolean(-rets);
        g_lua.popValues(rets);
        return result;
    } else {
        static_assert(std::is_same_v<R, std::string>, "callScriptField gives void, int, bool or std::string");
        if (rets <= 0)
            return std::string();
        std::string result = g_lua.readString(-rets);
        g_lua.popValues(rets);
        return result;
    }
}
