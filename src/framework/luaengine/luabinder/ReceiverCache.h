#pragma once

#include "framework/stdext/demangle.h"
#include "framework/luaengine/LuaException.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/NativeEntry.h"
#include "framework/luaengine/luavaluecasts.h"

#include <lua.hpp>

#include <type_traits>

namespace luabinder {

// The class metatables a method binding has met on receivers it serves. A userdata with one of
// them holds an object of one dynamic class derived from the method's: the engine vouches for
// that when the metatable is learnt (LuaInterface::exclusiveMetatable) and moves to a new epoch
// when a second class comes to share a metatable, which empties every cache. So a receiver of a
// known class is taken after one metatable comparison, with no search of the class tree.
struct ReceiverCache {
    static constexpr int kWays = 4;

    bool holds(const void* metatable, unsigned currentEpoch) const
    {
        if (epoch != currentEpoch)
            return false;
        for (const void* known : metatables) {
            if (known == metatable)
                return true;
        }
        return false;
    }

    void learn(const void* metatable, unsigned currentEpoch)
    {
        if (epoch != currentEpoch) {
            for (const void*& known : metatables)
                known = nullptr;
            epoch = currentEpoch;
        }
        // The newest first; the oldest goes.
        for (int i = kWays - 1; i > 0; --i)
            metatables[i] = metatables[i - 1];
        metatables[0] = metatable;
    }

    const void* metatables[kWays] = {};
    unsigned epoch = 0;
};

// The receiver the cache does not know: found as every object argument is, and its metatable
// learnt where the engine vouches for it.
template <class C> [[gnu::noinline]] C* searchReceiver(LuaInterface& lua, ReceiverCache& cache)
{
    LuaObject* held;
    if (!lua.readObjectOrNil(1, held)) [[unlikely]]
        throw LuaBadValueCastException(lua.typeNameAt(1), stdext::type_name<stdext::shared_object_ptr<C>>());
    C* object = luavaluecasts_detail::castObject<C>(held);
    if constexpr (requires(LuaObject * base) { static_cast<C*>(base); }) {
        // Learnt only where the plain conversion gives the same object as the search did.
        if (object && static_cast<C*>(held) == object) {
            if (const void* metatable = lua.exclusiveMetatable(1, *held))
                cache.learn(metatable, NativeCall::receiverEpoch(lua));
        }
    }
    return object;
}

// The block of the object userdata at the frame's first value, whose metatable is given, when
// the cache knows that metatable; null otherwise. The size that tells an object's block from
// another userdata given the metatable by hand is asked once for the userdata met last.
[[gnu::always_inline]] inline LuaObject** knownBlock(
    lua_State* state, const void* metatable, const ReceiverCache& cache, unsigned epoch, const void*& checkedBlock)
{
    if (!cache.holds(metatable, epoch))
        return nullptr;
    void* block = lua_touserdata(state, 1);
    if (block != checkedBlock) [[unlikely]] {
        if (lua_objlen(state, 1) != sizeof(LuaObject*))
            return nullptr;
        checkedBlock = block;
    }
    return static_cast<LuaObject**>(block);
}

// The receiver at the frame's first value when its metatable is one the cache knows: the object
// of an object block (null for a collected one), or null for anything the full search must see.
// The metatable stays pushed.
template <class C>
[[gnu::always_inline]] inline C* knownReceiver(lua_State* state, const ReceiverCache& cache, unsigned epoch, const void*& checkedBlock)
{
    if constexpr (requires(LuaObject * base) { static_cast<C*>(base); }) {
        if (lua_getmetatable(state, 1)) {
            if (LuaObject** block = knownBlock(state, lua_topointer(state, -1), cache, epoch, checkedBlock))
                return static_cast<C*>(*block);
        }
    }
    return nullptr;
}

// The receiver C of a method call, the frame's first value: an object of C or of a class derived
// from it, or null for nil, a collected userdata, or an object of an unrelated class (the call
// reports those as a nil object). Any other value is a cast error, as for every parameter.
// keepMetatable: the receiver's metatable may stay pushed, the frame having room to spare.
template <class C> [[gnu::always_inline]] inline C* readReceiver(LuaInterface& lua, ReceiverCache& cache, bool keepMetatable)
{
    if constexpr (requires(LuaObject * base) { static_cast<C*>(base); }) {
        lua_State* state = NativeCall::state(lua);
        if (lua_getmetatable(state, 1)) {
            const void* metatable = lua_topointer(state, -1);
            if (!keepMetatable)
                lua_settop(state, -2);
            if (LuaObject** block = knownBlock(state, metatable, cache, NativeCall::receiverEpoch(lua), NativeCall::checkedBlock(lua)))
                return static_cast<C*>(*block);
        }
    }
    return searchReceiver<C>(lua, cache);
}

} // namespace luabinder
