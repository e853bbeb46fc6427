/*
 * Exercises the global g_map: tiles kept in blocks, things on tiles, missiles and texts, known
 * creatures, the aware range, cover from the floors above, zones and the two kinds of clean. The
 * fixture's helpers fill the map and each test reads back what g_map answers. As g_map and
 * g_gameConfig outlive a test, TearDown takes back the listeners, the feature and the aware range.
 * Tests that count notifications call listen first. Many expected numbers follow from two facts: a
 * block is 32 squares wide and high, and the default aware range reaches 12 squares left, 13
 * right, 10 up and 11 down.
 */
#include "client/things/GameConfig.h"
#include "client/map/MapFixture.h"

#include "support/LogCapture.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace embr::test;

namespace {

// The map is handed the addresses of m_view and m_minimap, so their registration has to end before
// the fixture object is destroyed. The aware range cases rely on the map being centred on m_pos
// when a test starts.
class MapTest : public MapFixture {
protected:
    // Runs whether or not the test called listen, so removeMapView has to cope with a view that
    // was not added. The feature and the range are put back here and not at the end of a test
    // body, because a failed ASSERT leaves the body early. The base TearDown comes last, when the
    // listeners of this class are gone.
    void TearDown() override
    {
        g_map.removeMapView(&m_view);
        g_map.clearMinimaps();
        g_gameConfig.disableFeature(Kzn::GameKeepUnawareTiles);
        g_map.resetAwareRange();
        MapFixture::TearDown();
    }

    // Has to come before the first change a test wants counted: the recorders start at zero and
    // hear nothing of what was added earlier.
    void listen()
    {
        g_map.addMapView(&m_view);
        g_map.addMinimap(&m_minimap);
    }

    const Position m_pos { 100, 100, 7 };
    RecordingView m_view;
    RecordingMinimap m_minimap;
};

TEST_F(MapTest, BlocksAreKeyedByRowAndColumnOfThirtyTwoSquares)
{
    struct Case {
        Position pos;
        uint32_t key;
        size_t slot;
    };
    // The key is y / 32 * 2048 + x / 32 and the slot is x % 32 + y % 32 * 32; the floor enters
    // neither. For 65534 the division gives 2047 with 30 left over, so the key is 2047 * 2048 +
    // 2047 and the slot 30 + 30 * 32 = 990.
    const std::vector<Case> cases = {
        { Position(31, 31, 7), 0, 31 + 31 * 32 },
        { Position(32, 31, 7), 1, 31 * 32 },
        { Position(0, 32, 7), 2048, 0 },
        { Position(65534, 65534, 15), 2047 * 2048 + 2047, 30 + 30 * 32 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos.toString());
        EXPECT_EQ(TileBlock::keyOf(c.pos), c.key);
        EXPECT_EQ(TileBlock::slotOf(c.pos), c.slot);
        const TilePtr& tile = g_map.createTile(c.pos);
        ASSERT_TRUE(tile);
        EXPECT_EQ(g_map.getTile(c.pos), tile);
        EXPECT_EQ(tile->getPosition(), c.pos);
    }
    // Blocks are counted per floor: keys 0, 1 and 2048 were made on floor 7, while the fourth case
    // went to floor 15.
    EXPECT_EQ(g_map.getBlockCount(7), 3u);
    // Squares never made in an existing block are the null tile too.
    EXPECT_FALSE(g_map.getTile(Position(30, 31, 7)));
}

TEST_F(MapTest, PositionsOffTheMapGiveTheNullTileAndCreateNothing)
{
    // The last usable coordinate is 65534 and the last floor 15, so 65535 and floor 16 are
    // refused, as are a negative x and a default Position. cleanTile has no expectation of its
    // own; it just has to return. The list of all floors at the end would show a tile made by
    // mistake anywhere.
    for (const Position& pos : { Position(65535, 100, 7), Position(100, 100, 16), Position(-1, 5, 7), Position(5, 65535, 0), Position() }) {
        SCOPED_TRACE(pos.toString());
        EXPECT_FALSE(g_map.getTile(pos));
        EXPECT_FALSE(g_map.createTile(pos));
        EXPECT_FALSE(g_map.getOrCreateTile(pos));
        g_map.cleanTile(pos);
    }
    EXPECT_TRUE(g_map.getTiles(-1).empty());
}

TEST_F(MapTest, CreateReplacesAndGetOrCreateKeeps)
{
    // Held by value so that the replaced tile stays alive. If it were freed, the second tile could
    // be given the same address and the inequality below would fail by chance.
    const TilePtr first = g_map.createTile(m_pos);
    EXPECT_EQ(g_map.getOrCreateTile(m_pos), first);
    const TilePtr second = g_map.createTile(m_pos);
    EXPECT_NE(second, first);
    EXPECT_EQ(g_map.getTile(m_pos), second);
}

TEST_F(MapTest, TilesByFloor)
{
    g_map.createTile(Position(1, 1, 0));
    g_map.createTile(Position(2, 1, 0));
    g_map.createTile(Position(900, 900, 0));
    g_map.createTile(Position(1, 1, 15));
    // (1, 1) and (2, 1) share a block while (900, 900) lies in block column and row 28, so the
    // three tiles of floor 0 are collected from two blocks. Floor -1 asks for all floors together,
    // 3 + 1 = 4. Floor 16 does not exist and gives an empty list, just as the bare floor 3 does.
    EXPECT_EQ(g_map.getTiles(0).size(), 3u);
    EXPECT_EQ(g_map.getTiles(15).size(), 1u);
    EXPECT_EQ(g_map.getTiles(-1).size(), 4u);
    EXPECT_TRUE(g_map.getTiles(16).empty());
    EXPECT_TRUE(g_map.getTiles(3).empty());
}

TEST_F(MapTest, ItemsAndCreaturesGoOnTheirTileAndEveryChangeIsHeard)
{
    listen();
    const ItemPtr ground = item(Ground);
    // No tile was made at m_pos beforehand, so this first add has to create it. Passing -1 as the
    // stack position leads to the ground at 0 and the creature at 1.
    g_map.addThing(ground, m_pos, -1);
    const auto walker = placeCreature(5, m_pos);
    ASSERT_TRUE(g_map.getTile(m_pos));
    EXPECT_EQ(g_map.getTile(m_pos)->getThings(), (std::vector<ThingPtr> { ground, walker }));
    EXPECT_EQ(ground->getStackPos(), 0);
    EXPECT_EQ(walker->getStackPos(), 1);
    EXPECT_EQ(m_view.updates, 2);
    ASSERT_EQ(m_minimap.updates.size(), 2u);
    EXPECT_EQ(m_minimap.updates[0].first, m_pos);
    EXPECT_EQ(m_minimap.updates[0].second, g_map.getTile(m_pos));

    // The first call takes the creature off; the repeat and the null pointer are answered with
    // false. Over these calls the view's count goes from 2 to 4, so a change in how a creature
    // leaves its tile shows up in that total.
    EXPECT_TRUE(g_map.removeThing(walker));
    EXPECT_FALSE(g_map.removeThing(walker));
    EXPECT_FALSE(g_map.removeThing(nullptr));
    EXPECT_EQ(m_view.updates, 4);

    // Off the map nothing is heard.
    g_map.notifyTileUpdate(Position(100, 100, 16));
    EXPECT_EQ(m_view.updates, 4);
    g_map.removeMapView(&m_view);
    g_map.addThing(item(Common), m_pos, -1);
    EXPECT_EQ(m_view.updates, 4);
    // The minimap is registered apart from the views: the last item brings its count to 5 while
    // the view taken off stays at 4.
    EXPECT_EQ(m_minimap.updates.size(), 5u);
    EXPECT_EQ(g_map.getFirstMapView(), nullptr);
}

TEST_F(MapTest, MissilesAreKeptPerFloorAndOneOffTheMapIsRefused)
{
    listen();
    const auto missile = kindThing(KindThing::Kind::Missile);
    // A missile goes into the list of its floor and not onto a tile, so no tile comes into being
    // at its square. It is still given its position and told once that it appeared.
    g_map.addThing(missile, Position(10, 10, 3), -1);
    EXPECT_EQ(g_map.getFloorMissiles(3), std::vector<ThingPtr> { missile });
    EXPECT_EQ(missile->getPosition(), Position(10, 10, 3));
    EXPECT_EQ(missile->appearances, 1);
    EXPECT_FALSE(g_map.getTile(Position(10, 10, 3)));

    // Opened before the refused add so that the message is caught. The astray missile must not be
    // told that it appeared, and asking for the missiles of floor 16 has to give an empty list
    // instead of reading past floor 15.
    LogCapture log;
    const auto astray = kindThing(KindThing::Kind::Missile);
    g_map.addThing(astray, Position(10, 10, 16), -1);
    EXPECT_TRUE(log.contains("is off the map"));
    EXPECT_EQ(astray->appearances, 0);
    EXPECT_TRUE(g_map.getFloorMissiles(16).empty());
    EXPECT_FALSE(g_map.removeThing(astray));

    EXPECT_TRUE(g_map.removeThing(missile));
    EXPECT_TRUE(g_map.getFloorMissiles(3).empty());
}

TEST_F(MapTest, TextsAreListedApartFromTheTiles)
{
    const auto rising = kindThing(KindThing::Kind::AnimatedText);
    const auto speech = kindThing(KindThing::Kind::StaticText);
    // Both texts share a square, yet each lands in the list of its own kind and no tile is made.
    // cleanTexts later has just the speech left to empty, as the rising text was removed one step
    // earlier.
    g_map.addThing(rising, m_pos, -1);
    g_map.addThing(speech, m_pos, -1);
    EXPECT_EQ(g_map.getAnimatedTexts(), std::vector<ThingPtr> { rising });
    EXPECT_EQ(g_map.getStaticTexts(), std::vector<ThingPtr> { speech });
    EXPECT_FALSE(g_map.getTile(m_pos));
    EXPECT_TRUE(g_map.removeThing(rising));
    EXPECT_FALSE(g_map.removeThing(rising));
    g_map.cleanTexts();
    EXPECT_TRUE(g_map.getStaticTexts().empty());
}

TEST_F(MapTest, GetThingIsBoundedByTheThingsNotTheEffects)
{
    const ItemPtr ground = item(Ground);
    g_map.addThing(ground, m_pos, -1);
    const auto effect = kindThing(KindThing::Kind::Effect, 7);
    // The effect raises getThingCount to 2 but takes no stack position, so index 1 gives null
    // although it is below the count. The 3 passed here does not matter for finding it again: the
    // tile looks an effect up by its id, 7.
    g_map.addThing(effect, m_pos, 3);
    const TilePtr& tile = g_map.getTile(m_pos);
    EXPECT_EQ(tile->getThingCount(), 2);
    EXPECT_FALSE(tile->isEmpty());
    EXPECT_EQ(tile->getEffect(7), effect);
    EXPECT_EQ(g_map.getThing(m_pos, 0), ground);
    EXPECT_FALSE(g_map.getThing(m_pos, 1));
    EXPECT_FALSE(g_map.getThing(m_pos, -1));
    EXPECT_FALSE(g_map.getThing(Position(1, 1, 1), 0));

    // Removal by position keeps to the same bounds as getThing: a square without a tile and index
    // 1, past the ground, are refused. With the ground gone the effect is all that is left, and it
    // has to be taken off by id.
    EXPECT_FALSE(g_map.removeThingByPos(Position(1, 1, 1), 0));
    EXPECT_FALSE(g_map.removeThingByPos(m_pos, 1));
    EXPECT_TRUE(g_map.removeThingByPos(m_pos, 0));
    // The creatures take their disappearance effect off through the map.
    g_map.removeEffect(m_pos, 7);
    EXPECT_EQ(tile->getThingCount(), 0);
}

TEST_F(MapTest, CleanTileEmptiesTheStackAndDropsABareTile)
{
    listen();
    g_map.addThing(item(Ground), m_pos, -1);
    g_map.addThing(item(Common), m_pos, -1);
    const ItemPtr top = item(Raised);
    g_map.addThing(top, m_pos, -1);
    g_map.cleanTile(m_pos);
    EXPECT_FALSE(g_map.getTile(m_pos));
    EXPECT_FALSE(top->hasTileParent());
    // Three adds and one clean make four updates: emptying a stack of three things is reported
    // once, not once per thing.
    EXPECT_EQ(m_view.updates, 4);

    // A tile emptied of its things is kept when it holds something more, here a flag and further
    // down a minimap colour of its own. Dropping it would lose that, as a new tile at the square
    // would start without it.
    const TilePtr flagged = tileWith(m_pos, { item(Ground) });
    flagged->setFlag(0x1);
    g_map.cleanTile(m_pos);
    EXPECT_EQ(g_map.getTile(m_pos), flagged);
    EXPECT_TRUE(flagged->isEmpty());

    const TilePtr coloured = tileWith(Position(m_pos.x + 1, m_pos.y, m_pos.z), { item(Ground) });
    coloured->overwriteMinimapColor(3);
    g_map.cleanTile(coloured->getPosition());
    EXPECT_EQ(g_map.getTile(coloured->getPosition()), coloured);
}

TEST_F(MapTest, ColouringAnItemOrTheTopThingUnderACreature)
{
    const Color red(255, 0, 0);
    const ItemPtr loose = item(Common);
    EXPECT_EQ(loose->getColor(), Color());
    g_map.colorizeThing(loose, red);
    EXPECT_EQ(loose->getColor(), red);
    // A new item is white and gets white back: any other colour tints its draw.
    g_map.removeThingColor(loose);
    EXPECT_EQ(loose->getColor(), Color());

    // The stack is ground, item, creature. Colouring the creature reaches the item right below it,
    // and since the removal is given the creature too, it has to find that same item again through
    // the tile.
    const ItemPtr under = item(Common);
    tileWith(m_pos, { item(Ground), under });
    const auto standing = placeCreature(3, m_pos);
    g_map.colorizeThing(standing, red);
    EXPECT_EQ(under->getColor(), red);
    g_map.removeThingColor(standing);
    EXPECT_EQ(under->getColor(), Color());

    // Without a tile, or on a tile whose top thing is no item, nothing changes.
    const auto nowhere = creature(4);
    nowhere->setPosition(Position(500, 500, 7));
    g_map.colorizeThing(nowhere, red);
    g_map.removeThingColor(nowhere);
    // The square holds nothing else, so the creature is its own top thing and there is no item to
    // colour. The calls with a null pointer and a missile carry no expectation; they just have to
    // return.
    const Position bare(m_pos.x + 3, m_pos.y, m_pos.z);
    const auto alone = placeCreature(6, bare);
    g_map.colorizeThing(alone, red);
    EXPECT_EQ(alone->getTile()->getTopThing(), alone);
    g_map.colorizeThing(nullptr, red);
    g_map.colorizeThing(kindThing(KindThing::Kind::Missile), red);
}

TEST_F(MapTest, FindItemsByIdCountsEveryMatchUpToTheMaximum)
{
    for (int x = 0; x < 3; ++x)
        tileWith(Position(10 + x, 10, 7), { item(Ground), item(Common) });
    // Three squares hold one match each, so 10 finds all 3 and 2 cuts the search short. A maximum
    // of 0 still gives one entry, so a caller cannot pass 0 to ask for nothing.
    EXPECT_EQ(g_map.findItemsById(Common, 2).size(), 2u);
    EXPECT_EQ(g_map.findItemsById(Common, 10).size(), 3u);
    EXPECT_EQ(g_map.findItemsById(Common, 0).size(), 1u);
    EXPECT_TRUE(g_map.findItemsById(Wall, 10).empty());

    g_map.clean();
    const ItemPtr first = item(Common);
    // The two matches at (10, 10, 7) use up the maximum of 2, so (11, 10, 7) gets no entry. This
    // needs (10, 10, 7) to be searched first.
    tileWith(Position(10, 10, 7), { first, item(Common) });
    tileWith(Position(11, 10, 7), { item(Common) });
    // Two on one square count twice and give one entry, its first item.
    const auto found = g_map.findItemsById(Common, 2);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first, Position(10, 10, 7));
    EXPECT_EQ(found.begin()->second, g_map.getTile(Position(10, 10, 7))->getItems()[0]);
}

TEST_F(MapTest, KnownCreaturesById)
{
    const auto known = creature(42);
    g_map.addCreature(known);
    EXPECT_EQ(g_map.getCreatureById(42), known);
    EXPECT_FALSE(g_map.getCreatureById(43));
    // Id 0 removes nobody; the creature known as 42 has to outlast the call.
    g_map.removeCreatureById(0);
    EXPECT_EQ(g_map.getCreatureById(42), known);
    g_map.removeCreatureById(42);
    EXPECT_FALSE(g_map.getCreatureById(42));
}

// The creature last found by id is remembered: a replacement under its id, its removal, a clean
// and a table grown by many more are each seen by the next question.
TEST_F(MapTest, KnownCreaturesFoundAgainFollowEveryChangeOfTheTable)
{
    const auto first = creature(42);
    g_map.addCreature(first);
    EXPECT_EQ(g_map.getCreatureById(42), first);
    // Has the same id as the first, so the pointer is what tells them apart. The lookup just
    // before makes sure the first is the remembered one when it is replaced.
    const auto replacement = creature(42);
    g_map.addCreature(replacement);
    EXPECT_EQ(g_map.getCreatureById(42), replacement);
    g_map.addCreature(creature(43));
    g_map.removeCreatureById(43);
    EXPECT_EQ(g_map.getCreatureById(42), replacement);
    g_map.removeCreatureById(42);
    EXPECT_FALSE(g_map.getCreatureById(42));
    g_map.addCreature(first);
    EXPECT_EQ(g_map.getCreatureById(42), first);
    g_map.cleanDynamicThings();
    EXPECT_FALSE(g_map.getCreatureById(42));

    g_map.addCreature(first);
    EXPECT_EQ(g_map.getCreatureById(42), first);
    // Adds 300 creatures, ids 100 to 399, straight after 42 was found. Growing may move the
    // entries of a table, so an answer remembered as a place inside it would go stale here. Id 400
    // is one past the last and has to stay unknown.
    for (uint32_t id = 100; id < 400; ++id)
        g_map.addCreature(creature(id));
    EXPECT_EQ(g_map.getCreatureById(42), first);
    const CreaturePtr last = g_map.getCreatureById(399);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->getId(), 399u);
    EXPECT_FALSE(g_map.getCreatureById(400));
    EXPECT_EQ(g_map.getCreatureById(42), first);
}

TEST_F(MapTest, SpectatorsCoverTheAwareRangeOnTheCentreFloorAndBelow)
{
    const AwareRange range = g_map.getAwareRange();
    // One creature on every square of the range, and one just outside each edge.
    uint32_t id = 1;
    // With the default range the loops run over 28 columns and 24 rows, 672 creatures, of which 26
    // * 22 = 572 are inside: 12 + 1 + 13 across and 10 + 1 + 11 down. The border is one square
    // wide, so a bound that is off by one on a side changes the count.
    for (int dy = -range.top - 1; dy <= range.bottom + 1; ++dy)
        for (int dx = -range.left - 1; dx <= range.right + 1; ++dx)
            g_map.createTile(Position(m_pos.x + dx, m_pos.y + dy, m_pos.z))->addThing(creature(id++), -1);
    const auto spectators = g_map.getSpectators(m_pos, false);
    EXPECT_EQ(spectators.size(), size_t(range.horizontal() * range.vertical()));
    // A reach of 1 each way is 3 * 3 = 9 squares. The Ex form takes each side by itself: 0 and 2
    // along one axis and nothing along the other give 0 + 1 + 2 = 3 squares.
    EXPECT_EQ(g_map.getSpectatorsInRange(m_pos, false, 1, 1).size(), 9u);
    EXPECT_EQ(g_map.getSpectatorsInRangeEx(m_pos, false, 0, 2, 0, 0).size(), 3u);

    // A square's creatures come top first.
    g_map.clean();
    const auto lower = creature(1);
    const auto upper = creature(2);
    const TilePtr tile = tileWith(m_pos, { lower, upper });
    // A reach of 0 is the centre square alone. The expected order is the tile's own list reversed,
    // so the check does not depend on which of the two creatures the stack puts first.
    EXPECT_EQ(g_map.getSpectatorsInRange(m_pos, false, 0, 0), (CreatureVector { tile->getCreatures()[1], tile->getCreatures()[0] }));

    // multiFloor adds the floors below the centre, never those above.
    g_map.createTile(Position(m_pos.x, m_pos.y, 8))->addThing(creature(3), -1);
    g_map.createTile(Position(m_pos.x, m_pos.y, 6))->addThing(creature(4), -1);
    // A larger z is a lower floor: the two creatures at the centre and the one on floor 8 make 3,
    // and the one on floor 6 is left out.
    EXPECT_EQ(g_map.getSpectatorsInRange(m_pos, true, 0, 0).size(), 3u);
    EXPECT_EQ(g_map.getSpectatorsInRange(m_pos, false, 0, 0).size(), 2u);
}

TEST_F(MapTest, AwareFloorsFollowTheCentre)
{
    struct Case {
        uint8_t centreZ;
        int first;
        int last;
    };
    // Centres 7 and 0 both give floors 0 to 7. Underground the span is two floors either way, cut
    // off at 15: 10 gives 8 to 12, and 14 gives 12 to 15 because there is no floor 16. Floor 8
    // gives 6 to 10, so it still reaches two floors above ground.
    for (const Case& c : std::vector<Case> { { 7, 0, 7 }, { 0, 0, 7 }, { 10, 8, 12 }, { 14, 12, 15 }, { 8, 6, 10 } }) {
        SCOPED_TRACE(int(c.centreZ));
        g_map.setCentralPosition(Position(m_pos.x, m_pos.y, c.centreZ));
        EXPECT_EQ(g_map.getFirstAwareFloor(), c.first);
        EXPECT_EQ(g_map.getLastAwareFloor(), c.last);
    }
}

TEST_F(MapTest, AwarenessCarriesAPositionAlongTheViewDiagonal)
{
    const Position c = m_pos;
    struct Case {
        Position pos;
        bool aware;
    };
    // On the centre floor, 12 left with 10 up and 13 right with 11 down are the last squares
    // inside. A floor 6 position is judged by the floor 7 square it is drawn over, one less in x
    // and y: (114, 112, 6) counts as (113, 111, 7), a corner still inside, and (88, 89, 6) as (87,
    // 88, 7), outside.
    const std::vector<Case> cases = {
        { c, true },
        { Position(c.x - 12, c.y - 10, 7), true },
        { Position(c.x - 13, c.y, 7), false },
        { Position(c.x + 13, c.y + 11, 7), true },
        { Position(c.x + 14, c.y, 7), false },
        { Position(c.x, c.y + 12, 7), false },
        // One floor below is carried one step up and left.
        { Position(c.x - 13, c.y, 8), false },
        // One floor above is carried one step down and right.
        { Position(c.x + 14, c.y + 12, 6), true },
        { Position(c.x - 11, c.y - 9, 6), true },
        { Position(c.x - 12, c.y - 11, 6), false },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pos.toString());
        EXPECT_EQ(g_map.isAwareOfPosition(k.pos), k.aware);
    }
    // Below ground, a position one floor down at the left edge comes back inside.
    g_map.setCentralPosition(Position(100, 100, 9));
    // (87, 100, 10) counts as (88, 101, 9), the first column inside, while (87, 100, 9) is one
    // square out. The same offset one floor down was false above: a centre on 7 has aware floors 0
    // to 7, one on 9 has 7 to 11.
    EXPECT_TRUE(g_map.isAwareOfPosition(Position(100 - 13, 100, 10)));
    EXPECT_FALSE(g_map.isAwareOfPosition(Position(100 - 13, 100, 9)));
    // A step that would leave the coordinates stops the walk: not aware.
    g_map.setCentralPosition(Position(0, 0, 9));
    // Going from floor 8 down to 9 takes one from x and y, and 0 - 1 lies off the map.
    EXPECT_FALSE(g_map.isAwareOfPosition(Position(0, 0, 8)));
}

TEST_F(MapTest, RemovingUnawareThingsKeepsTheCreaturesKnown)
{
    const auto near = placeCreature(1, m_pos);
    const auto far = placeCreature(2, Position(m_pos.x + 20, m_pos.y, 7));
    // Columns 100 and 120 fall in block column 3 and 140 in block column 4, which gives the two
    // blocks asserted below. The range ends at x 113, so 120 and 140 are both out; block 4 loses
    // its last tile and goes, while block 3 stays for m_pos.
    tileWith(Position(m_pos.x + 40, m_pos.y, 7), { item(Ground) });
    const size_t blocksBefore = g_map.getBlockCount(7);
    ASSERT_EQ(blocksBefore, 2u);

    g_map.removeUnawareThings();
    EXPECT_TRUE(near->hasTileParent());
    EXPECT_FALSE(far->hasTileParent());
    // Falling out of range takes a creature off its tile but not out of the table, unlike
    // cleanDynamicThings, which forgets it.
    EXPECT_EQ(g_map.getCreatureById(2), far);
    EXPECT_FALSE(g_map.getTile(Position(m_pos.x + 20, m_pos.y, 7)));
    EXPECT_FALSE(g_map.getTile(Position(m_pos.x + 40, m_pos.y, 7)));
    EXPECT_EQ(g_map.getBlockCount(7), 1u);
    EXPECT_TRUE(g_map.getTile(m_pos));
}

// The map remembers the blocks it last found: a block that leaves the table is not found through
// that memory, and one made anew at its place is. Blocks 3 and 5 of a row share what is
// remembered, so the two squares are asked in turn.
TEST_F(MapTest, SquaresOfBlocksThatLeftAreNotFoundAgain)
{
    const Position near = m_pos;
    const Position far(m_pos.x + 64, m_pos.y, 7);
    struct Way {
        const char* name;
        std::function<void()> drop;
        bool nearStays;
    };
    const std::vector<Way> ways = {
        { "out of the aware range", [] { g_map.removeUnawareThings(); }, true },
        { "the map cleaned", [] { g_map.clean(); }, false },
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const TilePtr nearTile = tileWith(near, { item(Ground) });
        const TilePtr farTile = tileWith(far, { item(Ground) });
        // In the second round each block is asked for after the other one has been remembered in
        // the shared place, so a memory that did not compare the block would answer with the wrong
        // tile.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(g_map.getTile(near), nearTile);
            EXPECT_EQ(g_map.getTile(far), farTile);
        }
        way.drop();
        EXPECT_FALSE(g_map.getTile(far));
        EXPECT_EQ(g_map.getTile(near) == nearTile, way.nearStays);
        EXPECT_FALSE(g_map.getThing(far, 0));
        // farTile is still held, so the new tile cannot have its address and the inequality below
        // is conclusive. The block count is then the new block alone, plus the near one where it
        // survived.
        const TilePtr again = g_map.getOrCreateTile(far);
        ASSERT_TRUE(again);
        EXPECT_NE(again, farTile);
        EXPECT_EQ(g_map.getTile(far), again);
        EXPECT_EQ(g_map.getOrCreateTile(far), again);
        EXPECT_EQ(g_map.getBlockCount(7), way.nearStays ? 2u : 1u);
        g_map.clean();
    }
}

TEST_F(MapTest, KeepingUnawareTilesStillTakesUnawareCreaturesOff)
{
    g_gameConfig.enableFeature(Kzn::GameKeepUnawareTiles);
    const auto far = placeCreature(2, Position(m_pos.x + 20, m_pos.y, 7));
    const TilePtr farTile = tileWith(Position(m_pos.x + 40, m_pos.y, 7), { item(Ground) });
    // The feature keeps tiles out of range, including the one the creature leaves bare, but it
    // does not keep creatures on them.
    g_map.removeUnawareThings();
    EXPECT_FALSE(far->hasTileParent());
    EXPECT_EQ(g_map.getTile(Position(m_pos.x + 40, m_pos.y, 7)), farTile);
    EXPECT_TRUE(g_map.getTile(Position(m_pos.x + 20, m_pos.y, 7)));
}

TEST_F(MapTest, MovingTheCentreRemovesWhatFallsOutOfRangeAndTellsTheViews)
{
    listen();
    // Column 88 is the leftmost in range of centre 100, so one step east moves the edge to 89 and
    // leaves the creature outside. Setting the present centre again comes first and must be
    // silent.
    const auto behind = placeCreature(1, Position(m_pos.x - 12, m_pos.y, 7));
    const int before = m_view.updates;
    g_map.setCentralPosition(m_pos);
    EXPECT_EQ(m_view.updates, before);
    g_map.setCentralPosition(Position(m_pos.x + 1, m_pos.y, 7));
    EXPECT_EQ(g_map.getCentralPosition(), Position(m_pos.x + 1, m_pos.y, 7));
    EXPECT_FALSE(behind->hasTileParent());
    EXPECT_GT(m_view.updates, before);

    // The centre counts as well: 1 + 1 + 1 = 3 columns here, and 10 + 1 + 11 = 22 rows for the
    // default range.
    g_map.setAwareRange(AwareRange { 1, 1, 1, 1 });
    EXPECT_EQ(g_map.getAwareRange().horizontal(), 3);
    g_map.resetAwareRange();
    EXPECT_EQ(g_map.getAwareRange().left, 12);
    EXPECT_EQ(g_map.getAwareRange().vertical(), 22);
}

TEST_F(MapTest, CoveredWhenAFullGroundLiesOnTheDiagonalAbove)
{
    const Position pos(100, 100, 7);
    EXPECT_FALSE(g_map.isCovered(pos, 0));
    tileWith(Position(102, 102, 5), { item(OpenGround) });
    EXPECT_FALSE(g_map.isCovered(pos, 0));
    tileWith(Position(102, 102, 5), { item(Ground) });
    // The walk goes one square south-east per floor up: (101, 101, 6), then (102, 102, 5). The
    // second argument is the topmost floor looked at, so a ground on floor 5 covers for 0 and for
    // 5 but is not reached with 6.
    EXPECT_TRUE(g_map.isCovered(pos, 0));
    EXPECT_TRUE(g_map.isCovered(pos, 5));
    EXPECT_FALSE(g_map.isCovered(pos, 6));
    // The same square straight above is not on the view diagonal.
    g_map.clean();
    tileWith(Position(100, 100, 6), { item(Ground) });
    EXPECT_FALSE(g_map.isCovered(pos, 0));
    EXPECT_FALSE(g_map.isCovered(Position(100, 100, 0), 0));
}

TEST_F(MapTest, CompletelyCoveredNeedsTheFourSquaresAboveUnlessTheThingsFit)
{
    const Position pos(100, 100, 7);
    tileWith(pos, { item(Ground) });
    // Straight up the diagonal: only (101, 101, 6) for a square whose things fit in it.
    tileWith(Position(101, 101, 6), { item(Ground) });
    EXPECT_TRUE(g_map.isCompletelyCovered(pos, 0));
    // With 7 as the topmost floor there is no floor above the square to look at, so nothing can
    // cover it.
    EXPECT_FALSE(g_map.isCompletelyCovered(pos, 7));

    // A large thing below needs the other three squares.
    g_map.getTile(pos)->addThing(item(Corpse), -1);
    EXPECT_FALSE(g_map.isCompletelyCovered(pos, 0));
    tileWith(Position(100, 101, 6), { item(Ground) });
    tileWith(Position(101, 100, 6), { item(Ground) });
    // Three of the four squares have a ground by now; the gap at (100, 100, 6) is enough to leave
    // the corpse in view.
    EXPECT_FALSE(g_map.isCompletelyCovered(pos, 0));
    tileWith(Position(100, 100, 6), { item(Ground) });
    EXPECT_TRUE(g_map.isCompletelyCovered(pos, 0));

    // An open ground above lets it be seen; a missing square below counts as fitting.
    g_map.clean();
    tileWith(Position(101, 101, 6), { item(OpenGround) });
    EXPECT_FALSE(g_map.isCompletelyCovered(pos, 0));
    tileWith(Position(101, 101, 6), { item(Ground) });
    EXPECT_TRUE(g_map.isCompletelyCovered(pos, 0));
    // A walking creature needs all four.
    tileWith(pos, { item(Ground) })->addWalkingCreature(creature(1));
    EXPECT_FALSE(g_map.isCompletelyCovered(pos, 0));
}

TEST_F(MapTest, ZonesAnimationsAndGhostMode)
{
    // Zones are bits. Turning them on while bit 4 is set leaves 4 alone; turning them off clears
    // it, so turning them on again starts from the default 65 = 64 + 1. showZone wants every bit
    // asked for: 5 = 4 + 1 fails because 4 is missing.
    g_map.setShowZone(4, true);
    g_map.setShowZones(true);
    EXPECT_EQ(g_map.getZoneFlags(), 4u);
    g_map.setShowZones(false);
    EXPECT_FALSE(g_map.showZones());
    g_map.setShowZones(true);
    EXPECT_EQ(g_map.getZoneFlags(), 65u);
    EXPECT_TRUE(g_map.showZone(1));
    EXPECT_TRUE(g_map.showZone(65));
    EXPECT_FALSE(g_map.showZone(5));
    g_map.setShowZone(1, false);
    EXPECT_EQ(g_map.getZoneFlags(), 64u);

    const Color red(255, 0, 0);
    // The flags are 64 at this point: a colour for zone 4 is not taken and reads back as fully
    // transparent, while one for zone 64 is kept.
    g_map.setZoneColor(4, red);
    EXPECT_EQ(g_map.getZoneColor(4), Color(0.0f, 0.0f, 0.0f, 0.0f));
    g_map.setZoneColor(64, red);
    EXPECT_EQ(g_map.getZoneColor(64), red);
    g_map.setZoneOpacity(0.4f);
    EXPECT_FLOAT_EQ(g_map.getZoneOpacity(), 0.4f);

    g_map.setShowAnimations(true);
    EXPECT_TRUE(g_map.isShowingAnimations());
    g_map.setShowAnimations(false);
    EXPECT_FALSE(g_map.isShowingAnimations());
    g_map.setForceShowAnimations(false);
    EXPECT_TRUE(g_map.isForcingAnimations());

    RecordingPainter painter;
    g_map.beginGhostMode(0.3f);
    EXPECT_FLOAT_EQ(painter.getOpacity(), 0.3f);
    g_map.endGhostMode();
    EXPECT_FLOAT_EQ(painter.getOpacity(), 1.0f);
}

TEST_F(MapTest, CleanEmptiesTilesCreaturesMissilesAndTextsButKeepsSettings)
{
    listen();
    g_map.setShowZones(true);
    const auto known = placeCreature(1, m_pos);
    g_map.addThing(item(Ground), m_pos, -1);
    g_map.addThing(kindThing(KindThing::Kind::Missile), m_pos, -1);
    g_map.addThing(kindThing(KindThing::Kind::StaticText), m_pos, -1);

    // Takes creatures, missiles and texts but leaves the tile with its ground. The full clean
    // after it drops tiles and blocks too, and leaves the zone setting and the registered view in
    // place.
    g_map.cleanDynamicThings();
    EXPECT_FALSE(known->hasTileParent());
    EXPECT_FALSE(g_map.getCreatureById(1));
    EXPECT_TRUE(g_map.getFloorMissiles(7).empty());
    EXPECT_TRUE(g_map.getStaticTexts().empty());
    EXPECT_TRUE(g_map.getTile(m_pos));

    g_map.clean();
    EXPECT_TRUE(g_map.getTiles(-1).empty());
    EXPECT_EQ(g_map.getBlockCount(7), 0u);
    EXPECT_TRUE(g_map.showZones());
    EXPECT_EQ(g_map.getFirstMapView(), &m_view);
}

} // namespace
