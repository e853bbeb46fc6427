// Messages that change how the client relates to the server and to the world it sees: extended
// opcodes, the aware range, remote viewing and the step one floor down.
#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/objects/Container.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ServerEvents.h"

namespace {

constexpr uint8_t kEnableExtendedOpcodes = 0;
constexpr uint8_t kExtendedPingBack = 2;
constexpr uint8_t kRemoteViewStart = 0;
// The deepest floor from which a step down still reads a floor of its own.
constexpr int kLastFloorWithFloorBelow = 12;

// Half of a view's extent on each side of the centre; an even extent has one square more on the
// right or bottom side.
void split(int extent, int32_t& before, int32_t& after)
{
    after = extent / 2;
    before = extent % 2 == 0 ? extent / 2 - 1 : extent / 2;
}

} // namespace

// 50: u8 sub-opcode, string buffer. 0 switches extended opcodes on, 2 is the server's answer to
//     the client's ping, every other one goes to scripts with its buffer.
void ProtocolGame::parseExtendedOpcode(const InputMessagePtr& msg)
{
    const uint8_t opcode = msg->getU8();
    const std::string buffer = msg->getString();
    if (opcode == kEnableExtendedOpcodes)
        enableExtendedOpcodes(true);
    else if (opcode == kExtendedPingBack)
        parsePingBack();
    else
        callScriptField("onExtendedOpcode", static_cast<int>(opcode), buffer);
}

// 51: u8 width, u8 height of the area the map keeps around its centre
void ProtocolGame::parseMapChangeAwareRange(const InputMessagePtr& msg)
{
    const int width = msg->getU8();
    const int height = msg->getU8();
    // An empty extent would give a view with a negative side and no squares.
    if (width == 0 || height == 0) {
        g_logger.logWithTrace(
            Fw::LogError, stdext::format("aware range of %d x %d ignored", width, height), "ProtocolGame::parseMapChangeAwareRange");
        return;
    }
    AwareRange range;
    split(width, range.left, range.right);
    split(height, range.top, range.bottom);
    g_map.setAwareRange(range);
    g_map.removeUnawareThings();
    g_lua.callGlobalHandler("g_game", "onMapChangeAwareRange", width, height);
}

// 66: u8 mode; mode 0 (start): u32 view value, u16 count, count creature records; any other
//     mode (stop): u32 local player id; then position and the map description around it
void ProtocolGame::parseRemoteViewing(const InputMessagePtr& msg)
{
    g_map.cleanDynamicThings();
    for (const auto& [id, container] : ServerEvents::current().getContainers()) {
        if (!container)
            continue;
        container->setClosed(true);
        container->callScriptField("onClose", container->getOpenValue());
    }
    ServerEvents::current().clearContainers();

    const uint8_t mode = msg->getU8();
    if (mode == kRemoteViewStart) {
        const uint32_t value = msg->getU32();
        ServerEvents::current().setRemoteView(true, value);
        // Each record carries its own marker; the creatures reach the map through the reader.
        const int count = msg->getU16();
        for (int i = 0; i < count; ++i)
            getCreature(msg, 0);
        g_lua.callGlobalHandler("g_game", "onRemoteViewingStart");
    } else {
        ServerEvents::current().setRemoteView(false, 0);
        const uint32_t playerId = msg->getU32();
        if (m_localPlayer)
            m_localPlayer->setId(playerId);
        g_lua.callGlobalHandler("g_game", "onRemoteViewingStop");
    }

    const Position pos = getPosition(msg);
    g_map.setCentralPosition(pos);
    const AwareRange& range = g_map.getAwareRange();
    setMapDescription(msg, pos.x - range.left, pos.y - range.top, pos.z, range.horizontal(), range.vertical());
}

// 191: [old centre with feature 31], then the floors that come into view one floor down: from the
//      ground floor floors 8 to 10, underground the floor three below the old one.
void ProtocolGame::parseFloorChangeDown(const InputMessagePtr& msg)
{
    const Position old = centralPositionOf(msg);
    if (old.z >= Map::kMaxZ) {
        // There is no floor below the deepest; the centre must stay on the map.
        g_logger.logWithTrace(Fw::LogError, "floor change down from the deepest floor", "ProtocolGame::parseFloorChangeDown");
        return;
    }
    const AwareRange& range = g_map.getAwareRange();
    const int x = old.x - range.left;
    const int y = old.y - range.top;
    if (old.z == Map::kSeaFloor) {
        int skip = 0;
        for (int offset = -1; offset >= -3; --offset)
            skip = setFloorDescription(msg, x, y, old.z - offset, range.horizontal(), range.vertical(), offset, skip);
    } else if (old.z > Map::kSeaFloor && old.z <= kLastFloorWithFloorBelow) {
        setFloorDescription(msg, x, y, old.z + 3, range.horizontal(), range.vertical(), -3, 0);
    }
    g_map.setCentralPosition(Position(old.x - 1, old.y - 1, static_cast<uint8_t>(old.z + 1)));
}
