#pragma once

#include "framework/luaengine/declarations.h"

#include <string>
#include <string_view>

// Where an object's Lua fields live: the Lua engine, which makes an object's field table on its
// first assignment and hands itself to the object then. The base of the script-visible objects
// thus needs nothing of the Lua state, and the engine's lowest areas can derive from it.
class LuaFieldStore {
public:
    virtual void releaseFields(int fieldsRef) = 0;

protected:
    ~LuaFieldStore() = default;
};

// Base of the objects scripts can see. Every Lua userdata of an object holds one counted
// reference to it; the object's own Lua fields live in a table that exists from the first
// assignment until the object is destroyed and is shared by all its userdata.
class LuaObject : public stdext::shared_object {
public:
    LuaObject() = default;
    LuaObject(const LuaObject&)
        : stdext::shared_object()
    {
    }
    LuaObject& operator=(const LuaObject&) { return *this; }
    ~LuaObject() override;

    // Calls the field with the object as first argument (a handler written as a method gets the
    // object as self). R selects the result: void, int (the number of results left on the
    // stack), bool or std::string. A missing handler is silent. Defined in
    // "framework/luaengine/LuaCallbacks.h", which the sources that raise callbacks include.
    template <typename R = void, typename... T> R callScriptField(std::string_view field, const T&... args);

    void releaseLuaFieldsTable();
    int getFieldsRef() const { return m_fieldsRef; }

    std::string getClassName();
    int getUseCount() const { return ref_count(); }

    LuaObjectPtr asLuaObject() { return LuaObjectPtr(this); }

private:
    friend class LuaInterface;
    void setFieldsTable(LuaFieldStore* store, int fieldsRef)
    {
        m_fieldStore = store;
        m_fieldsRef = fieldsRef;
    }

    LuaFieldStore* m_fieldStore = nullptr;
    int m_fieldsRef = -1;
};
