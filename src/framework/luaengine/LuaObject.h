#pragma once

#include <framework/luaengine/declarations.h>

#include <string>

// Base of the objects scripts can see. Every Lua userdata of an object holds one counted
// reference to it; the object's own Lua fields live in a table that exists from the first
// assignment until the object is destroyed and is shared by all its userdata.
class LuaObject : public stdext::shared_object
{
public:
    LuaObject() = default;
    LuaObject(const LuaObject&) : stdext::shared_object() {}
    LuaObject& operator=(const LuaObject&) { return *this; }
    ~LuaObject() override;

    // Calls the field with the object as first argument (a handler written as a method gets the
    // object as self). R selects the result: void, int (the number of results left on the
    // stack), bool or std::string. A missing handler is silent.
    template<typename R = void, typename... T>
    R callScriptField(const std::string& field, const T&... args);

    // fields[key] = the stack top; pops it.
    void storeField(const std::string& key);
    void releaseLuaFieldsTable();
    // Pushes the fields table, or nil when there is none yet.
    void pushFieldsTable();
    int getFieldsRef() const { return m_fieldsRef; }

    void pushClassMetatable();
    std::string getClassName();
    int getUseCount() const { return ref_count(); }

    LuaObjectPtr asLuaObject() { return LuaObjectPtr(this); }

private:
    int m_fieldsRef = -1;
};

#include <framework/luaengine/LuaInterface.h>

template<typename R, typename... T>
R LuaObject::callScriptField(const std::string& field, const T&... args)
{
    g_lua.pushLuaObject(asLuaObject());
    g_lua.readField(field);
    if (g_lua.isNil()) {
        g_lua.popValues(2);
        if constexpr (!std::is_void_v<R>)
            return R();
        else
            return;
    }
    // handler, self, args...
    g_lua.insert(-2);
    const int numArgs = g_lua.pushValues(args...);
    const int rets = g_lua.callHandlers(numArgs + 1, -1);

    if constexpr (std::is_void_v<R>) {
        if (rets > 0)
            g_lua.popValues(rets);
    } else if constexpr (std::is_same_v<R, int>) {
        return rets;
    } else if constexpr (std::is_same_v<R, bool>) {
        if (rets <= 0)
            return false;
        // One result is the contract; extra ones are dropped so the stack stays balanced.
        const bool result = g_lua.toBoolean(-rets);
        g_lua.popValues(rets);
        return result;
    } else {
        static_assert(std::is_same_v<R, std::string>, "callScriptField gives void, int, bool or std::string");
        if (rets <= 0)
            return std::string();
        std::string result = g_lua.readString(-rets);
        g_lua.popValues(rets);
        return result;
    }
}
