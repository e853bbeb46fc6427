// g_map and g_minimap on the real map and minimap: the description attributes, the zones, the
// orders of the tile and spectator lists, the path search's two results, items by square and the
// minimap file.
#include "client/map/Minimap.h"
#include "client/map/MinimapFileBuilder.h"
#include "client/bindings/WorldBindingsFixture.h"

#include "support/KsbFileWriter.h"
#include "support/KsbmWriter.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// Lua helpers the cases use to show their results as text.
const char* const kShow = R"(
function list(t) local s = {} for i = 1, #t do s[#s + 1] = tostring(t[i]) end return table.concat(s, '|') .. '#' .. #t end
function pos(p) return p and (p.x .. ',' .. p.y .. ',' .. p.z) or 'nil' end
function color(c) return c.r .. ',' .. c.g .. ',' .. c.b .. ',' .. c.a end
)";

// One row of a check table. The code runs first as a chunk of its own, so only globals and changes
// to the map reach the expression, and an empty code leaves the world as it was. The expression
// must give a string, which is why many rows wrap their values in tostring or a helper.
struct Case {
    std::string code;
    std::string expression;
    std::string expected;
};

// Adds text helpers to the world fixture: the Lua ones turn results into strings inside a snippet,
// while ids and positions do the same for lists that come back to C++ as pointers. Comparing whole
// strings checks content, order and length at once.
class MapTableBindingsTest : public WorldBindingsFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns here, before any snippet is run on a
        // half-built fixture.
        ASSERT_NO_FATAL_FAILURE(WorldBindingsFixture::SetUp());
        // The helpers become Lua globals that the tests call by name. Since list ends with '#' and
        // the length, a list of one empty string reads "#1" and an empty list "#0", which the
        // joined text alone could not tell apart.
        run(kShow);
    }

    // Each case on an emptied world: its code, then its expression as text.
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            // Clearing before the case, and not after it, also removes what the test body or the
            // previous row left. State that emptyWorld does not touch, such as the central
            // position, the aware range and Lua globals, carries over from row to row.
            emptyWorld();
            run(c.code);
            // A mismatch is reported with both snippets and the loop goes on, so one bad row does
            // not hide the rows after it.
            EXPECT_EQ(eval<std::string>(c.expression), c.expected) << c.code << "\n  " << c.expression;
        }
    }

    // Every entry ends in a space, the last one too, so expected strings can be built by joining
    // pieces. A null pointer prints as "nil" and is not dereferenced.
    static std::string ids(const std::vector<CreaturePtr>& creatures)
    {
        std::ostringstream out;
        for (const CreaturePtr& creature : creatures)
            out << (creature ? std::to_string(creature->getId()) : "nil") << ' ';
        return out.str();
    }
    // Gives "x,y,z " for each tile in list order, with the trailing space kept. The cast makes the
    // floor print as a number even if a character-sized integer holds it.
    static std::string positions(const std::vector<TilePtr>& tiles)
    {
        std::ostringstream out;
        for (const TilePtr& tile : tiles)
            out << tile->getPosition().x << ',' << tile->getPosition().y << ',' << int(tile->getPosition().z) << ' ';
        return out.str();
    }
};

TEST_F(MapTableBindingsTest, DescriptionAndFileAttributes)
{
    // A cleared or empty description still lists as one empty line, hence "#1" and not "#0". The
    // text 'a\n\nb\n' splits into "a", "", "b" and "", which gives "a||b|#4". The height 70000
    // wraps in its 16 bits to 70000 - 65536 = 4464, while the width 300 fits.
    check({
        { "", "list(g_map.getDescriptions())", "#1" },
        { "g_map.setDescription('first line\\nsecond line')", "list(g_map.getDescriptions())", "first line|second line#2" },
        { "g_map.setDescription('first\\nsecond') g_map.clearDescriptions()", "list(g_map.getDescriptions())", "#1" },
        { "g_map.setDescription('first\\nsecond') g_map.clearDescriptions() g_map.clearDescriptions()", "list(g_map.getDescriptions())",
            "#1" },
        { "g_map.setDescription('old\\ntext') g_map.setDescription('new')", "list(g_map.getDescriptions())", "new#1" },
        // Empty pieces stay: between two newlines and after a trailing one.
        { "g_map.setDescription('a\\n\\nb\\n')", "list(g_map.getDescriptions())", "a||b|#4" },
        { "g_map.setDescription('')", "list(g_map.getDescriptions())", "#1" },
        { "", "'[' .. g_map.getHouseFile() .. '][' .. g_map.getSpawnFile() .. ']'", "[][]" },
        { "g_map.setHouseFile('a.xml') g_map.setHouseFile('houses.xml') g_map.setSpawnFile('spawns.xml')",
            "g_map.getHouseFile() .. ' ' .. g_map.getSpawnFile()", "houses.xml spawns.xml" },
        // Removing the description leaves the other attributes where they were.
        { "g_map.setHouseFile('h.xml') g_map.setDescription('d') g_map.setSpawnFile('s.xml') g_map.clearDescriptions()",
            "g_map.getHouseFile() .. ' ' .. g_map.getSpawnFile() .. ' ' .. list(g_map.getDescriptions())", "h.xml s.xml #1" },
        { "g_map.setDescription('d') g_map.clearDescriptions() g_map.setDescription('e')", "list(g_map.getDescriptions())", "e#1" },
        { "", "g_map.getSize().width .. 'x' .. g_map.getSize().height", "0x0" },
        // The size fields are 16 bits.
        { "g_map.setWidth(300) g_map.setHeight(70000)", "g_map.getSize().width .. 'x' .. g_map.getSize().height", "300x4464" },
    });
}

TEST_F(MapTableBindingsTest, ZonesAndAnimations)
{
    // Zone numbers act as bit masks. With 1 and 4 shown the mask is 5, so asking for 5 finds both
    // bits, but asking for 3 fails for want of bit 2. Asking for 0 needs no bit and is true even
    // when nothing is shown. The opacity comes back as it was set, even outside 0 to 1. The row
    // with select('#', ...) counts return values, which tells a call that returns nothing from one
    // that returns nil.
    check({
        { "", "tostring(g_map.showZone(0)) .. ' ' .. tostring(g_map.showZones())", "true false" },
        { "g_map.setShowZone(1, true) g_map.setShowZone(4, true)",
            "tostring(g_map.showZone(1)) .. tostring(g_map.showZone(5)) .. tostring(g_map.showZone(3)) .. tostring(g_map.showZones())",
            "truetruefalsetrue" },
        { "g_map.setShowZone(1, true) g_map.setShowZone(1, false)", "tostring(g_map.showZones())", "false" },
        { "g_map.setShowZone(1, true) g_map.setShowZones(false)", "tostring(g_map.showZones()) .. ' ' .. tostring(g_map.showZone(0))",
            "false true" },
        { "g_map.setZoneOpacity(5)", "tostring(g_map.getZoneOpacity())", "5" },
        { "g_map.setZoneOpacity(-0.25)", "tostring(g_map.getZoneOpacity())", "-0.25" },
        { "g_map.setShowZone(4, true) g_map.setZoneColor(4, { r = 255, g = 128, b = 0, a = 64 })", "color(g_map.getZoneColor(4))",
            "255,128,0,64" },
        { "g_map.setForceShowAnimations(false)", "tostring(g_map.isForcingAnimations())", "true" },
        { "g_map.setForceShowAnimations(true)", "tostring(g_map.isForcingAnimations())", "true" },
        { "g_map.setShowAnimations(true)", "tostring(g_map.isShowingAnimations())", "true" },
        { "g_map.setShowAnimations(true) g_map.setShowAnimations(false)", "tostring(g_map.isShowingAnimations())", "false" },
        { "", "select('#', g_map.setForceShowAnimations(false))", "0" },
        // Without a painter (no window yet) the ghost mode has nothing to fade, and goes on.
        { "g_map.beginGhostMode(0.5) g_map.endGhostMode()", "'still here'", "still here" },
    });
}

// Pins the order of getTiles: floors ascending, and inside one block rows by y, then squares by x.
// All floor 7 squares share a block, so the order between blocks is not covered here.
TEST_F(MapTableBindingsTest, TilesComeFloorByFloorAndRowByRowInABlock)
{
    // One 32 x 32 block (96..127) of floor 7, written out of order, and single squares of floors 0, 8 and 15.
    run(R"(
        for _, p in ipairs({ {110, 97, 7}, {97, 98, 7}, {96, 127, 7}, {120, 98, 7}, {127, 96, 7},
                             {100, 100, 15}, {100, 100, 0}, {100, 100, 8} }) do
            g_map.createTile({ x = p[1], y = p[2], z = p[3] })
        end
    )");
    // Sorted by y and then x: row 96 holds 127, row 97 holds 110, row 98 holds 97 before 120, and
    // row 127 holds 96. The creation order above differs, so a list in order of insertion would
    // fail.
    const std::string floor7 = "127,96,7 110,97,7 97,98,7 120,98,7 96,127,7 ";
    EXPECT_EQ(positions(eval<std::vector<TilePtr>>("g_map.getTiles(7)")), floor7);
    EXPECT_EQ(positions(eval<std::vector<TilePtr>>("g_map.getTiles(-1)")), "100,100,0 " + floor7 + "100,100,8 100,100,15 ");
    // Another negative number gives the same list as -1: both ask for all floors, and the sign is
    // not dropped to mean floor 7.
    EXPECT_EQ(positions(eval<std::vector<TilePtr>>("g_map.getTiles(-7)")), "100,100,0 " + floor7 + "100,100,8 100,100,15 ");
    EXPECT_EQ(positions(eval<std::vector<TilePtr>>("g_map.getTiles(15)")), "100,100,15 ");
    // Floor 16 lies past the last one and floor 3 merely has no tiles; both give an empty list and
    // raise no error.
    EXPECT_EQ(eval<int>("#g_map.getTiles(16)"), 0);
    EXPECT_EQ(eval<int>("#g_map.getTiles(3)"), 0);
}

TEST_F(MapTableBindingsTest, TileAndThingLookups)
{
    // The aware range text is top 10, right 13, bottom 11 and left 12 written without separators.
    // The two totals count the centre square as well: 12 + 13 + 1 = 26 across and 10 + 11 + 1 = 22
    // down.
    check({
        { "", "tostring(g_map.getTile({ x = 100, y = 100, z = 7 }))", "nil" },
        { "g_map.createTile({ x = 100, y = 100, z = 7 })", "tostring(g_map.getTile({ x = 100, y = 100, z = 7 }) ~= nil)", "true" },
        { "", "tostring(g_map.getThing({ x = 100, y = 100, z = 7 }, 0))", "nil" },
        { "", "pos(g_map.getCentralPosition())", "100,100,7" },
        { "g_map.setCentralPosition({ x = 120, y = 130, z = 6 })", "pos(g_map.getCentralPosition())", "120,130,6" },
        { "",
            "(function() local r = g_map.getAwareRange() return r.top .. r.right .. r.bottom .. r.left .. ' ' .. r.horizontal .. 'x' .. "
            "r.vertical end)()",
            "10131112 26x22" },
        { "", "tostring(g_map.getCreatureById(4242))", "nil" },
        { "", "tostring(g_map.loadKscm('/no such cache'))", "false" },
    });
    // The table moved the central position to (120, 130, 6), and emptyWorld does not put it back,
    // so it is restored by hand for what follows.
    g_map.setCentralPosition(Position(100, 100, 7));

    // The pointers stay in C++ as well as in Lua globals, so the checks below compare identity:
    // the script must hand back the very object that was put in, not an equal one.
    const ItemPtr ground = item(Ground);
    const ItemPtr common = item(Common);
    global("ground", ground);
    global("common", common);
    // Adding accepts -1 as a stack position. The ground ends up at 0 and the common item at 1, the
    // positions the next lines read.
    run("g_map.addThing(ground, { x = 101, y = 100, z = 7 }, -1) g_map.addThing(common, { x = 101, y = 100, z = 7 }, -1)");
    EXPECT_EQ(eval<ItemPtr>("g_map.getThing({ x = 101, y = 100, z = 7 }, 0)"), ground);
    EXPECT_EQ(eval<ItemPtr>("g_map.getThing({ x = 101, y = 100, z = 7 }, 1)"), common);
    // One past the top and -1 both give nil: the -1 that adding accepts is no index for reading.
    EXPECT_TRUE(eval<bool>("g_map.getThing({ x = 101, y = 100, z = 7 }, 2) == nil"));
    EXPECT_TRUE(eval<bool>("g_map.getThing({ x = 101, y = 100, z = 7 }, -1) == nil"));
    EXPECT_TRUE(eval<bool>("g_map.removeThing(common)"));
    // The first call took the item off its square, so the second finds nothing to remove and
    // answers false. A nil thing is answered with false too and raises no error.
    EXPECT_FALSE(eval<bool>("g_map.removeThing(common)"));
    EXPECT_FALSE(eval<bool>("g_map.removeThing(nil)"));
    // With the common item gone, only the ground is left at 0. Removing it empties the stack, so
    // the same call then fails.
    EXPECT_TRUE(eval<bool>("g_map.removeThingByPos({ x = 101, y = 100, z = 7 }, 0)"));
    EXPECT_FALSE(eval<bool>("g_map.removeThingByPos({ x = 101, y = 100, z = 7 }, 0)"));

    // A creature the map knows by id, and its removal by id.
    const CreaturePtr known = creature(77);
    // This makes the creature known by its id without giving it a square; the lookup by id works
    // without one.
    g_map.addCreature(known);
    EXPECT_EQ(eval<CreaturePtr>("g_map.getCreatureById(77)"), known);
    run("g_map.removeCreatureById(77)");
    EXPECT_TRUE(eval<bool>("g_map.getCreatureById(77) == nil"));

    // A returned square is the map's own object: what is put on it shows on the map.
    run("g_map.addThing(ground, { x = 102, y = 100, z = 7 }, -1)");
    // Both sides are pointers to tiles, so equality here means the same object and not merely the
    // same position.
    EXPECT_EQ(eval<TilePtr>("g_map.getTile({ x = 102, y = 100, z = 7 })"), g_map.getTile(Position(102, 100, 7)));
    run("g_map.cleanTile({ x = 102, y = 100, z = 7 })");
    // Cleaning the square removes the tile itself, not only its contents: the lookup gives null
    // afterwards.
    EXPECT_FALSE(g_map.getTile(Position(102, 100, 7)));
}

TEST_F(MapTableBindingsTest, BadArgumentsRaiseTheCastError)
{
    // In the third row the first call passes a table without colour fields and a surplus argument,
    // and must be accepted. Had it raised, the error would not name a 'boolean', which only the
    // second call passes. In the last row g_map stands in for a wrong thing, and the error shows
    // that scripts see it as a table.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "g_map.getTile('100,100,7')", "attempt to cast a 'string' lua value to 'Position'" },
        { "g_map.getTiles({})", "attempt to cast a 'table' lua value to 'int'" },
        { "g_map.setZoneColor(1, {}, 5) g_map.setZoneColor(1, true)", "attempt to cast a 'boolean' lua value to 'Color'" },
        { "g_map.addThing(g_map, { x = 1, y = 1, z = 7 }, 0)",
            "attempt to cast a 'table' lua value to 'stdext::shared_object_ptr<Thing>'" },
    };
    for (const auto& [code, text] : cases)
        EXPECT_NE(failure(code).find(text), std::string::npos) << code << "\n" << failure(code);
}

TEST_F(MapTableBindingsTest, SpectatorsComeFloorByFloorRowByRow)
{
    // The default aware range around (100, 100) covers x from 100 - 12 = 88 to 100 + 13 = 113 and
    // y from 100 - 10 = 90 to 100 + 11 = 111. Creatures 9 and 8 stand on two opposite corners, and
    // 10 to 13 one step beyond the right, top, left and bottom sides.
    const Position center(100, 100, 7);
    struct Placed {
        uint32_t id;
        Position pos;
    };
    const std::vector<Placed> placed = {
        { 1, Position(99, 99, 7) },
        { 2, Position(101, 99, 7) },
        { 3, center },
        { 4, center },
        { 5, Position(98, 101, 7) },
        { 6, Position(100, 100, 8) },
        { 7, Position(100, 100, 6) },
        // The default aware range's corners, and a square just outside each of its sides.
        { 8, Position(113, 111, 7) },
        { 9, Position(88, 90, 7) },
        { 10, Position(114, 100, 7) },
        { 11, Position(100, 89, 7) },
        { 12, Position(87, 100, 7) },
        { 13, Position(100, 112, 7) },
    };
    std::map<uint32_t, CreaturePtr> creatures;
    for (const Placed& p : placed) {
        creatures[p.id] = creature(p.id);
        g_map.addThing(creatures[p.id], p.pos);
    }
    // The centre square's creatures in the square's own order.
    CreatureVector centre;
    // Creatures 3 and 4 share the centre. Their order is read from the tile, so the test fixes the
    // order of the squares without also fixing the order within a stack.
    g_map.getTile(center)->appendCreaturesTopFirst(centre);
    ASSERT_EQ(centre.size(), 2u);
    const std::string c = ids(centre);
    // Ranges of 2 across and 1 down cover x 98 to 102 and y 99 to 101: row 99 gives 1 and 2, row
    // 100 the centre, row 101 creature 5.
    const std::string near = "1 2 " + c + "5 ";
    // All of floor 7 by rows: 11 at y 89, 9 at 90, 1 and 2 at 99, then 12, the centre and 10 at
    // 100, 5 at 101, 8 at 111 and 13 at 112.
    const std::string whole = "11 9 1 2 12 " + c + "10 5 8 13 ";

    // A negative range moves its side past the centre: left -1 with right 14 covers x 101 to 114,
    // which leaves out the centre and finds only creature 10. When the left side passes the right
    // one the rectangle is empty. The rows with the largest and smallest int make sure that adding
    // a range to a coordinate does not wrap round.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "g_map.getSpectatorsInRange(center, false, 0, 0)", c },
        { "g_map.getSpectatorsInRange(center, false, 2, 1)", near },
        { "g_map.getSpectatorsInRange(center, true, 2, 1)", near + "6 " },
        { "g_map.getSpectatorsInRangeEx(center, false, 2, 2, 1, 1)", near },
        { "g_map.getSpectatorsInRangeEx(center, true, 2, 2, 1, 1)", near + "6 " },
        // Each side its own range: left, right, up, down.
        { "g_map.getSpectatorsInRangeEx(center, false, 2, 0, 0, 1)", c + "5 " },
        { "g_map.getSpectatorsInRangeEx(center, false, 0, 2, 1, 0)", "2 " + c },
        { "g_map.getSpectatorsInRangeEx(center, false, 1, 0, 1, 0)", "1 " + c },
        { "g_map.getSpectators(center, false)", "9 " + near + "8 " },
        { "g_map.getSpectators(center, true)", "9 " + near + "8 6 " },
        // The floors above the position's are never visited; those past 15 hold nothing.
        { "g_map.getSpectatorsInRange({ x = 100, y = 100, z = 6 }, false, 0, 0)", "7 " },
        { "g_map.getSpectatorsInRange({ x = 100, y = 100, z = 15 }, true, 5, 5)", "" },
        // Ranges past the map's edges reach the squares it holds and no further, in the same
        // order, however large; an empty rectangle holds nothing.
        { "g_map.getSpectatorsInRange(center, false, 1e6, 1e6)", whole },
        { "g_map.getSpectatorsInRange(center, true, 1e6, 1e6)", whole + "6 " },
        { "g_map.getSpectatorsInRangeEx(center, false, 2147483647, 2147483647, 2147483647, 2147483647)", whole },
        { "g_map.getSpectatorsInRangeEx(center, false, -2147483648, 2147483647, 0, 0)", "" },
        { "g_map.getSpectatorsInRangeEx(center, false, -1, 14, 0, 0)", "10 " },
        { "g_map.getSpectatorsInRangeEx(center, false, 1e6, -1e6, 1e6, 1e6)", "" },
    };
    // The expressions name center as a Lua global, so it must be set before the loop evaluates
    // them.
    global("center", center);
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(ids(eval<std::vector<CreaturePtr>>(expression)), expected) << expression;

    // The aware range the map keeps is the one the query takes.
    AwareRange narrow;
    // One step up and one to the right leave x 100 to 101 and y 99 to 100, so creature 2 and the
    // centre are found, while 1 and 5 fall outside.
    narrow.top = 1;
    narrow.right = 1;
    narrow.bottom = 0;
    narrow.left = 0;
    g_map.setAwareRange(narrow);
    EXPECT_EQ(ids(eval<std::vector<CreaturePtr>>("g_map.getSpectators(center, false)")), "2 " + c);
    // The map is shared by the tests and emptyWorld does not reset the range, so the narrow one
    // would otherwise stay in force.
    g_map.resetAwareRange();
}

TEST_F(MapTableBindingsTest, PathSearchGivesTheStepsAndTheResultAsTwoValues)
{
    // A strip of four squares runs east from the start, with one open square south of the start
    // and a walled one beside that. The ground is needed because a square without a tile cannot be
    // walked on.
    for (int x = 100; x <= 103; ++x)
        ground(Position(x, 100, 7));
    ground(Position(100, 101, 7));
    ground(Position(101, 101, 7), true);
    // The helper returns the steps, the result and the number of returned values, split by '#'.
    // The search runs a second time inside select, because assigning to two locals would hide a
    // missing or surplus value.
    run(R"(
        function path(to, flags)
            local steps, result = g_map.findPath({ x = 100, y = 100, z = 7 }, to, 100, flags or 0)
            return table.concat(steps, ',') .. '#' .. result .. '#' .. select('#', g_map.findPath({ x = 100, y = 100, z = 7 }, to, 100, flags or 0))
        end
    )");
    // In the steps, 1 goes east and 2 south, so "1,1,1#0#2" is three steps east, result 0 and two
    // values. An empty list leaves nothing before the first '#': result 1 for a goal equal to the
    // start, 2 for one on another floor and 4 for one out of reach. The last row hands both values
    // to type, which looks at the first only.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "path({ x = 103, y = 100, z = 7 })", "1,1,1#0#2" },
        // Missing flags arrive as nil, read as none.
        { "(function() local steps, result = g_map.findPath({ x = 100, y = 100, z = 7 }, { x = 102, y = 100, z = 7 }, 100) "
          "return table.concat(steps, ',') .. '#' .. result end)()",
            "1,1#0" },
        { "path({ x = 100, y = 100, z = 7 })", "#1#2" },
        { "path({ x = 100, y = 100, z = 6 })", "#2#2" },
        { "path({ x = 100, y = 101, z = 7 })", "2#0#2" },
        // A known square with no tile cannot be reached.
        { "path({ x = 100, y = 105, z = 7 })", "#4#2" },
        { "type(g_map.findPath({ x = 100, y = 100, z = 7 }, { x = 100, y = 100, z = 7 }, 100, 0))", "table" },
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(eval<std::string>(expression), expected) << expression;
}

TEST_F(MapTableBindingsTest, ItemsByIdAreKeyedByTheirSquare)
{
    const std::vector<Position> squares = { Position(101, 100, 7), Position(100, 102, 7), Position(103, 103, 7) };
    // Each square holds a ground below two matching items, so the number of squares found and the
    // number of items counted differ, which the limit checks below depend on.
    for (const Position& pos : squares) {
        ground(pos);
        g_map.addThing(item(Common), pos);
        g_map.addThing(item(Common), pos);
    }
    g_map.addThing(item(Other), Position(104, 104, 7));
    // The helper sorts the keys as text because pairs visits a table in no fixed order, while
    // count only needs the number of squares.
    run(R"(
        function found(id, max)
            local keys = {}
            for p, item in pairs(g_map.findItemsById(id, max)) do keys[#keys + 1] = pos(p) end
            table.sort(keys)
            return table.concat(keys, ' ')
        end
        function count(id, max) local n = 0 for _ in pairs(g_map.findItemsById(id, max)) do n = n + 1 end return n end
    )");
    EXPECT_EQ(eval<std::string>("found(101, 10)"), "100,102,7 101,100,7 103,103,7");
    EXPECT_EQ(eval<std::string>("found(102, 10)"), "104,104,7");
    EXPECT_EQ(eval<std::string>("found(999, 10)"), "");
    // The search stops once it has counted max matching items, two to a square here.
    EXPECT_EQ(eval<int>("count(101, 1)"), 1);
    // Two matches are used up by the two items of one square, so the result still has one key; the
    // third match opens a second square.
    EXPECT_EQ(eval<int>("count(101, 2)"), 1);
    EXPECT_EQ(eval<int>("count(101, 3)"), 2);
    // Each key is a table of its own: an equal table finds nothing.
    EXPECT_TRUE(eval<bool>("g_map.findItemsById(101, 10)[{ x = 101, y = 100, z = 7 }] == nil"));
    // The value of a square is the first matching item in its stack.
    for (const Position& pos : squares) {
        global("at", pos);
        // Index 0 is the ground, so 1 is the lower of the two equal items. The assertion after it
        // confirms this before the pointer is compared.
        const ItemPtr first = g_map.getTile(pos)->getItems().at(1);
        ASSERT_EQ(first->getId(), Common);
        // The keys cannot be looked up by an equal position, so the snippet walks the pairs and
        // compares the coordinates one by one.
        EXPECT_EQ(eval<ItemPtr>("(function() for p, item in pairs(g_map.findItemsById(101, 10)) do "
                                "if p.x == at.x and p.y == at.y and p.z == at.z then return item end end end)()"),
            first);
    }
}

TEST_F(MapTableBindingsTest, ThingColoursAndTheCleaningCalls)
{
    const ItemPtr common = item(Common);
    global("common", common);
    // Scripts give colours as bytes while the engine holds fractions, so 255 must arrive as 1.0.
    run("g_map.addThing(common, { x = 100, y = 100, z = 7 }, -1) g_map.colorizeThing(common, { r = 255, g = 0, b = 0, a = 255 })");
    EXPECT_EQ(common->getColor(), Color(1.0f, 0.0f, 0.0f, 1.0f));
    // Removing the colour brings back the default one, and both calls take nil for the thing
    // without raising.
    run("g_map.removeThingColor(common) g_map.colorizeThing(nil, { r = 1, g = 1, b = 1, a = 1 }) g_map.removeThingColor(nil)");
    EXPECT_EQ(common->getColor(), Color());

    // The dynamic things go, the squares and their items stay.
    const CreaturePtr walker = creature(31);
    // Registering the creature makes it findable by id, and adding it as a thing puts it on a
    // square; the cleaning must undo the first, which the lookup below checks.
    g_map.addCreature(walker);
    g_map.addThing(walker, Position(101, 100, 7));
    run("g_map.cleanDynamicThings()");
    EXPECT_TRUE(eval<bool>("g_map.getCreatureById(31) == nil"));
    EXPECT_EQ(g_map.getTile(Position(100, 100, 7))->getItems().size(), 1u);
    {
        LogCapture log;
        // These calls only have to run without raising, except that debugEffects must also write
        // its line to the log, which the capture keeps for the check.
        run("g_map.debugEffects() g_map.removeMapView(nil) g_map.cleanTexts()");
        EXPECT_TRUE(log.contains("Effects: ")) << log.text();
    }
    // The whole map goes, its houses with it.
    run("local house = House.create() house:setId(4) g_houses.addHouse(house) g_map.clean()");
    EXPECT_EQ(eval<int>("#g_map.getTiles(-1)"), 0);
    EXPECT_EQ(eval<int>("#g_houses.getHouseList()"), 0);
}

TEST_F(MapTableBindingsTest, MapFilesLoadAndSaveThroughTheScripts)
{
    LogCapture log;
    // The map names its items by the ids of the item file, so loading it before that file is
    // refused with a logged message.
    run("g_map.loadKsbm('/world.ksbm')");
    EXPECT_TRUE(log.contains("Failed to load '/world.ksbm': KSB isn't loaded yet to load a map.")) << log.text();

    KsbFileWriter items;
    // Pairs id 1 with the client's Ground type; the map below uses the 1.
    items.add(1, Ground, "ground");
    ASSERT_TRUE(g_resources.writeFileContents("/items.ksb", items.bytes()));
    run("g_things.loadKsb('/items.ksb')");
    ASSERT_TRUE(g_things.isKsbLoaded());
    KsbmWriter map;
    map.width = 2000;
    map.height = 1500;
    map.attributes = { { 1, "an island\nby the sea" }, { 11, "island-spawns.xml" }, { 13, "island-houses.xml" } };
    // A tile is stored as an offset from its area's corner: 96 + 4 = 100 on both axes, the square
    // that the checks look up.
    map.area(96, 96, 7).tiles = { KsbmTile(4, 4).plainItem(1) };
    map.town(5, "Harbour", 100, 101, 7);
    m_dir.write("world.ksbm", map.bytes());
    run("g_map.loadKsbm('/world.ksbm')");
    // Only the expressions of these rows are used, since check would empty the world before each
    // one. The house and spawn files were written as bare names and read back with a leading
    // slash, as paths from the map's own directory.
    const std::vector<Case> loaded = {
        { "", "list(g_map.getDescriptions())", "an island|by the sea#2" },
        { "", "g_map.getSize().width .. 'x' .. g_map.getSize().height", "2000x1500" },
        { "", "g_map.getHouseFile() .. ' ' .. g_map.getSpawnFile()", "/island-houses.xml /island-spawns.xml" },
        { "", "tostring(g_map.getTile({ x = 100, y = 100, z = 7 }) ~= nil)", "true" },
        { "", "g_towns.getTown(5):getName() .. ' ' .. pos(g_towns.getTownByName('Harbour'):getTemplePos())", "Harbour 100,101,7" },
    };
    for (const Case& c : loaded)
        EXPECT_EQ(eval<std::string>(c.expression), c.expected) << c.expression;

    // What the map saves loads back the same.
    run("g_map.saveKsbm('/saved.ksbm') g_map.clean() g_map.loadKsbm('/saved.ksbm')");
    EXPECT_TRUE(m_dir.exists("saved.ksbm"));
    for (const Case& c : loaded)
        EXPECT_EQ(eval<std::string>(c.expression), c.expected) << "saved: " << c.expression;

    // The cache of seen squares, and one that is not there.
    run("g_map.saveKscm('/seen.kscm')");
    run("g_map.clean()");
    // After the cleaning, a true answer alone would not prove much; the tile lookup that follows
    // shows that the square really came back.
    EXPECT_TRUE(eval<bool>("g_map.loadKscm('/seen.kscm')"));
    EXPECT_TRUE(eval<bool>("g_map.getTile({ x = 100, y = 100, z = 7 }) ~= nil"));
    EXPECT_FALSE(eval<bool>("g_map.loadKscm('/absent.kscm')"));
}

TEST_F(MapTableBindingsTest, MinimapFileAndImageCalls)
{
    MinimapFileBuilder file;
    // A single tile value is passed for the block at (0, 0) on floor 7, and the checks read it
    // back at (1, 1), a square inside that block.
    file.add(0, 0, 7, MinimapFileBuilder::compress(MinimapFileBuilder::tiles({ 0x1, 0x05, 3 })));
    writeEnciphered("/world.eox", file.bytes());
    // Scripts give the name without an extension; the file written above carries it.
    EXPECT_TRUE(eval<bool>("g_minimap.loadKsmm('/world')"));
    EXPECT_EQ(g_minimap.getTile(Position(1, 1, 7)), (MinimapTile { 0x1, 0x05, 3 }));
    {
        LogCapture log;
        EXPECT_FALSE(eval<bool>("g_minimap.loadKsmm('/no such minimap')"));
        EXPECT_NE(log.text(), "");
    }
    run("g_minimap.saveKsmm('/saved', false)");
    // A separate minimap reads the saved file, so the tile it gives cannot be one still held by
    // g_minimap.
    Minimap copy;
    EXPECT_TRUE(copy.loadKsmm("/saved"));
    EXPECT_EQ(copy.getTile(Position(1, 1, 7)), (MinimapTile { 0x1, 0x05, 3 }));

    // Saving an image writes nothing and answers nothing.
    EXPECT_EQ(eval<int>("select('#', g_minimap.saveImage('/shot.png', { x = 0, y = 0, width = 64, height = 64 }))"), 0);
    EXPECT_FALSE(m_dir.exists("shot.png"));
    EXPECT_FALSE(eval<bool>("g_resources.fileExists('/shot.png')"));

    // Cleaning brings the square back to a default tile and also leaves the shared minimap empty
    // for the tests that follow.
    run("g_minimap.clean()");
    EXPECT_EQ(g_minimap.getTile(Position(1, 1, 7)), MinimapTile());
    EXPECT_FALSE(eval<bool>("g_minimap.loadImage('/no such image.png', { x = 0, y = 0, z = 7 }, 1.0)"));
}

} // namespace
