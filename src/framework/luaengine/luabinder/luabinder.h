#pragma once

// The registration templates of LuaInterface and what they build. Only binding code includes
// this: the conversions come with it.

#include "framework/stdext/demangle.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/DirectCallable.h"
#include "framework/luaengine/luabinder/EntryBodies.h"
#include "framework/luaengine/luabinder/FunctionCaller.h"
#include "framework/luaengine/luabinder/LuaCallable.h"
#include "framework/luaengine/luabinder/MemberCaller.h"
#include "framework/luaengine/luabinder/NativeEntry.h"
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

// Pushes the generated entry of a lambda or a plain function (a function type is taken as its
// pointer).
template <class F> void pushFreeEntry(const F& function)
{
    if constexpr (std::is_function_v<F>)
        pushNativeEntry<FreeBody<F*>>(g_lua, &function);
    else
        pushNativeEntry<FreeBody<F>>(g_lua, function);
}

// A callable of the registrar's own, stored in an owner's table that already exists: a lambda
// or a plain function, called with the values its own parameters take.
template <class F> void exposeTableFunction(const std::string& table, const std::string& field, const F& function)
{
    pushFreeEntry(function);
    g_lua.storeTableFunction(table, field);
}

template <class M> inline constexpr bool isStackMember = std::is_same_v<M, int (MemberTraits<M>::Class::*)(LuaInterface*)>;

} // namespace luabinder

template <class F> void LuaInterface::exposeGlobalFunction(const std::string& name, const F& function)
{
    luabinder::pushFreeEntry(function);
    setGlobal(name);
}

template <class M, class T>
void LuaInterface::exposeSingletonMethod(const std::string& tableName, const std::string& field, M member, T* instance)
{
    using Class = typename luabinder::MemberTraits<M>::Class;
    static_assert(std::is_base_of_v<Class, T>, "the member belongs to the singleton's class or a base of it");
    luabinder::pushNativeEntry<luabinder::SingletonBody<M>>(*this, luabinder::SingletonData<M> { member, static_cast<Class*>(instance) });
    storeTableFunction(tableName, field);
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
    const std::string table = stdext::demangle_class<T>();
    luabinder::pushFreeEntry(function);
    storeTableFunction(table, field);
}

template <class T, class M> void LuaInterface::exposeClassMethod(const std::string& field, M member)
{
    static_assert(std::is_member_function_pointer_v<M>, "a class method binds a member function");
    using Class = typename luabinder::MemberTraits<M>::Class;
    static_assert(std::is_base_of_v<Class, T>, "the member belongs to the class or a base of it");
    const std::string table = stdext::demangle_class<T>();
    if constexpr (luabinder::isStackMember<M>)
        luabinder::pushNativeEntry<luabinder::StackMemberBody<Class>>(*this, luabinder::MemberData<M> { member, {} });
    else
        luabinder::pushNativeEntry<luabinder::MemberBody<M>>(*this, luabinder::MemberData<M> { member, {} });
    storeTableFunction(table, field);
}
