#include "framework/luaengine/luabinder/luabinder.h"

#include "client/bindings/ClientBindingAreas.h"

void registerGameTable() { g_lua.declareSingleton("g_game"); }
