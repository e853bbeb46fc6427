// The player's stash and the guild's stash, shown as containers whose items come in a record of
// their own: id, count and a custom name. The guild stash adds its history.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/objects/Container.h"
#include "client/objects/SessionLink.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ServerEvents.h"

#include <array>
#include <string>
#include <tuple>
#include <vector>

namespace {

const auto kContainerPagination = static_cast<Kzn::GameFeature>(40);

// Stash items cannot be moved like the player's own.
constexpr int kStashLockState = 6;

int readSlot(const InputMessagePtr& msg) { return g_gameConfig.getFeature(kContainerPagination) ? msg->getU16() : msg->getU8(); }

} // namespace

// u16 item id, u16 count, string name (shown instead of the type's name unless empty).
ItemPtr ProtocolGame::getStashItem(const InputMessagePtr& msg)
{
    const uint16_t id = msg->getU16();
    const uint16_t count = msg->getU16();
    const std::string name = msg->getString();
    ItemPtr item = Item::create(id);
    item->setCount(count);
    item->setName(name);
    item->setLockState(kStashLockState);
    return item;
}

// 192: u8 sub-type; 0 open, 1 update, 2 remove, 3 add; the others carry nothing.
void ProtocolGame::parseStash(const InputMessagePtr& msg) { parseStashSubType(msg, false); }

// 195: u8 sub-type; 0 open, 1 to 3 as the stash's, 4 history; the others carry nothing.
void ProtocolGame::parseGuildStash(const InputMessagePtr& msg) { parseStashSubType(msg, true); }

void ProtocolGame::parseStashSubType(const InputMessagePtr& msg, bool guildStash)
{
    using Handler = void (ProtocolGame::*)(const InputMessagePtr&);
    static const std::array<Handler, 5> stash = { &ProtocolGame::parseStashOpen, &ProtocolGame::parseStashUpdateItem,
        &ProtocolGame::parseStashRemoveItem, &ProtocolGame::parseStashAddItem, nullptr };
    static const std::array<Handler, 5> guild = { &ProtocolGame::parseGuildStashOpen, &ProtocolGame::parseStashUpdateItem,
        &ProtocolGame::parseStashRemoveItem, &ProtocolGame::parseStashAddItem, &ProtocolGame::parseGuildStashHistory };
    const uint8_t subType = msg->getU8();
    const auto& handlers = guildStash ? guild : stash;
    if (subType < handlers.size() && handlers[subType])
        (this->*handlers[subType])(msg);
}

void ProtocolGame::parseStashOpen(const InputMessagePtr& msg) { openStash(msg, false); }

void ProtocolGame::parseGuildStashOpen(const InputMessagePtr& msg) { openStash(msg, true); }

// u8 id, u16 container item id, string name, u8 capacity; with pagination u16 size, u16 first
// index; u8 item count, stash items.
void ProtocolGame::openStash(const InputMessagePtr& msg, bool guildStash)
{
    const int containerId = msg->getU8();
    ItemPtr containerItem = Item::create(msg->getU16());
    containerItem->setStash(true);
    const std::string name = msg->getString();
    const int capacity = msg->getU8();
    int containerSize = 0;
    int firstIndex = 0;
    if (g_gameConfig.getFeature(kContainerPagination)) {
        containerSize = msg->getU16();
        firstIndex = msg->getU16();
    }
    std::vector<ItemPtr> items;
    for (int count = msg->getU8(), i = 0; i < count; ++i)
        items.push_back(getStashItem(msg));
    ServerEvents::current().processOpenContainer(
        containerId, containerItem, name, capacity, true, items, true, false, containerSize, firstIndex, 0, !guildStash, guildStash);
}

// u8 id, slot (u16 with pagination, else u8), stash item.
void ProtocolGame::parseStashUpdateItem(const InputMessagePtr& msg)
{
    const int containerId = msg->getU8();
    const int slot = readSlot(msg);
    const ItemPtr item = getStashItem(msg);
    if (const auto container = SessionLink::current().getContainer(containerId))
        container->onUpdateItem(slot, item);
}

// u8 id; with pagination u16 slot, u16 marker and, when it is not 0, the stash item that moves
// into view; without it u8 slot.
void ProtocolGame::parseStashRemoveItem(const InputMessagePtr& msg)
{
    const int containerId = msg->getU8();
    const int slot = readSlot(msg);
    ItemPtr lastItem;
    if (g_gameConfig.getFeature(kContainerPagination) && msg->getU16() != 0)
        lastItem = getStashItem(msg);
    if (const auto container = SessionLink::current().getContainer(containerId))
        container->onRemoveItem(slot, lastItem);
}

// u8 id, u16 slot with pagination (else slot 0), stash item.
void ProtocolGame::parseStashAddItem(const InputMessagePtr& msg)
{
    const int containerId = msg->getU8();
    const int slot = g_gameConfig.getFeature(kContainerPagination) ? msg->getU16() : 0;
    const ItemPtr item = getStashItem(msg);
    if (const auto container = SessionLink::current().getContainer(containerId))
        container->onAddItem(item, slot);
}

// u16 count, records of u16 a, u64 b, string, string, u16 c, u16 d; scripts get each numbered
// from 0 in wire order in front of its fields.
void ProtocolGame::parseGuildStashHistory(const InputMessagePtr& msg)
{
    using Record = std::tuple<int, int, double, std::string, std::string, int, int>;
    std::vector<Record> records;
    const int count = msg->getU16();
    for (int i = 0; i < count; ++i) {
        const int a = msg->getU16();
        const auto b = static_cast<double>(msg->getU64());
        std::string first = msg->getString();
        std::string second = msg->getString();
        const int c = msg->getU16();
        const int d = msg->getU16();
        records.emplace_back(i, a, b, std::move(first), std::move(second), c, d);
    }
    g_lua.callGlobalHandler("g_game", "onGuildStashHistory", records);
}
