#pragma once

#include "framework/luaengine/luabinder/MemberCaller.h"
#include "framework/luaengine/luavaluecasts.h"

namespace luabinder {

// Target of a member that works on the Lua stack itself, int (C::*)(LuaInterface*): the object
// is the first value; the values after it are dropped, so what the member leaves is exactly what
// it returns. A nil object, or one of a class the member does not serve, is refused as every
// method call on nil is; a value that is no object at all is a cast error.
template <class C> class StackMemberCaller {
public:
    explicit StackMemberCaller(int (C::*member)(LuaInterface*))
        : m_member(member)
    {
    }

    int operator()(LuaInterface* lua) const
    {
        if (lua->stackSize() == 0)
            lua->pushNil();
        stdext::shared_object_ptr<C> object = lua->getAs<stdext::shared_object_ptr<C>>(1);
        lua->clearStack();
        if (!object)
            throwNilObject();
        return (object.get()->*m_member)(lua);
    }

private:
    int (C::*m_member)(LuaInterface*);
};

} // namespace luabinder
