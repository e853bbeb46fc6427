#pragma once

#include "framework/luaengine/luabinder/callFromLua.h"
#include "framework/luaengine/luabinder/signatures.h"

namespace luabinder {

// A callable object (the registrar's lambdas) as the Lua-facing callable itself, with no typed
// callable between: its call runs the call body for the object's own signature. A lambda
// without captures makes it empty, so it fits in the std::function holding it.
template <class F> class DirectCallable {
public:
    explicit DirectCallable(const F& callable)
        : m_callable(callable)
    {
    }

    int operator()(LuaInterface* lua) const
    {
        using Traits = CallableTraits<F>;
        return callBodyOf<typename Traits::Result>(m_callable, lua, static_cast<typename Traits::Params*>(nullptr));
    }

private:
    F m_callable;
};

} // namespace luabinder
