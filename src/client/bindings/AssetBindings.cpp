#include "framework/luaengine/luabinder/luabinder.h"

#include "client/bindings/ClientBindingAreas.h"

void registerThingsTable() { g_lua.declareSingleton("g_things"); }

void registerSpritesTable() { g_lua.declareSingleton("g_sprites"); }

void registerShadersTable() { g_lua.declareSingleton("g_shaders"); }
