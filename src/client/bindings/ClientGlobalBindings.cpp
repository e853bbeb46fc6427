#include "framework/luaengine/luabinder/luabinder.h"

#include "client/Position.h"
#include "client/bindings/ClientBindingAreas.h"

void registerClientGlobals() { }

void registerPositionClass() { g_lua.exposeClass<Position, LuaObject>(); }
