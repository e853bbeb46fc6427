// The chests a player opens once: the server keeps which of them each player has opened and
// tells the client, which shows an opened chest in their place and plays the opening of a chest
// on screen.
#include "framework/net/InputMessage.h"

#include "client/objects/Item.h"
#include "client/objects/LocalPlayer.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/protocol/ProtocolGame.h"

namespace {

// A chest's record in the local player's table: flag n is bit n; flag 0 is "opened", which the
// tile reader turns into the opened chest.
constexpr uint8_t kOpenedFlag = 1;
constexpr int kChestFlags = 4;
constexpr uint8_t kStateOpened = 1;
constexpr uint16_t kClosedChest = 22722;

} // namespace

// 201: u16 count x {u16 key, u8 state}; state 1 is an opened chest. Records of other keys stay.
void ProtocolGame::parseChestStates(const InputMessagePtr& msg)
{
    const int count = msg->getU16();
    for (int i = 0; i < count; ++i) {
        const uint16_t key = msg->getU16();
        const uint8_t state = msg->getU8();
        if (m_localPlayer)
            m_localPlayer->setChestState(key, state == kStateOpened ? kOpenedFlag : 0);
    }
}

// 202: u16 key, u8 flag index, u8 value, position. Only a known chest's flags change; opening
//      flag 0 plays the opening of the closed chest on top of that square, known or not.
void ProtocolGame::parseChestStateChange(const InputMessagePtr& msg)
{
    const uint16_t key = msg->getU16();
    const int flag = msg->getU8();
    const bool value = msg->getU8() != 0;
    const Position position = getPosition(msg);

    if (m_localPlayer && flag < kChestFlags) {
        const auto& chests = m_localPlayer->getChestStates();
        if (const auto it = chests.find(key); it != chests.end()) {
            const auto bit = static_cast<uint8_t>(1 << flag);
            m_localPlayer->setChestState(key, value ? it->second | bit : it->second & ~bit);
        }
    }

    if (flag != 0 || !value)
        return;
    const TilePtr& tile = g_map.getTile(position);
    if (!tile)
        return;
    const ThingPtr top = tile->getTopThing();
    if (top && top->isItem() && static_cast<Item*>(top.get())->getId() == kClosedChest)
        static_cast<Item*>(top.get())->startIdCycle();
}
