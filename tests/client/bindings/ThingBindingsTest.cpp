// The members every thing kind shares, the open container window and the short-lived things,
// called from Lua on real objects.
#include "client/objects/AnimatedText.h"
#include "client/objects/Container.h"
#include "client/objects/Creature.h"
#include "client/objects/Effect.h"
#include "client/objects/Item.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/LootItem.h"
#include "client/objects/Missile.h"
#include "client/objects/Monster.h"
#include "client/objects/Npc.h"
#include "client/objects/Outfit.h"
#include "client/objects/Player.h"
#include "client/objects/StaticText.h"

#include "ThingBindingsFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using embr::test::kAttributeTests;
using embr::test::kCastsANumber;
using embr::test::kNilObject;
using embr::test::LogCapture;
using embr::test::ThingBindingsFixture;

// Runs short Lua snippets against real client objects and compares the answers with expected
// values or with the state of the C++ object behind them. SetUp publishes one thing of several
// kinds as Lua globals, and a test that needs others adds them through itemWith, openContainer or
// global. Values come back through eval or shown, error texts through failure, and log output
// through a LogCapture that must be alive while the call runs. Globals keep whatever state earlier
// snippets gave them, so the order of statements within a test matters.
class ThingBindingsTest : public ThingBindingsFixture {
protected:
    void SetUp() override
    {
        // A fatal failure inside a called function only returns from that function. The macro ends
        // this SetUp as well, so nothing below runs on a half-prepared base fixture.
        ASSERT_NO_FATAL_FAILURE(ThingBindingsFixture::SetUp());
        m_creature = CreaturePtr(new Creature);
        Outfit outfit;
        // A creature reads its thing type through its outfit. The attribute and animation tests
        // depend on this category and id: they expect the creature to be stackable and to have one
        // animation phase.
        outfit.setCategory(Kzn::ThingCategoryCreature);
        outfit.setId(kCreatureType);
        m_creature->setOutfit(outfit);
        global("creature", m_creature);
        global("item", Item::create(kPlain));
        // Later tests expect id 105 from this loot item, the id of the type that carries the
        // stackable attribute.
        global("lootItem", LootItem::create(withAttribute(Kzn::ThingAttrStackable)));
        global("effect", EffectPtr(new Effect));
        global("missile", MissilePtr(new Missile));
        global("staticText", StaticTextPtr(new StaticText));
        global("animatedText", AnimatedTextPtr(new AnimatedText));
        // A tile is a script object but no thing, which makes it a wrong receiver for Thing's
        // members in the refusal cases.
        global("tile", g_map.createTile(Position(300, 300, 7)));
    }

    // An item of the type that carries the attribute alone.
    static void itemWith(const std::string& name, int attr) { global(name, Item::create(withAttribute(attr))); }

    // Opens a container through the session, its items in slots 0 to n - 1.
    static ContainerPtr openContainer(int id, const std::vector<uint16_t>& itemIds, bool flags)
    {
        // Slot order is the order of itemIds, since the session receives the list as it is built
        // here.
        Game::ItemList items;
        for (uint16_t itemId : itemIds)
            items.push_back(Item::create(itemId));
        // One flag selects two opposite windows. With true it is "bag": capacity 8, a container
        // item, a parent, unlocked, no pages. With false it is "depot": capacity 30, no container
        // item, no parent, locked, paged with size 40 and first index 10, and both stash flags
        // set. Changing a value here changes the expectations in the tests below.
        g_game.processOpenContainer(id, flags ? Item::create(withAttribute(Kzn::ThingAttrContainer)) : nullptr, flags ? "bag" : "depot",
            flags ? 8 : 30, flags, items, flags, !flags, flags ? 0 : 40, flags ? 0 : 10, 0, !flags, !flags);
        // The container is fetched back from the session by its id, so the tests hold the same
        // object that the session closes later.
        return g_game.getContainer(id);
    }

    CreaturePtr m_creature;
};

// Each kind test is virtual: the object's own class answers, whichever table holds the name.
TEST_F(ThingBindingsTest, KindTestsAnswerForTheObjectsOwnClass)
{
    // The four objects are handed over as CreaturePtr, so the pointer's type tells nothing about
    // the kind. An answer such as isMonster has to come from the object itself.
    global("monster", CreaturePtr(new Monster));
    global("npc", CreaturePtr(new Npc));
    global("player", CreaturePtr(new Player));
    global("localPlayer", CreaturePtr(new LocalPlayer));
    // kinds joins the names of the tests that answer true, in the order of the names list. With a
    // second argument it takes each function from that table and falls back to the object's own
    // lookup where the table lacks the name.
    run("names = { 'isItem', 'isMonster', 'isNpc', 'isCreature', 'isEffect', 'isMissile', 'isPlayer', 'isLocalPlayer',\n"
        "  'isAnimatedText', 'isStaticText' }\n"
        "function kinds(o, through)\n"
        "  local t = {}\n"
        "  for _, n in ipairs(names) do if (through and through[n] or o[n])(o) then t[#t + 1] = n end end\n"
        "  return table.concat(t, ' ')\n"
        "end");
    // The expected words follow the order of the names list, not the class hierarchy. A player
    // gives "isCreature isPlayer" because isCreature stands earlier in that list, while a monster
    // gives "isMonster isCreature".
    const struct {
        const char* object;
        const char* kinds;
    } cases[] = {
        { "item", "isItem" },
        { "lootItem", "isItem" },
        { "creature", "isCreature" },
        { "monster", "isMonster isCreature" },
        { "npc", "isNpc isCreature" },
        { "player", "isCreature isPlayer" },
        { "localPlayer", "isCreature isPlayer isLocalPlayer" },
        { "effect", "isEffect" },
        { "missile", "isMissile" },
        { "staticText", "isStaticText" },
        { "animatedText", "isAnimatedText" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        EXPECT_EQ(eval<std::string>(std::string("kinds(") + c.object + ")"), c.kinds);
        // Taking the functions from Thing must not change the answer. A table function bound to
        // the base version would leave out words here.
        EXPECT_EQ(eval<std::string>(std::string("kinds(") + c.object + ", Thing)"), c.kinds);
    }
}

// Thing's attribute tests read the type the object itself draws with: an item's, a creature's
// outfit type.
TEST_F(ThingBindingsTest, AttributeTestsReadTheThingsOwnType)
{
    for (const auto& c : kAttributeTests) {
        // Only entries marked onThing are called on things. The thing type tests go through the
        // whole table.
        if (!c.onThing)
            continue;
        SCOPED_TRACE(c.name);
        // The global is replaced on each pass, so "marked" carries just the attribute of the
        // current row.
        itemWith("marked", c.attr);
        const std::string name = c.name;
        EXPECT_TRUE(eval<bool>("marked:" + name + "()"));
        EXPECT_TRUE(eval<bool>("Thing." + name + "(marked)"));
        EXPECT_FALSE(eval<bool>("item:" + name + "()"));
        // The creature's outfit type is stackable, so the one row for that attribute expects true
        // and the other rows expect false.
        EXPECT_EQ(eval<bool>("creature:" + name + "()"), c.attr == Kzn::ThingAttrStackable);
    }
}

// Items 100 to 103 rank 0 to 3, a creature ranks 4, and a thing with none of these traits falls
// through to 5. That is why the plain item and the effect share the last rank.
TEST_F(ThingBindingsTest, StackPriorityRanksGroundToCommonThings)
{
    const struct {
        const char* code;
        int priority;
    } cases[] = {
        { "Item.create(100)", 0 },
        { "Item.create(101)", 1 },
        { "Item.create(102)", 2 },
        { "Item.create(103)", 3 },
        { "creature", 4 },
        { "item", 5 },
        // Type 0 of an effect is the null type, which has no attribute.
        { "effect", 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(eval<int>(std::string(c.code) + ":getStackPriority()"), c.priority);
    }
}

// setId and getId are the kind's own: an item's client id, an effect's or missile's type within
// the loaded types, a creature's id; texts have none.
TEST_F(ThingBindingsTest, IdsAreTheKindsOwn)
{
    // Rows for the same object run one after another on that object. The effect holds kEffectTypes
    // when kEffectTypes + 1 is set, so the expected 0 shows that an id outside the loaded types
    // resets the old one instead of leaving it in place.
    const struct {
        const char* object;
        int id;
        int expected;
    } cases[] = {
        { "item", 105, 105 },
        { "effect", kEffectTypes, kEffectTypes },
        { "effect", kEffectTypes + 1, 0 },
        { "effect", 0, 0 },
        { "missile", kMissileTypes, kMissileTypes },
        { "missile", kMissileTypes + 3, 0 },
        { "creature", 77000, 77000 },
        { "staticText", 9, 0 },
        { "animatedText", 9, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + std::to_string(c.id));
        // The call goes through Thing's table, so one snippet serves every kind. A text accepts
        // the call too and still answers 0 afterwards.
        run(std::string("Thing.setId(") + c.object + ", " + std::to_string(c.id) + ")");
        EXPECT_EQ(eval<int>(std::string(c.object) + ":getId()"), c.expected);
        EXPECT_EQ(eval<int>(std::string("Thing.getId(") + c.object + ")"), c.expected);
    }
    // The kinds that have a setId of their own reach it by their table first.
    run("effect:setId(1) missile:setId(1)");
    // Two answers are packed into one number: 1 * 10 + 1 = 11, so both ids must be 1.
    EXPECT_EQ(eval<int>("effect:getId() * 10 + missile:getId()"), 11);
}

// Three calls are made and two reach the hook. The second repeats 100,200,7 and is dropped, while
// the third differs only in z and still counts as a change.
TEST_F(ThingBindingsTest, APositionChangeReachesTheCreaturesHookOnceAndAnEqualOneNot)
{
    // The hook is stored on the creature object and has to be there before the first setPosition,
    // or that move would go unrecorded. It allows for a nil old position, because the creature has
    // not been placed before.
    run("moves = {}\n"
        "function creature:onPositionChange(new, old)\n"
        "  moves[#moves + 1] = string.format('%d,%d,%d from %s', new.x, new.y, new.z, old and (old.x .. ',' .. old.y) or 'nil')\n"
        "end\n"
        "creature:setPosition({ x = 100, y = 200, z = 7 })\n"
        "creature:setPosition({ x = 100, y = 200, z = 7 })\n"
        "creature:setPosition({ x = 100, y = 200, z = 6 })");
    // The first entry ends in "nil" for the missing old position. The text after "from" leaves out
    // z, so the second reads 100,200 although the floor went from 7 to 6.
    EXPECT_EQ(eval<std::string>("table.concat(moves, ' | ')"), "100,200,7 from nil | 100,200,6 from 100,200");
    EXPECT_EQ(eval<std::string>("(function(p) return p.x .. ' ' .. p.y .. ' ' .. p.z end)(creature:getPosition())"), "100 200 6");
    run("item:setPosition({ x = 5, y = 6, z = 7 })");
    EXPECT_EQ(eval<int>("item:getPosition().y"), 6);
    // A copy: changing the table changes nothing on the item.
    run("local p = item:getPosition() p.y = 99");
    EXPECT_EQ(eval<int>("item:getPosition().y"), 6);
    // The effect was never given a position, and Lua sees that as nil rather than as a table of
    // coordinates.
    EXPECT_TRUE(eval<bool>("effect:getPosition() == nil"));
}

// Ground ranks 0 and a plain item 5, so on one tile they take stack positions 0 and 1. Both
// pointers are kept in C++ so that the test can take the common item off the map again.
TEST_F(ThingBindingsTest, StackPositionsAndTilesComeFromTheMap)
{
    const Position pos(100, 100, 7);
    const ItemPtr ground = Item::create(withAttribute(Kzn::ThingAttrGround));
    const ItemPtr common = Item::create(kPlain);
    g_map.addThing(ground, pos);
    g_map.addThing(common, pos);
    global("ground", ground);
    global("common", common);
    EXPECT_EQ(eval<int>("ground:getStackPos()"), 0);
    EXPECT_EQ(eval<int>("common:getStackPos()"), 1);
    // Two nils would compare equal as well, so the first half of the condition is needed to prove
    // that a tile was found.
    EXPECT_TRUE(eval<bool>("ground:getTile() ~= nil and ground:getTile() == common:getTile()"));
    EXPECT_EQ(eval<std::string>("ground:getTile():getClassName()"), "Tile");
    EXPECT_TRUE(eval<bool>("common:hasTileParent()"));
    // The fixture's item was never added to the map, so it has no tile as its parent.
    EXPECT_FALSE(eval<bool>("item:hasTileParent()"));

    // Off the tile but at its position: not there, without a complaint.
    ASSERT_TRUE(g_map.removeThing(common));
    {
        // The removed item still has its position and the ground keeps the tile there. The lookup
        // finds the tile, misses the item on it and answers -1 quietly, unlike the case without a
        // tile in the next test.
        LogCapture log;
        EXPECT_EQ(eval<int>("common:getStackPos()"), -1);
        EXPECT_FALSE(log.contains("invalid stackpos"));
    }
    EXPECT_FALSE(eval<bool>("common:hasTileParent()"));
}

// Kept as it always was: a thing where the map has no tile logs the fault and answers -1; a
// slot position is answered from the position alone.
TEST_F(ThingBindingsTest, AStackPositionWithoutATileIsLoggedAndASlotIsItsZ)
{
    // The position is set directly, without adding the item to the map, and no tile exists at
    // these coordinates.
    run("item:setPosition({ x = 1000, y = 1000, z = 7 })");
    {
        LogCapture log;
        EXPECT_EQ(eval<int>("item:getStackPos()"), -1);
        EXPECT_TRUE(log.contains("got a thing with invalid stackpos"));
    }
    EXPECT_TRUE(eval<bool>("item:getTile() == nil"));

    // An x of 65535 marks a slot position. In y, 66 is 64 + 2, a container's slot, and 6 is an
    // inventory slot. This test opens no container, and the answers are still z, so 3 and 9.
    for (const char* slot : { "{ x = 65535, y = 66, z = 3 }", "{ x = 65535, y = 6, z = 9 }" }) {
        SCOPED_TRACE(slot);
        // A new capture on each pass starts empty, so the comparison with "" below covers this
        // slot alone.
        LogCapture log;
        run(std::string("item:setPosition(") + slot + ")");
        // The expected value is read from the same table text, so it follows the position if a row
        // is changed.
        EXPECT_EQ(eval<int>("item:getStackPos()"), eval<int>(std::string("(") + slot + ").z"));
        EXPECT_EQ(log.text(), "");
    }
    // Only items have slots: a creature at such a position asks the map, which has no tile there.
    run("creature:setPosition({ x = 65535, y = 66, z = 3 })");
    // The capture begins after setPosition, so the message it finds was written by the getStackPos
    // call.
    LogCapture log;
    EXPECT_EQ(eval<int>("creature:getStackPos()"), -1);
    EXPECT_TRUE(log.contains("got a thing with invalid stackpos"));
}

// Two windows are open at once and nearly every row expects a different answer from each, so a
// value read from the wrong window or left at a default shows up.
TEST_F(ThingBindingsTest, AContainerAnswersItsWindowsValues)
{
    global("bag", openContainer(2, { 105, kPlain, 110 }, true));
    global("depot", openContainer(5, {}, false));
    // The depot keeps similar numbers apart: it has capacity 30, no items, size 40 and first index
    // 10. Size is the figure passed in when the window opened, not a count of the items, which is
    // why the bag answers 0 with three items in it.
    const struct {
        const char* code;
        const char* bag;
        const char* depot;
    } cases[] = {
        { "c:getId()", "2", "5" },
        { "c:getName()", "bag", "depot" },
        { "c:getCapacity()", "8", "30" },
        { "c:getItemsCount()", "3", "0" },
        { "#c:getItems()", "3", "0" },
        { "c:getContainerItem() and c:getContainerItem():getId()", "104", "nil" },
        { "c:hasParent()", "true", "false" },
        { "c:isClosed()", "false", "false" },
        { "c:isUnlocked()", "true", "false" },
        { "c:hasPages()", "false", "true" },
        { "c:getSize()", "0", "40" },
        { "c:getFirstIndex()", "0", "10" },
        { "c:isStash()", "false", "true" },
        { "c:isGuildStash()", "false", "true" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The wrapper binds the container to c, so a row may use it more than once while the
        // format needs a single %s. A row of the form "x and x:getId()" yields nil when x is
        // missing, instead of raising an error.
        const std::string code = std::string("(function(c) return ") + c.code + " end)(%s)";
        EXPECT_EQ(shown(stdext::format(code, "bag")), c.bag);
        EXPECT_EQ(shown(stdext::format(code, "depot")), c.depot);
    }
}

// The list from getItems starts at 1, as Lua lists do, while getItem counts slots from 0. List
// entry 1 and slot 0 are the same item, with id 105.
TEST_F(ThingBindingsTest, AContainersSlotsHoldItsItemsInOrder)
{
    global("bag", openContainer(2, { 105, kPlain, 110 }, true));
    EXPECT_EQ(eval<std::string>("(function() local t = {} for i, it in ipairs(bag:getItems()) do t[i] = it:getId() end "
                                "return table.concat(t, ' ') end)()"),
        "105 135 110");
    // With three items the valid slots are 0 to 2. Slot 3 is the first past the end, and it, -1
    // and 1000 give nil instead of an error.
    const struct {
        int slot;
        const char* id;
    } cases[] = { { 0, "105" }, { 2, "110" }, { -1, "nil" }, { 3, "nil" }, { 1000, "nil" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        // The left side of "and" is needed because calling getId on nil would raise an error in
        // place of the expected nil.
        EXPECT_EQ(shown(stdext::format("bag:getItem(%d) and bag:getItem(%d):getId()", c.slot, c.slot)), c.id);
    }
    // The list is a copy of the window's: taking from it leaves the window as it was.
    run("local l = bag:getItems() table.remove(l, 1)");
    EXPECT_EQ(eval<int>("bag:getItemsCount()"), 3);
}

TEST_F(ThingBindingsTest, ASlotPositionNamesTheOpenContainerUntilItCloses)
{
    // Four items are needed so that slot 3, used throughout this test, holds an item.
    global("bag", openContainer(2, { 105, kPlain, 110, 105 }, true));
    // The position is built from the container's id and the slot: x is 65535, y is 64 + 2 = 66,
    // and z is the slot, 3.
    EXPECT_EQ(eval<std::string>("(function(p) return p.x .. ' ' .. p.y .. ' ' .. p.z end)(bag:getSlotPosition(3))"), "65535 66 3");
    // The slot keeps its low 8 bits.
    EXPECT_EQ(eval<int>("bag:getSlotPosition(259).z"), 3);
    // Nothing in Lua gave this item a position. It carries its slot position from the opening of
    // the window, and its parent is found through that.
    EXPECT_TRUE(eval<bool>("bag:getItem(3):getParentContainer() == bag"));
    // The fixture's item is never put into the bag. Its position alone is enough for it to name
    // the bag as its parent and to answer stack position 3.
    run("item:setPosition(bag:getSlotPosition(3))");
    EXPECT_TRUE(eval<bool>("item:getParentContainer() == bag"));
    EXPECT_EQ(eval<int>("item:getStackPos()"), 3);

    // The rows vary one part at a time around id 2. In y, 66 is 64 + 2 and names the bag, 2 lacks
    // the 64, and 67 is 64 + 3 and names container 3. With x = 100 the same 66 is an ordinary map
    // coordinate.
    const struct {
        const char* position;
        bool names;
    } cases[] = {
        { "{ x = 65535, y = 66, z = 0 }", true },
        // An inventory slot has no container bit.
        { "{ x = 65535, y = 2, z = 0 }", false },
        // Another container id that is not open.
        { "{ x = 65535, y = 67, z = 0 }", false },
        { "{ x = 100, y = 66, z = 7 }", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        run(std::string("item:setPosition(") + c.position + ")");
        EXPECT_EQ(eval<bool>("item:getParentContainer() == bag"), c.names);
        // Not being the bag could also mean some other container, so nil is checked separately.
        EXPECT_EQ(eval<bool>("item:getParentContainer() == nil"), !c.names);
    }

    // The last row left the item at a map position. It has to name the bag again, or the nil after
    // closing would prove nothing.
    run("item:setPosition(bag:getSlotPosition(1))");
    // The Lua global still holds the container object after this. The parent turns to nil because
    // it is looked up among the session's open containers at each call.
    g_game.removeContainer(2);
    EXPECT_TRUE(eval<bool>("item:getParentContainer() == nil"));
}

TEST_F(ThingBindingsTest, AnimationPhasesAndMarketDataComeFromTheThingsType)
{
    EXPECT_EQ(eval<int>("item:getAnimationPhases(0)"), 2);
    // Leaving out the group gives the same answer as group 0.
    EXPECT_EQ(eval<int>("item:getAnimationPhases()"), 2);
    // The plain item's type has no group 1, and a missing group counts as 0 phases.
    EXPECT_EQ(eval<int>("item:getAnimationPhases(1)"), 0);
    EXPECT_EQ(eval<int>("creature:getAnimationPhases(0)"), 1);

    itemWith("coin", Kzn::ThingAttrMarket);
    EXPECT_EQ(eval<std::string>("(function(m) return table.concat({ m.category, m.name, m.requiredLevel, m.restrictVocation, "
                                "m.showAs, m.tradeAs }, ' ') end)(coin:getMarketData())"),
        "3 gold coin 20 4 2002 2001");
    // The brackets make the empty name visible in the joined text. The item's type has no market
    // data, so the call answers an empty record rather than nil.
    EXPECT_EQ(eval<std::string>("(function(m) return table.concat({ m.category, '[' .. m.name .. ']', m.requiredLevel, "
                                "m.showAs, m.tradeAs }, ' ') end)(Thing.getMarketData(item))"),
        "0 [] 0 0 0");
}

// A receiver of the declaring class or a derived one is served; an object of another class is
// refused as nil is; a value that is no object at all fails its conversion.
TEST_F(ThingBindingsTest, ReceiversOfDerivedClassesAreServedAndOthersRefused)
{
    // The container and the thing type are valid script objects outside the Thing classes. They
    // separate "wrong class" from "no object" in the refused cases.
    global("container", openContainer(1, {}, true));
    global("thingType", g_things.getThingType(kPlain, Kzn::ThingCategoryItem));
    const struct {
        const char* code;
        const char* result;
    } served[] = {
        { "Thing.getId(lootItem)", "105" },
        { "Item.getId(lootItem)", "105" },
        { "lootItem:getId()", "105" },
        { "Thing.isItem(lootItem)", "true" },
        { "Thing.isItem(creature)", "false" },
        { "item:getTile()", "nil" },
        // The five Thing members that Item's table holds serve any thing kind.
        { "Item.isStackable(creature)", "true" },
        { "Item.isMarketable(creature)", "false" },
        { "Item.isFluidContainer(creature)", "false" },
        { "Item.getClothSlot(creature)", "0" },
        { "Item.getMarketData(creature).name == ''", "true" },
        { "Item.isStackable(effect)", "false" },
    };
    for (const auto& c : served) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(shown(c.code), c.result);
    }

    // Two kinds of failure are told apart. A wrong class, nil or a missing argument gives the nil
    // object error, while a number, string, plain table, boolean or foreign userdata gives a cast
    // error that names its Lua type.
    const struct {
        const char* code;
        const char* error;
    } refused[] = {
        { "Thing.getId(tile)", kNilObject },
        { "Thing.getId(container)", kNilObject },
        { "Thing.getId(thingType)", kNilObject },
        { "Thing.getId(nil)", kNilObject },
        { "Thing.getId()", kNilObject },
        { "Thing.isItem(tile)", kNilObject },
        { "Item.getId(creature)", kNilObject },
        { "Item.isStackable(tile)", kNilObject },
        { "Item.getClothSlot(container)", kNilObject },
        { "LootItem.getInfoMap(item)", kNilObject },
        { "Container.getId(item)", kNilObject },
        { "ThingType.getId(item)", kNilObject },
        { "ItemType.getName(thingType)", kNilObject },
        { "Effect.setId(missile, 1)", kNilObject },
        { "Missile.setId(effect, 1)", kNilObject },
        { "StaticText.setText(animatedText, 'x')", kNilObject },
        { "AnimatedText.setDuration(staticText, 5)", kNilObject },
        // With a dot the first argument stands where the object belongs.
        { "item.getId()", kNilObject },
        { "Thing.getId(5)", kCastsANumber },
        { "Thing.getId('item')", "attempt to cast a 'string' lua value to" },
        { "Thing.getId({})", "attempt to cast a 'table' lua value to" },
        // A userdata the engine did not make holds no object.
        { "Thing.getId(newproxy())", "attempt to cast a 'userdata' lua value to" },
        { "Item.isStackable(5)", kCastsANumber },
        { "Item.getClothSlot(5)", kCastsANumber },
        { "Container.getItem(true, 0)", "attempt to cast a 'boolean' lua value to" },
        // The arguments convert before the object, so a bad one is reported first.
        { "Thing.setPosition(tile, 5)", kCastsANumber },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.code);
        // The error is searched for a fragment, because the message holds more than the part
        // listed in the table.
        EXPECT_NE(failure(std::string("return ") + c.code).find(c.error), std::string::npos);
    }
    // The cast error names the class the member is declared in.
    EXPECT_NE(failure("Item.isStackable(5)").find("Thing"), std::string::npos);
    // Both calls go through Item's table, yet this one names Item, since getId is declared there,
    // and the one before names Thing.
    EXPECT_NE(failure("Item.getId(5)").find("Item"), std::string::npos);
}

TEST_F(ThingBindingsTest, EffectsKeepWhatScriptsSet)
{
    // The C++ pointer is kept so that the results are read from the object directly and not
    // through the bindings under test.
    const EffectPtr effect(new Effect);
    global("e", effect);
    // 4000000000 is above the signed 32-bit limit of 2147483647 but fits an unsigned 32-bit value,
    // so a signed conversion on the way would change it.
    run("e:setAttachedId(4000000000) e:setOffset(-2, 3) e:setLoopAnimation(true)");
    EXPECT_EQ(effect->getAttachedId(), 4000000000U);
    EXPECT_EQ(effect->getOffset(), Point(-2, 3));
    EXPECT_TRUE(effect->isLoopAnimation());
    // Switching back to false shows that the argument is used and that the call does not simply
    // turn the loop on.
    run("e:setLoopAnimation(false)");
    EXPECT_FALSE(effect->isLoopAnimation());
}

TEST_F(ThingBindingsTest, TextsKeepWhatScriptsSet)
{
    const StaticTextPtr speech(new StaticText);
    global("speech", speech);
    // The first message fixes the speaker and the mode. A later one is taken only if both match,
    // so "Ana" with 1 is accepted again, while "Bo" and mode 2 are turned away with false.
    EXPECT_TRUE(eval<bool>("speech:addMessage('Ana', 1, 'hello', false, '')"));
    EXPECT_TRUE(eval<bool>("speech:addMessage('Ana', 1, 'again', false, '')"));
    EXPECT_FALSE(eval<bool>("speech:addMessage('Bo', 1, 'hi', false, '')"));
    EXPECT_FALSE(eval<bool>("speech:addMessage('Ana', 2, 'hi', false, '')"));
    // Four calls were made and two accepted. A refused message leaves the list unchanged.
    EXPECT_EQ(speech->getMessages().size(), 2U);
    // A static text takes its colour as a table of four channels, unlike the animated text below,
    // which takes a single number.
    run("speech:setCid(42) speech:setColor({ r = 255, g = 128, b = 0, a = 255 })");
    EXPECT_EQ(speech->getCid(), 42);
    EXPECT_EQ(
        eval<std::string>("(function(c) return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. c.a end)(speech:getColor())"), "255 128 0 255");
    run("speech:setText('a fixed text')");
    // The fixed text replaces what is shown: nothing of the two earlier messages appears in it.
    EXPECT_EQ(speech->getText(), "a fixed text");
    {
        // A font that is not loaded leaves the default one; the call itself succeeds.
        LogCapture log;
        EXPECT_NO_THROW(run("speech:setFont('no-such-font')"));
        EXPECT_TRUE(log.contains("no-such-font"));
    }

    const AnimatedTextPtr rising(new AnimatedText);
    global("rising", rising);
    // This is the duration a new animated text starts with, checked before the script changes it.
    EXPECT_EQ(rising->getDuration(), 1000);
    run("rising:setDuration(2500) rising:setText('-12') rising:setColor(215)");
    EXPECT_EQ(rising->getDuration(), 2500);
    EXPECT_EQ(rising->getText(), "-12");
    // The number selects a colour: 215 gives opaque white and 30 below gives opaque green.
    EXPECT_EQ(rising->getColor(), Color(255, 255, 255, 255));
    run("rising:setColor(30)");
    EXPECT_EQ(rising->getColor(), Color(0, 255, 0, 255));
}

// getClassName is asked on the new object itself, so each create must return its own class and not
// a base. LootItem.create in particular must not come back as a plain Item.
TEST_F(ThingBindingsTest, CreateMakesAnObjectOfItsOwnClass)
{
    const struct {
        const char* code;
        const char* className;
    } cases[] = {
        { "ThingType.create()", "ThingType" },
        { "Item.create(105)", "Item" },
        { "Item.createKsb(100)", "Item" },
        { "LootItem.create(105)", "LootItem" },
        { "Effect.create()", "Effect" },
        { "Missile.create()", "Missile" },
        { "StaticText.create()", "StaticText" },
        { "AnimatedText.create()", "AnimatedText" },
        // A create without parameters drops what it is given, the class table of a colon call too.
        { "Effect:create(1, 2)", "Effect" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(eval<std::string>(std::string(c.code) + ":getClassName()"), c.className);
    }
    EXPECT_EQ(eval<int>("Item.create(105):getId()"), 105);
    // next returns nil only for an empty table, so a new loot item must carry an info map with no
    // entries.
    EXPECT_TRUE(eval<bool>("LootItem.create(105):isLootItem() and next(LootItem.create(105):getInfoMap()) == nil"));
    EXPECT_EQ(eval<int>("LootItem.create(105):getId()"), 105);
    // A type made by hand belongs to no loaded data: its id is 0 and its category the invalid one.
    EXPECT_EQ(eval<int>("ThingType.create():getId()"), 0);
    EXPECT_EQ(eval<int>("ThingType.create():getCategory()"), Kzn::ThingInvalidCategory);
    EXPECT_EQ(eval<int>("AnimatedText.create():getId()"), 0);
    // The colon passes the Item table as the first argument, where a number is expected, so the
    // conversion fails. Effect:create above takes no parameters and ignores the extra one.
    EXPECT_NE(failure("Item:create(105)").find("attempt to cast a 'table' lua value to"), std::string::npos);
}

// The item file's server ids: one it lists gives its client id, 0 or one beyond the table gives
// server id 0.
TEST_F(ThingBindingsTest, AnItemFromTheItemFileTakesItsIdsFromThere)
{
    // Row 102 keeps its server id while the client id falls to 0, so the two are settled
    // separately. The ids 103, 60000 and -4 are not listed and lose both.
    const struct {
        int serverId;
        int expectedServerId;
        int expectedClientId;
    } cases[] = {
        { 100, 100, kPlain },
        { 101, 101, withAttribute(Kzn::ThingAttrStackable) },
        // Its client id is beyond the item thing types.
        { 102, 102, 0 },
        { 0, 0, 0 },
        { 103, 0, 0 },
        { 60000, 0, 0 },
        { -4, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverId);
        // The expression is evaluated twice and makes a new item each time, so neither check
        // depends on the other.
        const std::string item = "Item.createKsb(" + std::to_string(c.serverId) + ")";
        EXPECT_EQ(eval<int>(item + ":getServerId()"), c.expectedServerId);
        EXPECT_EQ(eval<int>(item + ":getId()"), c.expectedClientId);
    }
}

} // namespace
