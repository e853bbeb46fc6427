// The session's own containers: what the protocol's open and loot messages hand it, kept under
// their ids with the scripts' container and g_game callbacks raised in order.
#include "framework/luaengine/luabinder/luabinder.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Container.h"
#include "client/objects/Item.h"
#include "client/session/Game.h"

#include "support/LuaVfsFixture.h"

#include <string>
#include <vector>

using namespace embr::test;

namespace {

// Runs the real g_game against small Lua callbacks that write each call down as one line of text,
// so a test can check the order and the arguments together.
class SessionContainersTest : public LuaVfsFixture {
protected:
    void SetUp() override
    {
        // An ASSERT that fails inside a called function only leaves that function; this wrapper
        // stops the set-up here as well.
        ASSERT_NO_FATAL_FAILURE(LuaVfsFixture::SetUp());
        g_things.init();
        // The class must be exposed before the script below runs, because the script adds onOpen
        // and onClose to the Container table and calls getId and getName.
        g_lua.exposeClass<Container, LuaObject>();
        g_lua.exposeClassMethod<Container>("getId", &Container::getId);
        g_lua.exposeClassMethod<Container>("getName", &Container::getName);
        run("events = {}\n"
            "function record(...) events[#events + 1] = table.concat({ ... }, ' ') end\n"
            "local function name(c) return c and c:getName() or 'nil' end\n"
            "g_game = {}\n"
            "function g_game.onLootMessage(value, c) record('onLootMessage', string.format('%.0f', value), c:getId(), name(c)) end\n"
            "function Container:onOpen(previous, value) record('onOpen', self:getId(), name(self), name(previous), value) end\n"
            "function Container:onClose(value) record('onClose', self:getId(), name(self), value) end\n");
    }

    void TearDown() override
    {
        // g_game outlives the test, so its containers go first, while the thing types and Lua are
        // still up, and do not reach the next test.
        g_game.clearContainers();
        g_things.terminate();
        LuaVfsFixture::TearDown();
    }

    // Swaps in a fresh table after reading, so each call returns only what was raised since the
    // last one. This works because record() looks the global up on each call.
    static std::vector<std::string> takeEvents()
    {
        g_lua.getGlobal("events");
        auto events = g_lua.popAs<std::vector<std::string>>();
        g_lua.loadChunk("events = {}", "=test");
        g_lua.protectedCall(0, 0);
        return events;
    }

    // Ids count up from 100, so items(3) holds 100, 101 and 102.
    static Game::ItemList items(int count)
    {
        Game::ItemList made;
        for (int i = 0; i < count; ++i)
            made.push_back(Item::create(100 + i));
        return made;
    }
};

} // namespace

TEST_F(SessionContainersTest, AReusedIdRaisesTheNewContainersOpenBeforeTheReplacedOnesClose)
{
    g_game.processOpenContainer(3, Item::create(100), "backpack", 20, false, items(2), true, false, 0, 0, 7, false, false);
    const auto first = g_game.getContainer(3);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getItemsCount(), 2);
    // Slot 1 is the second item: opening must give the items their slot positions, not just store
    // them.
    EXPECT_EQ(first->getItem(1)->getPosition(), first->getSlotPosition(1));
    EXPECT_EQ(first->getOpenValue(), 7);
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onOpen 3 backpack nil 7" }));

    // Same id with other values, so each event shows whose data it carries: the open has the new
    // value 0, the close the old container's 7.
    g_game.processOpenContainer(3, Item::create(100), "depot", 30, true, items(1), true, true, 40, 10, 0, true, false);
    const auto second = g_game.getContainer(3);
    ASSERT_TRUE(second);
    ASSERT_NE(first, second);
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onOpen 3 depot backpack 0", "onClose 3 backpack 7" }));
    EXPECT_TRUE(first->isClosed());
    EXPECT_FALSE(second->isClosed());
    EXPECT_TRUE(second->isStash());
    EXPECT_FALSE(second->isGuildStash());
    EXPECT_TRUE(second->hasPages());
    // The size is the 40 that was passed in, not the single item on this page.
    EXPECT_EQ(second->getSize(), 40);
    EXPECT_EQ(second->getFirstIndex(), 10);
}

TEST_F(SessionContainersTest, LootIsShownAsALockedContainerUnderTheLootItemsIdReplacingWithoutClose)
{
    // Occupies id 101 on purpose, the id of the loot item below, which becomes the loot
    // container's id.
    g_game.processOpenContainer(101, Item::create(100), "bag", 8, false, {}, true, false, 0, 0, 1, false, false);
    takeEvents();
    // The value is above 2147483647, so a signed 32-bit step on its way to the script would spoil
    // it.
    g_game.processLootMessage(4000000000U, Item::create(101), items(3));
    const auto loot = g_game.getContainer(101);
    ASSERT_TRUE(loot);
    EXPECT_EQ(loot->getName(), "Loot");
    // Capacity and size both come from the number of items, here three.
    EXPECT_EQ(loot->getCapacity(), 3);
    EXPECT_EQ(loot->getSize(), 3);
    EXPECT_EQ(loot->getItemsCount(), 3);
    EXPECT_FALSE(loot->isUnlocked());
    EXPECT_FALSE(loot->hasParent());
    EXPECT_FALSE(loot->hasPages());
    EXPECT_EQ(loot->getContainerItem()->getId(), 101u);
    // The whole list is compared, so the replaced bag raising onClose, or the loot container
    // raising onOpen, would fail here.
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onLootMessage 4000000000 101 Loot" }));
}
