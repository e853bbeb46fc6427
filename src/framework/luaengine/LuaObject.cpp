/*
 * Hands an object's Lua field table back to its store and names the object's dynamic class.
 */
#include "framework/luaengine/LuaObject.h"

#include "framework/stdext/demangle.h"

#include <typeinfo>

LuaObject::~LuaObject() { releaseLuaFieldsTable(); }

void LuaObject::releaseLuaFieldsTable()
{
    if (m_fieldsRef != -1 && m_fieldStore)
        m_fieldStore->releaseFields(m_fieldsRef);
    // Cleared so the destructor's later call cannot release the table twice.
    m_fieldStore = nullptr;
    m_fieldsRef = -1;
}

std::string LuaObject::getClassName() { return stdext::demangle_class(typeid(*this)); }
