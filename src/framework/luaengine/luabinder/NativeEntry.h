#pragma once

// The Lua entry the registration templates generate for each bound function: one plain C
// function per binding kind and signature, with the binding's data (a member pointer, a function
// pointer, a callable object) in a userdata block that is the function's one upvalue. Between Lua
// and the native function there is then no callable object called through a pointer: the entry
// fits the frame, converts the arguments, calls and pushes the result itself.
//
// What every native call does around its body is the engine's (LuaInterface): the call runs on
// the Lua thread that called, the native-call depth counts it, a native exception becomes the Lua
// error "C++ call failed: %s" raised once nothing of the call is left alive, and the result
// count is checked against the frame.

#include "framework/stdext/check.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/LuaStateSwitch.h"

#include <lua.hpp>

// The Lua library functions a generated entry calls on its way, reached through the global
// offset table rather than the procedure linkage table: one jump less on each call.
#if defined(__GNUC__) && !defined(__clang__)
extern "C" {
LUA_API void*(lua_touserdata)(lua_State* L, int idx) __attribute__((noplt));
LUA_API int(lua_gettop)(lua_State* L) __attribute__((noplt));
LUA_API int(lua_getmetatable)(lua_State* L, int objindex) __attribute__((noplt));
LUA_API const void*(lua_topointer)(lua_State* L, int idx) __attribute__((noplt));
LUA_API size_t(lua_objlen)(lua_State* L, int idx) __attribute__((noplt));
LUA_API lua_Number(lua_tonumberx)(lua_State* L, int idx, int* isnum) __attribute__((noplt));
LUA_API void(lua_pushinteger)(lua_State* L, lua_Integer n) __attribute__((noplt));
LUA_API void(lua_pushnumber)(lua_State* L, lua_Number n) __attribute__((noplt));
LUA_API void(lua_pushboolean)(lua_State* L, int b) __attribute__((noplt));
}
#endif

#include <exception>
#include <new>
#include <string>
#include <type_traits>

namespace luabinder {

// The engine's side of a generated entry.
class NativeCall {
public:
    // Runs Body::call(lua, data) for the Lua thread `state`. Returns the result count, or -1 with
    // the error text pushed as the frame's only value. A body of an exact frame leaves nothing but
    // its results; any other leaves them on the frame's top.
    template <class Body> static int run(lua_State* state)
    {
        void* data = LuaInterface::bindingData(lua_touserdata(state, lua_upvalueindex(1)));
        LuaInterface& lua = g_lua;
        LuaStateSwitch thread(lua, state);
        try {
            int rets;
            {
                Depth depth(lua);
                rets = Body::call(lua, data);
            }
            // Any other body pushed its results last, whatever it left below them.
            if constexpr (Body::kExactFrame)
                stdext::require(rets == lua_gettop(state), "numRets == g_lua.stackSize()");
            return rets;
        } catch (const std::exception& e) {
            // Kept by the engine, and raised only after the handler is left: a long jump out of
            // it is undefined. The text lives outside this frame so that a call that succeeds
            // makes no string.
            lua.m_callFailure = e.what();
        } catch (...) {
            lua.m_callFailure = "unknown exception";
        }
        return failed(lua);
    }

    static lua_State* state(LuaInterface& lua) { return lua.L; }
    // Exactly count values (at most the 20 a native function is given): surplus ones dropped
    // from the top, missing ones nil.
    static void fitFrame(LuaInterface& lua, int count)
    {
        if (lua_gettop(lua.L) != count)
            lua_settop(lua.L, count);
    }
    static unsigned receiverEpoch(const LuaInterface& lua) { return lua.m_receiverEpoch; }
    static const void*& checkedBlock(LuaInterface& lua) { return lua.m_checkedBlock; }

private:
    // The failure kept by run pushed as the frame's only value; -1.
    [[gnu::cold]] [[gnu::noinline]] static int failed(LuaInterface& lua)
    {
        std::string error;
        error.swap(lua.m_callFailure);
        lua.pushCallFailure(error);
        return -1;
    }

    struct Depth {
        explicit Depth(LuaInterface& lua)
            : m_lua(lua)
        {
            ++m_lua.m_nativeCallDepth;
        }
        ~Depth() { --m_lua.m_nativeCallDepth; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
        LuaInterface& m_lua;
    };
};

// The Lua function of a binding. The error is raised here, where no native object of the call
// is alive any more.
template <class Body> int nativeEntry(lua_State* state)
{
    const int rets = NativeCall::run<Body>(state);
    if (rets < 0) [[unlikely]]
        return lua_error(state);
    return rets;
}

template <class Data> void destroyData(void* data) { static_cast<Data*>(data)->~Data(); }

// Pushes the Lua function running Body on a copy of data. On a failed copy nothing is pushed and
// nothing is counted; the empty block goes with the next collection.
template <class Body, class Data> void pushNativeEntry(LuaInterface& lua, const Data& data)
{
    static_assert(alignof(Data) <= alignof(void*), "a binding's data fits the alignment of a Lua userdata");
    void* block = lua.pushBindingBlock(sizeof(Data));
    try {
        new (block) Data(data);
    } catch (...) {
        lua.pop();
        throw;
    }
    lua.finishBinding(&destroyData<Data>, &nativeEntry<Body>);
}

} // namespace luabinder
