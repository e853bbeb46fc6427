#pragma once

#include "framework/stdext/demangle.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/DirectCallable.h"
#include "framework/luaengine/luabinder/EntryBodies.h"
#include "framework/luaengine/luabinder/MemberCaller.h"
#include "framework/luaengine/luabinder/NativeEntry.h"

#include <string>

namespace luabinder {

// A method whose body the registrar writes itself, where no member of the class has the Lua
// name's signature (a field read under another type, an ignored argument): the object comes
// first as for a member binding, and nil, or an object of a class the body does not serve, is
// refused the same way, before the body runs.
template <class T, class R, class... A> LuaCppFunction makeMethodBody(R (*body)(T&, A...))
{
    auto call = [body](const stdext::shared_object_ptr<T>& object, A... args) -> R {
        if (!object)
            throwNilObject();
        return body(*object, args...);
    };
    return LuaCppFunction(DirectCallable<decltype(call)>(call));
}

// Stores such a body in class T's table, which exposeClass made before.
template <class T, class R, class... A> void exposeMethodBody(const std::string& field, R (*body)(T&, A...))
{
    const std::string table = stdext::demangle_class<T>();
    pushNativeEntry<MethodBodyCall<T, R, A...>>(g_lua, MethodBodyData<T, R, A...> { body, {} });
    g_lua.storeTableFunction(table, field);
}

} // namespace luabinder
