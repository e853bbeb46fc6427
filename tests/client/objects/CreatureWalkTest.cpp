#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/things/GameConfig.h"
#include "client/objects/Creature.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/ObjectFixture.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"

#include "support/DispatcherScope.h"
#include "support/ManualClock.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// A creature that notes every offset update of its walk and its dash with the time it ran.
class TracedCreature : public Creature {
public:
    struct Update {
        int64_t time;
        int pixels;
    };
    void updateWalkOffset(int pixels) override
    {
        walkUpdates.push_back({ g_clock.millis(), pixels });
        Creature::updateWalkOffset(pixels);
    }
    void updateDashOffset(int pixels) override
    {
        dashUpdates.push_back({ g_clock.millis(), pixels });
        Creature::updateDashOffset(pixels);
    }
    std::vector<Update> walkUpdates;
    std::vector<Update> dashUpdates;
};
using TracedCreaturePtr = stdext::shared_object_ptr<TracedCreature>;

// Says when it is gone.
class DroppedCreature : public TracedCreature {
public:
    explicit DroppedCreature(bool* destroyed)
        : m_destroyed(destroyed)
    {
    }
    ~DroppedCreature() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

// The map's word that a square changed, as a discovering minimap hears it.
class TileUpdates : public Map::MinimapListener {
public:
    void updateTile(const Position& pos, const TilePtr&) override { positions.push_back(pos); }
    std::vector<Position> positions;
};

// Grounds of several speeds and creature types with and without walking frames, a settable
// clock with the real dispatcher, and g_map as the creatures' map.
class CreatureWalkTest : public ObjectFixture {
protected:
    enum ItemId : uint16_t { Ground150 = 100, GroundZero, Ground200, Wall, Raised };
    enum Type : uint16_t { Walker = 1, AlwaysAnimated, Mount, StillMount, Still };
    static constexpr int kWalkerPhases = 4;
    static constexpr int kMountPhases = 2;
    const Position kCenter { 100, 100, 7 };

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectFixture::SetUp());
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_lua.exposeClass<Creature, Thing>();
        g_lua.exposeClass<TracedCreature, Creature>();
        g_lua.exposeClass<DroppedCreature, TracedCreature>();
        g_lua.exposeClass<Player, Creature>();
        g_lua.exposeClass<LocalPlayer, Player>();

        using W = ThingDataWriter;
        const auto ground = [](uint16_t speed) {
            ThingDataWriter::Record record;
            record.attributes = { W::withU16(Kzn::ThingAttrGround, speed) };
            return record;
        };
        ThingDataWriter::Record wall;
        wall.attributes = { W::flag(Kzn::ThingAttrNotWalkable) };
        const auto creature = [](int movingPhases, bool animateAlways) {
            ThingDataWriter::Record record;
            if (animateAlways)
                record.attributes = { W::flag(Kzn::ThingAttrAnimateAlways) };
            record.groups = { ThingDataWriter::Group {} };
            if (movingPhases > 0) {
                ThingDataWriter::Group moving;
                moving.type = Kzn::FrameGroupMoving;
                moving.phases = static_cast<uint8_t>(movingPhases);
                record.groups.push_back(moving);
            }
            record.groupCount = static_cast<uint8_t>(record.groups.size());
            return record;
        };

        ThingDataWriter writer;
        ThingDataWriter::Record raised;
        raised.attributes = { W::withU16(Kzn::ThingAttrElevation, 10) };
        const std::vector<ThingDataWriter::Record> items = { ground(150), ground(0), ground(200), wall, raised };
        const std::vector<ThingDataWriter::Record> creatures = { creature(kWalkerPhases, false), creature(kWalkerPhases, true),
            creature(kMountPhases, false), creature(0, false), creature(0, false) };
        writer.setCounts(static_cast<uint16_t>(kFirstItemId - 1 + items.size()), static_cast<uint16_t>(creatures.size()), 0, 0);
        for (const auto& record : items)
            writer.addRecord(record);
        for (const auto& record : creatures)
            writer.addRecord(record);
        write("/things.edpx", writer.bytes());
        m_game.setClientVersion(kThingDataVersion);
        m_game.setFeature(Kzn::GameIdleAnimations, true);
        const bool loaded = g_things.loadDat("/things");
        m_game.setFeature(Kzn::GameIdleAnimations, false);
        m_game.setClientVersion(kClientVersion);
        ASSERT_TRUE(loaded);

        g_map.clean();
        Creature::setMapAccess(&g_map);
        g_map.setCentralPosition(kCenter);
    }

    void TearDown() override
    {
        g_map.clean();
        g_map.clearMinimaps();
        g_map.setCentralPosition(Position());
        // Pending steps hold their creatures: they go while Lua and the types still live.
        g_dispatcher.reset();
        ObjectFixture::TearDown();
    }

    // A creature of the type whose steps last `interval`-dependent times: with the coefficients
    // (0, 10, interval) a step over a ground of speed g lasts g x 1000 / interval ms.
    static TracedCreaturePtr makeCreature(uint16_t type = Walker, int interval = 250, uint16_t speed = 100, TracedCreature* made = nullptr)
    {
        TracedCreaturePtr creature(made ? made : new TracedCreature);
        Outfit outfit;
        outfit.setId(type);
        creature->setOutfit(outfit);
        creature->setSpeed(speed);
        creature->setSpeedFormula(0, 10, interval);
        return creature;
    }

    static void groundAt(const Position& pos, uint16_t item)
    {
        const TilePtr& tile = g_map.getOrCreateTile(pos);
        tile->addThing(Item::create(item), -1);
    }

    // The server's move: the creature stands on the new square and walks there from the old.
    static void step(const CreaturePtr& creature, const Position& from, const Position& to)
    {
        creature->setPosition(to);
        creature->walk(from, to);
    }

    // One millisecond at a time, so every event runs at the time it is due.
    void passTime(int millis)
    {
        for (int i = 0; i < millis; ++i) {
            m_clock.advance(1);
            g_dispatcher.poll();
        }
    }
    int64_t now() const { return g_clock.millis(); }

    static bool lists(const Position& pos, const CreaturePtr& creature)
    {
        const TilePtr& tile = g_map.getTile(pos);
        if (!tile)
            return false;
        const CreatureVector walking = tile->getWalkingCreatures();
        return std::find(walking.begin(), walking.end(), creature) != walking.end();
    }

    DispatcherScope m_dispatcher;
    ManualClock m_clock;
};

struct StepCase {
    const char* name;
    uint16_t speed;
    double coefA;
    double coefB;
    double coefC;
    // The ground at the step's destination; 0 for no tile, 1 for a tile without ground.
    uint16_t ground;
    bool diagonal;
    bool ignoreDiagonal;
    bool exact;
    int serverBeat;
    bool doubledSpeed;
    int expected;
};

TEST_F(CreatureWalkTest, StepDurationsFollowSpeedCoefficientsGroundBeatAndDiagonal)
{
    constexpr uint16_t kNoTile = 0;
    constexpr uint16_t kBareTile = 1;
    // interval(220; 100, 10, -200) = floor(100 ln 120 - 200 + 0.5) = 279.
    const std::vector<StepCase> cases = {
        { "formula on a ground of 150", 220, 100, 10, -200, Ground150, false, false, true, 50, false, 537 },
        { "after a diagonal step", 220, 100, 10, -200, Ground150, true, false, true, 50, false, 759 },
        { "diagonal ignored", 220, 100, 10, -200, Ground150, true, true, true, 50, false, 537 },
        { "rounded up to 50 ms", 220, 100, 10, -200, Ground150, false, false, false, 50, false, 550 },
        { "no tile counts 100", 220, 100, 10, -200, kNoTile, false, false, true, 50, false, 358 },
        { "a tile without ground counts 100", 220, 100, 10, -200, kBareTile, false, false, true, 50, false, 358 },
        { "a ground of speed 0 counts 150", 220, 100, 10, -200, GroundZero, false, false, true, 50, false, 537 },
        { "a faster ground", 220, 100, 10, -200, Ground200, false, false, true, 50, false, 716 },
        { "the server beat is the floor", 220, 100, 10, -200, Ground150, false, false, true, 600, false, 600 },
        { "the beat before the diagonal", 220, 100, 10, -200, Ground150, true, false, true, 600, false, 848 },
        { "feature 36 doubles the speed", 110, 100, 10, -200, Ground150, false, false, true, 50, true, 537 },
        { "speed 0 takes no time", 0, 100, 10, -200, Ground150, false, false, true, 50, false, 0 },
        // The unset coefficients leave s / 2 - 1 = 0 for speeds 2 and 3: no logarithm of 0.
        { "logarithm of zero", 2, -1, -1, -1, Ground150, false, false, true, 50, false, 150000 },
        { "logarithm of a negative", 1, -1, -1, -1, Ground150, false, false, true, 50, false, 150000 },
        { "an interval below 1", 220, -1, -1, -1, Ground150, false, false, true, 50, false, 150000 },
        { "an infinite interval", 220, 1e308, 10, -200, Ground150, false, false, true, 50, false, 150000 },
        { "an interval of 0 becomes 1", 220, 0, 10, -0.4, Ground150, false, false, true, 50, false, 150000 },
    };
    const Position from = kCenter;
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.clean();
        g_gameConfig.setServerBeat(c.serverBeat);
        m_game.setFeature(static_cast<Kzn::GameFeature>(36), c.doubledSpeed);
        const Position to = c.diagonal ? Position(from.x + 1, from.y - 1, from.z) : Position(from.x + 1, from.y, from.z);
        if (c.ground == kBareTile)
            g_map.getOrCreateTile(to);
        else if (c.ground != kNoTile)
            groundAt(to, c.ground);

        const TracedCreaturePtr creature = makeCreature();
        creature->setSpeed(c.speed);
        creature->setSpeedFormula(c.coefA, c.coefB, c.coefC);
        step(creature, from, to);
        EXPECT_EQ(creature->getStepDuration(c.ignoreDiagonal, Kzn::InvalidDirection, c.exact), c.expected);
        creature->stopWalk();
    }
    m_game.setFeature(static_cast<Kzn::GameFeature>(36), false);
}

TEST_F(CreatureWalkTest, StepDurationTowardsADirectionReadsThatSquare)
{
    groundAt(Position(101, 100, 7), Ground200);
    groundAt(Position(100, 101, 7), Ground150);
    const TracedCreaturePtr creature = makeCreature(Walker, 100);
    creature->setPosition(kCenter);
    EXPECT_EQ(creature->getStepDuration(false, Kzn::East, true), 2000);
    EXPECT_EQ(creature->getStepDuration(false, Kzn::South, true), 1500);
    // No step yet: the square is the creature's own, which has no tile.
    EXPECT_EQ(creature->getStepDuration(false, Kzn::InvalidDirection, true), 1000);
    // Off the map's coordinates the creature's own square stands in.
    creature->setPosition(Position(0, 0, 7));
    EXPECT_EQ(creature->getStepDuration(false, Kzn::North, true), 1000);
}

TEST_F(CreatureWalkTest, UnsetCoefficientsAreTakenFromTheLocalPlayer)
{
    groundAt(Position(101, 100, 7), Ground150);
    const TracedCreaturePtr creature = makeCreature();
    creature->setSpeed(220);
    creature->setSpeedFormula(-1, 10, -200);
    step(creature, kCenter, Position(101, 100, 7));

    // A local player whose own formula is not known yet lends nothing.
    const LocalPlayerPtr player(new LocalPlayer);
    m_game.setLocalPlayer(player);
    EXPECT_EQ(creature->getStepDuration(false, Kzn::InvalidDirection, true), 150000);

    player->setSpeedFormula(100, 10, -200);
    EXPECT_EQ(creature->getStepDuration(false, Kzn::InvalidDirection, true), 537);
    EXPECT_DOUBLE_EQ(creature->getSpeedCoefA(), 100);
    EXPECT_DOUBLE_EQ(creature->getSpeedCoefB(), 10);
    EXPECT_DOUBLE_EQ(creature->getSpeedCoefC(), -200);
    creature->stopWalk();
    m_game.setLocalPlayer(nullptr);
}

struct OffsetCase {
    Kzn::Direction direction;
    int dx;
    int dy;
    Point atStart;
    Point halfway;
};

TEST_F(CreatureWalkTest, WalkOffsetsDrawTheCreatureBackTowardsTheOldSquare)
{
    const std::vector<OffsetCase> cases = {
        { Kzn::North, 0, -1, { 0, 32 }, { 0, 16 } },
        { Kzn::East, 1, 0, { -32, 0 }, { -16, 0 } },
        { Kzn::South, 0, 1, { 0, -32 }, { 0, -16 } },
        { Kzn::West, -1, 0, { 32, 0 }, { 16, 0 } },
        { Kzn::NorthEast, 1, -1, { -32, 32 }, { -16, 16 } },
        { Kzn::SouthEast, 1, 1, { -32, -32 }, { -16, -16 } },
        { Kzn::SouthWest, -1, 1, { 32, -32 }, { 16, -16 } },
        { Kzn::NorthWest, -1, -1, { 32, 32 }, { 16, 16 } },
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        // 400 ms a step (565 diagonally).
        const TracedCreaturePtr creature = makeCreature();
        const Position to(kCenter.x + c.dx, kCenter.y + c.dy, kCenter.z);
        step(creature, kCenter, to);
        EXPECT_TRUE(creature->isWalking());
        EXPECT_EQ(creature->getDirection(), c.direction);
        EXPECT_EQ(creature->getLastStepDirection(), c.direction);
        EXPECT_EQ(creature->getLastStepFromPosition(), kCenter);
        EXPECT_EQ(creature->getLastStepToPosition(), to);
        EXPECT_EQ(creature->getWalkOffset(), c.atStart);
        EXPECT_EQ(creature->getDrawOffset(), c.atStart);
        // The updates come every duration / 32 ms; the first one past the middle shows pixel 16.
        const int duration = creature->getStepDuration();
        const int interval = duration / 32;
        passTime((duration / 2 + interval - 1) / interval * interval);
        EXPECT_EQ(creature->getWalkOffset(), c.halfway);
        passTime(creature->getStepDuration() / 2 + 30);
        EXPECT_FALSE(creature->isWalking());
        EXPECT_EQ(creature->getWalkOffset(), Point());
        EXPECT_EQ(creature->getWalkedPixels(), 0);
    }
}

TEST_F(CreatureWalkTest, AStepIsUpdatedEveryThirtySecondOfItsDurationAndEndsAtTheFirstUpdateAfterIt)
{
    const TracedCreaturePtr creature = makeCreature();
    const int64_t start = now();
    step(creature, kCenter, Position(101, 100, 7));
    ASSERT_EQ(creature->getStepDuration(), 400);
    passTime(420);

    ASSERT_FALSE(creature->walkUpdates.empty());
    // 400 / 32 = 12 in integers: updates at 0, 12, ..., 396 and the last at 408.
    for (size_t i = 0; i < creature->walkUpdates.size(); ++i) {
        const int64_t elapsed = creature->walkUpdates[i].time - start;
        SCOPED_TRACE(elapsed);
        EXPECT_EQ(elapsed, static_cast<int64_t>(i) * 12);
        EXPECT_EQ(creature->walkUpdates[i].pixels, std::min(32, static_cast<int>(static_cast<float>(elapsed) / 12.5f)));
    }
    EXPECT_EQ(creature->walkUpdates.back().time - start, 408);
    EXPECT_FALSE(creature->isWalking());
    // The timer restarted and stopped at the end.
    EXPECT_EQ(creature->getStepTicksLeft(), 400 - (now() - (start + 408)));
}

// The server moves a creature again before its step is over: the new step is timed from its own
// start, and the update the old step was waiting for never comes (its event serves the new one).
TEST_F(CreatureWalkTest, AStepStartedDuringAnotherIsUpdatedOnItsOwnCadenceOnly)
{
    const TracedCreaturePtr creature = makeCreature();
    const int64_t start = now();
    const Position east(101, 100, 7);
    step(creature, kCenter, east);
    passTime(5);
    step(creature, east, kCenter);
    passTime(15);
    step(creature, kCenter, east);
    passTime(420);

    std::vector<int64_t> times;
    for (const TracedCreature::Update& update : creature->walkUpdates)
        times.push_back(update.time - start);
    std::vector<int64_t> expected = { 0, 5, 17 };
    for (int64_t t = 20; t <= 20 + 408; t += 12)
        expected.push_back(t);
    EXPECT_EQ(times, expected);
    EXPECT_FALSE(creature->isWalking());
    EXPECT_EQ(creature->getWalkOffset(), Point());
}

TEST_F(CreatureWalkTest, APixelOnceWalkedIsKeptWhenTheStepIsTimedAnewSlower)
{
    const TracedCreaturePtr creature = makeCreature();
    step(creature, kCenter, Position(101, 100, 7));
    passTime(204);
    EXPECT_EQ(creature->getWalkedPixels(), 16);
    EXPECT_EQ(creature->getStepTicksLeft(), 196);

    // Half the interval: the step now lasts 800 ms, at 204 ms it would be at pixel 8.
    creature->setSpeedFormula(0, 10, 125);
    creature->setSpeed(100);
    EXPECT_TRUE(creature->isWalking());
    EXPECT_EQ(creature->getWalkedPixels(), 16);
    EXPECT_EQ(creature->getWalkOffset(), Point(-16, 0));
    EXPECT_EQ(creature->getStepTicksLeft(), 596);
    // The updates now come every 800 / 32 = 25 ms.
    const size_t before = creature->walkUpdates.size();
    passTime(25);
    EXPECT_EQ(creature->walkUpdates.size(), before + 1);
    passTime(600);
    EXPECT_FALSE(creature->isWalking());
}

TEST_F(CreatureWalkTest, AMovementHoldsItsCreatureUntilItsLastEventHasRun)
{
    struct Case {
        const char* name;
        std::function<void(Creature&)> start;
        int lasts;
    };
    const std::vector<Case> cases = {
        // The walking frames fall back 50 ms after the step's end at 408 ms.
        { "a step", [this](Creature& c) { step(CreaturePtr(&c), kCenter, Position(101, 100, 7)); }, 458 },
        { "a dash", [](Creature& c) { c.dash(Position(98, 100, 7), Position(100, 100, 7)); }, 320 },
        { "a path move", [](Creature& c) { c.pathMove(200, { Point(20, 0) }); }, 200 },
        { "a hop", [](Creature& c) { c.jump(20, 200); }, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool destroyed = false;
        {
            const TracedCreaturePtr creature = makeCreature(Walker, 250, 100, new DroppedCreature(&destroyed));
            creature->setPosition(kCenter);
            c.start(*creature);
        }
        // What the script side may hold goes first: only the movement's own events are left.
        g_lua.collectGarbage();
        EXPECT_FALSE(destroyed);
        passTime(c.lasts - 1);
        g_lua.collectGarbage();
        EXPECT_FALSE(destroyed);
        passTime(20);
        g_lua.collectGarbage();
        EXPECT_TRUE(destroyed);
    }
}

TEST_F(CreatureWalkTest, WalkGuards)
{
    const TracedCreaturePtr creature = makeCreature();
    creature->setPosition(kCenter);

    creature->walk(kCenter, kCenter);
    EXPECT_FALSE(creature->isWalking());
    creature->walk(Position(), kCenter);
    EXPECT_FALSE(creature->isWalking());
    creature->walk(kCenter, Position());
    EXPECT_FALSE(creature->isWalking());
    EXPECT_TRUE(creature->walkUpdates.empty());
    EXPECT_EQ(creature->getLastStepDirection(), Kzn::InvalidDirection);

    // Speed 0: the step is over at once instead of dividing by its zero length.
    creature->setSpeed(0);
    step(creature, kCenter, Position(101, 100, 7));
    EXPECT_FALSE(creature->isWalking());
    EXPECT_EQ(creature->getWalkOffset(), Point());
    EXPECT_EQ(creature->walkUpdates.size(), 1u);
    EXPECT_EQ(creature->walkUpdates.back().pixels, 32);
    EXPECT_EQ(creature->getWalkingTile(), nullptr);
    passTime(100);
    EXPECT_EQ(creature->walkUpdates.size(), 1u);
}

TEST_F(CreatureWalkTest, ATurnReceivedWhileWalkingWaitsForTheStepsEnd)
{
    const TracedCreaturePtr creature = makeCreature();
    step(creature, kCenter, Position(101, 100, 7));
    creature->setTurnDirectionAfterStep(Kzn::North);
    passTime(204);
    EXPECT_EQ(creature->getDirection(), Kzn::East);
    EXPECT_EQ(creature->getWalkOffset(), Point(-16, 0));
    passTime(220);
    EXPECT_EQ(creature->getDirection(), Kzn::North);
    EXPECT_EQ(creature->getTurnDirectionAfterStep(), Kzn::InvalidDirection);

    // A new step forgets a turn left from before it.
    creature->setTurnDirectionAfterStep(Kzn::West);
    step(creature, Position(101, 100, 7), Position(101, 101, 7));
    EXPECT_EQ(creature->getTurnDirectionAfterStep(), Kzn::InvalidDirection);
    passTime(420);
    EXPECT_EQ(creature->getDirection(), Kzn::South);
}

TEST_F(CreatureWalkTest, StopWalkEndsTheStepAndLeavesTheWalkingTile)
{
    const TracedCreaturePtr creature = makeCreature();
    step(creature, kCenter, Position(101, 100, 7));
    passTime(100);
    ASSERT_TRUE(lists(Position(101, 100, 7), creature));
    creature->stopWalk();
    EXPECT_FALSE(creature->isWalking());
    EXPECT_EQ(creature->getWalkOffset(), Point());
    EXPECT_EQ(creature->getWalkingTile(), nullptr);
    EXPECT_FALSE(lists(Position(101, 100, 7), creature));
    const size_t updates = creature->walkUpdates.size();
    passTime(100);
    EXPECT_EQ(creature->walkUpdates.size(), updates);
    // Not walking: nothing to stop.
    creature->stopWalk();
    EXPECT_FALSE(creature->isWalking());
}

struct WalkingTileCase {
    const char* name;
    int dx;
    int dy;
    // The square listing the creature from pixel 1 on, against the new square.
    int laterDx;
    int laterDy;
};

TEST_F(CreatureWalkTest, TheWalkingTileIsTheSquareUnderTheDrawnPoint)
{
    // The picture's bottom-right pixel decides. At pixel 0 it lies on the old square; stepping
    // east or south it reaches the new square with the first pixel, stepping west or north only
    // with the last, and a step north-east crosses the square east of the old one.
    const std::vector<WalkingTileCase> cases = {
        { "east", 1, 0, 0, 0 },
        { "south", 0, 1, 0, 0 },
        { "west", -1, 0, 1, 0 },
        { "north", 0, -1, 0, 1 },
        { "south-east", 1, 1, 0, 0 },
        { "north-west", -1, -1, 1, 1 },
        { "north-east", 1, -1, 0, 1 },
    };
    for (const WalkingTileCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.clean();
        const TracedCreaturePtr creature = makeCreature();
        const Position to(kCenter.x + c.dx, kCenter.y + c.dy, kCenter.z);
        const Position later(to.x + c.laterDx, to.y + c.laterDy, to.z);
        step(creature, kCenter, to);
        EXPECT_TRUE(lists(kCenter, creature));
        EXPECT_EQ(creature->getWalkingTilePosition(), kCenter);
        ASSERT_NE(creature->getWalkingTile(), nullptr);
        EXPECT_EQ(creature->getWalkingTile(), g_map.getTile(kCenter).get());

        // Pixel 1 comes with the update at 24 ms (36 diagonally).
        passTime(40);
        EXPECT_TRUE(lists(later, creature));
        if (later != kCenter) {
            EXPECT_FALSE(lists(kCenter, creature));
        }
        EXPECT_EQ(creature->getWalkingTile(), g_map.getTile(later).get());

        passTime(creature->getStepDuration() + 20);
        EXPECT_FALSE(creature->isWalking());
        EXPECT_FALSE(lists(later, creature));
        EXPECT_FALSE(lists(kCenter, creature));
        EXPECT_FALSE(lists(to, creature));
        EXPECT_EQ(creature->getWalkingTile(), nullptr);
        EXPECT_FALSE(creature->getWalkingTilePosition().isValid());
    }
}

TEST_F(CreatureWalkTest, AnEmptySquareTheCreatureWalksOntoIsRedrawn)
{
    TileUpdates updates;
    g_map.addMinimap(&updates);
    groundAt(Position(101, 100, 7), Ground150);
    const TracedCreaturePtr creature = makeCreature();
    step(creature, kCenter, Position(101, 100, 7));
    // The old square is made for the walk and holds nothing: the map hears of it.
    EXPECT_EQ(updates.positions, std::vector<Position>({ kCenter }));
    passTime(25);
    // The new square holds its ground: it is drawn anyway.
    EXPECT_EQ(updates.positions, std::vector<Position>({ kCenter }));
    g_map.removeMinimap(&updates);
    creature->stopWalk();
}

TEST_F(CreatureWalkTest, AStepOutlivesTheMapLettingGoOfItsSquares)
{
    const TracedCreaturePtr creature = makeCreature();
    step(creature, kCenter, Position(101, 100, 7));
    passTime(100);
    ASSERT_NE(creature->getWalkingTile(), nullptr);
    // The tiles go while the step runs; the step's end must not touch the one it was listed on.
    g_map.clean();
    passTime(400);
    EXPECT_FALSE(creature->isWalking());
    EXPECT_EQ(creature->getWalkingTile(), nullptr);
    EXPECT_EQ(g_map.getTile(Position(101, 100, 7)), nullptr);
}

TEST_F(CreatureWalkTest, WithoutAMapACreatureStillWalks)
{
    Creature::setMapAccess(nullptr);
    const TracedCreaturePtr creature = makeCreature();
    step(creature, kCenter, Position(101, 100, 7));
    EXPECT_EQ(creature->getStepDuration(), 400);
    passTime(204);
    EXPECT_EQ(creature->getWalkOffset(), Point(-16, 0));
    EXPECT_EQ(creature->getWalkingTile(), nullptr);
    passTime(220);
    EXPECT_FALSE(creature->isWalking());
    Creature::setMapAccess(&g_map);
}

TEST_F(CreatureWalkTest, WalkingFramesAdvanceAndFallBackAfterTheStep)
{
    // A step of 400 ms: each of the 4 phases lasts max(600, 400 + 50) / 4 = 150 ms, counted
    // at the updates (every 12 ms) from the creature's making.
    const TracedCreaturePtr creature = makeCreature(Walker);
    const int64_t start = now();
    step(creature, kCenter, Position(101, 100, 7));
    const auto phaseAt = [&](int t) {
        passTime(static_cast<int>(start + t - now()));
        return creature->getWalkAnimationPhase();
    };
    EXPECT_EQ(phaseAt(100), 0);
    EXPECT_EQ(phaseAt(160), 1);
    EXPECT_EQ(phaseAt(300), 1);
    EXPECT_EQ(phaseAt(320), 2);
    EXPECT_EQ(phaseAt(410), 2);
    EXPECT_FALSE(creature->isWalking());
    // The last pixel came at 408: the phase stays 50 ms more, then falls back.
    EXPECT_EQ(phaseAt(457), 2);
    EXPECT_EQ(phaseAt(458), 0);
}

TEST_F(CreatureWalkTest, WalkingFramesKeepGoingIntoTheNextStep)
{
    const TracedCreaturePtr creature = makeCreature(Walker);
    step(creature, kCenter, Position(101, 100, 7));
    passTime(410);
    ASSERT_FALSE(creature->isWalking());
    const int phase = creature->getWalkAnimationPhase();
    EXPECT_NE(phase, 0);
    // The next step starts before the fall-back: it keeps the phase it finds.
    step(creature, Position(101, 100, 7), Position(102, 100, 7));
    passTime(60);
    EXPECT_TRUE(creature->isWalking());
    EXPECT_NE(creature->getWalkAnimationPhase(), 0);
    creature->stopWalk();
}

struct AnimationCase {
    const char* name;
    uint16_t type;
    int mount;
    uint8_t category;
    bool animates;
};

TEST_F(CreatureWalkTest, WalkingFramesComeFromTheOutfitOrItsMount)
{
    const std::vector<AnimationCase> cases = {
        { "walking frames", Walker, 0, Kzn::ThingCategoryCreature, true },
        { "always animated", AlwaysAnimated, 0, Kzn::ThingCategoryCreature, false },
        { "no walking frames", Still, 0, Kzn::ThingCategoryCreature, false },
        { "a mount's walking frames", Still, Mount, Kzn::ThingCategoryCreature, true },
        { "a mount without walking frames", Walker, StillMount, Kzn::ThingCategoryCreature, false },
        { "an item outfit", Walker, 0, Kzn::ThingCategoryItem, false },
    };
    for (const AnimationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TracedCreaturePtr creature = makeCreature(c.type);
        Outfit outfit = creature->getOutfit();
        outfit.setMount(c.mount);
        outfit.setCategory(c.category);
        creature->setOutfit(outfit);
        step(creature, kCenter, Position(101, 100, 7));
        bool moved = false;
        for (int i = 0; i < 40; ++i) {
            passTime(10);
            moved = moved || creature->getWalkAnimationPhase() != 0;
        }
        EXPECT_EQ(moved, c.animates);
        creature->stopWalk();
    }
}

struct DashCase {
    int dx;
    int dy;
    int sector;
    int distance;
    Point atStart;
};

TEST_F(CreatureWalkTest, DashesTakeTheSectorOfTheirAngle)
{
    const std::vector<DashCase> cases = {
        { 2, 0, 0, 2, { -64, 0 } },
        { 2, -1, 1, 2, { -64, 32 } },
        { 1, -1, 2, 1, { -32, 32 } },
        { 1, -2, 3, 2, { -32, 64 } },
        { 0, -1, 4, 1, { 0, 32 } },
        { -1, -2, 5, 2, { 32, 64 } },
        { -1, -1, 6, 1, { 32, 32 } },
        { -2, -1, 7, 2, { 64, 32 } },
        { -1, 0, 8, 1, { 32, 0 } },
        { -2, 1, 9, 2, { 64, -32 } },
        { -1, 1, 10, 1, { 32, -32 } },
        { -1, 2, 11, 2, { 32, -64 } },
        { 0, 1, 12, 1, { 0, -32 } },
        { 1, 2, 13, 2, { -32, -64 } },
        { 1, 1, 14, 1, { -32, -32 } },
        { 2, 1, 15, 2, { -64, -32 } },
        { 1, 0, 0, 1, { -32, 0 } },
    };
    for (const DashCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        const TracedCreaturePtr creature = makeCreature();
        const Position to(kCenter.x + c.dx, kCenter.y + c.dy, kCenter.z);
        creature->setPosition(to);
        creature->dash(kCenter, to);
        EXPECT_TRUE(creature->isDashing());
        EXPECT_EQ(creature->getDashSector(), c.sector);
        EXPECT_EQ(creature->getDashDistance(), c.distance);
        EXPECT_EQ(creature->getDashOffset(), c.atStart);
        passTime(160);
        // Halfway the offsets have shrunk to half.
        EXPECT_EQ(creature->getDashOffset(), Point(c.atStart.x / 2, c.atStart.y / 2));
        passTime(160);
        EXPECT_FALSE(creature->isDashing());
        EXPECT_EQ(creature->getDashOffset(), Point());
        EXPECT_EQ(creature->getWalkingTile(), nullptr);
    }
}

TEST_F(CreatureWalkTest, ADashLasts320MsUpdatedPerPixelOrAtTheDispatchersShortestDelay)
{
    for (int distance : { 1, 2 }) {
        SCOPED_TRACE(distance);
        const TracedCreaturePtr creature = makeCreature();
        const Position to(kCenter.x + distance, kCenter.y, kCenter.z);
        creature->setPosition(to);
        const int64_t start = now();
        creature->dash(kCenter, to);
        passTime(330);
        ASSERT_FALSE(creature->dashUpdates.empty());
        // A pixel per 10 ms over one square; over two, a pixel per 5 ms, but the dispatcher
        // schedules no event sooner than 10 ms ahead: two pixels an update.
        const int perPixel = 320 / (32 * distance);
        const int interval = std::max(10, perPixel);
        for (size_t i = 0; i < creature->dashUpdates.size(); ++i) {
            const int64_t elapsed = creature->dashUpdates[i].time - start;
            EXPECT_EQ(elapsed, static_cast<int64_t>(i) * interval);
            EXPECT_EQ(creature->dashUpdates[i].pixels, static_cast<int>(elapsed / perPixel));
        }
        EXPECT_EQ(creature->dashUpdates.back().time - start, 320);
        EXPECT_EQ(creature->dashUpdates.back().pixels, 32 * distance);
        EXPECT_FALSE(creature->isDashing());
    }
}

TEST_F(CreatureWalkTest, ADashEndsTheRunningStepAndListsTheCreatureOnItsWay)
{
    const TracedCreaturePtr creature = makeCreature();
    step(creature, kCenter, Position(101, 100, 7));
    passTime(100);
    ASSERT_TRUE(creature->isWalking());

    const Position to(103, 100, 7);
    creature->setPosition(to);
    creature->dash(Position(101, 100, 7), to);
    EXPECT_FALSE(creature->isWalking());
    EXPECT_TRUE(creature->isDashing());
    // Two squares back from its new one, at -64 pixels, the drawn point lies beyond the 3 x 3
    // squares around it: no square lists it yet (the walk's was left).
    EXPECT_FALSE(lists(Position(101, 100, 7), creature));
    EXPECT_FALSE(lists(Position(102, 100, 7), creature));
    // The first update after the start (10 ms, pixel 2) finds the point on the square between.
    passTime(10);
    EXPECT_TRUE(lists(Position(102, 100, 7), creature));
    passTime(160);
    // Past pixel 32 the new square.
    EXPECT_TRUE(lists(to, creature));
    EXPECT_FALSE(lists(Position(102, 100, 7), creature));
    passTime(160);
    EXPECT_FALSE(lists(Position(102, 100, 7), creature));
    EXPECT_FALSE(lists(to, creature));
    EXPECT_EQ(creature->getWalkingTile(), nullptr);

    // The same square: nothing happens.
    creature->dash(to, to);
    EXPECT_FALSE(creature->isDashing());
}

TEST_F(CreatureWalkTest, ADashToTheSameSquareOnAnotherFloorShowsNoOffset)
{
    const TracedCreaturePtr creature = makeCreature();
    const Position to(kCenter.x, kCenter.y, 6);
    creature->setPosition(to);
    creature->dash(kCenter, to);
    EXPECT_TRUE(creature->isDashing());
    EXPECT_EQ(creature->getDashOffset(), Point());
    passTime(160);
    EXPECT_EQ(creature->getDashOffset(), Point());
    passTime(160);
    EXPECT_FALSE(creature->isDashing());
}

TEST_F(CreatureWalkTest, APathMoveGlidesAlongItsSegments)
{
    const TracedCreaturePtr creature = makeCreature();
    step(creature, kCenter, Position(101, 100, 7));
    // 64 pixels in 640 ms: one pixel per 10 ms, the first segment east over 320 ms.
    creature->pathMove(640, { Point(32, 0), Point(32, 32) });
    EXPECT_FALSE(creature->isWalking());
    EXPECT_TRUE(creature->isPathMoving());
    EXPECT_EQ(creature->getPathLength(), 64);
    EXPECT_EQ(creature->getPathOffsets(), std::vector<Point>({ Point(32, 0), Point(32, 32) }));
    EXPECT_EQ(creature->getPathSegment(), 0);
    EXPECT_EQ(creature->getPathMoveOffset(), Point());

    passTime(100);
    EXPECT_EQ(creature->getPathMoveOffset(), Point(10, 0));
    passTime(220);
    // The second segment starts where the first offset put the creature.
    EXPECT_EQ(creature->getPathSegment(), 1);
    EXPECT_EQ(creature->getPathMoveOffset(), Point(32, 0));
    passTime(330);
    EXPECT_FALSE(creature->isPathMoving());
    EXPECT_EQ(creature->getPathMoveOffset(), Point());
    EXPECT_EQ(creature->getPathSegment(), 0);
}

TEST_F(CreatureWalkTest, APathMoveStartedWhileOneRunsIsScaledByOneAndAHalf)
{
    const TracedCreaturePtr creature = makeCreature();
    creature->pathMove(640, { Point(32, 0), Point(32, 32) });
    passTime(50);
    creature->pathMove(960, { Point(32, 0), Point(32, 32), Point(-5, 3) });
    EXPECT_EQ(creature->getPathOffsets(), std::vector<Point>({ Point(48, 0), Point(48, 48), Point(-7, 4) }));
    // 48 + 48 + the truncated 70.7 of the last segment, truncated after each addition.
    EXPECT_EQ(creature->getPathLength(), 48 + 48 + 70);
    passTime(1000);
    EXPECT_FALSE(creature->isPathMoving());
    // The next move after the end is not scaled.
    creature->pathMove(100, { Point(10, 0) });
    EXPECT_EQ(creature->getPathOffsets(), std::vector<Point>({ Point(10, 0) }));
    passTime(110);
    EXPECT_FALSE(creature->isPathMoving());
}

struct PathGuardCase {
    const char* name;
    int duration;
    std::vector<Point> offsets;
};

TEST_F(CreatureWalkTest, APathMoveWithNothingToGlideEndsAtOnce)
{
    const std::vector<PathGuardCase> cases = {
        { "no offsets", 500, {} },
        { "offsets of no length", 500, { Point(0, 0), Point(0, 0) } },
        { "no time", 0, { Point(32, 0) } },
        { "a negative time", -100, { Point(32, 0) } },
    };
    for (const PathGuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TracedCreaturePtr creature = makeCreature();
        creature->pathMove(c.duration, c.offsets);
        EXPECT_FALSE(creature->isPathMoving());
        EXPECT_EQ(creature->getPathMoveOffset(), Point());
        passTime(20);
        EXPECT_FALSE(creature->isPathMoving());
    }
}

TEST_F(CreatureWalkTest, AJumpRisesAndFallsAlongItsCurve)
{
    const TracedCreaturePtr creature = makeCreature();
    creature->jump(32, 500);
    EXPECT_TRUE(creature->isJumping() || creature->getJumpOffset() == PointF());
    std::vector<std::pair<int, float>> heights;
    float highest = 0;
    for (int t = 1; t <= 520; ++t) {
        passTime(1);
        highest = std::max(highest, creature->getJumpOffset().y);
        EXPECT_EQ(creature->getJumpOffset().x, creature->getJumpOffset().y);
        if (t == 125 || t == 250 || t == 375)
            heights.emplace_back(t, creature->getJumpOffset().y);
        if (t == 480) {
            // A second jump while one runs is ignored.
            creature->jump(100, 1000);
        }
    }
    // h(t) = -4 x 32 / 500^2 t^2 + 4 x 32 / 500 t, sampled when the rounded height changes.
    EXPECT_NEAR(highest, 32.0f, 0.01f);
    for (const auto& [t, height] : heights) {
        SCOPED_TRACE(t);
        const double exact = -4.0 * 32 / (500.0 * 500.0) * t * t + 4.0 * 32 / 500.0 * t;
        // Updated when the rounded height changes, and no sooner than 10 ms apart.
        EXPECT_NEAR(height, exact, 1.5);
    }
    EXPECT_EQ(creature->getJumpOffset(), PointF());
    EXPECT_FALSE(creature->isJumping());

    // Over: a new jump runs.
    creature->jump(16, 200);
    passTime(100);
    EXPECT_NEAR(creature->getJumpOffset().y, 16.0f, 1.0f);
    // Landed by the first update at or after 200 ms, at most 10 ms later.
    passTime(110);
    EXPECT_EQ(creature->getJumpOffset(), PointF());
}

TEST_F(CreatureWalkTest, AJumpIsOverAtItsDurationAndNotStartedTwice)
{
    const TracedCreaturePtr creature = makeCreature();
    creature->jump(32, 500);
    // At its first millisecond it is still at 0, yet running.
    creature->jump(64, 100);
    passTime(499);
    EXPECT_TRUE(creature->isJumping());
    // Within the last update's 10 ms of the ground, at 0.256 px per ms.
    EXPECT_LT(creature->getJumpOffset().y, 2.6f);
    // It lands at the first update at or after its duration.
    passTime(10);
    EXPECT_FALSE(creature->isJumping());
}

TEST_F(CreatureWalkTest, JumpsWithoutHeightOrTimeAreIgnored)
{
    for (const auto& [height, duration] : std::vector<std::pair<int, int>> { { 0, 500 }, { 32, 0 }, { -8, 500 }, { 32, -1 } }) {
        SCOPED_TRACE(std::to_string(height) + " " + std::to_string(duration));
        const TracedCreaturePtr creature = makeCreature();
        creature->jump(height, duration);
        passTime(10);
        EXPECT_FALSE(creature->isJumping());
        // Nothing was left running: a proper jump starts.
        creature->jump(32, 100);
        passTime(50);
        EXPECT_TRUE(creature->isJumping());
        passTime(60);
        EXPECT_FALSE(creature->isJumping());
    }
}

TEST_F(CreatureWalkTest, TheDrawOffsetIsTheWalkOffsetOrNothing)
{
    const TracedCreaturePtr creature = makeCreature();
    creature->setPosition(kCenter);
    EXPECT_EQ(creature->getDrawOffset(), Point());
    step(creature, kCenter, Position(100, 101, 7));
    // The update at 96 ms shows pixel 7.
    passTime(100);
    EXPECT_EQ(creature->getDrawOffset(), creature->getWalkOffset());
    EXPECT_EQ(creature->getDrawOffset(), Point(0, -25));
    creature->stopWalk();
    EXPECT_EQ(creature->getDrawOffset(), Point());
}

TEST_F(CreatureWalkTest, TheDrawOffsetLiftsTheCreatureByTheElevationItStandsOn)
{
    // A square's elevation is what its last draw stacked up: a raised thing on its ground.
    const Position from(100, 101, 7);
    groundAt(from, Ground150);
    g_map.getTile(from)->addThing(Item::create(Raised), -1);
    groundAt(kCenter, Ground150);
    RecordingPainter painter;
    g_map.getTile(from)->draw(Point(0, 0), 1.0f, Kzn::DrawGround | Kzn::DrawItems);
    g_map.getTile(kCenter)->draw(Point(0, 0), 1.0f, Kzn::DrawGround | Kzn::DrawItems);
    ASSERT_EQ(g_map.getTile(from)->getDrawElevation(), 10);

    // Stepping north, the creature is listed on the old, raised square the whole step.
    const TracedCreaturePtr creature = makeCreature();
    step(creature, from, kCenter);
    passTime(100);
    ASSERT_EQ(creature->getWalkingTilePosition(), from);
    EXPECT_EQ(creature->getDrawOffset(), creature->getWalkOffset() - Point(10, 10));
    passTime(creature->getStepDuration());
    ASSERT_FALSE(creature->isWalking());
    EXPECT_EQ(creature->getDrawOffset(), Point());

    // Standing: the elevation of its own square.
    creature->setPosition(from);
    EXPECT_EQ(creature->getDrawOffset(), Point(-10, -10));
}

} // namespace
