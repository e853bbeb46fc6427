#pragma once

#include "framework/luaengine/LuaObject.h"

#include "client/objects/Item.h"
#include "client/objects/Position.h"

#include <deque>
#include <string>
#include <vector>

class Container;
using ContainerPtr = stdext::shared_object_ptr<Container>;

// One open container window as the server shows it: the items of the shown page, each knowing
// its slot by its position, and the total size over all pages. Scripts follow every change
// through the container's callbacks.
class Container : public LuaObject {
public:
    Container(int id, int capacity, const std::string& name, const ItemPtr& containerItem, bool hasParent, bool isUnlocked, bool hasPages,
        int containerSize, int firstIndex);

    // (65535, 0x40 | id, slot); ids of 64 and above are sent so although they do not decode back.
    Position getSlotPosition(int slot) const
    {
        return Position(Position::kInvalidCoordinate, m_id | Position::kContainerFlag, static_cast<uint8_t>(slot));
    }

    ItemPtr getItem(int index) const;
    ItemPtr findItemById(uint32_t itemId, int subType) const;
    const std::deque<ItemPtr>& getItems() const { return m_items; }
    int getItemsCount() const { return static_cast<int>(m_items.size()); }

    int getId() const { return m_id; }
    int getCapacity() const { return m_capacity; }
    const ItemPtr& getContainerItem() const { return m_containerItem; }
    const std::string& getName() const { return m_name; }
    bool hasParent() const { return m_hasParent; }
    bool isClosed() const { return m_closed; }
    bool isUnlocked() const { return m_unlocked; }
    bool hasPages() const { return m_hasPages; }
    int getSize() const { return m_size; }
    int getFirstIndex() const { return m_firstIndex; }
    bool isStash() const { return m_isStash; }
    bool isGuildStash() const { return m_isGuildStash; }
    int getOpenValue() const { return m_openValue; }

    void setClosed(bool closed) { m_closed = closed; }
    void setStash(bool stash) { m_isStash = stash; }
    void setGuildStash(bool guildStash) { m_isGuildStash = guildStash; }
    void setOpenValue(int openValue) { m_openValue = openValue; }

    // The items the container opens with, in slot order; raises nothing.
    void setItems(const std::vector<ItemPtr>& items);

    void onAddItem(const ItemPtr& item, int slot);
    void onUpdateItem(int slot, const ItemPtr& item);
    void onRemoveItem(int slot, const ItemPtr& lastItem);

    void updateItemsPositions();

private:
    int m_id;
    int m_openValue = 0;
    int m_capacity;
    ItemPtr m_containerItem;
    std::string m_name;
    bool m_hasParent;
    bool m_closed = false;
    bool m_unlocked;
    bool m_hasPages;
    bool m_isStash = false;
    bool m_isGuildStash = false;
    int m_size;
    int m_firstIndex;
    std::deque<ItemPtr> m_items;
};
