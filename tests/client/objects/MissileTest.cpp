/*
 * Checks how a Missile turns a path into a direction, a picture, a flight time and a place on
 * screen, and when it leaves the map. Time comes from a clock the tests move by hand:
 * m_clock.advance() just lets time pass, while advance() also runs the events that fall due.
 * Drawing is judged through a RecordingPainter, whose recorded draws are compared with those of
 * the missile type drawn directly with the expected arguments.
 */
#include "client/objects/Missile.h"

#include "client/objects/EffectFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace embr::test;

namespace {

class MissileTest : public EffectFixture {
protected:
    const Position m_from { 100, 100, 7 };
};

TEST_F(MissileTest, SetIdKeepsOnlyTheIdsOfKnownMissileTypes)
{
    const uint32_t count = uint32_t(g_things.getThingTypes(Kzn::ThingCategoryMissile).size());
    // The last known id and the first one past it mark the bound. 65537 is 65536 + 1, so an id cut
    // to 16 bits before the check would pass as the known id 1; it has to end as 0.
    const std::pair<uint32_t, uint32_t> cases[] = { { 0, 0 }, { 1, 1 }, { count - 1, count - 1 }, { count, 0 }, { 65537, 0 } };
    for (const auto& [id, kept] : cases) {
        SCOPED_TRACE(id);
        const MissilePtr made = missile(id);
        EXPECT_TRUE(made->isMissile());
        EXPECT_EQ(made->getId(), kept);
        made->setPath(m_from, Position(103, 100, 7));
        RecordingPainter painter;
        made->draw(Point(0, 0), 1.0f, true, nullptr);
        // Id 0 stands for no missile, so such an object draws nothing even with a path set.
        EXPECT_EQ(painter.draws().empty(), kept == 0);
    }
}

TEST_F(MissileTest, ThePathGivesTheDirectionThePatternTheDistanceAndTheFlightTime)
{
    struct Case {
        int dx;
        int dy;
        Kzn::Direction direction;
        // Column and row of the picture in a three by three grid: the sign of dx plus 1 and the
        // sign of dy plus 1. For { 2, -2 } that is (2, 0).
        Point pattern;
    };
    const Case cases[] = {
        { 0, -2, Kzn::North, Point(1, 0) },
        { 3, 0, Kzn::East, Point(2, 1) },
        { 0, 4, Kzn::South, Point(1, 2) },
        { -1, 0, Kzn::West, Point(0, 1) },
        { 2, -2, Kzn::NorthEast, Point(2, 0) },
        { 5, 5, Kzn::SouthEast, Point(2, 2) },
        { -1, 1, Kzn::SouthWest, Point(0, 2) },
        { -3, -3, Kzn::NorthWest, Point(0, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy);
        const MissilePtr made = missile(1);
        made->setPath(m_from, Position(m_from.x + c.dx, m_from.y + c.dy, 7));
        EXPECT_EQ(made->getDirection(), c.direction);
        EXPECT_EQ(Missile::patternOf(made->getDirection()), c.pattern);
        // A square is 32 pixels wide, and the distance keeps its sign: { -1, 1 } gives (-32, 32).
        EXPECT_EQ(made->getDistance(), Point(c.dx * 32, c.dy * 32));
        EXPECT_EQ(made->getPosition(), m_from);
        EXPECT_EQ(made->getSpeedFactor(), Missile::kDefaultSpeedFactor);
        const float squares = std::sqrt(float(c.dx * c.dx + c.dy * c.dy));
        // The time grows with the square root of the straight-line length, so four times the way
        // takes only twice as long. For { 3, 0 } it is 150 x sqrt(3) = 259.8 ms.
        EXPECT_NEAR(made->getDuration(), 150.0f * std::sqrt(squares), 0.01f);

        // The picture drawn is the type's own of that pattern.
        RecordingPainter painter;
        made->draw(Point(0, 0), 1.0f, false, nullptr);
        ASSERT_EQ(painter.draws().size(), 1u);
        expectSameDraw(painter.draws()[0], typeDraw(missileType(1), Point(0, 0), c.pattern.x, c.pattern.y, 0));
    }
    // Without a direction the middle cell of the grid is used, the one none of the eight
    // directions takes.
    EXPECT_EQ(Missile::patternOf(Kzn::InvalidDirection), Point(1, 1));
    // A missile that was given no path has a duration of exactly 0.
    EXPECT_NEAR(missile(1)->getDuration(), 0.0f, 0.0f);
}

TEST_F(MissileTest, ASpeedFactorScalesTheFlight)
{
    const MissilePtr made = missile(1);
    made->setSpeedFactor(100);
    made->setPath(m_from, Position(104, 100, 7));
    // Four squares at factor 100: 100 x sqrt(4) = 200 ms.
    EXPECT_FLOAT_EQ(made->getDuration(), 200.0f);
    EXPECT_EQ(made->getSpeedFactor(), 100);
}

TEST_F(MissileTest, FliesAlongItsPathAndBeyondUntilRemoved)
{
    const MissilePtr made = missile(1);
    made->setSpeedFactor(100);
    // Four squares east and two south: 4.47 squares, 211.5 ms.
    made->setPath(m_from, Position(104, 102, 7));
    const float duration = made->getDuration();
    ASSERT_NEAR(duration, 211.5f, 0.1f);
    const Point dest(50, 60);
    struct Case {
        int64_t elapsed;
        float scale;
    };
    const Case cases[] = { { 0, 1.0f }, { 53, 1.0f }, { 106, 2.0f }, { 211, 0.5f }, { 300, 1.0f } };
    int64_t now = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        // The elapsed times count from the start of the flight, so the clock moves only by the
        // difference: from 53 to 106 it advances 53 ms.
        m_clock.advance(c.elapsed - now);
        now = c.elapsed;
        const float fraction = float(c.elapsed) / duration;
        EXPECT_FLOAT_EQ(made->getFlightFraction(), fraction);
        // The offset is cut to whole pixels before scaling and again after it. At 211 ms and scale
        // 0.5, 128 x 0.998 gives 127, then 63, and 64 x 0.998 gives 63, then 31, so the picture
        // lands at (113, 91).
        const Point expected(dest.x + int(float(int(128.0f * fraction)) * c.scale), dest.y + int(float(int(64.0f * fraction)) * c.scale));
        RecordingPainter painter;
        made->draw(dest, c.scale, false, nullptr);
        ASSERT_EQ(painter.draws().size(), 1u);
        RecordingPainter typePainter;
        // Four east and two south is about 26.6 degrees below east, past the 22.5 where the
        // diagonal begins, hence the south-east pattern (2, 2).
        missileType(1)->draw(expected, c.scale, 0, 2, 2, 0, 0);
        ASSERT_EQ(typePainter.draws().size(), 1u);
        EXPECT_EQ(painter.draws()[0].dest, typePainter.draws()[0].dest);
    }
    // The fraction isn't capped at 1: at 300 ms it is about 1.42, and the missile is drawn past
    // its target until it is removed.
    EXPECT_GT(made->getFlightFraction(), 1.0f);
}

TEST_F(MissileTest, AFlightOfNoLengthIsAtItsTargetAndLeavesAtOnce)
{
    const MissilePtr made = missile(1);
    g_map.addThing(made, m_from, -1);
    made->setPath(m_from, m_from);
    EXPECT_FLOAT_EQ(made->getDuration(), 0.0f);
    // With a duration of 0 the fraction can't be a quotient; it has to read as arrived.
    EXPECT_FLOAT_EQ(made->getFlightFraction(), 1.0f);
    m_clock.advance(0);
    RecordingPainter painter;
    made->draw(Point(40, 40), 1.0f, true, nullptr);
    ASSERT_EQ(painter.draws().size(), 1u);
    const Point pattern = Missile::patternOf(made->getDirection());
    EXPECT_EQ(painter.draws()[0].dest, typeDraw(missileType(1), Point(40, 40), pattern.x, pattern.y, 0).dest);
    // Even a flight of 0 ms is removed by an event and not inside setPath, so the missile stays on
    // its floor until the dispatcher is polled.
    EXPECT_EQ(g_map.getFloorMissiles(7).size(), 1u);
    g_dispatcher.poll();
    EXPECT_TRUE(g_map.getFloorMissiles(7).empty());
}

TEST_F(MissileTest, LeavesItsFloorWhenTheFlightIsOver)
{
    const MissilePtr made = missile(1);
    // Here the path is set before the missile joins the map, in the test above after it; the
    // removal has to work in both orders.
    made->setPath(m_from, Position(103, 100, 7));
    g_map.addThing(made, m_from, -1);
    // 150 x sqrt(3) = 259.8 ms, cut to 259.
    advance(258);
    EXPECT_EQ(g_map.getFloorMissiles(7), std::vector<ThingPtr> { made });
    advance(1);
    EXPECT_TRUE(g_map.getFloorMissiles(7).empty());
}

TEST_F(MissileTest, AnimatedPhasesAdvanceAfterTheirDurationAndWrap)
{
    const MissilePtr made = missile(2);
    made->setPath(m_from, Position(110, 100, 7));
    // Three phases of 100 ms each.
    const int expected[] = { 0, 1, 2, 0, 1 };
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        RecordingPainter painter;
        made->draw(Point(0, 0), 1.0f, true, nullptr);
        // The phase is read after the draw because drawing with animation on is what moves it
        // forward.
        EXPECT_EQ(made->getAnimationPhase(), expected[step]);
        ASSERT_EQ(painter.draws().size(), 1u);
        RecordingPainter typePainter;
        const float fraction = made->getFlightFraction();
        // Ten squares east are 320 pixels, and the pattern for east is (2, 1).
        missileType(2)->draw(Point(int(320.0f * fraction), 0), 1.0f, 0, 2, 1, 0, expected[step]);
        EXPECT_EQ(painter.draws()[0].src, typePainter.draws()[0].src);
        // One millisecond more than a phase lasts, since a phase gives way only once its time is
        // exceeded.
        m_clock.advance(101);
    }
    // Without animation the first phase is drawn and the phase stays.
    RecordingPainter painter;
    // 101 ms have passed since the last draw, so an animated draw would move the phase on; this
    // one must not.
    const int phase = made->getAnimationPhase();
    made->draw(Point(0, 0), 1.0f, false, nullptr);
    EXPECT_EQ(made->getAnimationPhase(), phase);

    // Without an animator the phases last the type's default of 500 ms.
    ASSERT_NO_FATAL_FAILURE(loadTypes(false));
    const MissilePtr slow = missile(2);
    slow->setPath(m_from, Position(110, 100, 7));
    // The waits add up to 0, 500, 501, 1000 and 1002 ms. At exactly 500 the first phase still
    // holds, and 501 brings the second.
    for (const auto& [wait, phase] : { std::pair<int, int> { 0, 0 }, { 500, 0 }, { 1, 1 }, { 499, 1 }, { 2, 2 } }) {
        m_clock.advance(wait);
        slow->draw(Point(0, 0), 1.0f, true, nullptr);
        EXPECT_EQ(slow->getAnimationPhase(), phase) << wait;
    }

    // A type of one phase stays on it.
    const MissilePtr still = missile(1);
    still->setPath(m_from, Position(110, 100, 7));
    for (int step = 0; step < 3; ++step) {
        still->draw(Point(0, 0), 1.0f, true, nullptr);
        EXPECT_EQ(still->getAnimationPhase(), 0);
        // 600 ms is longer than the default phase, so a type with several phases would change at
        // each draw.
        m_clock.advance(600);
    }
}

} // namespace
