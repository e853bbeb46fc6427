#pragma once

#include "framework/luaengine/luabinder/callFromLua.h"

#include <functional>

namespace luabinder {

// The Lua-facing callable of a typed binding: it owns a copy of the typed callable and runs the
// call body on it. Being larger than a std::function's own room, it lives in a block of its own,
// made once at registration; a call allocates nothing.
template <class Signature> class LuaCallable;

template <class R, class... P> class LuaCallable<R(P...)> {
public:
    explicit LuaCallable(const std::function<R(P...)>& typed)
        : m_typed(typed)
    {
    }

    int operator()(LuaInterface* lua) const { return callFromLua(m_typed, lua); }

    const std::function<R(P...)>& typed() const { return m_typed; }

private:
    std::function<R(P...)> m_typed;
};

// An empty typed callable is taken as it is: calling the result then fails with
// std::bad_function_call. The argument is left as it was; on a failed allocation nothing stays
// allocated.
template <class R, class... P> LuaCppFunction makeLuaCallable(const std::function<R(P...)>& typed)
{
    return LuaCppFunction(LuaCallable<R(P...)>(typed));
}

} // namespace luabinder
