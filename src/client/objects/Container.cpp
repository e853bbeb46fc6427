/*
 * Mirrors one page of a container: m_items holds the entries of the page that starts at
 * m_firstIndex, while m_size counts the items of all pages. The add, update and remove handlers
 * subtract m_firstIndex from a slot to get the index within the page, then change the list and
 * tell the scripts.
 */
#include "client/objects/Container.h"

#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"

Container::Container(int id, int capacity, const std::string& name, const ItemPtr& containerItem, bool hasParent, bool isUnlocked,
    bool hasPages, int containerSize, int firstIndex)
    : m_id(id)
    , m_capacity(capacity)
    , m_containerItem(containerItem)
    , m_name(name)
    , m_hasParent(hasParent)
    , m_unlocked(isUnlocked)
    , m_hasPages(hasPages)
    , m_size(containerSize)
    , m_firstIndex(firstIndex)
{
}

ItemPtr Container::getItem(int index) const
{
    if (index < 0 || index >= getItemsCount())
        return nullptr;
    return m_items[static_cast<size_t>(index)];
}

ItemPtr Container::findItemById(uint32_t itemId, int subType) const
{
    for (const ItemPtr& item : m_items) {
        // Null entries are skipped, and a subType of -1 matches any.
        if (item && item->getId() == itemId && (subType == -1 || item->getSubType() == subType))
            return item;
    }
    return nullptr;
}

void Container::setItems(const std::vector<ItemPtr>& items)
{
    // Only the page is replaced; m_size keeps its value.
    m_items.assign(items.begin(), items.end());
    updateItemsPositions();
}

void Container::onAddItem(const ItemPtr& item, int slot)
{
    const int index = slot - m_firstIndex;
    ++m_size;
    // With a capacity of 20 and m_firstIndex 20, slot 45 gives index 25, so only the total grows.
    if (m_hasPages && index > m_capacity) {
        // The item lies on another page.
        callScriptField("onSizeChange", m_size);
        return;
    }
    // The server only ever adds at the front of a page or behind its last item.
    if (index == 0)
        m_items.push_front(item);
    else
        m_items.push_back(item);
    updateItemsPositions();
    callScriptField("onSizeChange", m_size);
    callScriptField("onAddItem", index, item);
}

void Container::onUpdateItem(int slot, const ItemPtr& item)
{
    const int index = slot - m_firstIndex;
    if (index < 0 || index >= getItemsCount()) {
        g_logger.logWithTrace(Fw::LogError, "slot not found", "Container::onUpdateItem");
        return;
    }
    // Holds the replaced item alive until the script has received it.
    const ItemPtr oldItem = m_items[static_cast<size_t>(index)];
    m_items[static_cast<size_t>(index)] = item;
    if (item)
        item->setPosition(getSlotPosition(index));
    callScriptField("onUpdateItem", index, item, oldItem);
}

void Container::onRemoveItem(int slot, const ItemPtr& lastItem)
{
    const int index = slot - m_firstIndex;
    // Comes before the range check because, with pages, a slot past the loaded items is a valid
    // removal that changes only the total.
    if (m_hasPages && index >= getItemsCount()) {
        --m_size;
        callScriptField("onSizeChange", m_size);
        return;
    }
    if (index < 0 || index >= getItemsCount()) {
        g_logger.logWithTrace(Fw::LogError, "slot not found", "Container::onRemoveItem");
        return;
    }
    const ItemPtr removed = m_items[static_cast<size_t>(index)];
    m_items.erase(m_items.begin() + index);
    // onAddItem raises m_size for an item already included, so one decrement undoes that and the
    // next records the removal: 30 becomes 31, 30, then 29. Scripts get onSizeChange with 31 first
    // and 29 last.
    if (lastItem) {
        // The next page's first item moves up into the freed last slot; it was counted already.
        onAddItem(lastItem, m_capacity + m_firstIndex - 1);
        --m_size;
    }
    --m_size;
    // Entries behind the erased one have moved down an index, so their positions are set anew.
    updateItemsPositions();
    callScriptField("onSizeChange", m_size);
    callScriptField("onRemoveItem", index, removed);
}

void Container::updateItemsPositions()
{
    for (size_t index = 0; index < m_items.size(); ++index)
        if (m_items[index])
            m_items[index]->setPosition(getSlotPosition(static_cast<int>(index)));
}
