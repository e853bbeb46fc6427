// Items and loot items called from Lua: counts and fluids on both sides of the version that
// dropped the default fluid, contents with holes, the attributes and the clone.
#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/LootItem.h"

#include "ThingBindingsFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using embr::test::ThingBindingsFixture;

// Each test starts with one item of the type without attributes, which the items file lists as
// server id 100, "crate". Tests that need another type make their own items, mostly with
// withAttribute or the literal ids 104, 105, 110 and 120.
class ThingBindingsItemTest : public ThingBindingsFixture {
protected:
    // The base set-up has to come first: it prepares Lua and loads the thing types and the items
    // file that Item::create and the name tests rely on. It leaves the client version at 1000.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ThingBindingsFixture::SetUp());
        m_item = Item::create(kPlain);
        global("item", m_item);
        // The caller passes the number of entries because Lua's length operator is not dependable
        // on a list with holes. An entry that is a hole and one past the end both come out as
        // 'nil': a list holding nothing and then item 110 gives "nil 110" for n = 2 and "nil 110
        // nil" for n = 3.
        run("function ids(list, n)\n"
            "  local t = {}\n"
            "  for i = 1, n do t[i] = list[i] and list[i]:getId() or 'nil' end\n"
            "  return table.concat(t, ' ')\n"
            "end");
    }

    // The same object as the Lua global "item", so a value set through this pointer is seen by the
    // script getters and the other way round.
    ItemPtr m_item;
};

// One setCount(7) is read back through two getters. A stackable type shows it as the count, a
// fluid container or splash as the sub type. A plain type shows it in neither: its count is 1, and
// its sub type is 1 up to version 862 and 0 from 863 on.
TEST_F(ThingBindingsItemTest, CountAndSubTypeFollowTheTypeAndTheClientVersion)
{
    const struct {
        uint16_t type;
        int version;
        int count;
        int subType;
    } cases[] = {
        { withAttribute(Kzn::ThingAttrStackable), 1000, 7, 0 },
        { kPlain, 1000, 1, 0 },
        { kPlain, 863, 1, 0 },
        { kPlain, 862, 1, 1 },
        { kPlain, 740, 1, 1 },
        { withAttribute(Kzn::ThingAttrFluidContainer), 862, 1, 7 },
        { withAttribute(Kzn::ThingAttrFluidContainer), 863, 1, 7 },
        { withAttribute(Kzn::ThingAttrSplash), 862, 1, 7 },
        { withAttribute(Kzn::ThingAttrSplash), 1000, 1, 7 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.version));
        // The version is set before the item is made, so creation, setCount and both getters run
        // under the same one. Only the version number changes here; the thing types stay those the
        // fixture loaded.
        g_game.setClientVersion(c.version);
        global("counted", Item::create(c.type));
        run("counted:setCount(7)");
        EXPECT_EQ(eval<int>("counted:getCount()"), c.count);
        EXPECT_EQ(eval<int>("counted:getSubType()"), c.subType);
    }
}

// Removing empties an entry and keeps it: the list shows the hole, and an indexed add fills it
// without ever growing the contents.
TEST_F(ThingBindingsItemTest, ContentsKeepTheirHoles)
{
    // Indices given to the container calls count from 0, while the returned Lua table counts from
    // 1. Removing index 0 therefore empties table entry 1, and the second item stays at entry 2
    // instead of moving down.
    run("bag = Item.create(104)\n"
        "first, second = Item.create(105), Item.create(110)\n"
        "bag:addContainerItem(first) bag:addContainerItem(second)\n"
        "bag:removeContainerItem(0)");
    EXPECT_EQ(eval<std::string>("ids(bag:getContainerItems(), 2)"), "nil 110");
    EXPECT_TRUE(eval<bool>("bag:getContainerItems()[2] == second"));

    // The steps build on each other, so their order matters. Index 2 is refused while the size is
    // 2, which shows that an indexed add cannot append. Adding nil at index 1 empties that entry
    // but leaves the size at 2, and the plain add after it goes to the end, making 3, although
    // entry 1 is free.
    const struct {
        const char* change;
        const char* contents;
        int size;
    } steps[] = {
        { "bag:removeContainerItem(7)", "nil 110 nil", 2 },
        { "bag:removeContainerItem(-1)", "nil 110 nil", 2 },
        { "bag:addContainerItemIndexed(Item.create(120), 2)", "nil 110 nil", 2 },
        { "bag:addContainerItemIndexed(Item.create(120), -1)", "nil 110 nil", 2 },
        { "bag:addContainerItemIndexed(Item.create(120), 0)", "120 110 nil", 2 },
        { "bag:addContainerItemIndexed(nil, 1)", "120 nil nil", 2 },
        { "bag:addContainerItem(first)", "120 nil 105", 3 },
        { "bag:clearContainerItems()", "nil nil nil", 0 },
    };
    // The size is checked in C++ because the Lua table cannot tell a hole at the end from the end
    // of the list: "120 nil nil" has size 2 here.
    const ItemPtr bag = eval<ItemPtr>("bag");
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        run(step.change);
        EXPECT_EQ(eval<std::string>("ids(bag:getContainerItems(), 3)"), step.contents);
        EXPECT_EQ(bag->getContainerItems().size(), static_cast<size_t>(step.size));
    }
}

// The contents hold their items: emptying an entry or the whole list lets them go.
TEST_F(ThingBindingsItemTest, EmptyingEntriesReleasesTheirItems)
{
    // These pointers keep the items alive through the test, so a count of 1 means that nothing
    // else holds the item any more.
    const ItemPtr first = Item::create(105);
    const ItemPtr second = Item::create(110);
    global("first", first);
    global("second", second);
    // Lua's own references must be gone before the counts are exact, so the globals are cleared
    // and the collector is run. What remains is the local pointer and the bag's entry, 2 for each
    // item.
    run("bag = Item.create(104) bag:addContainerItem(first) bag:addContainerItem(second) first, second = nil, nil "
        "collectgarbage() collectgarbage()");
    ASSERT_EQ(first->ref_count(), 2);
    ASSERT_EQ(second->ref_count(), 2);
    run("bag:removeContainerItem(0)");
    EXPECT_EQ(first->ref_count(), 1);
    EXPECT_EQ(second->ref_count(), 2);
    run("bag:clearContainerItems()");
    EXPECT_EQ(second->ref_count(), 1);
}

TEST_F(ThingBindingsItemTest, OneEntryIsReadByItsIndexFromZero)
{
    run("bag = Item.create(104) bag:addContainerItem(Item.create(105)) bag:addContainerItem(Item.create(110))");
    // Besides the two filled entries, the cases try the first index past the end, a negative one
    // and 65536, which would become 0 and wrongly find item 105 if it were cut to 16 bits.
    const struct {
        int index;
        const char* id;
    } cases[] = { { 0, "105" }, { 1, "110" }, { 2, "nil" }, { -1, "nil" }, { 65536, "nil" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const std::string entry = "bag:getContainerItem(" + std::to_string(c.index) + ")";
        // The "and" stops at a missing entry, so the result is "nil" and not an error from calling
        // getId on nil.
        EXPECT_EQ(shown(entry + " and " + entry + ":getId()"), c.id);
        EXPECT_EQ(shown("Item.getContainerItem(bag, " + std::to_string(c.index) + ") == " + entry), "true");
    }
    // An item without contents returns a table, not nil. ids alone would also accept a table with
    // entries further on, so next checks that it is really empty.
    EXPECT_EQ(eval<std::string>("ids(item:getContainerItems(), 1)"), "nil");
    EXPECT_TRUE(eval<bool>("next(item:getContainerItems()) == nil"));
}

TEST_F(ThingBindingsItemTest, TheTextAndNumberAttributesStartEmptyAndKeepWhatIsSet)
{
    const struct {
        const char* getter;
        const char* empty;
        const char* setter;
        const char* set;
    } cases[] = {
        { "getText", "", "setText('a letter')", "a letter" },
        { "getDescription", "", "setDescription('old and worn')", "old and worn" },
        { "getUniqueId", "0", "setUniqueId(65535)", "65535" },
        { "getActionId", "0", "setActionId(2001)", "2001" },
        { "getTeleportDestination", "nil", "setTeleportDestination({ x = 10, y = 20, z = 7 })", "10 20 7" },
    };
    // The teleport destination is nil until set and a table afterwards. Joining its fields lets
    // one string comparison serve all the cases.
    run("function asText(v) if type(v) == 'table' then return v.x .. ' ' .. v.y .. ' ' .. v.z end return tostring(v) end");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.getter);
        // A new item for each case makes the first check see the starting value, whatever earlier
        // cases have set.
        global("fresh", Item::create(kPlain));
        EXPECT_EQ(eval<std::string>(std::string("asText(fresh:") + c.getter + "())"), c.empty);
        run(std::string("fresh:") + c.setter);
        EXPECT_EQ(eval<std::string>(std::string("asText(fresh:") + c.getter + "())"), c.set);
    }
    // Setting again replaces; one attribute does not disturb the others.
    run("item:setActionId(1) item:setUniqueId(2) item:setActionId(3) item:setText('x') item:setText('y')");
    EXPECT_EQ(eval<std::string>("item:getActionId() .. ' ' .. item:getUniqueId() .. ' ' .. item:getText()"), "3 2 y");
    EXPECT_EQ(m_item->getActionId(), 3);
}

// The server id and the name both come from the items file unless the item has its own name.
// Server id 101 leads to "gold coin", and client id 120, which the file does not list, gives an
// empty name and server id 0.
TEST_F(ThingBindingsItemTest, AnItemsNameIsItsOwnElseItsItemTypes)
{
    EXPECT_EQ(eval<std::string>("item:getName()"), "crate");
    EXPECT_EQ(eval<std::string>("Item.createKsb(101):getName()"), "gold coin");
    // No item type has this client id: the null type's empty name.
    EXPECT_EQ(eval<std::string>("Item.create(120):getName()"), "");
    m_item->setName("old crate");
    EXPECT_EQ(eval<std::string>("item:getName()"), "old crate");
    EXPECT_EQ(eval<int>("Item.createKsb(101):getServerId()"), 101);
    // An item made by client id takes the server id of the item type that names it.
    EXPECT_EQ(eval<int>("item:getServerId()"), 100);
    EXPECT_EQ(eval<int>("Item.create(120):getServerId()"), 0);
}

// The same table is read before and after the C++ setters run. isLootItem is expected to stay
// false, since none of these setters turns an Item into a LootItem.
TEST_F(ThingBindingsItemTest, FlagsAndTheSpecialEffectAreReadAsTheItemHasThem)
{
    const struct {
        const char* code;
        const char* fresh;
        const char* changed;
    } cases[] = {
        { "item:getLockState()", "0", "2" },
        { "item:canBeOpened()", "false", "true" },
        { "item:isStash()", "false", "true" },
        { "item:isVirtual()", "false", "true" },
        { "item:isLootItem()", "false", "false" },
        { "item:getSpecialEffectType()", "0", "4" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(shown(c.code), c.fresh);
    }
    m_item->setLockState(2);
    m_item->setCanBeOpened(true);
    m_item->setStash(true);
    m_item->setVirtual(true);
    m_item->setSpecialEffect(Kzn::SpecialEffectShake, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(shown(c.code), c.changed);
    }
}

// The Thing members stored on Item answer for the item's type.
TEST_F(ThingBindingsItemTest, TheThingMembersOnItemReadTheItemsType)
{
    // The attribute getters are each tried on a type that has the attribute and on one that lacks
    // it. Market data of a plain type is still a table with an empty name, so a script can index
    // it without checking for nil.
    const struct {
        uint16_t type;
        const char* code;
        const char* result;
    } cases[] = {
        { withAttribute(Kzn::ThingAttrStackable), "x:isStackable()", "true" },
        { kPlain, "x:isStackable()", "false" },
        { withAttribute(Kzn::ThingAttrMarket), "x:isMarketable()", "true" },
        { kPlain, "x:isMarketable()", "false" },
        { withAttribute(Kzn::ThingAttrFluidContainer), "x:isFluidContainer()", "true" },
        { withAttribute(Kzn::ThingAttrSplash), "x:isFluidContainer()", "false" },
        { withAttribute(Kzn::ThingAttrCloth), "x:getClothSlot()", "5" },
        { kPlain, "x:getClothSlot()", "0" },
        { withAttribute(Kzn::ThingAttrMarket), "x:getMarketData().name", "gold coin" },
        { kPlain, "x:getMarketData().name", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " of " + std::to_string(c.type));
        global("x", Item::create(c.type));
        EXPECT_EQ(shown(c.code), c.result);
    }
}

TEST_F(ThingBindingsItemTest, AnInfoMapIsTheLootItemsOwnAndEmptyForAnItem)
{
    const LootItemPtr loot = LootItem::create(kPlain);
    loot->setInfoMap({ { "source", "dragon" }, { "rarity", "rare" } });
    global("loot", loot);
    EXPECT_TRUE(eval<bool>("next(item:getInfoMap()) == nil"));
    EXPECT_TRUE(eval<bool>("next(Item.getInfoMap(item)) == nil"));
    // Calling through Item's table must still reach the loot item's own map, so the result depends
    // on the object and not on the table the function was taken from.
    for (const char* call : { "loot:getInfoMap()", "Item.getInfoMap(loot)", "LootItem.getInfoMap(loot)" }) {
        SCOPED_TRACE(call);
        EXPECT_EQ(eval<std::string>(std::string("(function(m) return m.source .. ' ' .. m.rarity end)(") + call + ")"), "dragon rare");
    }
    EXPECT_TRUE(eval<bool>("loot:isLootItem() and Item.isLootItem(loot)"));
    // A copy: changing the table leaves the loot item's texts.
    run("loot:getInfoMap().source = 'troll'");
    EXPECT_EQ(loot->getInfoMap().at("source"), "dragon");
    // rawget ignores metatables, so this compares what each class table holds itself, not what a
    // lookup would inherit.
    EXPECT_TRUE(eval<bool>("rawget(LootItem, 'getInfoMap') ~= rawget(Item, 'getInfoMap')"));
}

TEST_F(ThingBindingsItemTest, ACloneCopiesTheItemAndSharesItsContents)
{
    // The bag gets a value of several kinds, so that a field the clone leaves out shows up in the
    // joined string below.
    run("bag = Item.create(104)\n"
        "inner = Item.create(105)\n"
        "bag:addContainerItem(inner)\n"
        "bag:setCount(3) bag:setPosition({ x = 1, y = 2, z = 3 }) bag:setActionId(9) bag:setText('sealed')");
    const ItemPtr bag = eval<ItemPtr>("bag");
    bag->setName("old bag");
    bag->setStash(true);
    run("copy = bag:clone()");
    EXPECT_TRUE(eval<bool>("copy ~= bag"));
    EXPECT_EQ(eval<std::string>("copy:getClassName()"), "Item");
    EXPECT_EQ(eval<std::string>("table.concat({ copy:getId(), copy:getPosition().z, copy:getActionId(), "
                                "copy:getText(), copy:getName(), tostring(copy:isStash()) }, ' ')"),
        "104 3 9 sealed old bag true");
    // Type 104 is not stackable, so getCount would not show the 3; the stored number is read
    // directly.
    EXPECT_EQ(eval<ItemPtr>("copy")->getCountOrSubType(), 3);
    // The clone's entry is the very same item, not a copy of it, so a change to inner is visible
    // through both bags.
    EXPECT_TRUE(eval<bool>("copy:getContainerItem(0) == inner"));
    // The copy's own fields are its own.
    run("copy:setText('open')");
    EXPECT_EQ(eval<std::string>("bag:getText()"), "sealed");

    const LootItemPtr loot = LootItem::create(kPlain);
    loot->setInfoMap({ { "source", "dragon" } });
    global("loot", loot);
    // Cloning keeps the class: a loot item gives a LootItem with its info map, not a plain Item.
    EXPECT_EQ(eval<std::string>("loot:clone():getClassName()"), "LootItem");
    EXPECT_EQ(eval<std::string>("loot:clone():getInfoMap().source"), "dragon");
}

} // namespace
