#include "LuaObject.h"

#include <framework/luaengine/LuaInterface.h>
#include <framework/stdext/demangle.h>

#include <typeinfo>

LuaObject::~LuaObject()
{
    releaseLuaFieldsTable();
}

void LuaObject::releaseLuaFieldsTable()
{
    // After the state is closed the reference is simply forgotten: it died with the state.
    if (m_fieldsRef != -1 && g_lua.isInitialized())
        g_lua.releaseRef(m_fieldsRef);
    m_fieldsRef = -1;
}

void LuaObject::storeField(const std::string& key)
{
    if (m_fieldsRef == -1) {
        g_lua.createTable();
        m_fieldsRef = g_lua.makeRef();
    }
    g_lua.pushRef(m_fieldsRef);
    g_lua.insert(-2);
    g_lua.setField(key);
    g_lua.pop();
}

void LuaObject::pushFieldsTable()
{
    if (m_fieldsRef == -1)
        g_lua.pushNil();
    else
        g_lua.pushRef(m_fieldsRef);
}

void LuaObject::pushClassMetatable()
{
    g_lua.pushClassMetatable(*this);
}

std::string LuaObject::getClassName()
{
    return stdext::demangle_class(typeid(*this));
}
