#pragma once

#include <framework/luaengine/LuaException.h>
#include <framework/luaengine/LuaInterface.h>
#include <framework/luaengine/LuaObject.h>
#include "framework/luaengine/luavaluecasts.h"

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace embr::test {

// Call bodies of the shape the binder templates generate: fix the arity, pop the arguments from
// the last to the first, call, push the result. Enough to bind test classes.
namespace lua_binding {

template<class Tuple, size_t I>
void popArguments(LuaInterface* lua, Tuple& args)
{
    if constexpr (I > 0) {
        std::get<I - 1>(args) = lua->popAs<std::tuple_element_t<I - 1, Tuple>>();
        popArguments<Tuple, I - 1>(lua, args);
    }
}

inline void fixArity(LuaInterface* lua, int count)
{
    while (lua->stackSize() != count) {
        if (lua->stackSize() < count)
            lua->pushNil();
        else
            lua->pop();
    }
}

template<class R, class F, class Tuple>
int callAndPush(F&& call, Tuple& args)
{
    if constexpr (std::is_void_v<R>) {
        std::apply(call, args);
        return 0;
    } else {
        return toLua(std::apply(call, args));
    }
}

} // namespace lua_binding

template<class C, class R, class... A>
LuaCppFunction bindMethod(R (C::*method)(A...))
{
    return [method](LuaInterface* lua) -> int {
        lua_binding::fixArity(lua, 1 + static_cast<int>(sizeof...(A)));
        std::tuple<std::decay_t<A>...> args;
        lua_binding::popArguments<decltype(args), sizeof...(A)>(lua, args);
        auto object = lua->popAs<stdext::shared_object_ptr<C>>();
        if (!object)
            throw LuaException("failed to call a member function because the passed object is nil", -1);
        return lua_binding::callAndPush<R>([&](auto&... a) { return (object.get()->*method)(a...); }, args);
    };
}

template<class R, class... A>
LuaCppFunction bindFunction(R (*function)(A...))
{
    return [function](LuaInterface* lua) -> int {
        lua_binding::fixArity(lua, static_cast<int>(sizeof...(A)));
        std::tuple<std::decay_t<A>...> args;
        lua_binding::popArguments<decltype(args), sizeof...(A)>(lua, args);
        return lua_binding::callAndPush<R>(function, args);
    };
}

// Script-visible classes for the tests: Button derives from Widget, Creature is unrelated.
class Widget : public LuaObject
{
public:
    explicit Widget(int id = 0) : m_id(id) { ++s_alive; }
    ~Widget() override { --s_alive; }

    int getId() { return m_id; }
    void setId(int id) { m_id = id; }
    int add3(int a, int b, int c) { return m_id + a + b + c; }
    virtual std::string kind() { return "widget"; }

    static inline int s_alive = 0;

private:
    int m_id;
};

class Button : public Widget
{
public:
    using Widget::Widget;
    std::string kind() override { return "button"; }
    std::string press() { return "pressed"; }
};

class Creature : public LuaObject
{
public:
    int getId() { return 99; }
};

// A class that was never declared to Lua.
class Unbound : public LuaObject
{
};

inline void registerTestClasses()
{
    g_lua.declareClass("Widget", "LuaObject");
    g_lua.declareClass("Button", "Widget");
    g_lua.declareClass("Creature", "LuaObject");
    g_lua.setTableFunction("Widget", "getId", bindMethod(&Widget::getId));
    g_lua.setTableFunction("Widget", "setId", bindMethod(&Widget::setId));
    g_lua.setTableFunction("Widget", "add3", bindMethod(&Widget::add3));
    g_lua.setTableFunction("Widget", "kind", bindMethod(&Widget::kind));
    g_lua.setTableFunction("Button", "press", bindMethod(&Button::press));
    g_lua.setTableFunction("Creature", "getId", bindMethod(&Creature::getId));
}

} // namespace embr::test
