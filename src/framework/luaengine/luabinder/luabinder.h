#pragma once

// The registration templates of LuaInterface and what they build. Only binding code includes
// this: the conversions come with it.

#include "framework/stdext/demangle.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/DirectCallable.h"
#include "framework/luaengine/luabinder/FunctionCaller.h"
#include "framework/luaengine/luabinder/LuaCallable.h"
#include "framework/luaengine/luabinder/MemberCaller.h"
#include "framework/luaengine/luabinder/SingletonCaller.h"
#include "framework/luaengine/luabinder/StackMemberCaller.h"
#include "framework/luaengine/luabinder/signatures.h"

#include <string>
#include <type_traits>

namespace luabinder {

// A lambda becomes the Lua-facing callable itself; a function pointer goes through its typed
// callable. Both take and give the same values.
template <class F> LuaCppFunction makeFreeCallable(const F& function)
{
    if constexpr (std::is_function_v<F>)
        return makeLuaCallable(makeFunctionCaller(&function));
    else if constexpr (isFunctionPointer<F>)
        return makeLuaCallable(makeFunctionCaller(function));
    else
        return LuaCppFunction(DirectCallable<F>(function));
}

// A callable of the registrar's own, stored in an owner's table that already exists: a lambda
// or a plain function, called with the values its own parameters take.
template <class F> void exposeTableFunction(const std::string& table, const std::string& field, const F& function)
{
    g_lua.setTableFunction(table, field, makeFreeCallable(function));
}

template <class M> inline constexpr bool isStackMember = std::is_same_v<M, int (MemberTraits<M>::Class::*)(LuaInterface*)>;

} // namespace luabinder

template <class F> void LuaInterface::exposeGlobalFunction(const std::string& name, const F& function)
{
    setGlobalFunction(name, luabinder::makeFreeCallable(function));
}

template <class M, class T>
void LuaInterface::exposeSingletonMethod(const std::string& tableName, const std::string& field, M member, T* instance)
{
    using Class = typename luabinder::MemberTraits<M>::Class;
    static_assert(std::is_base_of_v<Class, T>, "the member belongs to the singleton's class or a base of it");
    setTableFunction(tableName, field, luabinder::makeLuaCallable(luabinder::makeSingletonCaller(member, static_cast<Class*>(instance))));
}

template <class T, class Base> void LuaInterface::exposeClass()
{
    static_assert(std::is_base_of_v<LuaObject, T> && !std::is_same_v<T, LuaObject>, "a script class derives from LuaObject");
    static_assert(
        std::is_base_of_v<Base, T> && std::is_base_of_v<LuaObject, Base>, "the base is LuaObject or a script class T derives from");
    declareClass(stdext::demangle_class<T>(), stdext::demangle_class<Base>());
}

template <class T, class F> void LuaInterface::exposeClassStatic(const std::string& field, const F& function)
{
    setTableFunction(stdext::demangle_class<T>(), field, luabinder::makeFreeCallable(function));
}

template <class T, class M> void LuaInterface::exposeClassMethod(const std::string& field, M member)
{
    static_assert(std::is_member_function_pointer_v<M>, "a class method binds a member function");
    using Class = typename luabinder::MemberTraits<M>::Class;
    static_assert(std::is_base_of_v<Class, T>, "the member belongs to the class or a base of it");
    if constexpr (luabinder::isStackMember<M>)
        setTableFunction(stdext::demangle_class<T>(), field, LuaCppFunction(luabinder::StackMemberCaller<Class>(member)));
    else
        setTableFunction(stdext::demangle_class<T>(), field, luabinder::makeLuaCallable(luabinder::makeMemberCaller(member)));
}
