#include "framework/luaengine/luabinder/luabinder.h"

#include "client/Tile.h"
#include "client/bindings/ClientBindingAreas.h"

void registerTileClass() { g_lua.exposeClass<Tile, LuaObject>(); }
