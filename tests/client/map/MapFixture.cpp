/*
 * Makes the thing classes used by the map tests known to Lua, with Thing first and each further
 * class after its base.
 */
#include "client/map/MapFixture.h"

#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

namespace embr::test {

void MapFixture::exposeClasses()
{
    g_lua.exposeClass<Thing, LuaObject>();
    g_lua.exposeClass<Item, Thing>();
    g_lua.exposeClass<Creature, Thing>();
    g_lua.exposeClass<TestCreature, Creature>();
    g_lua.exposeClass<KindThing, Thing>();
}

} // namespace embr::test
