// The containers the server opens and fills item by item, and the loot it reports: as a container
// view of the loot or as the list of items looted on the player's behalf.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/objects/Container.h"
#include "client/objects/LootItem.h"
#include "client/objects/SessionLink.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ServerEvents.h"

#include <map>
#include <string>
#include <vector>

namespace {

// With it containers are paged: slots are u16 and the open message tells the page.
const auto kContainerPagination = static_cast<Kzn::GameFeature>(40);

constexpr uint8_t kLootContainer = 1;
constexpr uint8_t kAutoLootList = 2;

int readSlot(const InputMessagePtr& msg) { return g_gameConfig.getFeature(kContainerPagination) ? msg->getU16() : msg->getU8(); }

} // namespace

// Items are pushed as they are read: a count the message cannot hold ends in the read error
// before it could size anything.
std::vector<ItemPtr> ProtocolGame::readItems(const InputMessagePtr& msg, int count)
{
    std::vector<ItemPtr> items;
    for (int i = 0; i < count; ++i)
        items.push_back(getItem(msg));
    return items;
}

// Each loot item is followed by u16 attribute count and that many string pairs key, value; a key
// given twice keeps its later value.
std::vector<ItemPtr> ProtocolGame::readLootItems(const InputMessagePtr& msg, int count)
{
    std::vector<ItemPtr> items;
    for (int i = 0; i < count; ++i) {
        const ItemPtr item = getItem(msg, 0, true);
        std::map<std::string, std::string> attributes;
        const int attributeCount = msg->getU16();
        for (int a = 0; a < attributeCount; ++a) {
            std::string key = msg->getString();
            attributes[std::move(key)] = msg->getString();
        }
        item->setInfoMap(attributes);
        items.push_back(item);
    }
    return items;
}

// 110: u8 id, u32 open value, item, string name, u8 capacity, u8 has parent; with pagination u8
//      unlocked, u8 has pages, u16 size, u16 first index; u8 item count, items.
void ProtocolGame::parseOpenContainer(const InputMessagePtr& msg)
{
    const int containerId = msg->getU8();
    const auto openValue = static_cast<int>(msg->getU32());
    const ItemPtr containerItem = getItem(msg);
    const std::string name = msg->getString();
    const int capacity = msg->getU8();
    const bool hasParent = msg->getU8() != 0;
    bool isUnlocked = true;
    bool hasPages = false;
    int containerSize = 0;
    int firstIndex = 0;
    if (g_gameConfig.getFeature(kContainerPagination)) {
        isUnlocked = msg->getU8() != 0;
        hasPages = msg->getU8() != 0;
        containerSize = msg->getU16();
        firstIndex = msg->getU16();
    }
    const std::vector<ItemPtr> items = readItems(msg, msg->getU8());
    ServerEvents::current().processOpenContainer(containerId, containerItem, name, capacity, hasParent, items, isUnlocked, hasPages,
        containerSize, firstIndex, openValue, false, false);
}

// 112: u8 id, u16 slot with pagination (else slot 0), item.
void ProtocolGame::parseContainerAddItem(const InputMessagePtr& msg)
{
    const int containerId = msg->getU8();
    const int slot = g_gameConfig.getFeature(kContainerPagination) ? msg->getU16() : 0;
    const ItemPtr item = getItem(msg);
    if (const auto container = SessionLink::current().getContainer(containerId))
        container->onAddItem(item, slot);
}

// 113: u8 id, slot (u16 with pagination, else u8), item.
void ProtocolGame::parseContainerUpdateItem(const InputMessagePtr& msg)
{
    const int containerId = msg->getU8();
    const int slot = readSlot(msg);
    const ItemPtr item = getItem(msg);
    if (const auto container = SessionLink::current().getContainer(containerId))
        container->onUpdateItem(slot, item);
}

// 114: u8 id; with pagination u16 slot, u16 id of the item that moves into view and, when not 0,
//      the rest of its record; without it u8 slot.
void ProtocolGame::parseContainerRemoveItem(const InputMessagePtr& msg)
{
    const int containerId = msg->getU8();
    const int slot = readSlot(msg);
    ItemPtr lastItem;
    if (g_gameConfig.getFeature(kContainerPagination)) {
        if (const int lastItemId = msg->getU16(); lastItemId != 0)
            lastItem = getItem(msg, lastItemId);
    }
    if (const auto container = SessionLink::current().getContainer(containerId))
        container->onRemoveItem(slot, lastItem);
}

// 73: u8 kind. 1: u32 loot value, item, u16 count, loot items; 2: u8 count, loot items; any other
//     kind carries nothing.
void ProtocolGame::parseAutoLootMessage(const InputMessagePtr& msg)
{
    const uint8_t kind = msg->getU8();
    if (kind == kLootContainer) {
        const uint32_t lootValue = msg->getU32();
        const ItemPtr item = getItem(msg);
        const std::vector<ItemPtr> lootItems = readLootItems(msg, msg->getU16());
        ServerEvents::current().processLootMessage(lootValue, item, lootItems);
    } else if (kind == kAutoLootList) {
        const std::vector<ItemPtr> lootItems = readLootItems(msg, msg->getU8());
        g_lua.callGlobalHandler("g_game", "onAutoLootMessage", lootItems);
    }
}
