#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/Creature.h"
#include "client/objects/ObjectFixture.h"
#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/map/MinimapBlock.h"
#include "client/map/Tile.h"

#include "support/DispatcherScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace embr::test;

namespace {

constexpr auto N = Kzn::North;
constexpr auto E = Kzn::East;
constexpr auto S = Kzn::South;
constexpr auto NE = Kzn::NorthEast;
constexpr auto SE = Kzn::SouthEast;
using Directions = std::vector<Kzn::Direction>;

// Maps drawn as text, one character a square from the top-left corner given:
//   tiles:   '.' ground of speed 100, 's' ground of speed 300, 'f' ground of speed 40, '#' a wall
//            on ground, 'p' a non-pathable thing on ground, 'c' a creature on ground, 'o' a
//            passable creature on ground, ' ' no tile;
//   minimap: ',' seen at speed 100, ';' seen at speed 2500, '?' never seen, 'X' not walkable,
//            'P' not pathable, 'T' no tile, ' ' left as it is.
class PathSearchTest : public ObjectFixture {
protected:
    enum ItemId : uint16_t { Ground = 100, SlowGround, Wall, NotPathable, FastGround };
    // Far from every square the tests use: nothing of theirs is in the aware range.
    const Position kFarCentre { 5000, 5000, 7 };

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectFixture::SetUp());
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_lua.exposeClass<Creature, Thing>();
        using W = ThingDataWriter;
        ThingDataWriter::Record ground;
        ground.attributes = { W::withU16(Kzn::ThingAttrGround, 100) };
        ThingDataWriter::Record slow;
        slow.attributes = { W::withU16(Kzn::ThingAttrGround, 300) };
        ThingDataWriter::Record fast;
        fast.attributes = { W::withU16(Kzn::ThingAttrGround, 40) };
        ASSERT_NO_FATAL_FAILURE(
            loadItems({ ground, slow, withFlags({ Kzn::ThingAttrNotWalkable }), withFlags({ Kzn::ThingAttrNotPathable }), fast }, 1));
        g_map.clean();
        g_minimap.clean();
        Creature::setMapAccess(&g_map);
        g_map.setCentralPosition(Position(100, 100, 7));
    }

    void TearDown() override
    {
        g_map.setBaseMinimap(nullptr);
        g_map.resetAwareRange();
        g_map.clean();
        g_minimap.clean();
        g_map.setCentralPosition(Position());
        g_dispatcher.reset();
        ObjectFixture::TearDown();
    }

    static void buildTiles(const Position& origin, const std::vector<std::string>& rows)
    {
        for (size_t row = 0; row < rows.size(); ++row) {
            for (size_t column = 0; column < rows[row].size(); ++column) {
                const char square = rows[row][column];
                if (square == ' ')
                    continue;
                const Position pos(origin.x + static_cast<int>(column), origin.y + static_cast<int>(row), origin.z);
                const TilePtr& tile = g_map.createTile(pos);
                tile->addThing(Item::create(square == 's' ? SlowGround : square == 'f' ? FastGround : Ground), -1);
                if (square == '#')
                    tile->addThing(Item::create(Wall), -1);
                else if (square == 'p')
                    tile->addThing(Item::create(NotPathable), -1);
                else if (square == 'c' || square == 'o') {
                    CreaturePtr creature(new Creature);
                    creature->setId(static_cast<uint32_t>(0x40000000 + pos.x * 1000 + pos.y));
                    creature->setPassable(square == 'o');
                    Outfit outfit;
                    outfit.setId(1);
                    creature->setOutfit(outfit);
                    tile->addThing(creature, -1);
                }
            }
        }
    }

    static void paintMinimap(Minimap& minimap, const Position& origin, const std::vector<std::string>& rows)
    {
        for (size_t row = 0; row < rows.size(); ++row) {
            for (size_t column = 0; column < rows[row].size(); ++column) {
                const char square = rows[row][column];
                if (square == ' ')
                    continue;
                const Position pos(origin.x + static_cast<int>(column), origin.y + static_cast<int>(row), origin.z);
                MinimapTile& tile = minimap.getBlock(pos).getTile(pos);
                tile.speed = square == ';' ? 250 : 10;
                tile.flags = 0;
                switch (square) {
                case ',':
                case ';':
                    tile.flags = MinimapTile::FlagSeen;
                    break;
                case 'X':
                    tile.flags = MinimapTile::FlagSeen | MinimapTile::FlagNotWalkable;
                    break;
                case 'P':
                    tile.flags = MinimapTile::FlagSeen | MinimapTile::FlagNotPathable;
                    break;
                case 'T':
                    tile.flags = MinimapTile::FlagNoTile;
                    break;
                default:
                    break;
                }
            }
        }
    }

    static std::pair<Directions, Kzn::PathFindResult> find(
        const Position& from, const Position& to, int flags = 0, int maxComplexity = 1000)
    {
        auto [directions, result] = g_map.findPath(from, to, maxComplexity, flags);
        return { directions, result };
    }

    DispatcherScope m_dispatcher;
};

TEST_F(PathSearchTest, FindPathAnswersAtOnceForTheSameSquareAnotherFloorAndAnAwareSquareWithoutTile)
{
    buildTiles(Position(100, 100, 7), { "...." });
    EXPECT_EQ(find(Position(100, 100, 7), Position(100, 100, 7)), std::make_pair(Directions {}, Kzn::PathFindResultSamePosition));
    EXPECT_EQ(find(Position(100, 100, 7), Position(101, 100, 6)), std::make_pair(Directions {}, Kzn::PathFindResultImpossible));
    // Within the aware range and without a tile: nowhere to go, whatever the flags allow.
    EXPECT_EQ(find(Position(100, 100, 7), Position(100, 105, 7), 0xF), std::make_pair(Directions {}, Kzn::PathFindResultNoWay));
}

TEST_F(PathSearchTest, FindPathStepsOverTheCheapestSquares)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        Position goal;
        Directions expected;
    };
    const std::vector<Case> cases = {
        { "straight east", { "...." }, Position(103, 100, 7), { E, E, E } },
        { "around a wall", { "...", ".#.", "..." }, Position(102, 101, 7), { E, SE } },
        // Three steps of 3.0 straight on, or 1.5 + 1.0 + 1.5 over the fast row below.
        { "the fast row beside a slow one", { ".sss.", "....." }, Position(104, 100, 7), { SE, E, E, NE } },
        { "diagonals cost one and a half", { "...", "...", "..." }, Position(102, 102, 7), { SE, SE } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.clean();
        buildTiles(Position(100, 100, 7), c.rows);
        EXPECT_EQ(find(Position(100, 100, 7), c.goal), std::make_pair(c.expected, Kzn::PathFindResultOk));
    }
}

TEST_F(PathSearchTest, FindPathFlagsLetItEnterWhatItOtherwiseRefuses)
{
    struct Case {
        const char* name;
        char between;
        int flags;
        bool found;
    };
    // A corridor of three squares; the middle one differs.
    const std::vector<Case> cases = {
        { "free", '.', 0, true },
        { "a creature", 'c', 0, false },
        // A creature that blocks also makes its square not walkable.
        { "a creature, creatures allowed", 'c', Kzn::PathFindAllowCreatures, false },
        { "a creature, creatures and non-walkable allowed", 'c', Kzn::PathFindAllowCreatures | Kzn::PathFindAllowNonWalkable, true },
        { "a passable creature", 'o', 0, false },
        { "a passable creature, creatures allowed", 'o', Kzn::PathFindAllowCreatures, true },
        { "non-pathable", 'p', 0, false },
        { "non-pathable allowed", 'p', Kzn::PathFindAllowNonPathable, true },
        { "a wall", '#', 0, false },
        { "a wall, non-walkable allowed", '#', Kzn::PathFindAllowNonWalkable, true },
        { "a wall, everything else allowed", '#', 0x7, false },
        { "no tile", ' ', 0, false },
        // Without a tile the square counts as not walkable and not pathable, nothing more.
        { "no tile, everything allowed", ' ', 0xF, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.clean();
        buildTiles(Position(100, 100, 7), { std::string(".") + c.between + "." });
        const auto [directions, result] = find(Position(100, 100, 7), Position(102, 100, 7), c.flags);
        EXPECT_EQ(result, c.found ? Kzn::PathFindResultOk : Kzn::PathFindResultNoWay);
        EXPECT_EQ(directions, c.found ? Directions({ E, E }) : Directions());
    }
}

TEST_F(PathSearchTest, FindPathAcceptsAGoalItCouldNotPassOnlyWhenWalkable)
{
    struct Case {
        const char* name;
        char goal;
        int flags;
        bool found;
    };
    const std::vector<Case> cases = {
        { "a wall", '#', 0, false },
        { "a wall, non-walkable allowed", '#', Kzn::PathFindAllowNonWalkable, true },
        // A goal is not refused for its creature or its non-pathable thing, only for not being walkable.
        { "a passable creature", 'o', 0, true },
        { "a blocking creature", 'c', 0, false },
        { "a blocking creature, non-walkable allowed", 'c', Kzn::PathFindAllowNonWalkable, true },
        { "non-pathable", 'p', 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.clean();
        buildTiles(Position(100, 100, 7), { std::string("..") + c.goal });
        const auto [directions, result] = find(Position(100, 100, 7), Position(102, 100, 7), c.flags);
        EXPECT_EQ(result, c.found ? Kzn::PathFindResultOk : Kzn::PathFindResultNoWay);
        EXPECT_EQ(directions, c.found ? Directions({ E, E }) : Directions());
    }
}

TEST_F(PathSearchTest, FindPathStopsWhenItsTableOutgrowsTheComplexity)
{
    buildTiles(Position(100, 100, 7), { "...." });
    // The table holds the start before the first pass.
    EXPECT_EQ(find(Position(100, 100, 7), Position(103, 100, 7), 0, 0), std::make_pair(Directions {}, Kzn::PathFindResultTooFar));
    // Start, then one node a pass along the corridor: the goal's node is the fourth.
    EXPECT_EQ(find(Position(100, 100, 7), Position(103, 100, 7), 0, 3), std::make_pair(Directions {}, Kzn::PathFindResultTooFar));
    EXPECT_EQ(find(Position(100, 100, 7), Position(103, 100, 7), 0, 4), std::make_pair(Directions({ E, E, E }), Kzn::PathFindResultOk));
}

TEST_F(PathSearchTest, FindPathReadsTheMinimapBeyondTheAwareRange)
{
    g_map.setCentralPosition(kFarCentre);
    const Position origin(200, 200, 7);
    // Unseen squares are entered only when allowed; flags of the minimap make a square seen.
    struct Case {
        const char* name;
        std::string row;
        int flags;
        Kzn::PathFindResult result;
        Directions expected;
    };
    const std::vector<Case> cases = {
        { "seen squares", ",,,", 0, Kzn::PathFindResultOk, { E, E } },
        { "an unseen square", ",?,", 0, Kzn::PathFindResultNoWay, {} },
        { "an unseen square allowed", ",?,", Kzn::PathFindAllowNotSeenTiles, Kzn::PathFindResultOk, { E, E } },
        { "an unseen goal", ",,?", 0, Kzn::PathFindResultNoWay, {} },
        { "an unseen goal allowed", ",,?", Kzn::PathFindAllowNotSeenTiles, Kzn::PathFindResultOk, { E, E } },
        { "not walkable", ",X,", 0, Kzn::PathFindResultNoWay, {} },
        { "not walkable allowed", ",X,", Kzn::PathFindAllowNonWalkable, Kzn::PathFindResultOk, { E, E } },
        { "not pathable", ",P,", 0, Kzn::PathFindResultNoWay, {} },
        { "not pathable allowed", ",P,", Kzn::PathFindAllowNonPathable, Kzn::PathFindResultOk, { E, E } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_minimap.clean();
        // Walls of not-walkable squares above and below keep the search in its row.
        paintMinimap(g_minimap, Position(origin.x - 1, origin.y - 1, 7), { "XXXXX", "X" + c.row + "X", "XXXXX" });
        const auto [directions, result] = find(origin, Position(origin.x + 2, origin.y, 7), c.flags);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(directions, c.expected);
    }

    // The minimap's speeds are costs: around a slow square rather than over it.
    g_minimap.clean();
    paintMinimap(g_minimap, Position(origin.x - 1, origin.y - 1, 7), { "XXXXX", "X,;,X", "X,,,X", "XXXXX" });
    EXPECT_EQ(find(origin, Position(origin.x + 2, origin.y, 7)), std::make_pair(Directions({ SE, NE }), Kzn::PathFindResultOk));
}

TEST_F(PathSearchTest, FindPathCarriesOnACostLoweredAfterItsSquareWasExpanded)
{
    // Fast grounds cost less than the distance they cover: the first way found to a square may
    // be beaten after the square was expanded, and the squares beyond it must then be reached
    // again from its lower cost. SE, S, E, E, S costs 0.6 + 0.4 + 1 + 0.4 + 1 = 3.4; the way
    // through the square first reached, SE, S, SE, E, costs 3.5.
    buildTiles(Position(100, 100, 7), { ".s.f", "ffsf", "#f.f", "fs.." });
    EXPECT_EQ(find(Position(100, 100, 7), Position(103, 103, 7)), std::make_pair(Directions({ SE, S, E, E, S }), Kzn::PathFindResultOk));
}

TEST_F(PathSearchTest, FindPathSeesASquareChangedBetweenSearches)
{
    const Position start(100, 100, 7);
    const Position goal(104, 100, 7);
    buildTiles(start, { ".....", "....." });
    const TilePtr& middle = g_map.getTile(Position(102, 100, 7));
    const TilePtr& below = g_map.getTile(Position(102, 101, 7));
    ASSERT_EQ(find(start, goal), std::make_pair(Directions({ E, E, E, E }), Kzn::PathFindResultOk));

    const ItemPtr wall = Item::create(Wall);
    middle->addThing(wall, -1);
    EXPECT_EQ(find(start, goal), std::make_pair(Directions({ E, SE, E, NE }), Kzn::PathFindResultOk));
    CreaturePtr creature(new Creature);
    creature->setId(0x40000001);
    Outfit outfit;
    outfit.setId(1);
    creature->setOutfit(outfit);
    below->addThing(creature, -1);
    EXPECT_EQ(find(start, goal), std::make_pair(Directions {}, Kzn::PathFindResultNoWay));
    EXPECT_EQ(find(start, goal, Kzn::PathFindAllowCreatures | Kzn::PathFindAllowNonWalkable),
        std::make_pair(Directions({ E, E, E, E }), Kzn::PathFindResultOk));
    below->removeThing(creature);
    EXPECT_EQ(find(start, goal), std::make_pair(Directions({ E, SE, E, NE }), Kzn::PathFindResultOk));
    middle->removeThing(wall);
    EXPECT_EQ(find(start, goal), std::make_pair(Directions({ E, E, E, E }), Kzn::PathFindResultOk));
}

TEST_F(PathSearchTest, FindPathCrossesManyTileBlocksAndTheirGaps)
{
    // A corridor of 200 squares over seven block columns, in the aware range, the start's far
    // end beyond the search's window of 128 squares.
    g_map.setCentralPosition(Position(200, 100, 7));
    g_map.setAwareRange(AwareRange { 5, 110, 5, 110 });
    const Position start(100, 100, 7);
    const Position goal(300, 100, 7);
    buildTiles(start, { std::string(201, '.') });
    EXPECT_EQ(find(start, goal), std::make_pair(Directions(200, E), Kzn::PathFindResultOk));
    // The block of x 224 to 255 taken away, whose column is four from the start's: its squares
    // have no tile, which only everything allowed gets through.
    for (int x = 224; x < 256; ++x)
        g_map.cleanTile(Position(x, 100, 7));
    ASSERT_FALSE(g_map.getTile(Position(224, 100, 7)));
    EXPECT_EQ(find(start, goal), std::make_pair(Directions {}, Kzn::PathFindResultNoWay));
    EXPECT_EQ(find(start, goal, 0xF), std::make_pair(Directions(200, E), Kzn::PathFindResultOk));
}

class SearchPathTest : public PathSearchTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PathSearchTest::SetUp());
        g_map.setBaseMinimap(&m_minimap);
    }

    // A corridor one square high along row 100 from x 99: the minimap's row as given with walls
    // above and below it, and the map's tiles from x 100.
    void corridor(const std::string& row, const std::string& tiles = "")
    {
        const std::string walls(row.size(), 'X');
        paintMinimap(m_minimap, Position(99, 99, 7), { walls, row, walls });
        if (!tiles.empty())
            buildTiles(Position(100, 100, 7), { tiles });
    }

    PathFindResultPtr search(const Position& from, const Position& to, const Map::PathSeeds& seeds = nullptr)
    {
        return g_map.searchPath(from, to, seeds);
    }

    Minimap m_minimap;
};

TEST_F(SearchPathTest, StatusesWithoutASearch)
{
    buildTiles(Position(100, 100, 7), { "...." });
    const PathFindResultPtr same = search(Position(100, 100, 7), Position(100, 100, 7));
    EXPECT_EQ(same->status, Kzn::PathFindResultSamePosition);
    EXPECT_TRUE(same->path.empty());
    EXPECT_EQ(same->start, Position(100, 100, 7));
    EXPECT_EQ(same->destination, Position(100, 100, 7));

    const PathFindResultPtr floors = search(Position(100, 100, 7), Position(101, 100, 6));
    EXPECT_EQ(floors->status, Kzn::PathFindResultNoWay);
    EXPECT_EQ(floors->complexity, 0);

    // Without a base minimap even a reachable square is out of reach.
    g_map.setBaseMinimap(nullptr);
    const PathFindResultPtr none = search(Position(100, 100, 7), Position(103, 100, 7));
    EXPECT_EQ(none->status, Kzn::PathFindResultNoWay);
    EXPECT_TRUE(none->path.empty());
    EXPECT_EQ(none->destination, Position(103, 100, 7));
}

TEST_F(SearchPathTest, KnownTilesAreWalkedAndTheirObstaclesAvoided)
{
    struct Case {
        const char* name;
        std::vector<std::string> tiles;
        Position goal;
        Directions expected;
    };
    // The minimap holds seen squares around, so no route needs an unseen one.
    const std::vector<Case> cases = {
        { "straight", { "....." }, Position(104, 100, 7), { E, E, E, E } },
        { "around a wall", { ".....", "..#..", "....." }, Position(104, 101, 7), { E, SE, NE, SE } },
        { "around a standing creature", { "..c.." }, Position(104, 100, 7), { E, NE, SE, E } },
        { "onto a standing creature's square", { "..c.." }, Position(102, 100, 7), { E, E } },
        { "around a non-pathable square", { "..p.." }, Position(104, 100, 7), { E, NE, SE, E } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.clean();
        m_minimap.clean();
        paintMinimap(m_minimap, Position(98, 97, 7), { ",,,,,,,,,", ",,,,,,,,,", ",,,,,,,,,", ",,,,,,,,,", ",,,,,,,,,", ",,,,,,,,," });
        buildTiles(Position(100, 100, 7), c.tiles);
        const PathFindResultPtr result = search(Position(100, 100, 7), c.goal);
        EXPECT_EQ(result->status, Kzn::PathFindResultOk);
        // Equal totals may pick either of two mirror routes: check the length and the ends.
        EXPECT_EQ(result->path.size(), c.expected.size());
        const std::vector<Position> squares = Position(100, 100, 7).translatedToDirections(result->path);
        ASSERT_FALSE(squares.empty());
        EXPECT_EQ(Position(100, 100, 7).translatedToDirections(c.expected).size(), squares.size());
        Position last = Position(100, 100, 7);
        for (Kzn::Direction direction : result->path)
            last = last.translatedToDirection(direction);
        EXPECT_EQ(last, c.goal);
        // No square of the route is the obstacle.
        for (const Position& square : squares) {
            const TilePtr& tile = g_map.getTile(square);
            if (tile && square != c.goal) {
                EXPECT_TRUE(tile->isWalkable(false) && tile->isPathable()) << square.toString();
            }
        }
    }
}

TEST_F(SearchPathTest, TheRouteIsCutBeforeItsFirstUnseenSquare)
{
    g_map.setCentralPosition(kFarCentre);
    // Three known tiles, then a square never seen, then seen ones to the goal; the rows above
    // and below are walls on the minimap.
    corridor("X   ?,,X", "...");
    const PathFindResultPtr result = search(Position(100, 100, 7), Position(105, 100, 7));
    EXPECT_EQ(result->status, Kzn::PathFindResultOk);
    EXPECT_EQ(result->path, Directions({ E, E }));

    // An unseen square right after the start leaves nothing to walk, and still says found.
    m_minimap.clean();
    g_map.clean();
    corridor("X ?,X", ".");
    const PathFindResultPtr cut = search(Position(100, 100, 7), Position(102, 100, 7));
    EXPECT_EQ(cut->status, Kzn::PathFindResultOk);
    EXPECT_TRUE(cut->path.empty());
}

TEST_F(SearchPathTest, NoMoreThanFiftyUnseenSquaresInARow)
{
    g_map.setCentralPosition(kFarCentre);
    struct Case {
        int unseen;
        bool found;
    };
    for (const Case& c : std::vector<Case> { { 50, true }, { 51, false } }) {
        SCOPED_TRACE(c.unseen);
        m_minimap.clean();
        // A corridor: the start, the unseen squares, then a seen goal; walls all around.
        corridor("X," + std::string(static_cast<size_t>(c.unseen), '?') + ",X");
        const Position goal(101 + c.unseen, 100, 7);
        const PathFindResultPtr result = search(Position(100, 100, 7), goal);
        EXPECT_EQ(result->status, c.found ? Kzn::PathFindResultOk : Kzn::PathFindResultNoWay);
        // Found or not, nothing of it can be walked before the first unseen square.
        EXPECT_TRUE(result->path.empty());
    }
}

TEST_F(SearchPathTest, TheStartSquareIsNeverAWallOfItsOwn)
{
    g_map.setCentralPosition(kFarCentre);
    // The walker stands on its own square, which would block like any standing creature.
    corridor("X   X", "c..");
    const PathFindResultPtr result = search(Position(100, 100, 7), Position(102, 100, 7));
    EXPECT_EQ(result->status, Kzn::PathFindResultOk);
    EXPECT_EQ(result->path, Directions({ E, E }));
}

TEST_F(SearchPathTest, MinimapSquaresBlockOrCostByTheirFlagsAndSpeed)
{
    g_map.setCentralPosition(kFarCentre);
    const Position start(300, 300, 7);
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        Kzn::PathFindResult status;
        Directions expected;
    };
    // Start at the second square of the middle row, goal at its fourth.
    const std::vector<Case> cases = {
        { "seen squares", { "XXXXXX", "X,,,,X", "XXXXXX" }, Kzn::PathFindResultOk, { E, E } },
        { "not walkable", { "XXXXXX", "X,,X,X", "XXXXXX" }, Kzn::PathFindResultNoWay, {} },
        { "not pathable", { "XXXXXX", "X,,P,X", "XXXXXX" }, Kzn::PathFindResultNoWay, {} },
        { "no tile", { "XXXXXX", "X,,T,X", "XXXXXX" }, Kzn::PathFindResultNoWay, {} },
        { "a slow square is gone around", { "XXXXXX", "X,,;,X", "X,,,,X", "XXXXXX" }, Kzn::PathFindResultOk, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_minimap.clean();
        paintMinimap(m_minimap, Position(start.x - 2, start.y - 1, 7), c.rows);
        const PathFindResultPtr result = search(start, Position(start.x + 2, start.y, 7));
        EXPECT_EQ(result->status, c.status);
        if (c.name == std::string("a slow square is gone around")) {
            // Its cost of 2500 outweighs the two diagonal steps around it.
            const std::vector<Position> squares = start.translatedToDirections(result->path);
            EXPECT_EQ(std::count(squares.begin(), squares.end(), Position(start.x + 1, start.y, 7)), 0);
            ASSERT_FALSE(result->path.empty());
            EXPECT_EQ(squares.back(), Position(start.x + 2, start.y, 7));
        } else {
            EXPECT_EQ(result->path, c.expected);
        }
    }

    // A blocked square that is the goal is still reached.
    m_minimap.clean();
    paintMinimap(m_minimap, Position(start.x - 2, start.y - 1, 7), { "XXXXXX", "X,,X,X", "XXXXXX" });
    const PathFindResultPtr goal = search(start, Position(start.x + 1, start.y, 7));
    EXPECT_EQ(goal->status, Kzn::PathFindResultOk);
    EXPECT_EQ(goal->path, Directions({ E }));
}

TEST_F(SearchPathTest, ComplexityCountsThePops)
{
    g_map.setCentralPosition(kFarCentre);
    // Boxed in by walls the map holds: one pop, the start, and the heap is empty.
    buildTiles(Position(100, 100, 7), { "###", "#.#", "###" });
    const PathFindResultPtr boxed = search(Position(101, 101, 7), Position(110, 101, 7));
    EXPECT_EQ(boxed->status, Kzn::PathFindResultNoWay);
    EXPECT_EQ(boxed->complexity, 1);

    // A ring of two free squares inside: the start and its two neighbours.
    g_map.clean();
    buildTiles(Position(100, 100, 7), { "####", "#..#", "#.##", "####" });
    const PathFindResultPtr ring = search(Position(101, 101, 7), Position(110, 101, 7));
    EXPECT_EQ(ring->status, Kzn::PathFindResultNoWay);
    EXPECT_EQ(ring->complexity, 3);

    // Found: the pops up to and including the goal's.
    g_map.clean();
    m_minimap.clean();
    corridor("X,,,X");
    const PathFindResultPtr found = search(Position(100, 100, 7), Position(102, 100, 7));
    EXPECT_EQ(found->status, Kzn::PathFindResultOk);
    EXPECT_EQ(found->complexity, 3);
}

TEST_F(SearchPathTest, TheExpansionBudgetEndsASearchOfAWideOpenFloor)
{
    g_map.setCentralPosition(kFarCentre);
    // 240 x 240 seen squares and a goal walled in on all sides: the search runs out of budget.
    std::vector<std::string> rows(240, std::string(240, ','));
    paintMinimap(m_minimap, Position(1000, 1000, 7), rows);
    paintMinimap(m_minimap, Position(1099, 1099, 7), { "XXX", "X,X", "XXX" });
    const PathFindResultPtr result = search(Position(1010, 1010, 7), Position(1100, 1100, 7));
    EXPECT_EQ(result->status, Kzn::PathFindResultNoWay);
    EXPECT_EQ(result->complexity, Map::kSearchPathBudget);
    EXPECT_TRUE(result->path.empty());
}

TEST_F(SearchPathTest, GivenSeedsStandInForTheMapsTiles)
{
    g_map.setCentralPosition(kFarCentre);
    paintMinimap(m_minimap, Position(99, 98, 7), { "XXXXX", "X,,,X", "X,,,X", "X,,,X", "XXXXX" });
    // A wall the map holds in the middle of the row.
    buildTiles(Position(101, 100, 7), { "#" });
    const PathFindResultPtr seeded = search(Position(100, 100, 7), Position(102, 100, 7));
    EXPECT_EQ(seeded->path.size(), 2u);
    EXPECT_NE(seeded->path, Directions({ E, E }));

    // An empty list: no seeding, the minimap alone decides and the wall is not known.
    const auto empty = std::make_shared<std::vector<Map::PathSeed>>();
    const PathFindResultPtr unseeded = search(Position(100, 100, 7), Position(102, 100, 7), empty);
    EXPECT_EQ(unseeded->path, Directions({ E, E }));

    // A seed of total 0 walls its square off.
    const auto walls = std::make_shared<std::vector<Map::PathSeed>>();
    walls->push_back({ Position(101, 100, 7), 100, 0 });
    walls->push_back({ Position(101, 99, 7), 100, 0 });
    walls->push_back({ Position(101, 101, 7), 100, 0 });
    const PathFindResultPtr walled = search(Position(100, 100, 7), Position(102, 100, 7), walls);
    EXPECT_EQ(walled->status, Kzn::PathFindResultNoWay);
}

TEST_F(SearchPathTest, TheBaseMinimapIsReadWhileAnotherThreadAddsBlocks)
{
    g_map.setCentralPosition(kFarCentre);
    std::vector<std::string> rows(40, std::string(40, ','));
    paintMinimap(m_minimap, Position(500, 500, 7), rows);

    // A loader thread keeps creating blocks of another floor while the searches read squares;
    // the block table is only safe to share under the minimap's lock.
    std::atomic<bool> stop { false };
    std::atomic<int> made { 0 };
    std::thread loader([&] {
        for (int i = 0; !stop.load(); i = (i + 1) % 256) {
            m_minimap.getBlock(Position((i % 64) * MinimapBlock::kSize, (i / 64) * MinimapBlock::kSize, 3));
            made.fetch_add(1);
        }
    });
    for (int i = 0; i < 20; ++i) {
        const PathFindResultPtr result = search(Position(500, 500, 7), Position(539, 539, 7));
        EXPECT_EQ(result->status, Kzn::PathFindResultOk);
        EXPECT_EQ(result->path.size(), 39u);
    }
    while (made.load() == 0)
        std::this_thread::yield();
    stop = true;
    loader.join();
}

TEST_F(SearchPathTest, TheLocalPlayersWalkAsksTheSameSearch)
{
    g_map.setCentralPosition(kFarCentre);
    corridor("X   ?,,X", "...");
    Creature::MapAccess* map = Creature::getMapAccess();
    ASSERT_EQ(map, &g_map);
    const Creature::MapAccess::WalkPath path = map->searchWalkPath(Position(100, 100, 7), Position(105, 100, 7));
    EXPECT_EQ(path.status, Creature::MapAccess::WalkPath::kFound);
    EXPECT_EQ(path.directions, Directions({ E, E }));
    EXPECT_EQ(path.start, Position(100, 100, 7));
    EXPECT_EQ(path.destination, Position(105, 100, 7));

    g_map.setBaseMinimap(nullptr);
    EXPECT_EQ(map->searchWalkPath(Position(100, 100, 7), Position(105, 100, 7)).status, Creature::MapAccess::WalkPath::kNoWay);
}

TEST_F(SearchPathTest, SquaresFarFromTheStartAreOneNodeEachAsTheNearOnes)
{
    g_map.setCentralPosition(kFarCentre);
    // A corridor of 300 squares east from x 100 on both minimaps, with a step aside 200 squares
    // from the start: around a wall on row 100 through a square of row 99.
    const int bump = 200;
    std::vector<std::string> rows
        = { std::string(303, 'X'), std::string(303, 'X'), "X" + std::string(301, ',') + "X", std::string(303, 'X'), std::string(303, 'X') };
    rows[1][1 + bump] = ',';
    rows[2][1 + bump] = 'X';
    paintMinimap(g_minimap, Position(99, 98, 7), rows);
    paintMinimap(m_minimap, Position(99, 98, 7), rows);
    Directions route(bump - 1, E);
    route.push_back(NE);
    route.push_back(SE);
    route.insert(route.end(), 300 - bump - 1, E);
    const Position start(100, 100, 7);
    const Position goal(400, 100, 7);

    // findPath: the start and one node a square of the route, the last one the goal's.
    const int squares = static_cast<int>(route.size()) + 1;
    EXPECT_EQ(find(start, goal, 0, squares), std::make_pair(route, Kzn::PathFindResultOk));
    EXPECT_EQ(find(start, goal, 0, squares - 1), std::make_pair(Directions {}, Kzn::PathFindResultTooFar));

    // searchPath: one pop a square, the start's and the goal's included.
    const PathFindResultPtr found = search(start, goal);
    EXPECT_EQ(found->status, Kzn::PathFindResultOk);
    EXPECT_EQ(found->path, route);
    EXPECT_EQ(found->complexity, squares);
}

} // namespace
