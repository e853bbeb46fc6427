#include "framework/luaengine/luabinder/luabinder.h"

#include "client/Creature.h"
#include "client/LocalPlayer.h"
#include "client/Monster.h"
#include "client/Npc.h"
#include "client/Player.h"
#include "client/bindings/ClientBindingAreas.h"

void registerCreatureClass() { g_lua.exposeClass<Creature, Thing>(); }

void registerPlayerClasses()
{
    g_lua.exposeClass<Player, Creature>();
    g_lua.exposeClass<Npc, Creature>();
    g_lua.exposeClass<Monster, Creature>();
    g_lua.exposeClass<LocalPlayer, Player>();
}
