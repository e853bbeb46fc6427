/*
 * Covers the map position: its invalid value, steps to neighbouring squares, ranges, distances,
 * angles, its text form and its conversion to and from Lua. Throughout, x grows to the east and y
 * to the south, while angles grow counter-clockwise from east, so the vertical axis is turned over
 * between the two. The script tests use ObjectFixture for a running Lua state; the others are
 * plain value tests.
 */
#include "client/objects/Position.h"

#include "framework/luaengine/LuaException.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/ObjectFixture.h"
#include "client/objects/luavaluecasts_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace embr::test;

namespace {

constexpr float kPi = 3.14159265f;

TEST(PositionTest, DefaultIsTheInvalidPositionAndOnlyAllThreeFieldsMakeItSo)
{
    const Position invalid;
    EXPECT_EQ(invalid, Position(65535, 65535, 255));
    EXPECT_FALSE(invalid.isValid());
    // Two of the three marker values are not enough: another floor or another y already makes a
    // valid position.
    EXPECT_TRUE(Position(65535, 65535, 7).isValid());
    EXPECT_TRUE(Position(65535, 3, 255).isValid());
    EXPECT_TRUE(Position(0, 0, 0).isValid());
    EXPECT_NE(Position(1, 2, 3), Position(1, 2, 4));
}

TEST(PositionTest, TranslatesOneSquareInEachDirectionAndStaysForTheInvalidOne)
{
    struct Case {
        Kzn::Direction direction;
        int dx;
        int dy;
    };
    // North lowers y because y grows downwards. The last two rows, the invalid direction and a
    // value none of the others uses, must leave the position where it is.
    const Case cases[] = {
        { Kzn::North, 0, -1 },
        { Kzn::East, 1, 0 },
        { Kzn::South, 0, 1 },
        { Kzn::West, -1, 0 },
        { Kzn::NorthEast, 1, -1 },
        { Kzn::SouthEast, 1, 1 },
        { Kzn::SouthWest, -1, 1 },
        { Kzn::NorthWest, -1, -1 },
        { Kzn::InvalidDirection, 0, 0 },
        { static_cast<Kzn::Direction>(200), 0, 0 },
    };
    const Position origin(100, 200, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        EXPECT_EQ(origin.translatedToDirection(c.direction), Position(100 + c.dx, 200 + c.dy, 7));
    }
    // No bound applies at the map's edge.
    EXPECT_EQ(Position(0, 0, 7).translatedToDirection(Kzn::NorthWest), Position(-1, -1, 7));
}

TEST(PositionTest, RangeTestsWithOneBoundPerAxisAndWithFourBounds)
{
    const Position center(100, 100, 7);
    struct Case {
        Position other;
        bool inSymmetric; // x range 2, y range 3
        bool inBounded; // west 8, east 9, north 6, south 7
    };
    // The bounds are inclusive: (102, 103) is exactly 2 and 3 away and still in range. (92, 107)
    // and (109, 94) sit on the corners of the four bounds, and the next four rows lie one square
    // past each side. The last row is the centre's own square on another floor, which is out of
    // range.
    const Case cases[] = {
        { Position(102, 103, 7), true, true },
        { Position(98, 97, 7), true, true },
        { Position(103, 100, 7), false, true },
        { Position(100, 104, 7), false, true },
        { Position(92, 107, 7), false, true },
        { Position(109, 94, 7), false, true },
        { Position(110, 100, 7), false, false },
        { Position(91, 100, 7), false, false },
        { Position(100, 93, 7), false, false },
        { Position(100, 108, 7), false, false },
        { Position(100, 100, 6), false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other.toString());
        EXPECT_EQ(center.isInRange(c.other, 2, 3), c.inSymmetric);
        EXPECT_EQ(center.isInRange(c.other, 8, 9, 6, 7), c.inBounded);
    }
}

TEST(PositionTest, DistanceIsPlanarAndIgnoresTheFloor)
{
    EXPECT_FLOAT_EQ(Position(0, 0, 7).distance(Position(3, 4, 2)), 5.0f);
    EXPECT_FLOAT_EQ(Position(10, 10, 7).distance(Position(10, 10, 0)), 0.0f);
    // The square of 65535 is 4294836225, more than a signed 32-bit int holds, so this also guards
    // against squaring in that type.
    EXPECT_FLOAT_EQ(Position(65535, 0, 7).distance(Position(0, 0, 7)), 65535.0f);
}

TEST(PositionTest, AnglesPointEastAtZeroAndGrowCounterClockwiseOnScreen)
{
    const Position from(100, 100, 7);
    EXPECT_FLOAT_EQ(Position::getAngleFromPos(from, Position(101, 100, 7)), 0.0f);
    // One square up the screen has the smaller y, yet it has to give a quarter turn and not three
    // quarters.
    EXPECT_FLOAT_EQ(Position::getAngleFromPos(from, Position(100, 99, 7)), kPi / 2);
    EXPECT_FLOAT_EQ(Position::getAngleFromPos(from, Position(99, 100, 7)), kPi);
    // Angles run from 0 up to a full turn, so straight down is 3 pi / 2 and not -pi / 2.
    EXPECT_FLOAT_EQ(Position::getAngleFromPos(from, Position(100, 101, 7)), 3 * kPi / 2);
    // A square has no angle to itself. -1 lies outside the range of real angles and so marks this
    // case, and a different floor doesn't change it.
    EXPECT_FLOAT_EQ(Position::getAngleFromPos(from, Position(100, 100, 3)), -1.0f);
}

TEST(PositionTest, DirectionsFallIntoFortyFiveDegreeSectors)
{
    struct Case {
        Position to;
        Kzn::Direction direction;
    };
    const Position from(100, 100, 7);
    // Each sector is centred on its direction, so east reaches 22.5 degrees to either side and
    // spans the jump from a full turn back to 0. The pairs 96 and 95, then 104 and 105, stand on
    // both sides of its two edges.
    const Case cases[] = {
        { Position(110, 100, 7), Kzn::East },
        { Position(110, 96, 7), Kzn::East }, // about 21.8 degrees
        { Position(110, 95, 7), Kzn::NorthEast }, // about 26.6 degrees
        { Position(110, 90, 7), Kzn::NorthEast },
        { Position(100, 90, 7), Kzn::North },
        { Position(90, 90, 7), Kzn::NorthWest },
        { Position(90, 100, 7), Kzn::West },
        { Position(90, 110, 7), Kzn::SouthWest },
        { Position(100, 110, 7), Kzn::South },
        { Position(110, 110, 7), Kzn::SouthEast },
        { Position(110, 104, 7), Kzn::East }, // about 338.2 degrees
        { Position(110, 105, 7), Kzn::SouthEast }, // about 333.4 degrees
        // The -1 of the same square reads as about -57 degrees: east.
        { Position(100, 100, 7), Kzn::East },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to.toString());
        EXPECT_EQ(Position::getDirectionFromPos(from, c.to), c.direction);
    }
}

TEST(PositionTest, TextFormPrintsTheFloorAsANumber)
{
    // A floor held in a byte would go to a stream as a character unless it is widened first; 7
    // would then come out as a control character.
    EXPECT_EQ(Position(100, 200, 7).toString(), "100 200 7");
    EXPECT_EQ(Position().toString(), "65535 65535 255");
    std::ostringstream out;
    // The stream operator gives the same form as toString(), and coordinates below 0 keep their
    // sign.
    out << Position(-1, 0, 15);
    EXPECT_EQ(out.str(), "-1 0 15");
}

class PositionScriptTest : public ObjectFixture { };

TEST_F(PositionScriptTest, PushesATableAndTheInvalidPositionAsNil)
{
    g_lua.pushValues(Position(100, 200, 7));
    g_lua.setGlobal("p");
    g_lua.pushValues(Position());
    g_lua.setGlobal("invalid");
    // Differs from the invalid position only in its floor, so it must arrive as a table.
    g_lua.pushValues(Position(65535, 65535, 7));
    g_lua.setGlobal("offMap");
    // tostring() is needed for the invalid one: joining nil to a string raises an error in Lua.
    run("result = p.x .. ' ' .. p.y .. ' ' .. p.z .. ' ' .. tostring(invalid) .. ' ' .. offMap.z");
    g_lua.getGlobal("result");
    EXPECT_EQ(g_lua.popAs<std::string>(), "100 200 7 nil 7");
}

TEST_F(PositionScriptTest, ReadsATableKeepingTheFloorsLowByteAndRefusesAnythingElse)
{
    // 100.9 loses its fraction, the string '200' is converted, and 263 = 256 + 7 keeps only its
    // low byte, 7.
    run("p = { x = 100.9, y = '200', z = 263 } q = {}");
    g_lua.getGlobal("p");
    EXPECT_EQ(g_lua.popAs<Position>(), Position(100, 200, 7));
    // Missing fields read as 0.
    g_lua.getGlobal("q");
    // An empty table is thus the valid position (0, 0, 0), not the invalid one a default Position
    // holds.
    EXPECT_EQ(g_lua.popAs<Position>(), Position(0, 0, 0));

    // nil is refused as well, although the invalid position is pushed as nil: that value doesn't
    // survive the way to Lua and back.
    for (const char* script : { "v = nil", "v = 5", "v = 'a b c'", "v = true" }) {
        SCOPED_TRACE(script);
        run(script);
        g_lua.getGlobal("v");
        EXPECT_THROW(g_lua.popAs<Position>(), LuaBadValueCastException);
        // Whatever the failed cast left on the stack must not be there for the next value.
        g_lua.clearStack();
    }
}

} // namespace
