/*
 * Checks how a tile keeps its contents and what it answers about them. Index 0 is the bottom of
 * the stack; effects and walking creatures live in lists of their own. The tables start each case
 * from g_map.createTile, which gives an empty tile for the same position, while the step lists
 * work on one tile and build on the state the step before left. Many answers are kept by the tile
 * between changes, so those tests ask, change something and ask again. Changes come through the
 * tile, through g_map, through the item itself or through newly loaded thing types.
 */
#include "client/map/MapFixture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

class TileTest : public MapFixture {
protected:
    // Floor 7 is the ground floor, which the test of light falling on the square below depends on.
    const Position m_pos { 100, 100, 7 };
};

// The ids of the tile's things, bottom first (creatures as their own ids).
std::vector<uint32_t> idsOf(const TilePtr& tile)
{
    // Effects are missing from this list, because getThings() covers the stack alone.
    std::vector<uint32_t> ids;
    for (const ThingPtr& thing : tile->getThings())
        ids.push_back(thing->getId());
    return ids;
}

TEST_F(TileTest, AutomaticPositionsFollowTheStackClasses)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> before;
        uint16_t added;
        // Both -1 and 255 ask for the automatic place of the thing's class, and -2 appends after
        // its like. Other values are indexes, limited to the current count.
        int stackPos;
        std::vector<uint32_t> expected;
    };
    // In the first case the raised item goes in at index 1, pushing the common one to 2, because
    // automatic items enter below their like. Borders, grounds and top things enter above theirs.
    // An explicit index overrides the classes: a border at 1 stays there, and 200 on three things
    // becomes index 3.
    const std::vector<Case> cases = {
        { "items go below the items already there", { Ground, Common }, Raised, -1, { Ground, Raised, Common } },
        { "a border goes after the borders, before walls", { Ground, Border, Wall }, ColouredBorder, 255,
            { Ground, Border, ColouredBorder, Wall } },
        { "a ground goes above grounds", { Ground, Common }, OpenGround, -1, { Ground, OpenGround, Common } },
        { "on-top things go after on-top things", { Ground, OnTop, Common }, OnTop, -1, { Ground, OnTop, OnTop, Common } },
        { "-2 appends an item after items", { Ground, Common }, Raised, -2, { Ground, Common, Raised } },
        { "an explicit position is kept", { Ground, Common, Raised }, Border, 1, { Ground, Border, Common, Raised } },
        { "a position past the count is clamped", { Ground, Common, Raised }, Wall, 200, { Ground, Common, Raised, Wall } },
        { "an empty tile takes anything at 0", {}, Common, -1, { Common } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ThingPtr> things;
        for (uint16_t id : c.before)
            things.push_back(item(id));
        const TilePtr tile = g_map.createTile(m_pos);
        // The starting stack is appended with -2 so that it keeps the order given in the table.
        for (const ThingPtr& thing : things)
            tile->addThing(thing, -2);
        tile->addThing(item(c.added), c.stackPos);
        EXPECT_EQ(idsOf(tile), c.expected);
    }
}

TEST_F(TileTest, TwoItemsOnAGroundLeaveTheNewestOnTop)
{
    const TilePtr tile = tileWith(m_pos, { item(Ground) });
    const ItemPtr first = item(Common);
    const ItemPtr second = item(Raised);
    tile->addThing(first, -1);
    tile->addThing(second, -1);
    // The second item takes index 1 and moves the first to 2. The top thing is the first common
    // one counted from the bottom, so the newest item has the lowest index of the two.
    EXPECT_EQ(tile->getThingStackPos(second.get()), 1);
    EXPECT_EQ(tile->getThingStackPos(first.get()), 2);
    EXPECT_EQ(tile->getTopThing(), second);
    EXPECT_EQ(second->getStackPos(), 1);
    EXPECT_EQ(second->getTile(), tile.get());
}

TEST_F(TileTest, CreaturesStackByClientVersion)
{
    // The boundary lies between 853 and 854. Up to 853 a new creature enters below the one already
    // there, from 854 on above it. In both cases it stays under the common item.
    for (const auto& [version, newOnTop] : std::vector<std::pair<int, bool>> { { 853, false }, { 854, true } }) {
        SCOPED_TRACE(version);
        m_game.setClientVersion(version);
        const auto older = creature(1);
        const auto newer = creature(2);
        const TilePtr tile = tileWith(m_pos, { item(Ground), older, item(Common) });
        tile->addThing(newer, -1);
        EXPECT_EQ(
            idsOf(tile), newOnTop ? std::vector<uint32_t>({ Ground, 1, 2, Common }) : std::vector<uint32_t>({ Ground, 2, 1, Common }));
        tile->clean();
    }
}

TEST_F(TileTest, AddingSetsParentAndPositionAndRemovingClearsTheFlagEvenForAStranger)
{
    const TilePtr tile = g_map.createTile(m_pos);
    const ItemPtr held = item(Common);
    tile->addThing(held, -1);
    EXPECT_TRUE(held->hasTileParent());
    EXPECT_EQ(held->getPosition(), m_pos);

    const ItemPtr stranger = item(Common);
    // The flag is set by hand on an item the tile does not hold, so the checks below can tell that
    // a removal which returns false still clears it.
    stranger->setHasTileParent(true);
    EXPECT_FALSE(tile->removeThing(stranger));
    EXPECT_FALSE(stranger->hasTileParent());
    EXPECT_TRUE(tile->removeThing(held));
    EXPECT_FALSE(held->hasTileParent());
    EXPECT_TRUE(tile->isEmpty());
    // Null is accepted by both calls: removing it reports false, adding it leaves the count at 0.
    EXPECT_FALSE(tile->removeThing(nullptr));
    tile->addThing(nullptr, -1);
    EXPECT_EQ(tile->getThingCount(), 0);
}

TEST_F(TileTest, EffectsHaveNoStackPositionAndLeaveAsAnyThingDoes)
{
    const TilePtr tile = tileWith(m_pos, { item(Ground) });
    const auto first = kindThing(KindThing::Kind::Effect, 3);
    const auto second = kindThing(KindThing::Kind::Effect, 3);
    // The position is ignored for effects. They keep the order of arrival, and two with the same
    // id are both held.
    tile->addThing(first, 0);
    tile->addThing(second, 0);
    EXPECT_EQ(tile->getEffects(), (std::vector<ThingPtr> { first, second }));
    // With two effects of id 3 the earlier one is found. Once it is removed the same question
    // gives the second.
    EXPECT_EQ(tile->getEffect(3), first);
    EXPECT_FALSE(tile->getEffect(4));
    EXPECT_EQ(first->appearances, 1);
    EXPECT_TRUE(first->hasTileParent());
    // The count is one stack thing plus two effects, while getThings() still has the ground alone.
    EXPECT_EQ(tile->getThingCount(), 3);
    EXPECT_EQ(tile->getThings().size(), 1u);

    // A thing the tile does not hold still hears that it left.
    const auto stranger = kindThing(KindThing::Kind::Effect, 5);
    EXPECT_FALSE(tile->removeThing(stranger));
    // The effect is told of its removal even though the call reports false, so whoever counts
    // disappearances must expect one without an appearance on this tile.
    EXPECT_EQ(stranger->disappearances, 1);
    EXPECT_TRUE(tile->removeThing(first));
    EXPECT_EQ(first->disappearances, 1);
    EXPECT_EQ(tile->getEffect(3), second);
    // Cleaning leaves the effects.
    tile->clean();
    EXPECT_EQ(tile->getEffects().size(), 1u);
}

TEST_F(TileTest, AnItemWhoseIdIsACreaturesLeavesThatCreatureWhereItIs)
{
    const Position elsewhere(101, 100, 7);
    // The creature's id is the number of an item type on purpose. If the map looked up a creature
    // by the id of whatever is added, placing the item would pull this creature off its square.
    const auto known = placeCreature(Common, elsewhere);
    g_map.addThing(item(Common), m_pos, -1);
    EXPECT_TRUE(known->hasTileParent());
    EXPECT_EQ(g_map.getTile(elsewhere)->getThingStackPos(known.get()), 0);

    // The creature itself placed again leaves its old square.
    g_map.addThing(known, m_pos, -1);
    // The map takes a creature off its earlier square before adding it to the new one, so it does
    // not stand on two.
    EXPECT_EQ(g_map.getTile(elsewhere)->getThingCount(), 0);
    EXPECT_EQ(g_map.getTile(m_pos)->getCreatures().size(), 1u);
}

TEST_F(TileTest, TheTwoHundredFiftySixthEntryIsRefusedAndLogged)
{
    const TilePtr tile = g_map.createTile(m_pos);
    for (int i = 0; i < 255; ++i)
        tile->addThing(item(Common), -1);
    // One creature is enough to fill the list, because walking creatures are not checked for
    // duplicates.
    const auto walker = creature(7);
    for (int i = 0; i < 255; ++i)
        tile->addWalkingCreature(walker);

    // Capturing starts after both lists are full, so the messages can come from the refused
    // entries alone.
    LogCapture log;
    const ItemPtr extra = item(Raised);
    tile->addThing(extra, -1);
    tile->addWalkingCreature(creature(8));
    EXPECT_EQ(tile->getThings().size(), 255u);
    EXPECT_EQ(tile->getWalkingCreatures().size(), 255u);
    // A refused thing must be left as if it had not been added: no parent flag and no index on
    // this tile.
    EXPECT_FALSE(extra->hasTileParent());
    EXPECT_EQ(tile->getThingStackPos(extra.get()), -1);
    EXPECT_TRUE(log.contains("already holds 255 things"));
    EXPECT_TRUE(log.contains("already holds 255 walking creatures"));
}

// The stack keeps its order and holds each thing once through growing past each size of its
// room and through removals at the bottom, in the middle and at the top; a thing removed or
// cleaned away is held by the tile no more.
TEST_F(TileTest, TheStackKeepsOrderAndReferencesThroughGrowthAndRemoval)
{
    const TilePtr tile = g_map.createTile(m_pos);
    std::vector<ItemPtr> expected;
    for (int i = 0; i < 40; ++i) {
        // The size before an insertion equals i. For i = 6 the item goes to 0, for i = 7 to 7 / 2
        // = 3, and for i = 8 to the end at 8.
        const ItemPtr added = item(Common);
        // Alternately at the bottom, in the middle and on top.
        const size_t at = i % 3 == 0 ? 0 : i % 3 == 1 ? expected.size() / 2 : expected.size();
        tile->addThing(added, static_cast<int>(at));
        // The plain vector takes the same insertions and serves as the model the tile is compared
        // with.
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), added);
        ASSERT_EQ(tile->getItems(), expected) << "after adding " << i + 1;
    }
    // The stack shrinks from 40 as this runs: 0 is the bottom, 19 the middle of 39, 37 the top of
    // 38, then 5 and 0 again. All five indexes are within the size left at their turn.
    for (const size_t at : { size_t(0), size_t(19), size_t(37), size_t(5), size_t(0) }) {
        const ItemPtr removed = expected[at];
        EXPECT_TRUE(tile->removeThing(removed));
        // The model gives up its own reference here, so the local pointer is the one holder left
        // when the use count is checked.
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_EQ(tile->getItems(), expected);
        EXPECT_EQ(removed->getUseCount(), 1) << "the tile still holds the thing removed at " << at;
    }
    const ItemPtr last = expected.back();
    tile->clean();
    EXPECT_TRUE(tile->isEmpty());
    EXPECT_FALSE(last->hasTileParent());
    // The model still holds the last item until this clear. Without it the count below would be 2
    // even if the tile had let go.
    expected.clear();
    EXPECT_EQ(last->getUseCount(), 1);
    // The emptied tile must take new things as a fresh one does, with the ground alone at index 0.
    tile->addThing(item(Ground), -1);
    EXPECT_EQ(idsOf(tile), std::vector<uint32_t> { Ground });
}

TEST_F(TileTest, WalkingCreaturesAreAListWithoutDuplicateChecks)
{
    const TilePtr tile = g_map.createTile(m_pos);
    const auto a = creature(1);
    const auto b = creature(2);
    tile->addWalkingCreature(a);
    tile->addWalkingCreature(b);
    tile->addWalkingCreature(a);
    // The list is a, b, a at this point. One entry goes, the first, which leaves b, a.
    tile->removeWalkingCreature(a);
    ASSERT_EQ(tile->getWalkingCreatures().size(), 2u);
    EXPECT_EQ(tile->getWalkingCreatures()[0], b);
    // Removing a creature that is not listed changes nothing.
    tile->removeWalkingCreature(creature(3));
    EXPECT_EQ(tile->getWalkingCreatures().size(), 2u);
}

// The stack and the walking list keep their room once emptied, but none of what was in it: each
// way out gives the square's reference back, and the room takes new entries in order.
TEST_F(TileTest, EmptiedListsHoldNothingOfWhatLeft)
{
    const TilePtr tile = g_map.createTile(m_pos);
    const ItemPtr ground = item(Ground);
    const ItemPtr common = item(Common);
    const auto walker = creature(1);
    // Counts the references to the three things. The values are compared with a baseline taken
    // before the tile holds them, so the test does not depend on how many references the test
    // itself has.
    const auto refs = [&] { return std::vector<long> { long(ground->ref_count()), long(common->ref_count()), long(walker->ref_count()) }; };
    const std::vector<long> alone = refs();
    // The walker is taken out by its own call in both ways, since it is kept in a list apart from
    // the stack.
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        { "removed one by one",
            [&] {
                tile->removeThing(common);
                tile->removeThing(ground);
                tile->removeWalkingCreature(walker);
            } },
        { "cleaned",
            [&] {
                tile->clean();
                tile->removeWalkingCreature(walker);
            } },
    };
    for (const auto& [name, empty] : ways) {
        SCOPED_TRACE(name);
        // The second round fills lists that were emptied before, so an entry left behind in the
        // kept room would show in the ids or in the counts.
        for (int round = 0; round < 2; ++round) {
            tile->addThing(ground, -1);
            tile->addThing(common, -1);
            tile->addWalkingCreature(walker);
            EXPECT_EQ(idsOf(tile), (std::vector<uint32_t> { Ground, Common }));
            empty();
            EXPECT_TRUE(tile->getThings().empty());
            EXPECT_FALSE(tile->hasWalkingCreatures());
            // The tile counts as bare again once the stack and the walking list are empty.
            EXPECT_TRUE(tile->isBare());
            EXPECT_EQ(refs(), alone);
        }
    }
}

TEST_F(TileTest, LightBelowFollowsTranslucentAndLensHelpThingsOnTheGroundFloor)
{
    const Position below(m_pos.x, m_pos.y, 8);
    // The square below must not exist yet, so that finding it after the addition proves that
    // adding created it.
    ASSERT_FALSE(g_map.getTile(below));
    const TilePtr tile = g_map.createTile(m_pos);
    const ItemPtr glass = item(Translucent);
    tile->addThing(glass, -1);
    ASSERT_TRUE(g_map.getTile(below));
    EXPECT_TRUE(g_map.getTile(below)->hasFlag(Tile::FlagLightFromAbove));

    const ItemPtr lens = item(LensHelp);
    tile->addThing(lens, -1);
    // Two things let light through at this point. Taking one away must leave the flag set, because
    // the lens still does.
    tile->removeThing(glass);
    EXPECT_TRUE(g_map.getTile(below)->hasFlag(Tile::FlagLightFromAbove));
    tile->removeThing(lens);
    tile->addThing(glass, -1);
    // Now nothing on the square lets light through any more, so the flag on the square below has
    // to go.
    tile->removeThing(glass);
    EXPECT_FALSE(g_map.getTile(below)->hasFlag(Tile::FlagLightFromAbove));

    // Other floors leave the squares below alone.
    g_map.createTile(Position(m_pos.x, m_pos.y, 5))->addThing(item(Translucent), -1);
    EXPECT_FALSE(g_map.getTile(Position(m_pos.x, m_pos.y, 6)));
}

TEST_F(TileTest, TopThingQueries)
{
    using Query = ThingPtr (Tile::*)() const;
    struct Case {
        const char* name;
        // A pointer to one of the query methods, so that a single table covers the five of them.
        Query query;
        std::vector<uint16_t> stack;
        // An index into the stack as listed, which holds because the ids are appended with -2.
        int expectedIndex; // -1: null
    };
    const auto top = &Tile::getTopThing;
    const auto look = &Tile::getTopLookThing;
    const auto use = &Tile::getTopUseThing;
    const auto move = &Tile::getTopMoveThing;
    const auto multi = &Tile::getTopMultiUseThing;
    // For use, a preferred id wins over a common item lying below it, then a force-use thing, and
    // otherwise splashes are passed over. For move, a fixed thing above another gives the one
    // beneath it: with ground and a fixed item the answer is index 0. At the bottom there is
    // nothing beneath, so the fixed thing itself is returned. Multi-use takes a border at 1 before
    // a common item at 2, but a force-use thing at 2 before a common one at 1.
    const std::vector<Case> cases = {
        { "top: the first common thing", top, { Ground, Border, Common, Raised }, 2 },
        { "top: else the topmost", top, { Ground, Border, Wall }, 2 },
        { "top: empty", top, {}, -1 },
        { "look: skips ignore-look", look, { Ground, IgnoreLook, Common }, 2 },
        { "look: else the bottom", look, { Ground, Wall, IgnoreLook }, 0 },
        { "use: a preferred id wins", use, { Ground, Common, PreferredUse + 4 }, 2 },
        { "use: 4365 is not preferred", use, { Ground, Splash, PreferredUse }, 2 },
        { "use: force-use even below", use, { Ground, ForceUse, Common }, 1 },
        { "use: splashes are passed over", use, { Ground, Splash, Common }, 2 },
        { "use: a wall before the ground", use, { Ground, Wall }, 1 },
        { "use: else the bottom", use, { Ground, Splash }, 0 },
        { "move: the first common thing", move, { Ground, Common }, 1 },
        { "move: under a fixed thing", move, { Ground, NotMoveable }, 0 },
        { "move: a fixed thing at the bottom stays", move, { NotMoveable }, 0 },
        { "move: else the bottom", move, { Ground, Wall }, 0 },
        { "multi-use: force-use", multi, { Ground, Common, ForceUse }, 2 },
        { "multi-use: a border qualifies", multi, { Ground, Border, Common }, 1 },
        { "multi-use: under a splash", multi, { Ground, Splash }, 0 },
        { "multi-use: else not ground nor on top", multi, { Ground, Wall, OnTop }, 1 },
        { "multi-use: else the bottom", multi, { Ground, OnTop }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TilePtr tile = g_map.createTile(m_pos);
        for (uint16_t id : c.stack)
            tile->addThing(item(id), -2);
        const ThingPtr answer = (tile.get()->*c.query)();
        if (c.expectedIndex < 0)
            EXPECT_FALSE(answer);
        else
            EXPECT_EQ(answer, tile->getThing(c.expectedIndex));
    }
}

// The candidates are added from the weakest to the strongest, so each new answer shows that the
// newcomer outranks those already there.
TEST_F(TileTest, TopCreaturePrefersOthersThenThePlayerThenWalkersThenLeavers)
{
    const TilePtr tile = tileWith(m_pos, { item(Ground) });
    EXPECT_FALSE(tile->getTopCreature());

    // A creature stepping away from this square still answers while its step is young.
    const auto leaver = placeCreature(30, Position(m_pos.x + 1, m_pos.y, m_pos.z));
    leaver->setWalking(true);
    leaver->setStepFrom(m_pos);
    EXPECT_EQ(tile->getTopCreature(), leaver);

    const auto walker = creature(20);
    tile->addWalkingCreature(walker);
    EXPECT_EQ(tile->getTopCreature(), walker);

    const auto player = creature(1, TestCreature::Kind::LocalPlayer);
    tile->addThing(player, -1);
    EXPECT_EQ(tile->getTopCreature(), player);
    const auto monster = creature(2, TestCreature::Kind::Monster, "Rat");
    tile->addThing(monster, -1);
    // The monster outranks the local player, who is answered when no other creature in the stack
    // qualifies.
    EXPECT_EQ(tile->getTopCreature(), monster);
    // A creature is also preferred to the ground in the multi-use query.
    EXPECT_EQ(tile->getTopMultiUseThing(), monster);

    // The names given are passed over for monsters: the rat is skipped and the player is answered.
    // The next step adds a creature of the player kind with the same name, and that one is not
    // skipped.
    EXPECT_EQ(tile->getTopCreatureWhitelisted({ "Rat" }), player);
    const auto other = creature(3, TestCreature::Kind::Player, "Rat");
    tile->addThing(other, -1);
    EXPECT_EQ(tile->getTopCreatureWhitelisted({ "Rat" }), other);
}

TEST_F(TileTest, SquareTests)
{
    using Test = bool (*)(const Tile&);
    struct Case {
        const char* name;
        Test test;
        std::vector<uint16_t> stack;
        bool expected;
    };
    // Lambdas without captures convert to the plain function pointer of the table. They are needed
    // because isWalkable and blocksFloorView take arguments that a common signature has to hide.
    const Test walkable = [](const Tile& t) { return t.isWalkable(); };
    const Test pathable = [](const Tile& t) { return t.isPathable(); };
    const Test fullGround = [](const Tile& t) { return t.isFullGround(); };
    const Test opaque = [](const Tile& t) { return t.isFullyOpaque(); };
    const Test look = [](const Tile& t) { return t.isLookPossible(); };
    const Test clickable = [](const Tile& t) { return t.isClickable(); };
    const Test groundWalkable = [](const Tile& t) { return t.isFullGroundWalkable(); };
    const Test elevated = [](const Tile& t) { return t.hasElevation(); };
    const Test blocksFree = [](const Tile& t) { return t.blocksFloorView(true); };
    const Test blocks = [](const Tile& t) { return t.blocksFloorView(false); };
    // The missing ground is answered differently by two methods: a lone common item is not
    // walkable, but it is full-ground walkable. The border that blocks walking is also let through
    // by the latter. Elevation starts at three raised things, two are not enough.
    const std::vector<Case> cases = {
        { "walkable on a ground", walkable, { Ground, Common }, true },
        { "not walkable without ground", walkable, { Common }, false },
        { "not walkable past a wall", walkable, { Ground, Wall }, false },
        { "pathable", pathable, { Ground }, true },
        { "not pathable", pathable, { Ground, NotPathable }, false },
        { "full ground", fullGround, { Ground }, true },
        { "open ground", fullGround, { OpenGround }, false },
        { "opaque needs a full ground first", opaque, { Ground }, true },
        { "empty is not opaque", opaque, {}, false },
        { "look blocked by a wall", look, { Ground, Wall }, false },
        { "look open", look, { Ground }, true },
        { "clickable with a wall", clickable, { Wall }, true },
        { "not clickable with items only", clickable, { Common }, false },
        { "full-ground walkable past a blocking border", groundWalkable, { Ground, ColouredBorder }, true },
        { "not full-ground walkable past a blocker", groundWalkable, { Ground, Blocking }, false },
        { "not full-ground walkable on an open ground", groundWalkable, { OpenGround }, false },
        { "full-ground walkable without ground", groundWalkable, { Common }, true },
        { "two elevated things are not elevation", elevated, { Raised, Raised }, false },
        { "three are", elevated, { Raised, Raised, Raised }, true },
        { "a ground blocks the view", blocks, { Ground }, true },
        { "a plain wall blocks only a free view", blocksFree, { Blocking }, false },
        { "a wall blocks the view", blocks, { Wall }, true },
        { "an item does not", blocks, { Common }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TilePtr tile = g_map.createTile(m_pos);
        for (uint16_t id : c.stack)
            tile->addThing(item(id), -2);
        EXPECT_EQ(c.test(*tile), c.expected);
    }
}

TEST_F(TileTest, CreaturesBlockTheWalkUnlessPassableOrAWalkingMonster)
{
    const TilePtr tile = tileWith(m_pos, { item(Ground) });
    const auto monster = creature(2, TestCreature::Kind::Monster);
    tile->addThing(monster, -1);
    EXPECT_FALSE(tile->isWalkable());
    // Passing true leaves creatures out of the question, so the ground alone decides.
    EXPECT_TRUE(tile->isWalkable(true));
    // A walking monster no longer blocks, even without the argument. The creature added next is
    // standing and of another kind, so it blocks until it is made passable.
    monster->setWalking(true);
    EXPECT_TRUE(tile->isWalkable());
    const auto npc = creature(3);
    tile->addThing(npc, -1);
    EXPECT_FALSE(tile->isWalkable());
    npc->setPassable(true);
    EXPECT_TRUE(tile->isWalkable());
}

// The square keeps what its items allow between changes: each change of the stack, and an item
// changing its type where it lies, is seen by the next question.
TEST_F(TileTest, WalkPathAndGroundSpeedFollowEveryChangeOfTheSquare)
{
    g_map.addThing(item(Ground), m_pos, -1);
    const TilePtr& tile = g_map.getTile(m_pos);
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->isWalkable());
    EXPECT_EQ(tile->getGroundSpeed(), 150);
    const ItemPtr wall = item(Wall);
    g_map.addThing(wall, m_pos, -1);
    EXPECT_FALSE(tile->isWalkable());
    // The type changes without a call on the tile or the map. The tile's kept answer must still be
    // dropped, or the square would go on being blocked by a wall that is no longer one.
    wall->setId(Common);
    EXPECT_TRUE(tile->isWalkable());
    wall->setId(NotPathable);
    EXPECT_FALSE(tile->isPathable());
    // This removal goes through the map, where other steps call the tile directly. Both have to
    // renew the answers.
    EXPECT_TRUE(g_map.removeThing(wall));
    EXPECT_TRUE(tile->isPathable());

    const auto npc = creature(4);
    EXPECT_FALSE(tile->hasCreature());
    tile->addThing(npc, -1);
    EXPECT_TRUE(tile->hasCreature());
    EXPECT_FALSE(tile->isWalkable());
    // A stranger's removal leaves the count as it is.
    EXPECT_FALSE(tile->removeThing(creature(5)));
    EXPECT_TRUE(tile->hasCreature());
    tile->removeThing(npc);
    EXPECT_FALSE(tile->hasCreature());
    EXPECT_TRUE(tile->isWalkable());
    tile->clean();
    // Without a ground the speed is -1, not 0, and the empty square cannot be walked on.
    EXPECT_EQ(tile->getGroundSpeed(), -1);
    EXPECT_FALSE(tile->isWalkable());
}

// The ground answers are kept between changes too: each step below edits the square itself (not
// through the map) or the type of a thing on it, and the next questions see it. The map's ground
// generation moves with every step that can change what the square covers.
TEST_F(TileTest, GroundAnswersFollowEveryDirectEditOfTheSquare)
{
    const TilePtr tile = g_map.createTile(m_pos);
    const ItemPtr ground = item(Ground);
    const ItemPtr common = item(Common);
    const auto npc = creature(4);
    // One edit with the answers expected right after it. Opaque and full ground agree in all of
    // these steps, while hasGround is also true for an open ground.
    struct Step {
        const char* name;
        std::function<void()> edit;
        bool hasGround;
        bool fullGround;
        bool opaque;
    };
    // The steps depend on their order. After the swap the open ground lies at 0 under the
    // creature; putting the full ground at 0 moves it to 1, and taking that ground away uncovers
    // the open one again. The first thing of the stack decides the answers throughout.
    const std::vector<Step> steps = {
        { "an item alone", [&] { tile->addThing(common, -1); }, false, false, false },
        { "a creature alone",
            [&] {
                tile->removeThing(common);
                tile->addThing(npc, -1);
            },
            false, false, false },
        { "a full ground under the creature", [&] { tile->addThing(ground, -1); }, true, true, true },
        { "the ground turned open", [&] { ground->setId(OpenGround); }, true, false, false },
        { "the ground full again", [&] { ground->setId(Ground); }, true, true, true },
        { "the ground turned into an item", [&] { ground->setId(Common); }, false, false, false },
        { "back to a ground", [&] { ground->setId(Ground); }, true, true, true },
        { "swapped for an open ground",
            [&] {
                tile->removeThing(ground);
                tile->addThing(item(OpenGround), 0);
            },
            true, false, false },
        { "a full ground put below it", [&] { tile->addThing(ground, 0); }, true, true, true },
        { "the first thing taken", [&] { tile->removeThing(ground); }, true, false, false },
        { "emptied", [&] { tile->clean(); }, false, false, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The generation is compared for being different, not for a certain step, so an edit may
        // raise it more than once.
        const uint32_t before = g_map.getGroundGeneration();
        step.edit();
        EXPECT_NE(g_map.getGroundGeneration(), before);
        EXPECT_EQ(tile->hasGround(), step.hasGround);
        // The pointer and the yes-or-no answer are checked side by side so that they cannot drift
        // apart.
        EXPECT_EQ(tile->getGround() != nullptr, step.hasGround);
        EXPECT_EQ(tile->isFullGround(), step.fullGround);
        EXPECT_EQ(tile->isFullyOpaque(), step.opaque);
    }

    // Above the first thing nothing can cover what lies below: views keep their answers.
    tile->addThing(ground, -1);
    const ItemPtr top = item(Common);
    tile->addThing(top, -1);
    // Asking here makes sure the answer has been worked out before the generation is noted.
    EXPECT_TRUE(tile->isFullGround());
    const uint32_t settled = g_map.getGroundGeneration();
    // The type change and the removal both happen at index 1, above the ground, so the generation
    // has to stay put.
    top->setId(OnTop);
    tile->removeThing(top);
    EXPECT_EQ(g_map.getGroundGeneration(), settled);
    EXPECT_TRUE(tile->isFullGround());

    // New thing types: the same ground item is open now.
    using W = ThingDataWriter;
    // The new type has a ground speed and nothing else, so the item is still a ground but no
    // longer a full one. Neither the tile nor the item was touched.
    ASSERT_NO_FATAL_FAILURE(loadItems({ withAttributes({ W::withU16(Kzn::ThingAttrGround, 150) }) }, 1));
    EXPECT_TRUE(tile->hasGround());
    EXPECT_FALSE(tile->isFullGround());
}

// A creature above the first thing leaves the walk facts as they were, and they are kept; one put
// first, or taken from first, changes the first thing's answers. Each question is asked after each
// step, so that a kept answer would show.
TEST_F(TileTest, WalkFactsFollowCreaturesPutFirstOrAbove)
{
    const TilePtr tile = g_map.createTile(m_pos);
    const ItemPtr ground = item(Ground);
    const ItemPtr wall = item(Wall);
    const auto walker = creature(4);
    const auto first = creature(5);
    // The walk question is asked without creatures in this test, so a change in the answer comes
    // from the items and from what lies first, not from someone standing in the way.
    struct Step {
        const char* name;
        std::function<void()> edit;
        bool hasGround;
        int groundSpeed;
        bool walkableWithoutCreatures;
        bool opaque;
    };
    // Putting a creature at index 0 moves the ground to 1, where it no longer counts: no ground,
    // speed -1, not walkable. Taking that creature away brings back 150 without the ground having
    // been touched. The wall goes in at 1, between ground and creature, and its effect must
    // outlast the creature's removal.
    const std::vector<Step> steps = {
        { "a ground", [&] { tile->addThing(ground, -1); }, true, 150, true, true },
        { "a creature on it", [&] { tile->addThing(walker, -1); }, true, 150, true, true },
        { "a wall below the creature", [&] { tile->addThing(wall, 1); }, true, 150, false, true },
        { "the creature gone", [&] { tile->removeThing(walker); }, true, 150, false, true },
        { "the wall gone", [&] { tile->removeThing(wall); }, true, 150, true, true },
        { "a creature put first", [&] { tile->addThing(first, 0); }, false, -1, false, false },
        { "another above it", [&] { tile->addThing(walker, -1); }, false, -1, false, false },
        { "the first creature gone", [&] { tile->removeThing(first); }, true, 150, true, true },
        { "the other gone", [&] { tile->removeThing(walker); }, true, 150, true, true },
        { "the ground gone under a creature",
            [&] {
                // The creature is added above and becomes the first thing when the ground is
                // taken, so the square is left with an occupant but no ground.
                tile->addThing(walker, -1);
                tile->removeThing(ground);
            },
            false, -1, false, false },
        { "the creature emptied out", [&] { tile->clean(); }, false, -1, false, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        EXPECT_EQ(tile->hasGround(), step.hasGround);
        EXPECT_EQ(tile->getGround() != nullptr, step.hasGround);
        EXPECT_EQ(tile->getGroundSpeed(), step.groundSpeed);
        EXPECT_EQ(tile->isWalkable(true), step.walkableWithoutCreatures);
        EXPECT_EQ(tile->isFullyOpaque(), step.opaque);
        // Full ground is compared with the opaque column, as the two agree in each of these steps.
        EXPECT_EQ(tile->isFullGround(), step.opaque);
    }
}

// Thing types loaded anew change what the same items allow, though no square changed.
TEST_F(TileTest, WalkFactsFollowThingTypesLoadedAnew)
{
    const TilePtr tile = tileWith(m_pos, { item(Ground), item(Common) });
    // Asking before the reload matters: the tile now has an answer from the old types that it must
    // not give again.
    ASSERT_TRUE(tile->isWalkable());
    using W = ThingDataWriter;
    // The first type is a plain ground that does not block, so the refusals below have to come
    // from the item lying on it.
    ASSERT_NO_FATAL_FAILURE(loadItems({ withAttributes({ W::withU16(Kzn::ThingAttrGround, 150) }), withFlags({}), withFlags({}),
                                          withFlags({}), withFlags({ Kzn::ThingAttrNotWalkable, Kzn::ThingAttrNotPathable }) },
        1));
    EXPECT_FALSE(tile->isWalkable());
    EXPECT_FALSE(tile->isPathable());
}

TEST_F(TileTest, MinimapColourTakesTheLastColouredStackThingOrTheOverride)
{
    // An empty square gives 255, the answer when nothing on it has a colour.
    EXPECT_EQ(tileWith(m_pos, {})->getMinimapColor(), 255);
    EXPECT_EQ(tileWith(m_pos, { item(Ground) })->getMinimapColor(), 0x10);
    EXPECT_EQ(tileWith(m_pos, { item(Ground), item(Border), item(Wall) })->getMinimapColor(), 0x20);
    // The scan stops at the first common thing.
    const TilePtr tile = g_map.createTile(m_pos);
    tile->addThing(item(Ground), -2);
    tile->addThing(item(Common), -2);
    // Index 5 is past the count of two and becomes 2. The border thus lies above the common item,
    // where the scan no longer reaches it, and the ground's 0x10 stands.
    tile->addThing(item(Border), 5);
    EXPECT_EQ(tile->getMinimapColor(), 0x10);
    tile->overwriteMinimapColor(77);
    // The override wins over the colour found in the stack, which still has its ground.
    EXPECT_EQ(tile->getMinimapColor(), 77);
    EXPECT_FALSE(tile->isBare());
}

TEST_F(TileTest, ReadingsOfTheContents)
{
    const auto walker = creature(9);
    const ItemPtr ground = item(Ground);
    const TilePtr tile = tileWith(m_pos, { ground, walker, item(Common) });
    EXPECT_EQ(tile->getGround(), ground);
    // The stack has three entries; the creature between the two items is left out here and is the
    // sole entry of getCreatures().
    EXPECT_EQ(tile->getItems().size(), 2u);
    ASSERT_EQ(tile->getCreatures().size(), 1u);
    EXPECT_TRUE(tile->hasCreature());
    // Creatures are found by their own id and items by their type's id, through the same call.
    EXPECT_EQ(tile->getThingById(9), walker);
    EXPECT_EQ(tile->getThingById(Common), tile->getThing(2));
    EXPECT_FALSE(tile->getThingById(5));
    // Indexes outside the stack, below 0 or equal to the count of 3, give null.
    EXPECT_FALSE(tile->getThing(-1));
    EXPECT_FALSE(tile->getThing(3));
    // A ground that is not at the bottom is no ground of the square.
    const TilePtr raised = g_map.createTile(m_pos);
    raised->addThing(item(Common), -1);
    // The explicit index 1 keeps the ground above the common item, where the automatic place would
    // have put it at the bottom.
    raised->addThing(item(Ground), 1);
    EXPECT_FALSE(raised->getGround());
    EXPECT_FALSE(raised->isWalkable());
}

TEST_F(TileTest, FlagsSelectionAndHouse)
{
    const TilePtr tile = g_map.createTile(m_pos);
    tile->setFlag(0x40 | 0x1);
    // All the bits asked for must be set. The tile has 0x41, so 0x43 fails for want of 0x2.
    EXPECT_TRUE(tile->hasFlag(0x41));
    EXPECT_FALSE(tile->hasFlag(0x43));
    EXPECT_FALSE(tile->isHouseTile());
    // A house tile needs both the flag 0x40 and a house id: the flag alone was not enough above,
    // and the id alone is not enough once the flag is removed below.
    tile->setHouseId(5);
    EXPECT_TRUE(tile->isHouseTile());
    tile->remFlag(0x40);
    EXPECT_EQ(tile->getFlags(), 0x1u);
    EXPECT_FALSE(tile->isHouseTile());
    // This replaces the whole set, so the 0x1 that was left is gone as well.
    tile->setFlags(0x8);
    EXPECT_EQ(tile->getFlags(), 0x8u);
    tile->select();
    EXPECT_TRUE(tile->isSelected());
    tile->unselect();
    EXPECT_FALSE(tile->isSelected());
}

TEST_F(TileTest, HangingItemsFaceTheHookOfTheirSquare)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> stack;
        int xPattern;
    };
    // The pattern is 1 for a south hook, 2 for an east hook and 0 without one. With both present
    // south is chosen although the east hook lies lower in the stack.
    const std::vector<Case> cases = {
        { "south hook", { Ground, HookSouth }, 1 },
        { "east hook", { Ground, HookEast }, 2 },
        { "south wins", { HookEast, HookSouth }, 1 },
        { "no hook", { Ground }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TilePtr tile = g_map.createTile(m_pos);
        for (uint16_t id : c.stack)
            tile->addThing(item(id), -2);
        const ItemPtr hanging = item(Hangable);
        // The item has to be on the tile before its patterns are asked for, since the hook is
        // looked up there.
        tile->addThing(hanging, -1);
        // Starting from -1 shows that the call really wrote the value, which matters for the case
        // where 0 is expected.
        int x = -1, y = -1, z = -1;
        hanging->calculatePatterns(x, y, z);
        EXPECT_EQ(x, c.xPattern);
    }
    // Outside the map it hangs straight.
    const ItemPtr loose = item(Hangable);
    int x = -1, y = -1, z = -1;
    loose->calculatePatterns(x, y, z);
    EXPECT_EQ(x, 0);
}

TEST_F(TileTest, StackPositionOfAThingWithoutATileIsLoggedAsInvalid)
{
    LogCapture log;
    const auto stray = creature(4);
    // The creature has a position but no tile holds it, so the lookup gives -1 and leaves a
    // message in the log.
    stray->setPosition(Position(10, 10, 7));
    EXPECT_EQ(stray->getStackPos(), -1);
    EXPECT_TRUE(log.contains("got a thing with invalid stackpos"));
    // A tile now exists at that position but does not hold the creature, and the answer is still
    // -1.
    const TilePtr tile = tileWith(Position(10, 10, 7), { item(Ground) });
    EXPECT_EQ(stray->getStackPos(), -1);
}

TEST_F(TileTest, DirectionArrowsAreCollectedFromTheCreaturesBottomFirst)
{
    const auto first = creature(1);
    const auto second = creature(2);
    const auto plain = creature(3);
    // Both creatures share one texture, so the angle and the rectangle are what tells the
    // collected arrows apart.
    const TexturePtr arrow(new Texture());
    first->setArrow(arrow, 90, Rect(1, 2, 3, 4));
    second->setArrow(arrow, 180, Rect(5, 6, 7, 8));
    const TilePtr tile = g_map.createTile(m_pos);
    tile->addThing(first, -2);
    // The creature without an arrow is put between the other two, to show that it adds no entry
    // and does not disturb the order.
    tile->addThing(plain, -2);
    tile->addThing(second, -2);
    std::vector<Tile::DirectionArrow> arrows;
    tile->collectDirectionArrows(arrows);
    // The entries are indexed below, so a wrong size has to end the test here.
    ASSERT_EQ(arrows.size(), 2u);
    EXPECT_EQ(arrows[0].angle, 90);
    EXPECT_EQ(arrows[0].rect, Rect(1, 2, 3, 4));
    EXPECT_EQ(arrows[1].angle, 180);
    EXPECT_EQ(arrows[1].texture, arrow);
}

} // namespace
