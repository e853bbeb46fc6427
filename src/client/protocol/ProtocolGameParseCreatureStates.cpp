// Small messages that change one property of a creature the client already knows.
#include "framework/stdext/format.h"
#include "framework/util/Point.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolGame.h"

#include <vector>

namespace {

// The server never sends more catchers than this at once.
constexpr int kMaxTrappers = 8;
// From this client version the speed message carries the base speed before the speed.
constexpr int kBaseSpeedVersion = 1059;

void logMissing(const std::string& text, const char* handler) { g_logger.logWithTrace(Fw::LogError, text, handler); }

// The creature of that id; none, with "could not get creature" logged for the handler, when the
// map does not know it.
CreaturePtr knownCreature(uint32_t id, const char* handler)
{
    CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature)
        logMissing("could not get creature", handler);
    return creature;
}

// Point coordinates of a path step come as 16-bit two's complement.
int signed16(uint16_t value) { return static_cast<int16_t>(value); }

} // namespace

// 141: u32 creature id, u8 light intensity, u8 light colour
void ProtocolGame::parseCreatureLight(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    Light light;
    light.intensity = msg->getU8();
    light.color = msg->getU8();
    if (CreaturePtr creature = knownCreature(id, "ProtocolGame::parseCreatureLight"))
        creature->setLight(light);
}

// 143: u32 creature id, [u16 base speed from client version 1059], u16 speed
void ProtocolGame::parseCreatureSpeed(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const bool hasBaseSpeed = g_gameConfig.getClientVersion() >= kBaseSpeedVersion;
    const uint16_t baseSpeed = hasBaseSpeed ? msg->getU16() : 0;
    const uint16_t speed = msg->getU16();
    CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature)
        return;
    creature->setSpeed(speed);
    if (!hasBaseSpeed)
        return;
    const double oldBaseSpeed = creature->getBaseSpeed();
    if (static_cast<double>(baseSpeed) == oldBaseSpeed)
        return;
    creature->setBaseSpeed(baseSpeed);
    creature->callScriptField("onBaseSpeedChange", static_cast<double>(baseSpeed), oldBaseSpeed);
}

// 144: u32 creature id, u8 skull
void ProtocolGame::parseCreatureSkulls(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t skull = msg->getU8();
    if (CreaturePtr creature = knownCreature(id, "ProtocolGame::parseCreatureSkulls")) {
        creature->setSkull(skull);
        creature->callScriptField("onSkullChange", static_cast<int>(skull));
    }
}

// 145: u32 creature id, u8 shield
void ProtocolGame::parseCreatureShields(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t shield = msg->getU8();
    if (CreaturePtr creature = knownCreature(id, "ProtocolGame::parseCreatureShields")) {
        creature->setShield(shield);
        creature->callScriptField("onShieldChange", static_cast<int>(shield));
    }
}

// 146: u32 creature id, u8 passable (non-zero: others may walk through it)
void ProtocolGame::parseCreatureUnpass(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const bool passable = msg->getU8() != 0;
    if (CreaturePtr creature = knownCreature(id, "ProtocolGame::parseCreatureUnpass"))
        creature->setPassable(passable);
}

// 155: u32 creature id, u32 party id; announced only when it changes
void ProtocolGame::parseCreaturePartyId(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint32_t partyId = msg->getU32();
    CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature) {
        logMissing(stdext::format("no creature with id %u", id), "ProtocolGame::parseCreaturePartyId");
        return;
    }
    const uint32_t old = creature->getPartyId();
    creature->setPartyId(partyId);
    if (old != partyId)
        creature->callScriptField("onPartyChange", partyId);
}

// 148: u32 creature id, u16 helpers, u8 emblem
void ProtocolGame::parsePlayerHelpers(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint16_t helpers = msg->getU16();
    const uint8_t emblem = msg->getU8();
    CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature) {
        logMissing(stdext::format("could not get creature with id %d", id), "ProtocolGame::parsePlayerHelpers");
        return;
    }
    creature->setEmblem(emblem);
    creature->callScriptField("onEmblemChange", static_cast<int>(emblem));
    g_lua.callGlobalHandler("g_game", "onPlayerHelpersUpdate", static_cast<int>(helpers));
}

// 67: u32 creature id, u8 rank, u8 flag (passed on, not kept), u8 rank type
void ProtocolGame::parseCreaturePvpRank(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t rank = msg->getU8();
    const bool flag = msg->getU8() != 0;
    const uint8_t rankType = msg->getU8();
    CreaturePtr creature = knownCreature(id, "ProtocolGame::parseCreaturePvpRank");
    if (!creature)
        return;
    creature->setPvpRank(rank);
    creature->setPvpRankType(rankType);
    creature->callScriptField("onPvpRankChange", static_cast<int>(rank), flag, static_cast<int>(rankType));
}

// 134: u32 creature id, u8 colour index of a square shown for a second
void ProtocolGame::parseCreatureMark(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t color = msg->getU8();
    if (CreaturePtr creature = knownCreature(id, "ProtocolGame::parseCreatureMark"))
        creature->addTimedSquare(color);
}

// 75: u32 creature id, u16 level; the party hears of it even for a creature out of sight
void ProtocolGame::parseCreatureInPartyLevel(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint16_t level = msg->getU16();
    if (CreaturePtr creature = g_map.getCreatureById(id))
        creature->setLevel(level);
    g_lua.callGlobalHandler("g_game", "onCreatureInPartyLevelChange", id, static_cast<int>(level));
}

// 93: u32 creature id, string shader name (a key of g_shaders; empty for none)
void ProtocolGame::parseCreatureShader(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const std::string name = msg->getString();
    if (CreaturePtr creature = g_map.getCreatureById(id))
        creature->setShader(name);
}

// 95: u32 creature id, u16 duration, u8 count, count pairs (i16 y, i16 x) of square offsets
void ProtocolGame::parseCreaturePathMove(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint16_t duration = msg->getU16();
    const uint8_t count = msg->getU8();
    std::vector<Point> offsets;
    offsets.reserve(static_cast<size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
        const int y = signed16(msg->getU16());
        const int x = signed16(msg->getU16());
        offsets.emplace_back(x, y);
    }
    // The path ends back on the creature's own square.
    offsets.emplace_back(0, 0);
    if (CreaturePtr creature = g_map.getCreatureById(id))
        creature->pathMove(duration, offsets);
}

// 135: u8 count, count u32 creature ids
void ProtocolGame::parseTrappers(const InputMessagePtr& msg)
{
    const int count = msg->getU8();
    if (count > kMaxTrappers)
        logMissing("too many trappers", "ProtocolGame::parseTrappers");
    for (int i = 0; i < count; ++i) {
        const uint32_t id = msg->getU32();
        knownCreature(id, "ProtocolGame::parseTrappers");
    }
}

// 68: u32 creature id, u32 value; the client has no use for it
void ProtocolGame::parseCreatureValue(const InputMessagePtr& msg)
{
    msg->getU32();
    msg->getU32();
}
