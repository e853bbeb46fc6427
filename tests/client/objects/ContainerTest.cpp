/*
 * Checks how a container keeps its item list, its total size and its script callbacks in step. The
 * fixture opens a filled container, hands it to Lua and installs callbacks that log each call, so
 * a test can compare both the resulting items and the exact order of notifications. Slots passed
 * to the change methods count from the start of the whole container, while list indexes count from
 * the first shown item. The size is a separate total that may exceed the number of items held.
 */
#include "client/objects/Container.h"

#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/ObjectFixture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// Every container callback appends a line to the global "calls": the name, then its arguments,
// items by client id.
class ContainerTest : public ObjectFixture {
protected:
    // The base setup must succeed first, and a fatal failure there ends this one too. Seven item
    // types are loaded, giving ids 100 to 106, and base classes are exposed before those derived
    // from them. The Lua callbacks need getId to turn items into text.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectFixture::SetUp());
        loadItems({ withFlags({}), withFlags({}), withFlags({}), withFlags({}), withFlags({}), withFlags({}), withFlags({}) });
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_lua.exposeClassMethod<Item>("getId", &Item::getId);
        g_lua.exposeClass<Container, LuaObject>();
    }

    // Builds container 9 without a parent and unlocked, then fills it with ids from 101 upwards.
    // Each added item also raises the size by one, so a given size of 3 with three items ends at
    // 6.
    ContainerPtr open(int capacity, bool hasPages, int size, int firstIndex, int itemCount)
    {
        ContainerPtr container(new Container(9, capacity, "bag", Item::create(kFirstItemId), false, true, hasPages, size, firstIndex));
        for (int i = 0; i < itemCount; ++i)
            container->onAddItem(Item::create(kFirstItemId + 1 + i), firstIndex + i);
        // The callbacks are installed only after the filling, so the log starts empty and holds
        // just what the test itself causes. All of it runs as one chunk because the local function
        // id would not be visible to a second one.
        g_lua.pushValues(container);
        g_lua.setGlobal("container");
        run("calls = {} "
            "local function id(item) return item and tostring(item:getId()) or 'nil' end "
            "container.onSizeChange = function(c, size) calls[#calls + 1] = 'size ' .. size end "
            "container.onAddItem = function(c, index, item) calls[#calls + 1] = 'add ' .. index .. ' ' .. id(item) end "
            "container.onUpdateItem = function(c, index, item, old) calls[#calls + 1] = 'update ' .. index .. ' ' .. id(item) .. ' ' .. "
            "id(old) end "
            "container.onRemoveItem = function(c, index, item) calls[#calls + 1] = 'remove ' .. index .. ' ' .. id(item) end");
        return container;
    }

    static std::vector<std::string> calls()
    {
        // Pushing the global and popping it as a vector leaves the Lua stack as it was.
        g_lua.getGlobal("calls");
        return g_lua.popAs<std::vector<std::string>>();
    }

    static std::vector<uint32_t> idsOf(const Container& container)
    {
        std::vector<uint32_t> ids;
        for (const ItemPtr& item : container.getItems())
            ids.push_back(item->getId());
        return ids;
    }

    // Each item stands at its own slot of this container.
    static void expectSlotPositions(const Container& container)
    {
        for (int index = 0; index < container.getItemsCount(); ++index) {
            SCOPED_TRACE(index);
            // The position encodes the place: 65535 as x, the container id combined with 0x40 as y
            // (0x49 for id 9) and the list index as z. Any insertion or removal therefore has to
            // renumber the items behind it.
            EXPECT_EQ(container.getItem(index)->getPosition(), Position(65535, 0x40 | container.getId(), static_cast<uint8_t>(index)));
        }
    }
};

TEST_F(ContainerTest, StartsEmptyOpenAndWithTheValuesItWasGiven)
{
    const ContainerPtr container(new Container(9, 20, "backpack", Item::create(kFirstItemId), true, false, true, 40, 20));
    EXPECT_EQ(container->getId(), 9);
    EXPECT_EQ(container->getCapacity(), 20);
    EXPECT_EQ(container->getName(), "backpack");
    EXPECT_EQ(container->getContainerItem()->getId(), kFirstItemId);
    EXPECT_TRUE(container->hasParent());
    EXPECT_FALSE(container->isUnlocked());
    EXPECT_TRUE(container->hasPages());
    EXPECT_EQ(container->getSize(), 40);
    EXPECT_EQ(container->getFirstIndex(), 20);
    EXPECT_EQ(container->getItemsCount(), 0);
    EXPECT_FALSE(container->isClosed());
    EXPECT_FALSE(container->isStash());
    EXPECT_FALSE(container->isGuildStash());
    EXPECT_EQ(container->getOpenValue(), 0);
    // The slot goes into z unchanged, without the first index of 20 being added or subtracted.
    EXPECT_EQ(container->getSlotPosition(4), Position(65535, 0x49, 4));
}

TEST_F(ContainerTest, AddPutsSlotZeroInFrontAndEveryOtherSlotAtTheBack)
{
    const ContainerPtr container = open(8, false, 2, 0, 2);
    // Slot 3 is asked for while only two items exist, so the item lands at index 2. The callback
    // still reports 3, the slot requested.
    container->onAddItem(Item::create(kFirstItemId + 5), 3);
    container->onAddItem(Item::create(kFirstItemId + 6), 0);
    EXPECT_EQ(idsOf(*container), (std::vector<uint32_t> { 106, 101, 102, 105 }));
    EXPECT_EQ(container->getSize(), 6);
    expectSlotPositions(*container);
    EXPECT_EQ(calls(), (std::vector<std::string> { "size 5", "add 3 105", "size 6", "add 0 106" }));
}

TEST_F(ContainerTest, AnItemForAnotherPageOnlyChangesTheSize)
{
    // With a first index of 16 and a capacity of 8 the page covers slots 16 to 23, so slot 30 is
    // outside it. The size was 30 + 2 = 32 and becomes 33, with no add callback.
    const ContainerPtr container = open(8, true, 30, 16, 2);
    const int size = container->getSize();
    container->onAddItem(Item::create(kFirstItemId + 5), 30);
    EXPECT_EQ(container->getItemsCount(), 2);
    EXPECT_EQ(container->getSize(), size + 1);
    EXPECT_EQ(calls(), (std::vector<std::string> { "size " + std::to_string(size + 1) }));

    // Removing from beyond the shown page likewise.
    container->onRemoveItem(16 + 5, nullptr);
    EXPECT_EQ(container->getSize(), size);
    EXPECT_EQ(calls().back(), "size " + std::to_string(size));
}

TEST_F(ContainerTest, RemoveWithALastItemRefillsThePageInTheCallbackOrder)
{
    const ContainerPtr container = open(5, true, 9, 0, 5);
    const int size = container->getSize();
    // Item 103 leaves and 106 fills the last place of the page, index 4. The refill counts as an
    // ordinary add, so the size goes from 14 to 15, then drops by two to 13. Scripts thus hear of
    // the add before the removal, and see a size that is briefly too high.
    container->onRemoveItem(2, Item::create(kFirstItemId + 6));
    EXPECT_EQ(idsOf(*container), (std::vector<uint32_t> { 101, 102, 104, 105, 106 }));
    EXPECT_EQ(container->getSize(), size - 1);
    expectSlotPositions(*container);
    EXPECT_EQ(calls(),
        (std::vector<std::string> { "size " + std::to_string(size + 1), "add 4 106", "size " + std::to_string(size - 1), "remove 2 103" }));
}

TEST_F(ContainerTest, RemoveWithoutALastItemShortensTheList)
{
    const ContainerPtr container = open(8, false, 3, 0, 3);
    container->onRemoveItem(0, nullptr);
    EXPECT_EQ(idsOf(*container), (std::vector<uint32_t> { 102, 103 }));
    EXPECT_EQ(container->getSize(), 5);
    expectSlotPositions(*container);
    EXPECT_EQ(calls(), (std::vector<std::string> { "size 5", "remove 0 101" }));
}

TEST_F(ContainerTest, UpdateReplacesTheItemAtItsSlot)
{
    const ContainerPtr container = open(8, false, 3, 10, 3);
    const ItemPtr replacement = Item::create(kFirstItemId + 6);
    // Slot 11 less the first index 10 is list index 1, which is also the index the callback gets.
    // The size stays as it was, so no size callback comes.
    container->onUpdateItem(11, replacement);
    EXPECT_EQ(idsOf(*container), (std::vector<uint32_t> { 101, 106, 103 }));
    EXPECT_EQ(replacement->getPosition(), Position(65535, 0x49, 1));
    EXPECT_EQ(calls(), (std::vector<std::string> { "update 1 106 102" }));
}

TEST_F(ContainerTest, SlotsOutsideTheShownItemsAreLoggedAndChangeNothing)
{
    const ContainerPtr container = open(8, false, 3, 10, 3);
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* function;
    };
    // Slots 9 and 13 become list indexes -1 and 3, just outside the valid range of 0 to 2 on
    // either side.
    const Case cases[] = {
        { "update below", [&] { container->onUpdateItem(9, Item::create(kFirstItemId)); }, "Container::onUpdateItem" },
        { "update past", [&] { container->onUpdateItem(13, Item::create(kFirstItemId)); }, "Container::onUpdateItem" },
        { "remove below", [&] { container->onRemoveItem(9, nullptr); }, "Container::onRemoveItem" },
        { "remove past", [&] { container->onRemoveItem(13, Item::create(kFirstItemId)); }, "Container::onRemoveItem" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case keeps a message from an earlier one from satisfying the
        // checks.
        LogCapture log;
        c.change();
        EXPECT_TRUE(log.contains("slot not found"));
        EXPECT_TRUE(log.contains(c.function));
        EXPECT_EQ(idsOf(*container), (std::vector<uint32_t> { 101, 102, 103 }));
        EXPECT_EQ(container->getSize(), 6);
        EXPECT_TRUE(calls().empty());
    }
}

TEST_F(ContainerTest, LookupsAnswerNoItemOutsideTheListAndMatchSubtypesUnlessAskedNotTo)
{
    const ContainerPtr container = open(8, false, 0, 0, 3);
    EXPECT_EQ(container->getItem(-1), nullptr);
    EXPECT_EQ(container->getItem(3), nullptr);
    EXPECT_EQ(container->getItem(2)->getId(), 103u);

    // This adds a second item with id 102 at index 3. The comparisons below are between pointers,
    // so they show that the search returns the first match, at index 1.
    container->onAddItem(Item::create(kFirstItemId + 2), 5);
    // Plain items have the subtype 0 from client version 863 on.
    EXPECT_EQ(container->findItemById(102, -1), container->getItem(1));
    // A subtype of -1 matches any item with the id, whereas 0 and 1 must equal the item's own
    // subtype, so 1 finds nothing.
    EXPECT_EQ(container->findItemById(102, 0), container->getItem(1));
    EXPECT_EQ(container->findItemById(102, 1), nullptr);
    EXPECT_EQ(container->findItemById(999, -1), nullptr);
}

} // namespace
