#pragma once

#include "framework/luaengine/LuaInterface.h"

#include "common/FloorRatio.h"

#include <lua.hpp>

#include <string>
#include <vector>

// The floor of a registration: a global made by hand as the registrar would make it, with a plain
// C function that does nothing behind every name and nothing typed behind them.
namespace rawRegistration {

inline int nothing(lua_State*) { return 0; }

// A global function.
inline void setGlobalFunction(lua_State* L, const std::string& name)
{
    lua_pushcfunction(L, nothing);
    lua_setglobal(L, name.c_str());
}

// A global table with one function field per name.
inline void setGlobalTable(lua_State* L, const std::string& name, const std::vector<std::string>& fields)
{
    lua_createtable(L, 0, static_cast<int>(fields.size()));
    for (const std::string& field : fields) {
        lua_pushcfunction(L, nothing);
        lua_setfield(L, -2, field.c_str());
    }
    lua_setglobal(L, name.c_str());
}

// The thread's processor time of one registration on a freshly opened state, after `prepare`:
// opening, preparing and closing the state stay out of it.
template <class Prepare, class Registration> FloorRatio::Duration timedOnFreshState(Prepare&& prepare, Registration&& registration)
{
    g_lua.init();
    prepare();
    const FloorRatio::Duration time = FloorRatio::timed(FloorRatio::Timing::ThreadCpu, registration);
    g_lua.clearStack();
    g_lua.terminate();
    return time;
}

} // namespace rawRegistration
