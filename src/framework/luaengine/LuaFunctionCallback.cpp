/*
 * Turns the weak id back into its function and runs it, discarding the results.
 */
#include "framework/luaengine/LuaFunctionCallback.h"

void LuaFunctionCallback::pushFunction() const
{
    g_lua.pushWeakRef(m_weakRef);
    if (!g_lua.isFunction())
        throw LuaException("attempt to call an expired lua function from C++,did you forget to hold a reference for that function?", 0);
}

void LuaFunctionCallback::call(int numArgs) const
{
    // -1 keeps every result, so exactly that many are popped.
    const int rets = g_lua.protectedCall(numArgs, -1);
    g_lua.popValues(rets);
}
