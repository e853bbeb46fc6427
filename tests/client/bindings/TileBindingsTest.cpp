// The Tile table on squares of the real map: the stack, effects and walkers, the top things, the
// flags, the attached widget, a full stack and the receivers the table refuses.
#include "framework/ui/UIWidget.h"

#include "client/objects/Effect.h"
#include "client/objects/Item.h"

#include "CreatureBindingsFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using embr::test::LogCapture;
using W = embr::test::ThingDataWriter;

// Builds a stack on one square and compares what scripts are told with fixed texts or with the
// native answer of the same tile. The put helpers make an object natively, name it as a script
// global and add it through tile:addThing, so building the stack already exercises the binding.
// Results are compared as text, and native booleans are therefore spelled here as Lua prints them.
// All snippets of a test work on the one tile, so their order counts, and tests that name objects
// set those globals to nil at their end.
std::string tostring(bool value) { return value ? "true" : "false"; }

// Four item types, one creature type and one effect type; the square "tile" at (100, 100, 7)
// exists, empty, in the script state.
class TileBindingsTest : public embr::test::CreatureBindingsFixture {
protected:
    // The ids run on from kFirstItemId = 100 in the order of the attribute lists in SetUp: Common
    // is 101, Wall 102 and Blocker 103. A type added or moved here has to move there too.
    enum ItemId : uint16_t { Ground = kFirstItemId, Common, Wall, Blocker };
    static constexpr uint16_t kEffectId = 1;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CreatureBindingsFixture::SetUp());
        // One list per item type. Common's is empty; Wall cannot be walked on or moved; Blocker is
        // the one that turns isPathable and isLookPossible false.
        ASSERT_NO_FATAL_FAILURE(loadThings(
            { { W::withU16(Kzn::ThingAttrGround, 150) }, {}, { W::flag(Kzn::ThingAttrNotWalkable), W::flag(Kzn::ThingAttrNotMoveable) },
                { W::flag(Kzn::ThingAttrBlockProjectile), W::flag(Kzn::ThingAttrNotPathable) } },
            1, kEffectId));
        // m_tile and the script's "tile" are the same object, so a change on one side is visible
        // on the other.
        m_tile = g_map.createTile(kPos);
        global("tile", m_tile);
    }

    void TearDown() override
    {
        // Both references to the tile, the native and the script's, are dropped before the base
        // fixture takes its state down.
        m_tile = nullptr;
        run("tile = nil");
        CreatureBindingsFixture::TearDown();
    }

    // An item of that type, added to the square through the binding and named in the script state.
    ItemPtr put(const std::string& name, uint16_t id)
    {
        const ItemPtr item = Item::create(id);
        // The global has to exist before the snippet runs, because the snippet refers to it by
        // name. The name is pasted into Lua code, so it must be a valid identifier.
        global(name, item);
        run("tile:addThing(" + name + ", -1)");
        return item;
    }

    // Like put, with the id, name and outfit set before the creature reaches the tile.
    CreaturePtr putCreature(const std::string& name, uint32_t id, const std::string& creatureName)
    {
        const CreaturePtr creature(new Creature);
        creature->setId(id);
        creature->setName(creatureName);
        // The data file has one creature type.
        Outfit outfit;
        outfit.setId(1);
        creature->setOutfit(outfit);
        global(name, creature);
        run("tile:addThing(" + name + ", -1)");
        return creature;
    }

    // Effects go in by the same script call as items, but the tile lists them apart from its
    // things.
    EffectPtr putEffect(const std::string& name)
    {
        const EffectPtr effect(new Effect);
        effect->setId(kEffectId);
        global(name, effect);
        run("tile:addThing(" + name + ", -1)");
        return effect;
    }

    const Position kPos { 100, 100, 7 };
    TilePtr m_tile;
};

// getThingCount is 2 things + 1 effect = 3, yet getThing(2) is nil, so a script that loops up to
// the count has to expect nil at the end.
TEST_F(TileBindingsTest, TheStackCountsItsEffectsButListsOnlyItsThings)
{
    const ItemPtr ground = put("ground", Ground);
    const ItemPtr common = put("common", Common);
    putEffect("effect");
    // The same type as common but never added. Its stack position of -1 shows that the tile looks
    // for the object itself, not for its id.
    global("stranger", Item::create(Common));
    // getThing counts from 0 and the Lua table from getThings counts from 1, so getThing(0) and
    // getThings()[1] are both the ground.
    expectCases({
        { "tile:getThingCount()", "3" },
        { "#tile:getThings()", "2" },
        { "tile:getThings()[1] == ground and tile:getThings()[2] == common", "true" },
        { "#tile:getItems()", "2" },
        { "tile:getThing(0) == ground", "true" },
        { "tile:getThing(1) == common", "true" },
        { "tile:getThing(-1)", "nil" },
        { "tile:getThing(2)", "nil" },
        { "tile:getThing(3)", "nil" },
        { "tile:getThingById(101) == common", "true" },
        { "tile:getThingById(999)", "nil" },
        { "tile:getEffect(1) == effect", "true" },
        { "tile:getEffect(2)", "nil" },
        { "tile:getThingStackPos(common)", "1" },
        { "tile:getThingStackPos(effect)", "-1" },
        { "tile:getThingStackPos(stranger)", "-1" },
        { "tile:getThingStackPos(nil)", "-1" },
        { "tile:getGround() == ground", "true" },
        { "tile:isEmpty()", "false" },
        { "tile:isClickable()", "true" },
        { "tile:isPathable()", "true" },
        { "tile:isLookPossible()", "true" },
        { "tile:isWalkable(false)", "true" },
        { "tile:hasCreature()", "false" },
        { "tile:getDrawElevation()", "0" },
        { "tile:getPosition().x .. ',' .. tile:getPosition().y .. ',' .. tile:getPosition().z", "100,100,7" },
        { "#tile:getWalkingCreatures()", "0" },
    });
    // Lua fills the missing values with nil, so this one assignment clears all four names.
    run("ground, common, effect, stranger = nil");
}

// isEmpty looks at the things alone. Here it is true while getThingCount is 1, so the two cannot
// stand in for each other.
TEST_F(TileBindingsTest, ASquareWithOnlyAnEffectIsEmpty)
{
    putEffect("effect");
    expectCases(
        { { "tile:isEmpty()", "true" }, { "tile:getThingCount()", "1" }, { "#tile:getThings()", "0" }, { "tile:getGround()", "nil" } });
    run("effect = nil");
}

// Each top-thing lookup answers what the tile's own operation of that name does, on a square
// where they differ.
TEST_F(TileBindingsTest, TheTopLookupsAnswerTheTilesOwnOperations)
{
    put("ground", Ground);
    put("common", Common);
    put("wall", Wall);
    putCreature("rat", 0x40000001, "Rat");
    put("blocker", Blocker);
    // The native answers are taken before any lookup from the script, on the finished stack.
    const std::vector<std::pair<std::string, ThingPtr>> lookups = {
        { "getTopThing", m_tile->getTopThing() },
        { "getTopLookThing", m_tile->getTopLookThing() },
        { "getTopUseThing", m_tile->getTopUseThing() },
        { "getTopCreature", m_tile->getTopCreature() },
        { "getTopMoveThing", m_tile->getTopMoveThing() },
        { "getTopMultiUseThing", m_tile->getTopMultiUseThing() },
        { "getGround", m_tile->getGround() },
    };
    for (const auto& [name, expected] : lookups) {
        SCOPED_TRACE(name);
        // Without this a lookup that finds nothing on both sides would pass as nil == nil.
        ASSERT_TRUE(expected);
        global("expected", expected);
        EXPECT_TRUE(eval<bool>("tile:" + name + "() == expected"));
    }
    // Where the loaded attributes settle the answer it is written out: Blocker makes the square
    // neither pathable nor open to looks. The others are compared with the tile's own answer.
    expectCases({
        { "tile:getTopCreature():getName()", "Rat" },
        // The names listed are passed over.
        { "tile:getTopCreatureWhitelisted({'Wolf'}):getName()", "Rat" },
        { "tile:getTopCreatureWhitelisted({'Wolf', 'Rat'})", "nil" },
        { "#tile:getCreatures()", "1" },
        { "tile:hasCreature()", "true" },
        { "tile:isWalkable(false)", tostring(m_tile->isWalkable(false)) },
        { "tile:isWalkable(true)", tostring(m_tile->isWalkable(true)) },
        { "tile:isPathable()", "false" },
        { "tile:isLookPossible()", "false" },
        { "tile:isFullGround()", tostring(m_tile->isFullGround()) },
        { "tile:isFullyOpaque()", tostring(m_tile->isFullyOpaque()) },
    });
    run("ground, common, wall, rat, blocker, expected = nil");
}

// The creatures go with the rest of the stack, the effects and walkers stay.
TEST_F(TileBindingsTest, CleanTakesEveryThingCreaturesIncluded)
{
    // Three things and an effect give the count of 4 below; the walker is in neither list and is
    // not counted.
    put("ground", Ground);
    put("common", Common);
    const CreaturePtr rat = putCreature("rat", 0x40000001, "Rat");
    putEffect("effect");
    // Added natively, and bare, since only its presence in the list of walkers matters.
    const CreaturePtr walker(new Creature);
    m_tile->addWalkingCreature(walker);
    expectCases({ { "#tile:getWalkingCreatures()", "1" }, { "tile:getThingCount()", "4" } });
    run("tile:clean()");
    expectCases({
        { "#tile:getThings()", "0" },
        { "tile:isEmpty()", "true" },
        { "tile:getThingCount()", "1" },
        { "tile:getEffect(1) == effect", "true" },
        { "#tile:getWalkingCreatures()", "1" },
    });
    // The tile not only forgets the creature, the creature also loses its link to the tile.
    EXPECT_FALSE(rat->hasTileParent());
    // clean leaves walkers alone, so the test takes its own off again.
    m_tile->removeWalkingCreature(walker);
    run("ground, common, rat, effect = nil");
}

// Adding nil leaves the count at 1. The snippets build on each other: common can be removed once,
// and the second try answers false instead of raising an error. stranger is refused although its
// id, 101, is that of the item on the square.
TEST_F(TileBindingsTest, NilAndAbsentThingsChangeNothing)
{
    const ItemPtr common = put("common", Common);
    global("stranger", Item::create(Common));
    run("tile:addThing(nil, -1)");
    expectCases({
        { "tile:getThingCount()", "1" },
        { "tile:removeThing(nil)", "false" },
        { "tile:removeThing(stranger)", "false" },
        { "tile:removeThing(common)", "true" },
        { "tile:removeThing(common)", "false" },
        { "tile:isEmpty()", "true" },
    });
    run("common, stranger = nil");
}

// A tile's counts are 8 bits: one thing past 255 is refused with a log line, and the count never
// wraps back to 0.
TEST_F(TileBindingsTest, AFullStackRefusesOneThingMoreWithALogLine)
{
    // Every round gives the name "spare" to a new item, so the earlier ones are held by the tile
    // alone.
    for (int i = 0; i < 255; ++i)
        put("spare", Common);
    ASSERT_EQ(m_tile->things().size(), 255u);
    // Starts after the filling, so the line it finds can only come from the one thing too many.
    LogCapture log;
    // A different type from the 255 before it: getThingById(100) being nil shows that it was
    // turned away and did not replace one of them.
    put("spare", Ground);
    expectCases({ { "tile:getThingCount()", "255" }, { "#tile:getThings()", "255" }, { "tile:getThingById(100)", "nil" } });
    EXPECT_TRUE(log.contains("already holds 255 things")) << log.text();
    EXPECT_FALSE(m_tile->isEmpty());
    run("spare = nil");
}

// hasFlag asks for all the bits given. With 0x40 set, 0x41 fails for want of bit 0x01, and 0 is
// true on any tile because it asks for nothing.
TEST_F(TileBindingsTest, FlagsAreBitOperationsOnThirtyTwoBits)
{
    expectCases({ { "tile:hasFlag(0)", "true" }, { "tile:getFlags()", "0" } });
    run("tile:setFlag(0x40)");
    expectCases({
        { "tile:hasFlag(0x40)", "true" },
        { "tile:hasFlag(0x41)", "false" },
        { "tile:hasFlag(0)", "true" },
        // A house flag without a house id is no house tile.
        { "tile:isHouseTile()", "false" },
    });
    // Flag and id together make the house tile.
    m_tile->setHouseId(5);
    expectCases({ { "tile:isHouseTile()", "true" } });
    // setFlag adds to what is there: 0x40 with 0x80000001 gives 0x80000041, and taking 0x40 off
    // leaves 0x80000001 = 2147483649. The top bit must not turn the number negative in Lua. The
    // house id is still 5, but without its flag the square is no house tile.
    run("tile:setFlag(0x80000001) tile:remFlag(0x40)");
    expectCases({ { "tile:getFlags()", "2147483649" }, { "tile:isHouseTile()", "false" } });
    // setFlags replaces the whole value instead of adding bits.
    run("tile:setFlags(0xFFFFFFFF)");
    expectCases({ { "tile:getFlags()", "4294967295" }, { "tile:hasFlag(0x41)", "true" } });
    run("tile:setFlags(0)");
    EXPECT_EQ(m_tile->getFlags(), 0u);
}

TEST_F(TileBindingsTest, SelectionAndTheMinimapColourAreStored)
{
    put("ground", Ground);
    // The colour the tile works out by itself, read before any overwrite so that it can be
    // compared at the end.
    const uint8_t own = m_tile->getMinimapColor();
    run("tile:select()");
    expectCases({ { "tile:isSelected()", "true" } });
    run("tile:unselect()");
    expectCases({ { "tile:isSelected()", "false" } });
    run("tile:overwriteMinimapColor(179)");
    EXPECT_EQ(m_tile->getMinimapColor(), 179);
    // 0 is not stored as a colour; it takes the overwrite away and the tile's own colour shows
    // again.
    run("tile:overwriteMinimapColor(0)");
    EXPECT_EQ(m_tile->getMinimapColor(), own);
    run("ground = nil");
}

// Attaching lets the earlier widget go without destroying it; only removeWidget destroys.
TEST_F(TileBindingsTest, AnAttachedWidgetIsDestroyedOnlyByRemoveWidget)
{
    // Held natively as well, so isDestroyed can still be asked after the tile has let a widget go.
    const UIWidgetPtr first(new UIWidget);
    const UIWidgetPtr second(new UIWidget);
    global("first", first);
    global("second", second);
    expectCases({ { "tile:getWidget()", "nil" } });
    run("tile:setWidget(first) tile:setWidget(second)");
    EXPECT_FALSE(first->isDestroyed());
    expectCases({ { "tile:getWidget() == second", "true" } });
    run("tile:removeWidget()");
    EXPECT_TRUE(second->isDestroyed());
    expectCases({ { "tile:getWidget()", "nil" } });
    // With nothing attached, a second removeWidget must not reach the widget already destroyed.
    LogCapture log;
    run("tile:removeWidget()");
    EXPECT_FALSE(log.contains("two times")) << log.text();
    // Setting nil detaches in the same way as setting another widget.
    run("tile:setWidget(first) tile:setWidget(nil)");
    expectCases({ { "tile:getWidget()", "nil" } });
    EXPECT_FALSE(first->isDestroyed());
    // The tile only let go of this one, so the test has to destroy it; second already went with
    // removeWidget.
    first->destroy();
    run("first, second = nil");
}

// Refusals come in two kinds. Nil, a missing receiver and an object of another class all read as a
// nil object, while a number or string fails in the cast. In Tile.hasFlag(5, 0) the 5 is the
// receiver; in the last snippet the receiver is right and the argument is what fails.
TEST_F(TileBindingsTest, ReceiversOfOtherClassesAndNonObjectsAreRefused)
{
    global("item", Item::create(Common));
    expectRefusals({
        { "Tile.getThings(nil)", kNilObject },
        { "Tile.getThings(item)", kNilObject },
        { "Tile.isEmpty()", kNilObject },
        { "Tile.getThingStackPos(item, item)", kNilObject },
        { "Tile.hasFlag(5, 0)", "attempt to cast a 'number' lua value to" },
        { "Tile.getThings('tile')", "attempt to cast a 'string' lua value to" },
        { "tile:getTopCreatureWhitelisted(5)", "attempt to cast a 'number' lua value to" },
    });
    run("item = nil");
}

} // namespace
