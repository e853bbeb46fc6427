/*
 * Composes the text of a Lua failure, appending a traceback when the level allows one.
 */
#include "framework/luaengine/LuaException.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaInterface.h"

LuaException::LuaException(const std::string& error, int traceLevel)
{
    // Only values are dropped; the call frames stay, so the traceback still shows the callers.
    g_lua.clearStack();
    generateLuaErrorMessage(error, traceLevel);
    g_logger.error(m_message);
}

void LuaException::generateLuaErrorMessage(const std::string& error, int traceLevel)
{
    if (traceLevel >= 0)
        m_message = stdext::format("LUA ERROR: %s", g_lua.buildTraceback(error, traceLevel));
    else
        m_message = stdext::format("LUA ERROR:\n%s", error);
}

LuaBadValueCastException::LuaBadValueCastException(const std::string& luaTypeName, const std::string& cppTypeName)
{
    // The default base constructor ran, so the stack is untouched and nothing is logged.
    generateLuaErrorMessage(stdext::format("attempt to cast a '%s' lua value to '%s'", luaTypeName, cppTypeName), 0);
}
