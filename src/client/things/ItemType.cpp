/*
 * Fills an item type from its node: a category byte, four bytes of flags that are passed over,
 * then attributes that each carry an id and a length. The state handed from node to node lets a
 * jump in server ids add null placeholders to the thing type manager.
 */
#include "client/things/ItemType.h"

#include "framework/core/BinaryTree.h"

#include "client/things/GameConfig.h"
#include "client/things/ThingTypeManager.h"

#include <algorithm>

bool ItemType::lowerRemappedServerId(uint16_t& id)
{
    // Both ends are excluded: before version 960, 20001 to 20099 become 1 to 99, while 20000 and
    // 20100 stay as they are.
    const uint16_t base = g_gameConfig.getClientVersion() >= 960 ? 30000 : 20000;
    if (id <= base || id >= base + 100)
        return false;
    id = static_cast<uint16_t>(id - base);
    return true;
}

ItemType::ItemType() = default;

ItemType::~ItemType() = default;

void ItemType::unserialize(const BinaryTreePtr& node, KsbReadState& state)
{
    m_null = false;
    m_category = static_cast<Kzn::ItemCategory>(node->getU8());
    node->getU32(); // flags

    while (node->canRead()) {
        const uint8_t attr = node->getU8();
        if (attr == 0 || attr == 0xFF)
            break;
        const uint16_t length = node->getU16();
        switch (attr) {
        case Kzn::ItemTypeAttrServerId: {
            uint16_t serverId = node->getU16();
            if (!lowerRemappedServerId(serverId))
                fillGap(state, serverId);
            setServerId(serverId);
            // A lowered id is stored here too; being below 100, it keeps the next node from
            // filling a gap.
            state.lastServerId = serverId;
            state.highestServerId = std::max(state.highestServerId, serverId);
            break;
        }
        case Kzn::ItemTypeAttrClientId:
            setClientId(node->getU16());
            break;
        case Kzn::ItemTypeAttrName:
            // The node's getString(0) would read a length of its own.
            setName(length ? node->getString(length) : std::string());
            break;
        case Kzn::ItemTypeAttrWritable:
            m_attribs.set(Kzn::ItemTypeAttrWritable, true);
            node->skip(length);
            break;
        default:
            // Skipping by length keeps the reader aligned on the next attribute.
            node->skip(length);
            break;
        }
    }
}

void ItemType::fillGap(const KsbReadState& state, uint16_t serverId)
{
    // Only forward and only past every id this file stored: a file out of order must neither
    // wrap through the whole id range nor replace its own item types with placeholders.
    if (state.lastServerId < 100 || serverId <= state.lastServerId + 1)
        return;
    // With last id 105, highest 110 and new id 113, only 111 and 112 are added. The 32-bit sum
    // cannot wrap at 65535.
    const uint32_t first = std::max(state.lastServerId, state.highestServerId) + 1u;
    for (uint32_t id = first; id < serverId; ++id) {
        ItemTypePtr placeholder(new ItemType);
        placeholder->setServerId(static_cast<uint16_t>(id));
        g_things.addItemType(placeholder);
    }
}
