#include "framework/luaengine/luabinder/luabinder.h"

#include "client/CreatureType.h"
#include "client/House.h"
#include "client/Spawn.h"
#include "client/Town.h"
#include "client/bindings/ClientBindingAreas.h"

void registerHousesTable() { g_lua.declareSingleton("g_houses"); }

void registerTownsTable() { g_lua.declareSingleton("g_towns"); }

void registerMapTable() { g_lua.declareSingleton("g_map"); }

void registerMinimapTable() { g_lua.declareSingleton("g_minimap"); }

void registerCreaturesTable() { g_lua.declareSingleton("g_creatures"); }

void registerHouseClass() { g_lua.exposeClass<House, LuaObject>(); }

void registerSpawnClass() { g_lua.exposeClass<Spawn, LuaObject>(); }

void registerTownClass() { g_lua.exposeClass<Town, LuaObject>(); }

void registerCreatureTypeClass() { g_lua.exposeClass<CreatureType, LuaObject>(); }
