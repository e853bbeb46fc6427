#pragma once

#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/net/InputMessage.h"

#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/Position.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"

namespace embr::bench {

// What a protocol benchmark reads its messages into: the script classes that parsing meets (the
// callbacks look for handlers along them), an empty map centred where the messages place the
// player, and the message modes of the protocol version.
inline void openProtocolWorld(const Position& centre)
{
    g_lua.exposeClass<Thing, LuaObject>();
    g_lua.exposeClass<Item, Thing>();
    g_lua.exposeClass<Creature, Thing>();
    g_lua.exposeClass<InputMessage, LuaObject>();
    g_lua.exposeClass<Protocol, LuaObject>();
    g_lua.exposeClass<ProtocolGame, Protocol>();
    g_map.clean();
    g_map.resetAwareRange();
    g_map.setCentralPosition(centre);
    Proto::buildMessageModesMap();
}

} // namespace embr::bench
