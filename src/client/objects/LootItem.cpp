#include "client/objects/LootItem.h"

LootItemPtr LootItem::create(int clientId)
{
    LootItemPtr item(new LootItem);
    item->setId(static_cast<uint32_t>(clientId));
    return item;
}

ItemPtr LootItem::clone()
{
    // A clone stays a loot item with its own copy of the texts.
    LootItemPtr item(new LootItem);
    item->copyFrom(*this);
    item->m_infoMap = m_infoMap;
    return item;
}
