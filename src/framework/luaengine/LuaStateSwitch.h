#pragma once

#include "framework/luaengine/LuaInterface.h"

// Points the interface at the Lua thread of a call for its duration.
class LuaStateSwitch {
public:
    LuaStateSwitch(LuaInterface& lua, lua_State* state)
        : m_lua(lua)
        , m_previous(lua.L)
    {
        m_lua.L = state;
    }
    ~LuaStateSwitch() { m_lua.L = m_previous; }
    LuaStateSwitch(const LuaStateSwitch&) = delete;
    LuaStateSwitch& operator=(const LuaStateSwitch&) = delete;

private:
    LuaInterface& m_lua;
    lua_State* m_previous;
};
