/*
 * Registers the game object, message and protocol classes with the Lua state, each together with
 * its base, plus the few getters scripts call on them. ProtocolFixture::SetUp runs it before it
 * pushes a protocol to Lua.
 */
#include "client/protocol/ProtocolFixture.h"

#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/Monster.h"
#include "client/objects/Npc.h"
#include "client/objects/Player.h"
#include "client/protocol/ProtocolLogin.h"

namespace embr::test {

void ProtocolFixture::exposeClasses()
{
    g_lua.exposeClass<Thing, LuaObject>();
    g_lua.exposeClass<Item, Thing>();
    g_lua.exposeClass<Creature, Thing>();
    g_lua.exposeClass<Player, Creature>();
    g_lua.exposeClass<Monster, Creature>();
    g_lua.exposeClass<Npc, Creature>();
    g_lua.exposeClass<LocalPlayer, Player>();
    g_lua.exposeClass<InputMessage, LuaObject>();
    g_lua.exposeClass<Protocol, LuaObject>();
    g_lua.exposeClass<ProtocolGame, Protocol>();
    g_lua.exposeClass<RecordingProtocolGame, ProtocolGame>();
    g_lua.exposeClass<ProtocolLogin, Protocol>();
    // The callbacks made by watchCreatures call self:getId(), so this getter must be reachable
    // from the classes derived from Creature too, LocalPlayer among them.
    g_lua.exposeClassMethod<Creature>("getId", &Creature::getId);
    g_lua.exposeClassMethod<InputMessage>("getU8", &InputMessage::getU8);
    g_lua.exposeClassMethod<InputMessage>("getU16", &InputMessage::getU16);
    g_lua.exposeClassMethod<InputMessage>("getString", &InputMessage::getString);
}

} // namespace embr::test
