// Map and move messages: the map description around the player, slices of it as the player
// steps, floor changes up, single tiles, transformed, removed and moved things.
#include "framework/stdext/format.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"

// 100: position centre, u8 recentre flag (1 moves the map's centre), map description of the
// aware area around the centre.
void ProtocolGame::parseMapDescription(const InputMessagePtr& msg)
{
    const Position pos = getPosition(msg);
    const uint8_t recentre = msg->getU8();
    if (!m_mapKnown && m_localPlayer)
        m_localPlayer->setPosition(pos);
    if (recentre == 1)
        g_map.setCentralPosition(pos);

    const AwareRange& range = g_map.getAwareRange();
    setMapDescription(msg, pos.x - range.left, pos.y - range.top, pos.z, range.horizontal(), range.vertical());

    // Both run after the whole received message has been read.
    if (!m_mapKnown) {
        g_dispatcher.addEvent([] { g_lua.callGlobalHandler("g_game", "onMapKnown"); });
        m_mapKnown = true;
    }
    g_dispatcher.addEvent([] { g_lua.callGlobalHandler("g_game", "onMapDescription"); });
}

// [position of the old centre with feature 31], else the map's own centre.
Position ProtocolGame::centralPositionOf(const InputMessagePtr& msg)
{
    if (g_gameConfig.getFeature(Proto::feature(Proto::FeatureMapMovePosition)))
        return getPosition(msg);
    return g_map.getCentralPosition();
}

// 101 to 104: [old centre], then the strip that comes into view, one row or one column of the
// aware area on every floor the map description reads.
void ProtocolGame::parseMapMove(const InputMessagePtr& msg, int dx, int dy)
{
    const Position old = centralPositionOf(msg);
    const AwareRange& range = g_map.getAwareRange();
    const Position centre(old.x + dx, old.y + dy, old.z);
    if (dy != 0) {
        const int y = dy < 0 ? centre.y - range.top : centre.y + range.bottom;
        setMapDescription(msg, old.x - range.left, y, old.z, range.horizontal(), 1);
    } else {
        const int x = dx < 0 ? centre.x - range.left : centre.x + range.right;
        setMapDescription(msg, x, old.y - range.top, old.z, 1, range.vertical());
    }
    g_map.setCentralPosition(centre);
}

void ProtocolGame::parseMapMoveNorth(const InputMessagePtr& msg) { parseMapMove(msg, 0, -1); }
void ProtocolGame::parseMapMoveEast(const InputMessagePtr& msg) { parseMapMove(msg, 1, 0); }
void ProtocolGame::parseMapMoveSouth(const InputMessagePtr& msg) { parseMapMove(msg, 0, 1); }
void ProtocolGame::parseMapMoveWest(const InputMessagePtr& msg) { parseMapMove(msg, -1, 0); }

// 190: [old centre], then the floors that come into view one floor up: to the ground floor
// floors 5 to 0, underground the one floor two above the new one.
void ProtocolGame::parseFloorChangeUp(const InputMessagePtr& msg)
{
    const Position old = centralPositionOf(msg);
    if (old.z == 0) {
        // There is no floor above the highest; the centre must stay on the map.
        g_logger.logWithTrace(Fw::LogError, "floor change up from the highest floor", "ProtocolGame::parseFloorChangeUp");
        return;
    }
    const AwareRange& range = g_map.getAwareRange();
    const int newFloor = old.z - 1;
    const int x = old.x - range.left;
    const int y = old.y - range.top;
    if (newFloor == Map::kSeaFloor) {
        int skip = 0;
        for (int nz = 5; nz >= 0; --nz)
            skip = setFloorDescription(msg, x, y, nz, range.horizontal(), range.vertical(), 8 - nz, skip);
    } else if (newFloor > Map::kSeaFloor) {
        setFloorDescription(msg, x, y, newFloor - 2, range.horizontal(), range.vertical(), 3, 0);
    }
    g_map.setCentralPosition(Position(old.x + 1, old.y + 1, static_cast<uint8_t>(newFloor)));
}

// 105: position, tile description; its skip count means nothing here.
void ProtocolGame::parseUpdateTile(const InputMessagePtr& msg)
{
    const Position pos = getPosition(msg);
    setTileDescription(msg, pos);
}

// 106: position, u8 stack position, thing.
void ProtocolGame::parseTileAddThing(const InputMessagePtr& msg)
{
    const Position pos = getPosition(msg);
    const int stackPos = msg->getU8();
    ThingPtr thing = getThing(msg);
    g_map.addThing(thing, pos, stackPos);
}

// 107: mapped thing, replacement thing; both are read whatever happens.
void ProtocolGame::parseTileTransformThing(const InputMessagePtr& msg)
{
    ThingPtr thing = getMappedThing(msg);
    ThingPtr replacement = getThing(msg);
    if (!thing) {
        if (!m_replayPreloading)
            g_logger.logWithTrace(Fw::LogError, "no thing", "ProtocolGame::parseTileTransformThing");
        return;
    }
    const Position pos = thing->getPosition();
    const int stackPos = thing->getStackPos();
    if (!g_map.removeThing(thing)) {
        g_logger.logWithTrace(Fw::LogError, "unable to remove thing", "ProtocolGame::parseTileTransformThing");
        return;
    }
    g_map.addThing(replacement, pos, stackPos);
}

// 108: mapped thing. Logged even while a replay is preloaded.
void ProtocolGame::parseTileRemoveThing(const InputMessagePtr& msg)
{
    ThingPtr thing = getMappedThing(msg);
    if (!thing) {
        g_logger.logWithTrace(Fw::LogError, "no thing", "ProtocolGame::parseTileRemoveThing");
        return;
    }
    if (!g_map.removeThing(thing))
        g_logger.logWithTrace(Fw::LogError, "unable to remove thing", "ProtocolGame::parseTileRemoveThing");
}

// 109: mapped thing (the creature), position destination, u8 move kind (1 dash, else walk).
void ProtocolGame::parseCreatureMove(const InputMessagePtr& msg)
{
    ThingPtr thing = getMappedThing(msg);
    const Position to = getPosition(msg);
    const uint8_t kind = msg->getU8();
    if (!thing || !thing->isCreature()) {
        if (!m_replayPreloading)
            g_logger.logWithTrace(Fw::LogError,
                stdext::format("no creature found to move, pos: %d, %d, %d", to.x, to.y, static_cast<int>(to.z)),
                "ProtocolGame::parseCreatureMove");
        return;
    }
    const CreaturePtr creature = stdext::static_pointer_cast<Creature>(thing);
    if (!g_map.removeThing(creature)) {
        g_logger.logWithTrace(Fw::LogError, "unable to remove creature", "ProtocolGame::parseCreatureMove");
        return;
    }
    if (kind == 1)
        creature->setForceDash(true);
    else
        creature->setForceWalk(true);
    g_map.addThing(creature, to, -1);
}

// 94: string shader name for the whole map view.
void ProtocolGame::parseMapShader(const InputMessagePtr& msg) { g_map.setShaderName(msg->getString()); }

// 130: u8 intensity, u8 colour.
void ProtocolGame::parseWorldLight(const InputMessagePtr& msg)
{
    Light light;
    light.intensity = msg->getU8();
    light.color = msg->getU8();
    g_map.setLight(light);
}
