#pragma once

#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/luaengine/luabinder/luabinder.h"

#include <string>

namespace embr::test {

// Bindings as the registrars make them, for the tests of every area: a member with the object
// first, a plain function with its own parameters.
template <class M> LuaCppFunction bindMethod(M method) { return luabinder::makeLuaCallable(luabinder::makeMemberCaller(method)); }

template <class R, class... A> LuaCppFunction bindFunction(R (*function)(A...)) { return luabinder::makeFreeCallable(function); }

// Script-visible classes for the tests: Button derives from Widget, Creature is unrelated.
class Widget : public LuaObject {
public:
    explicit Widget(int id = 0)
        : m_id(id)
    {
        ++s_alive;
    }
    ~Widget() override { --s_alive; }

    int getId() { return m_id; }
    void setId(int id) { m_id = id; }
    int add3(int a, int b, int c) { return m_id + a + b + c; }
    virtual std::string kind() { return "widget"; }

    static inline int s_alive = 0;

private:
    int m_id;
};

class Button : public Widget {
public:
    using Widget::Widget;
    std::string kind() override { return "button"; }
    std::string press() { return "pressed"; }
};

class Creature : public LuaObject {
public:
    int getId() { return 99; }
};

// A class that was never declared to Lua.
class Unbound : public LuaObject { };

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
