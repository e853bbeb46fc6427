/*
 * Checks how a Minimap turns map tiles, images and KSMM files into squares of flags, colour and
 * speed, and how it reads and writes them back. The fixture loads item types with known
 * attributes, then the tests put those items on g_map tiles and hand the tiles to m_minimap, or
 * register a minimap with g_map and let map changes reach it. Files take the other path: a builder
 * or writePng makes the bytes, the fixture writes them to the data directory, and the load is
 * judged by the squares, the blocks and the captured log. The map is global, so it is emptied
 * before and after each test, and its list of minimaps is cleared at the end.
 */
#include "client/map/Minimap.h"

#include "framework/stdext/little_endian.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/graphics/PngEncoder.h"

#include "client/objects/Item.h"
#include "client/objects/ObjectFixture.h"
#include "client/map/Map.h"
#include "client/map/MinimapFileBuilder.h"
#include "client/map/Tile.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace embr::test;

// Beside the type, where the test framework's printing finds it.
static std::ostream& operator<<(std::ostream& out, const MinimapTile& tile)
{
    // The fields are single bytes, which a stream would print as characters; the casts make a
    // failed comparison show numbers.
    return out << "{flags " << int(tile.flags) << ", color " << int(tile.color) << ", speed " << int(tile.speed) << "}";
}

namespace {

// A square nothing has been learnt about: no flags, colour 255 for no colour, and speed 10.
// Lookups outside the stored blocks must answer the same values.
const MinimapTile kNew { 0, 255, 10 };

// Ground and item thing types whose minimap colour, speed and passability the tests pick, a real
// Lua state and data directory, and an empty g_map around each test.
class MinimapTest : public ObjectFixture {
protected:
    // The ids count up from 100 in the order of the records given to loadItems in SetUp, so the
    // two lists must change together. The tests use the bare numbers: 103 is PlainGround, 107 is
    // BlueGround.
    enum Id : uint16_t { Ground150 = 100, Ground2600, Ground95, PlainGround, Common, NotWalkable, NotPathable, BlueGround };

    // The base fixture comes first, because the item records are loaded through it.
    void SetUp() override
    {
        // A fatal failure inside a called function leaves only that function. The wrapper stops
        // SetUp here too, so that nothing runs on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(ObjectFixture::SetUp());
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        using W = ThingDataWriter;
        auto record = [](std::vector<ThingDataWriter::Attribute> attributes) {
            ThingDataWriter::Record r;
            r.attributes = std::move(attributes);
            r.groups = { ThingDataWriter::Group {} };
            return r;
        };
        // The position in this list gives the id: the first record is 100, the last 107. Ground
        // speeds are picked for the division by ten: 150 is exact, 2600 overflows a byte after it,
        // and 95 leaves a remainder.
        ASSERT_NO_FATAL_FAILURE(loadItems({
            record({ W::withU16(Kzn::ThingAttrGround, 150), W::withU16(Kzn::ThingAttrMinimapColor, 0x10) }),
            record({ W::withU16(Kzn::ThingAttrGround, 2600) }),
            record({ W::withU16(Kzn::ThingAttrGround, 95) }),
            record({ W::withU16(Kzn::ThingAttrGround, 100) }),
            record({}),
            record({ W::flag(Kzn::ThingAttrNotWalkable) }),
            record({ W::flag(Kzn::ThingAttrNotPathable) }),
            record({ W::withU16(Kzn::ThingAttrGround, 100), W::withU16(Kzn::ThingAttrMinimapColor, 0x30) }),
        }));
        // Tiles left on the global map by another test would change what the items of this one add
        // up to.
        g_map.clean();
    }

    // The map is emptied and forgets its minimaps while m_minimap is still alive: gtest destroys
    // the fixture object only after TearDown. The global map must not keep a pointer to it for the
    // next test.
    void TearDown() override
    {
        g_map.clean();
        g_map.clearMinimaps();
        ObjectFixture::TearDown();
    }

    // Builds a map tile from item ids, added in the given order, and returns it without telling
    // m_minimap. Tests pass the result to updateTile themselves, which lets them choose when the
    // minimap learns of it.
    static TilePtr square(const Position& pos, const std::vector<uint16_t>& ids)
    {
        const TilePtr tile = g_map.createTile(pos);
        for (uint16_t id : ids)
            tile->addThing(Item::create(id), -1);
        return tile;
    }

    // The decoded bytes of a file of the data directory.
    static std::string decoded(const std::string& file) { return g_resources.readDecodedFileContents(file); }

    // An image of w x h pixels written as "<name>.efx" for loadImage.
    void writePng(const std::string& name, int w, int h, const std::function<std::array<uint8_t, 4>(int, int)>& pixelAt)
    {
        // Channels are stored row by row from the top, four bytes to a pixel in the order red,
        // green, blue, alpha.
        std::vector<uint8_t> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (uint8_t channel : pixelAt(x, y))
                    pixels.push_back(channel);
        std::ostringstream png;
        // An ASSERT returns from this helper alone, and needs it to return void. Callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE so that they do not go on without the image.
        ASSERT_TRUE(savePng(png, uint32_t(w), uint32_t(h), pixels.data()));
        write(name + ".efx", png.str());
    }

    // gtest builds a new fixture object for each test, so this starts without blocks and with tile
    // updates accepted.
    Minimap m_minimap;
};

// --- records from tile updates ---------------------------------------------------------------

struct RecordCase {
    // Becomes the last part of the test name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<uint16_t> items;
    MinimapTile expected;
};

// The parameter interface is added beside the fixture because the fixture already brings the test
// base class; TestWithParam would bring a second one.
class MinimapRecordTest : public MinimapTest, public ::testing::WithParamInterface<RecordCase> { };

TEST_P(MinimapRecordTest, TileUpdateStoresFlagsColourAndSpeed)
{
    const Position pos(1000, 2000, 7);
    // m_minimap is not in the map's list here, so this direct call is the only way the tile
    // reaches it.
    m_minimap.updateTile(pos, square(pos, GetParam().items));
    EXPECT_EQ(m_minimap.getTile(pos), GetParam().expected);
    EXPECT_TRUE(m_minimap.hasBlock(pos));
}

// Flag 0x1 marks a seen square, 0x2 one that is not pathable and 0x4 one that is not walkable;
// they add up over the items of the tile. Speed is the ground's value divided by ten, rounded up
// and capped at 255: 150 gives 15, 95 gives 9.5 and so 10, 2600 gives 260 and so 255. Item 103 has
// no minimap colour, which leaves 255.
INSTANTIATE_TEST_SUITE_P(Cases, MinimapRecordTest,
    ::testing::Values(RecordCase { "PlainGroundSeenWithoutColour", { 103 }, { 0x1, 255, 10 } },
        RecordCase { "ColouredGroundOf150", { 100 }, { 0x1, 0x10, 15 } }, RecordCase { "SpeedAbove2550Caps", { 101 }, { 0x1, 255, 255 } },
        RecordCase { "SpeedRoundsUp", { 102 }, { 0x1, 255, 10 } },
        // No ground: not walkable, and the speed of a plain ground.
        RecordCase { "NoGround", { 104 }, { 0x1 | 0x4, 255, 10 } }, RecordCase { "NotWalkableItem", { 103, 105 }, { 0x1 | 0x4, 255, 10 } },
        RecordCase { "NotPathableItem", { 103, 106 }, { 0x1 | 0x2, 255, 10 } },
        RecordCase { "NotWalkableNorPathable", { 100, 105, 106 }, { 0x1 | 0x2 | 0x4, 0x10, 15 } }),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST_F(MinimapTest, MissingTileStoresNoTileFlagAndSpeedOne)
{
    const Position pos(1000, 2000, 7);
    m_minimap.updateTile(pos, square(pos, { 100 }));
    // The null update replaces the whole square of the call before it: the seen flag 0x1 gives way
    // to 0x8, colour 0x10 to 255 and speed 15 to 1. Nothing of the old tile is merged in.
    m_minimap.updateTile(pos, nullptr);
    EXPECT_EQ(m_minimap.getTile(pos), (MinimapTile { 0x8, 255, 1 }));
}

TEST_F(MinimapTest, MapTileChangesReachTheMinimapsInItsList)
{
    // From here on the map itself calls the minimap: neither the added item nor the cleaned tile
    // is passed to updateTile by the test.
    g_map.addMinimap(&m_minimap);
    const Position pos(300, 400, 6);
    g_map.addThing(Item::create(100), pos);
    EXPECT_EQ(m_minimap.getTile(pos), (MinimapTile { 0x1, 0x10, 15 }));
    g_map.cleanTile(pos);
    EXPECT_EQ(m_minimap.getTile(pos), (MinimapTile { 0x8, 255, 1 }));

    Minimap unlisted;
    // Being the base minimap does not put it in the list that gets tile changes, so it must not
    // gain a block on floor 6.
    g_map.setBaseMinimap(&unlisted);
    g_map.addThing(Item::create(100), pos);
    EXPECT_EQ(unlisted.getBlockCount(6), 0u);
    // The map holds a plain pointer to a local object, so it is taken back before the object ends.
    g_map.setBaseMinimap(nullptr);
}

TEST_F(MinimapTest, MinimapThatGoesLeavesTheMapsList)
{
    const Position pos(300, 400, 6);
    Minimap kept;
    g_map.addMinimap(&kept);
    {
        // Registered in both roles, as list member and as base, so that its destruction has to
        // undo both. The inner scope ends its life while the map is still in use.
        Minimap gone;
        g_map.addMinimap(&gone);
        g_map.setBaseMinimap(&gone);
    }
    EXPECT_EQ(g_map.getBaseMinimap(), nullptr);
    // Under the address sanitizer a call into the minimap that went fails here.
    g_map.addThing(Item::create(100), pos);
    // Removing one minimap must leave the others in the list: this one still gets the update.
    EXPECT_EQ(kept.getTile(pos), (MinimapTile { 0x1, 0x10, 15 }));

    // Another base minimap stays the base when a listed one goes.
    Minimap base;
    // A minimap may clear the base pointer only when that pointer is its own. This base is not in
    // the list, and the minimap destroyed below is listed but is not the base.
    g_map.setBaseMinimap(&base);
    {
        Minimap listed;
        g_map.addMinimap(&listed);
    }
    EXPECT_EQ(g_map.getBaseMinimap(), &base);
    g_map.setBaseMinimap(nullptr);
}

TEST_F(MinimapTest, IgnoredTileUpdatesChangeNothing)
{
    const Position pos(10, 10, 7);
    // Both kinds of update are tried, one with a tile and one without. Neither may even create the
    // block, which is why hasBlock is asked before the square.
    m_minimap.setIgnoreTileUpdates(true);
    m_minimap.updateTile(pos, square(pos, { 100 }));
    m_minimap.updateTile(pos, nullptr);
    EXPECT_FALSE(m_minimap.hasBlock(pos));
    EXPECT_EQ(m_minimap.getTile(pos), kNew);
}

TEST_F(MinimapTest, UpdatesOutsideTheMapAreDropped)
{
    // One position for each limit: floors end at 15, coordinates start at 0 and end at 65535. Cut
    // to 16 bits, 65536 would turn into 0 and land in a real block.
    for (const Position& pos : { Position(10, 10, 16), Position(-1, 10, 7), Position(10, 65536, 7) }) {
        m_minimap.updateTile(pos, nullptr);
        EXPECT_EQ(m_minimap.getTile(pos), kNew) << pos;
    }
    // A lookup outside the map could answer the default square even if something had been stored,
    // so the block counts of all sixteen floors are checked as well.
    for (uint8_t z = 0; z <= 15; ++z)
        EXPECT_EQ(m_minimap.getBlockCount(z), 0u);
}

// --- blocks ----------------------------------------------------------------------------------

TEST_F(MinimapTest, BlockKeysCoverSixtyFourSquaresPerSide)
{
    // The key is the block row times 1024 plus the block column, and the index is the row inside
    // the block times 64 plus the column. For (130, 70) the block is column 2, row 1, so the key
    // is 1026; inside it the square is column 2, row 6, so the index is 386. The floor is not part
    // of the key.
    struct Case {
        Position pos;
        uint32_t key;
        size_t index;
    };
    for (const Case& c : { Case { Position(0, 0, 7), 0, 0 }, Case { Position(63, 63, 7), 0, 4095 }, Case { Position(64, 0, 7), 1, 0 },
             Case { Position(130, 70, 7), 1026, 6 * 64 + 2 }, Case { Position(65535, 65535, 7), 1023 * 1024 + 1023, 4095 } }) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(MinimapBlock::keyOf(c.pos), c.key);
        EXPECT_EQ(MinimapBlock::indexOf(c.pos), c.index);
        EXPECT_EQ(MinimapBlock::originX(c.key), c.pos.x / 64 * 64);
        EXPECT_EQ(MinimapBlock::originY(c.key), c.pos.y / 64 * 64);
    }
    // (130, 70) and (191, 127) are both in the block from (128, 64) to (191, 127). Column 192
    // starts the next block, which makes two on floor 7, and floor 8 keeps its own.
    m_minimap.updateTile(Position(130, 70, 7), nullptr);
    m_minimap.updateTile(Position(191, 127, 7), nullptr);
    m_minimap.updateTile(Position(192, 70, 7), nullptr);
    m_minimap.updateTile(Position(130, 70, 8), nullptr);
    EXPECT_EQ(m_minimap.getBlockCount(7), 2u);
    EXPECT_EQ(m_minimap.getBlockCount(8), 1u);
}

TEST_F(MinimapTest, NewBlockHoldsNewSquaresAndIsNotChanged)
{
    // getBlock makes the block when there is none. A new one asks for a texture rebuild, but it is
    // not marked as changed, so saving leaves it out.
    MinimapBlock& block = m_minimap.getBlock(Position(500, 500, 3));
    EXPECT_TRUE(block.mustUpdate());
    EXPECT_FALSE(block.isChanged());
    EXPECT_EQ(block.getIgnoredColor(), 255);
    for (const MinimapTile& tile : block.getTiles())
        ASSERT_EQ(tile, kNew);
    // 500 / 64 is 7 in both directions, so this block covers 448 to 511. Row 447 already belongs
    // to the block above.
    EXPECT_EQ(&m_minimap.getBlock(Position(448, 511, 3)), &block);
    EXPECT_NE(&m_minimap.getBlock(Position(448, 447, 3)), &block);
    // getBlock has to return a block it can refer to and throws for a floor above 15, unlike
    // getTile and findTile, which answer the default square.
    EXPECT_THROW(m_minimap.getBlock(Position(500, 500, 16)), std::exception);
}

TEST_F(MinimapTest, OnlyAColourChangeAsksForANewTexture)
{
    const Position pos(100, 100, 7);
    m_minimap.updateTile(pos, square(pos, { 103 }));
    MinimapBlock& block = m_minimap.getBlock(pos);
    // The changed mark is set although the colour is still 255: it follows the square's data,
    // while mustUpdate follows only its colour.
    EXPECT_TRUE(block.isChanged());
    // No square has a colour yet: the rebuild makes no texture and needs no GL.
    block.update();
    EXPECT_FALSE(block.mustUpdate());
    EXPECT_FALSE(block.getTexture());

    // The item adds the not walkable flag and leaves the colour at 255, so the texture would look
    // the same and no rebuild is asked for.
    m_minimap.updateTile(pos, square(pos, { 105 }));
    EXPECT_EQ(m_minimap.getTile(pos).flags, 0x1 | 0x4);
    EXPECT_FALSE(block.mustUpdate());
    // The earlier things go first, so that the blue ground alone decides the colour. It moves from
    // 255 to 0x30, which does call for a rebuild.
    g_map.cleanTile(pos);
    m_minimap.updateTile(pos, square(pos, { 107 }));
    EXPECT_TRUE(block.mustUpdate());
}

TEST_F(MinimapTest, IgnoredColourReachesExistingBlocksOnly)
{
    const Position old(100, 100, 7);
    const Position other(100, 100, 2);
    m_minimap.updateTile(old, nullptr);
    m_minimap.updateTile(other, nullptr);
    // update clears the rebuild request of both blocks. Without it the mustUpdate checks below
    // would hold even if setIgnoredColor did nothing.
    m_minimap.getBlock(old).update();
    m_minimap.getBlock(other).update();
    m_minimap.setIgnoredColor(0x30);
    EXPECT_EQ(m_minimap.getIgnoredColor(), 0x30);
    for (const Position& pos : { old, other }) {
        EXPECT_EQ(m_minimap.getBlock(pos).getIgnoredColor(), 0x30);
        EXPECT_TRUE(m_minimap.getBlock(pos).mustUpdate());
    }
    // getBlock creates this one after the call. It starts with 255 although the minimap itself
    // reports 0x30, so a caller who wants the colour everywhere has to set it again once new
    // blocks exist.
    const Position later(1000, 100, 7);
    EXPECT_EQ(m_minimap.getBlock(later).getIgnoredColor(), 255);
}

TEST_F(MinimapTest, CleanDropsEveryBlock)
{
    // Floors 0 and 15 are the two ends of the range, so a loop that stops one short shows here.
    m_minimap.updateTile(Position(1, 1, 0), nullptr);
    m_minimap.updateTile(Position(1, 1, 15), nullptr);
    m_minimap.clean();
    EXPECT_EQ(m_minimap.getBlockCount(0), 0u);
    EXPECT_EQ(m_minimap.getBlockCount(15), 0u);
    EXPECT_EQ(m_minimap.getTile(Position(1, 1, 0)), kNew);
}

// The block found last is kept for the next square: it must go with clean and must not answer
// for the same block key on another floor (the address sanitizer catches a kept freed block).
TEST_F(MinimapTest, SquaresAfterCleanAndOnOtherFloorsGetTheirOwnBlocks)
{
    const MinimapTile missing { 0x8, 255, 1 };
    m_minimap.updateTile(Position(1, 1, 15), nullptr);
    m_minimap.clean();
    // (1, 1) and (2, 2) share block key 0 on the same floor. A block remembered from before clean
    // would be picked up here, and the count would stay at 0 or the old square would come back.
    m_minimap.updateTile(Position(2, 2, 15), nullptr);
    EXPECT_EQ(m_minimap.getBlockCount(15), 1u);
    EXPECT_EQ(m_minimap.getTile(Position(1, 1, 15)), kNew);
    EXPECT_EQ(m_minimap.getTile(Position(2, 2, 15)), missing);

    // Floors 14 and 15 take turns with the same key 0. If the remembered block were matched by key
    // alone, the second update would land on floor 14.
    m_minimap.updateTile(Position(3, 3, 14), nullptr);
    m_minimap.updateTile(Position(4, 4, 15), nullptr);
    EXPECT_EQ(m_minimap.getBlockCount(14), 1u);
    EXPECT_EQ(m_minimap.getTile(Position(3, 3, 14)), missing);
    EXPECT_EQ(m_minimap.getTile(Position(4, 4, 14)), kNew);
    EXPECT_EQ(m_minimap.getTile(Position(4, 4, 15)), missing);
    EXPECT_EQ(m_minimap.getTile(Position(3, 3, 15)), kNew);
}

TEST_F(MinimapTest, TileLookupsAnswerNewSquaresWithoutMakingBlocks)
{
    const Position pos(70, 70, 7);
    EXPECT_EQ(m_minimap.getTile(pos), kNew);
    // Addresses are compared, not values: findTile returns a reference to one shared default
    // square, so a lookup costs no block and the result must not be used to write.
    EXPECT_EQ(&m_minimap.findTile(pos), &Minimap::getNewTile());
    EXPECT_EQ(&m_minimap.findTile(Position(70, 70, 200)), &Minimap::getNewTile());
    EXPECT_FALSE(m_minimap.hasBlock(pos));
    m_minimap.updateTile(pos, nullptr);
    // With the block in place the reference points into it, at the same square that getBlock leads
    // to.
    const MinimapTile& found = m_minimap.findTile(pos);
    EXPECT_EQ(&found, &m_minimap.getBlock(pos).getTile(pos));
    EXPECT_EQ(found, (MinimapTile { 0x8, 255, 1 }));
    // Its neighbour in the same block is a new square of the block, not the shared default.
    EXPECT_NE(&m_minimap.findTile(Position(71, 70, 7)), &Minimap::getNewTile());
}

// --- screen geometry -------------------------------------------------------------------------

struct AreaCase {
    Rect screen;
    float scale;
    Position center;
    Rect area;
};

// Screen size divided by scale gives the squares shown, and the area starts (count - 1) / 2 before
// the centre.
TEST(MinimapGeometryTest, VisibleAreaTruncatesTheWidthAndRoundsUpTheHeight)
{
    for (const AreaCase& c : {
             // 100 columns start at 1000 - 49 = 951 and end at 1050, so an even count has one more
             // square after the centre than before it. In the last case 64 / 0.5 gives 128 columns
             // from -63 to 64: the area is not cut at the map edge, and the screen's own origin
             // plays no part.
             AreaCase { Rect(0, 0, 100, 100), 1.0f, Position(1000, 1000, 7), Rect(Point(951, 951), Point(1050, 1050)) },
             AreaCase { Rect(0, 0, 100, 100), 2.0f, Position(1000, 1000, 7), Rect(Point(976, 976), Point(1025, 1025)) },
             // 101 / 2 = 50.5: 50 columns, 51 rows.
             AreaCase { Rect(0, 0, 101, 101), 2.0f, Position(1000, 1000, 7), Rect(Point(976, 975), Point(1025, 1025)) },
             AreaCase { Rect(10, 20, 64, 32), 0.5f, Position(0, 0, 7), Rect(Point(-63, -31), Point(64, 32)) },
         }) {
        SCOPED_TRACE(testing::Message() << c.screen << " x" << c.scale);
        EXPECT_EQ(Minimap::getVisibleArea(c.screen, c.scale, c.center), c.area);
    }
}

// The point is the middle of the scaled square, measured from the start of the visible area and
// moved by the screen's origin. At scale 2 the area starts at 976, so x 1001 gives (1001 - 976) *
// 2 + 1 = 51, plus 200 is 251; y 999 gives 47, plus 300 is 347.
TEST(MinimapGeometryTest, PositionToPointCentresTheVisibleArea)
{
    const Position center(1000, 1000, 7);
    struct Case {
        Rect screen;
        float scale;
        Position pos;
        Point point;
    };
    for (const Case& c : {
             Case { Rect(0, 0, 100, 100), 1.0f, center, Point(49, 49) },
             Case { Rect(0, 0, 100, 100), 1.0f, Position(951, 951, 7), Point(0, 0) },
             Case { Rect(0, 0, 100, 100), 1.0f, Position(1050, 1050, 7), Point(99, 99) },
             Case { Rect(0, 0, 100, 100), 2.0f, center, Point(49, 49) },
             Case { Rect(200, 300, 100, 100), 2.0f, Position(1001, 999, 7), Point(251, 347) },
             Case { Rect(0, 0, 100, 100), 4.0f, Position(988, 988, 7), Point(2, 2) },
         }) {
        SCOPED_TRACE(testing::Message() << c.screen << " x" << c.scale << " " << c.pos);
        EXPECT_EQ(Minimap::positionToPoint(c.pos, c.screen, center, c.scale), c.point);
    }
    // (-1, -1) stands for no point: the position is on another floor than the centre, or the
    // screen rectangle is empty. Callers have to test for it before drawing.
    EXPECT_EQ(Minimap::positionToPoint(Position(1000, 1000, 6), Rect(0, 0, 100, 100), center, 1.0f), Point(-1, -1));
    EXPECT_EQ(Minimap::positionToPoint(center, Rect(), center, 1.0f), Point(-1, -1));
}

// --- loadImage -------------------------------------------------------------------------------

TEST_F(MinimapTest, ImagePixelsColourUnseenSquares)
{
    // Row 0: red, water, transparent, white. Row 1: grey, green, blue, black.
    const std::array<uint8_t, 4> pixels[2][4] = {
        { { 255, 0, 0, 255 }, { 0x33, 0x00, 0xcc, 255 }, { 255, 255, 255, 0 }, { 255, 255, 255, 255 } },
        { { 102, 102, 102, 255 }, { 0, 255, 0, 200 }, { 0, 0, 255, 255 }, { 0, 0, 0, 255 } },
    };
    // The array is indexed by row first, so the lambda swaps the coordinates it is given.
    ASSERT_NO_FATAL_FAILURE(writePng("/world", 4, 2, [&](int x, int y) { return pixels[y][x]; }));
    const Position seen(102, 201, 7);
    // One square of the image is already seen and another is reported as having no tile. The image
    // may colour the second but must leave the first as it is.
    m_minimap.updateTile(seen, square(seen, { 100 }));
    m_minimap.updateTile(Position(100, 201, 7), nullptr);

    // A factor of 0 counts as 1.0, otherwise each colour here would come out black.
    ASSERT_TRUE(m_minimap.loadImage("/world", Position(100, 200, 7), 0.0f));
    struct Case {
        Position pos;
        MinimapTile tile;
    };
    // The colour is 36 * red + 6 * green + blue, each channel divided by 51 to a step from 0 to 5.
    // Red gives 5 * 36 = 180, and grey 102 gives step 2 and so 2 * 43 = 86. The water pixel would
    // be 36 + 4 = 40 and is left out, as is the pixel with alpha 0, while alpha 200 still counts.
    // Black is colour 0, a real colour and not the 255 of an empty square.
    for (const Case& c : {
             Case { Position(100, 200, 7), { 0, 180, 10 } },
             Case { Position(101, 200, 7), kNew },
             Case { Position(102, 200, 7), kNew },
             Case { Position(103, 200, 7), { 0, 215, 10 } },
             // The flags of a square the map reported without a tile go; its speed stays.
             Case { Position(100, 201, 7), { 0, 86, 1 } },
             Case { Position(101, 201, 7), { 0, 30, 10 } },
             Case { seen, { 0x1, 0x10, 15 } },
             Case { Position(103, 201, 7), { 0, 0, 10 } },
         }) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(m_minimap.getTile(c.pos), c.tile);
    }
    EXPECT_TRUE(m_minimap.getBlock(Position(100, 200, 7)).isChanged());
    EXPECT_TRUE(m_minimap.getBlock(Position(100, 200, 7)).mustUpdate());
}

TEST_F(MinimapTest, ImageColourFactorClampsBrightChannels)
{
    // Each channel is multiplied, clamped to 255 and then divided by 51. (120, 60, 30) times 2 is
    // (240, 120, 60), steps 4, 2 and 1, colour 157. Times 0.5, 100 becomes 50, which is below the
    // first step and gives 0. Times 0.01 the factor is taken as 1.0, so 100 gives step 1 in each
    // channel: 36 + 6 + 1 = 43.
    struct Case {
        std::array<uint8_t, 4> pixel;
        float factor;
        uint8_t color;
    };
    // 200 x 1.5 = 300 is full red, not 300 mod 256 = 44 (none); 255 x 2 = 510 is full, not 254.
    for (const Case& c :
        { Case { { 200, 0, 0, 255 }, 1.5f, 180 }, Case { { 255, 255, 255, 255 }, 2.0f, 215 }, Case { { 100, 100, 100, 255 }, 0.5f, 0 },
            Case { { 100, 100, 100, 255 }, 0.01f, 43 }, Case { { 120, 60, 30, 255 }, 2.0f, 4 * 36 + 2 * 6 + 1 },
            // A factor whose products leave an int is clamped as well; one that is not a finite
            // number counts as 1.0, as the small ones do.
            Case { { 100, 0, 100, 255 }, 1e12f, 5 * 36 + 5 }, Case { { 100, 100, 100, 255 }, std::numeric_limits<float>::quiet_NaN(), 43 },
            Case { { 100, 100, 100, 255 }, std::numeric_limits<float>::infinity(), 43 },
            Case { { 100, 100, 100, 255 }, -std::numeric_limits<float>::infinity(), 43 } }) {
        SCOPED_TRACE(testing::Message() << int(c.pixel[0]) << "," << int(c.pixel[1]) << "," << int(c.pixel[2]) << " x" << c.factor);
        ASSERT_NO_FATAL_FAILURE(writePng("/one", 1, 1, [&](int, int) { return c.pixel; }));
        // All cases colour the same square, so the result of the last one must not be there to
        // pass for this one.
        m_minimap.clean();
        ASSERT_TRUE(m_minimap.loadImage("/one", Position(5, 5, 7), c.factor));
        EXPECT_EQ(m_minimap.getTile(Position(5, 5, 7)).color, c.color);
    }
}

TEST_F(MinimapTest, ImageCoordinatesWrapAtTheMapEdge)
{
    // Starting at 65535 the second column and row fall on 0, so the four pixels end up in the four
    // corners of the map.
    ASSERT_NO_FATAL_FAILURE(writePng("/edge", 2, 2, [](int, int) { return std::array<uint8_t, 4> { 255, 0, 0, 255 }; }));
    ASSERT_TRUE(m_minimap.loadImage("/edge", Position(65535, 65535, 7), 1.0f));
    for (const Position& pos : { Position(65535, 65535, 7), Position(0, 65535, 7), Position(65535, 0, 7), Position(0, 0, 7) })
        EXPECT_EQ(m_minimap.getTile(pos).color, 180) << pos;
}

TEST_F(MinimapTest, ImageThatCannotBeReadFailsWithTheLoadLine)
{
    LogCapture log;
    EXPECT_FALSE(m_minimap.loadImage("/missing", Position(0, 0, 7), 1.0f));
    EXPECT_TRUE(log.contains("failed to load KSMM minimap: ")) << log.text();
    // This file exists and can be read, so the failure comes from decoding the picture and not
    // from opening it.
    write("/broken.efx", "not a picture");
    log.clear();
    EXPECT_FALSE(m_minimap.loadImage("/broken", Position(0, 0, 7), 1.0f));
    EXPECT_TRUE(log.contains("failed to load KSMM minimap: ")) << log.text();
    // The picture is good this time; only floor 16 is out of range, and it is reported with the
    // same line. The log is cleared between the steps so that an earlier line cannot satisfy a
    // later check.
    ASSERT_NO_FATAL_FAILURE(writePng("/deep", 1, 1, [](int, int) { return std::array<uint8_t, 4> { 255, 0, 0, 255 }; }));
    log.clear();
    EXPECT_FALSE(m_minimap.loadImage("/deep", Position(0, 0, 16), 1.0f));
    EXPECT_TRUE(log.contains("failed to load KSMM minimap: ")) << log.text();
}

// --- KSMM files ------------------------------------------------------------------------------

TEST_F(MinimapTest, SaveWritesTheHeaderAndOneRecordPerChangedBlock)
{
    m_minimap.updateTile(Position(130, 70, 7), square(Position(130, 70, 7), { 100 }));
    m_minimap.updateTile(Position(5, 6, 0), nullptr);
    // Looking up a block creates it without marking it as changed, so it must be missing from the
    // file: two records, not three.
    m_minimap.getBlock(Position(1000, 1000, 7)); // exists, unchanged
    m_minimap.saveKsmm("/minimap", false);

    const std::string file = decoded("/minimap.eox");
    ASSERT_GE(file.size(), 24u);
    EXPECT_EQ(toHex(file.substr(0, 24)), toHex(MinimapFileBuilder::header(true)));
    // Records come out by rising floor, floor 0 before floor 7, although the floor 7 square was
    // updated first.
    const auto records = MinimapFileBuilder::parse(file);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].x, 0);
    EXPECT_EQ(records[0].y, 0);
    EXPECT_EQ(records[0].z, 0);
    EXPECT_EQ(records[1].x, 128);
    EXPECT_EQ(records[1].y, 64);
    EXPECT_EQ(records[1].z, 7);
    // A block is 4096 squares of three bytes, 12288 in all, in the order flags, colour, speed.
    const std::string tiles = MinimapFileBuilder::uncompress(records[1].data);
    ASSERT_EQ(tiles.size(), 12288u);
    // Square (130, 70) has index 386 in its block, so its bytes start at 1158. They read 01 for
    // seen, 10 for the colour and 0f for speed 15; the untouched first square reads 00 ff 0a.
    const size_t at = (6 * 64 + 2) * 3;
    EXPECT_EQ(toHex(tiles.substr(at, 3)), "01100f");
    EXPECT_EQ(toHex(tiles.substr(0, 3)), "00ff0a");
    // The records end with a marker of five 0xff bytes, as long as the position that starts a
    // record: two bytes each for x and y and one for the floor.
    EXPECT_EQ(toHex(file.substr(file.size() - 5)), "ffffffffff");

    // The second argument true marks a base file, whose header says that it is not updatable.
    m_minimap.saveKsmm("/base", true);
    EXPECT_EQ(toHex(decoded("/base.eox").substr(0, 24)), toHex(MinimapFileBuilder::header(false)));
}

TEST_F(MinimapTest, SaveThenLoadGivesTheSameSquares)
{
    // The fixed seed repeats the same sequence of numbers in each run, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    // One block of noise, which compresses to more than its own size.
    MinimapBlock& noisy = m_minimap.getBlock(Position(640, 640, 9));
    for (size_t i = 0; i < MinimapBlock::kTileCount; ++i) {
        MinimapTile& tile = noisy.getTileAt(i);
        tile = MinimapTile { uint8_t(random()), uint8_t(random()), uint8_t(random()) };
    }
    // The loop writes the squares directly and goes round updateTile, which would have set the
    // mark. Without it saveKsmm would skip the block.
    noisy.setChanged(true);
    for (int i = 0; i < 50; ++i) {
        const Position pos(int(random() % 2000), int(random() % 2000), uint8_t(random() % 16));
        // Odd rounds store a missing tile and even rounds a coloured ground, so both kinds of
        // square pass through the file.
        m_minimap.updateTile(pos, i % 2 ? nullptr : square(pos, { 100 }));
    }
    LogCapture log;
    m_minimap.saveKsmm("/world", false);
    EXPECT_EQ(log.text(), "");

    Minimap loaded;
    ASSERT_TRUE(loaded.loadKsmm("/world"));
    EXPECT_EQ(log.text(), "");
    EXPECT_FALSE(loaded.isIgnoringTileUpdates());
    // The counts match because all blocks here are changed; an unchanged one would be absent from
    // the loaded minimap.
    for (uint8_t z = 0; z <= 15; ++z)
        EXPECT_EQ(loaded.getBlockCount(z), m_minimap.getBlockCount(z)) << int(z);
    const MinimapBlock& copy = loaded.getBlock(Position(640, 640, 9));
    EXPECT_EQ(std::memcmp(copy.data(), noisy.data(), MinimapBlock::kByteCount), 0);
    // Blocks from an updatable file arrive marked as changed, so the next save writes them out
    // again instead of losing them.
    EXPECT_TRUE(copy.isChanged());
    EXPECT_TRUE(copy.mustUpdate());
    // getTile makes no blocks, so sampling positions outside the stored ones compares default
    // squares and leaves both minimaps as they are.
    for (int i = 0; i < 3000; ++i) {
        const Position pos(int(random() % 2000), int(random() % 2000), uint8_t(random() % 16));
        ASSERT_EQ(loaded.getTile(pos), m_minimap.getTile(pos)) << pos;
    }
}

TEST_F(MinimapTest, BaseFileIgnoresLaterUpdatesAndSavesNothingBack)
{
    const Position pos(300, 300, 7);
    m_minimap.updateTile(pos, square(pos, { 100 }));
    m_minimap.saveKsmm("/base", true);

    Minimap base;
    // Loading a file that is not updatable switches the minimap to ignoring tile updates and
    // leaves its blocks unmarked. The first freezes the squares, the second keeps them out of
    // later saves.
    ASSERT_TRUE(base.loadKsmm("/base"));
    EXPECT_TRUE(base.isIgnoringTileUpdates());
    EXPECT_FALSE(base.getBlock(pos).isChanged());
    EXPECT_EQ(base.getTile(pos), (MinimapTile { 0x1, 0x10, 15 }));
    base.updateTile(pos, nullptr);
    EXPECT_EQ(base.getTile(pos), (MinimapTile { 0x1, 0x10, 15 }));

    base.saveKsmm("/again", false);
    const std::string again = decoded("/again.eox");
    // With no changed block the file is the 24 bytes of the header and the 5 of the end marker.
    EXPECT_EQ(again.size(), 24u + 5u);
    EXPECT_TRUE(MinimapFileBuilder::parse(again).empty());
}

TEST_F(MinimapTest, LoadKeepsOtherBlocksAndReplacesThoseOfTheFile)
{
    MinimapFileBuilder file;
    std::string tiles = MinimapFileBuilder::tiles({ 0x1, 0x20, 7 });
    // The block at (64, 64) covers 64 to 127 both ways. It replaces the updated (70, 70) and also
    // fills (127, 127), which was never updated, while (10, 10) lies in a block the file does not
    // name.
    file.add(64, 64, 7, MinimapFileBuilder::compress(tiles));
    write("/part.eox", file.bytes());

    m_minimap.updateTile(Position(70, 70, 7), square(Position(70, 70, 7), { 100 }));
    m_minimap.updateTile(Position(10, 10, 7), square(Position(10, 10, 7), { 100 }));
    // The name is given with its extension here and without it in other tests; loadKsmm takes
    // both.
    ASSERT_TRUE(m_minimap.loadKsmm("/part.eox"));
    EXPECT_EQ(m_minimap.getTile(Position(70, 70, 7)), (MinimapTile { 0x1, 0x20, 7 }));
    EXPECT_EQ(m_minimap.getTile(Position(127, 127, 7)), (MinimapTile { 0x1, 0x20, 7 }));
    EXPECT_EQ(m_minimap.getTile(Position(10, 10, 7)), (MinimapTile { 0x1, 0x10, 15 }));
}

TEST_F(MinimapTest, LoadSeeksToTheOffsetTheHeaderGives)
{
    MinimapFileBuilder file;
    // The extra bytes push the records back, and the offset in the header moves with them. A
    // reader that went straight on from the fixed header would take the padding for a record.
    file.setPadding("extra!");
    file.add(0, 0, 3, MinimapFileBuilder::compress(MinimapFileBuilder::tiles({ 0x1, 0x05, 3 })));
    write("/padded.eox", file.bytes());
    ASSERT_TRUE(m_minimap.loadKsmm("/padded"));
    EXPECT_EQ(m_minimap.getTile(Position(1, 1, 3)), (MinimapTile { 0x1, 0x05, 3 }));
}

struct HeaderCase {
    const char* name;
    // Changes one thing in a file that already holds a good record, so that the header alone
    // decides the outcome.
    std::function<void(MinimapFileBuilder&)> change;
    bool loads;
    // Text the log must contain; when it is empty the log has to stay empty.
    const char* line;
    bool ignoresUpdates;
};

class MinimapHeaderTest : public MinimapTest, public ::testing::WithParamInterface<HeaderCase> { };

TEST_P(MinimapHeaderTest, HeaderIsChecked)
{
    MinimapFileBuilder file;
    file.add(0, 0, 7, MinimapFileBuilder::compress(MinimapFileBuilder::tiles({ 0x1, 0x05, 3 })));
    GetParam().change(file);
    write("/header.eox", file.bytes());
    LogCapture log;
    EXPECT_EQ(m_minimap.loadKsmm("/header"), GetParam().loads);
    if (*GetParam().line)
        EXPECT_TRUE(log.contains(GetParam().line)) << log.text();
    else
        EXPECT_EQ(log.text(), "");
    EXPECT_EQ(m_minimap.isIgnoringTileUpdates(), GetParam().ignoresUpdates);
    // A refused header must leave no block behind, even though the record after it is good.
    EXPECT_EQ(m_minimap.hasBlock(Position(0, 0, 7)), GetParam().loads);
}

INSTANTIATE_TEST_SUITE_P(Cases, MinimapHeaderTest,
    ::testing::Values(HeaderCase { "Good", [](MinimapFileBuilder&) {}, true, "", false },
        HeaderCase { "NotUpdatable", [](MinimapFileBuilder& f) { f.setUpdatable(false); }, true, "", true },
        HeaderCase { "WrongMagic", [](MinimapFileBuilder& f) { f.setMagic("KSMX"); }, false, "invalid KSMM file", false },
        // The updatable field is read before the version is judged.
        HeaderCase { "WrongVersion",
            [](MinimapFileBuilder& f) {
                // Both fields are changed to show the order of the checks: the load fails on the
                // version, yet the minimap is already ignoring updates. A caller that goes on
                // using it after such a failure has to reset that itself.
                f.setVersion(2);
                f.setUpdatable(false);
            },
            false, "KSMM version not supported", true },
        HeaderCase { "CutInTheHeader", [](MinimapFileBuilder& f) { f.truncate(10); }, false, "failed to load KSMM minimap: ", false }),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST_F(MinimapTest, FileThatCannotBeOpenedOrDecodedIsRefused)
{
    LogCapture log;
    EXPECT_FALSE(m_minimap.loadKsmm("/nothing"));
    EXPECT_TRUE(log.contains("unable to load minimap ksmm file")) << log.text();

    // The decoded layer is not skipped: the plain bytes of a good file are not a KSMM file to it.
    MinimapFileBuilder file;
    // Writes the bytes as they are, without the encoding that the fixture's write and saveKsmm
    // apply.
    ASSERT_TRUE(g_resources.writeFileContents("/plain.eox", file.bytes()));
    log.clear();
    EXPECT_FALSE(m_minimap.loadKsmm("/plain"));
    EXPECT_TRUE(log.contains("unable to load minimap ksmm file")) << log.text();

    m_minimap.saveKsmm("/saved", true);
    // The stored bytes differ from the decoded ones, which shows that saving encodes the file.
    EXPECT_NE(g_resources.readFileContents("/saved.eox"), decoded("/saved.eox"));
}

struct RecordFileCase {
    const char* name;
    // The second record of the file, after a good one at (0, 0, 7); a good one at (64, 0, 7) follows.
    std::function<void(MinimapFileBuilder&)> second;
    // Stays true for most bad records: the load stops there but keeps what it has read and reports
    // success. Only a file that ends too early fails.
    bool loads;
    const char* line;
    bool thirdLoaded;
};

class MinimapRecordFileTest : public MinimapTest, public ::testing::WithParamInterface<RecordFileCase> { };

// The first record must survive whatever follows it, the bad one at (128, 0) must leave no block,
// and the third tells whether reading went on.
TEST_P(MinimapRecordFileTest, BadRecordEndsTheLoad)
{
    MinimapFileBuilder file;
    const std::string good = MinimapFileBuilder::compress(MinimapFileBuilder::tiles({ 0x1, 0x05, 3 }));
    file.add(0, 0, 7, good);
    GetParam().second(file);
    file.add(64, 0, 7, good);
    write("/records.eox", file.bytes());
    LogCapture log;
    EXPECT_EQ(m_minimap.loadKsmm("/records"), GetParam().loads);
    EXPECT_TRUE(log.contains(GetParam().line)) << log.text();
    EXPECT_EQ(m_minimap.getTile(Position(0, 0, 7)), (MinimapTile { 0x1, 0x05, 3 }));
    EXPECT_EQ(m_minimap.hasBlock(Position(64, 0, 7)), GetParam().thirdLoaded);
    EXPECT_FALSE(m_minimap.hasBlock(Position(128, 0, 7)));
}

// 12285 and 12291 bytes are one square less and one more than the 12288 of a block, so both unpack
// and are still refused. 12304 bytes just fit the buffer and fail only in decompression; 12305 are
// refused by length. The raw record is x 128, y 0 and floor 16, which ends the records without a
// log line; its length is given because the zero bytes would end a plain string. The cut record
// announces 500 bytes, more than the file has left.
INSTANTIATE_TEST_SUITE_P(Cases, MinimapRecordFileTest,
    ::testing::Values(RecordFileCase { "Good",
                          [](MinimapFileBuilder& f) {
                              // This block lies on floor 8, away from the floor 7 squares the test
                              // looks at.
                              f.add(192, 0, 8, MinimapFileBuilder::compress(MinimapFileBuilder::tiles({ 0x1, 0x05, 3 })));
                          },
                          true, "", true },
        RecordFileCase { "NotDecompressing", [](MinimapFileBuilder& f) { f.add(128, 0, 7, std::string(300, 'x')); }, true,
            "does not decompress", false },
        // Longer than the reader's 12304-byte buffer: never read into it.
        RecordFileCase { "TooLong", [](MinimapFileBuilder& f) { f.add(128, 0, 7, std::string(12305, 'x')); }, true, "too long", false },
        RecordFileCase { "LongestStillRead", [](MinimapFileBuilder& f) { f.add(128, 0, 7, std::string(12304, 'x')); }, true,
            "does not decompress", false },
        RecordFileCase { "TooShort",
            [](MinimapFileBuilder& f) { f.add(128, 0, 7, MinimapFileBuilder::compress(std::string(12285, '\1'))); }, true,
            "does not decompress", false },
        RecordFileCase { "LongerThanABlock",
            [](MinimapFileBuilder& f) { f.add(128, 0, 7, MinimapFileBuilder::compress(std::string(12291, '\1'))); }, true,
            "does not decompress", false },
        RecordFileCase { "FloorAbove15EndsTheRecords", [](MinimapFileBuilder& f) { f.addRaw(std::string("\x80\x00\x00\x00\x10", 5)); },
            true, "", false },
        RecordFileCase { "CutInTheData", [](MinimapFileBuilder& f) { f.addCut(128, 0, 7, 500, std::string(100, 'x')); }, false,
            "failed to load KSMM minimap: ", false }),
    [](const ::testing::TestParamInfo<RecordFileCase>& info) { return std::string(info.param.name); });

TEST_F(MinimapTest, MarkerEndsTheRecordsEvenWithBytesAfterIt)
{
    MinimapFileBuilder file;
    file.add(0, 0, 7, MinimapFileBuilder::compress(MinimapFileBuilder::tiles({ 0x1, 0x05, 3 })));
    // The marker is written in the middle, so the good record behind it must be passed over
    // although the file goes on.
    file.end();
    file.add(64, 0, 7, MinimapFileBuilder::compress(MinimapFileBuilder::tiles({ 0x1, 0x05, 3 })));
    write("/marked.eox", file.bytes());
    ASSERT_TRUE(m_minimap.loadKsmm("/marked"));
    EXPECT_TRUE(m_minimap.hasBlock(Position(0, 0, 7)));
    EXPECT_FALSE(m_minimap.hasBlock(Position(64, 0, 7)));
}

TEST_F(MinimapTest, SaveThatCannotWriteLogsTheSaveLine)
{
    // Gives the save a changed block to write.
    m_minimap.updateTile(Position(1, 1, 7), nullptr);
    LogCapture log;
    m_minimap.saveKsmm("/no/such/folder/minimap", false);
    // saveKsmm does not report the failure to its caller here; the log line is the only sign of
    // it.
    EXPECT_TRUE(log.contains("failed to save KSMM minimap: ")) << log.text();
}

} // namespace
