#pragma once

#include "framework/luaengine/LuaException.h"
#include "framework/luaengine/LuaInterface.h"

// A Lua function kept as a native callback (a dispatcher event, the logger's on-log handler).
// It holds the function only by its id in the weak-value table: the function lives as long as
// a script holds it, and a call after it was collected logs instead of running. Copies share the
// id; destroying one releases nothing in Lua. Calls run the function protected and log a
// failure; nothing reaches the native caller.
//
// The call pushes its arguments with toLua, so its callers include
// "framework/luaengine/luavaluecasts.h" (the conversions that make callbacks do).
class LuaFunctionCallback {
public:
    explicit LuaFunctionCallback(int weakRef)
        : m_weakRef(weakRef)
    {
    }

    int weakRef() const { return m_weakRef; }

    template <class... Args> void operator()(const Args&... args) const
    {
        if (!g_lua.isInitialized())
            return;
        try {
            pushFunction();
            call(g_lua.pushValues(args...));
        } catch (const LuaException& e) {
            g_lua.logCallbackFailure(e.what());
        }
    }

private:
    // Throws LuaException when the function is gone.
    void pushFunction() const;
    void call(int numArgs) const;

    int m_weakRef;
};
