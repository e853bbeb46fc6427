#pragma once

// The floor of an object binding, written by hand: a userdata block holding one counted pointer
// to a T, and a metatable whose __index is a table of plain C functions and whose __gc drops the
// reference. One metatable per T and state, kept in the registry.

#include "framework/util/Rect.h"

#include <lua.hpp>

#include <utility>

template <class T> class RawLuaClass {
public:
    // Makes the metatable of the state's T objects; methods ends with a { nullptr, nullptr } entry.
    static void declare(lua_State* L, const luaL_Reg* methods)
    {
        lua_createtable(L, 0, 2);
        lua_newtable(L);
        luaL_register(L, nullptr, methods);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, collect);
        lua_setfield(L, -2, "__gc");
        s_metatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }

    static void push(lua_State* L, T* object)
    {
        auto** block = static_cast<T**>(lua_newuserdata(L, sizeof(T*)));
        *block = object;
        object->add_ref();
        lua_rawgeti(L, LUA_REGISTRYINDEX, s_metatableRef);
        lua_setmetatable(L, -2);
    }

    // The object a method is called on: the first value.
    static T* self(lua_State* L) { return *static_cast<T**>(lua_touserdata(L, 1)); }

private:
    static int collect(lua_State* L)
    {
        auto** block = static_cast<T**>(lua_touserdata(L, 1));
        if (*block)
            (*block)->dec_ref();
        *block = nullptr;
        return 0;
    }

    static inline int s_metatableRef = LUA_NOREF;
};

// A rectangle as the bindings give it: the table {x, y, width, height}.
inline int pushRawRect(lua_State* L, const Rect& rect)
{
    lua_createtable(L, 0, 4);
    const std::pair<const char*, int> fields[]
        = { { "x", rect.x() }, { "y", rect.y() }, { "width", rect.width() }, { "height", rect.height() } };
    for (const auto& [name, value] : fields) {
        lua_pushinteger(L, value);
        lua_setfield(L, -2, name);
    }
    return 1;
}
