// Walking of the real session's local player on a map the tests build (ground, walls, squares
// that are missing or empty, raised squares over three floors), with the real game protocol on a
// fake game server on 127.0.0.1 and the dispatcher on a settable clock: each branch of walk with
// its messages, callbacks, pre-walk and lock; the retry behind a running step and behind a lock,
// none when dead; what cancels it; the automatic walk; attack and follow with their sequence.
// The fixture exposes creature classes to Lua.
#include "framework/core/Clock.h"
#include "framework/luaengine/luabinder/luabinder.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Item.h"
#include "client/objects/Monster.h"
#include "client/map/Tile.h"
#include "client/session/ActionsFixture.h"

#include "support/ThingDataWriter.h"

using namespace embr::test;

namespace {

// The fixture builds a small scene around kStart where each neighbouring square leads walk down a
// different branch. A test issues an order through g_game, then compares three traces of it: the
// callbacks from walkEvents, the bytes from sent and the player's own state. Time moves only
// through advance, while server moves come in through confirmStep, so a test decides which of the
// two happens first. Both traces are emptied when SetUp ends, and tests empty them again before
// the part they measure.
class WalkTest : public ActionsFixture {
protected:
    // The values are item ids in the order of the records SetUp writes: Ground is 100, Wall 101,
    // Raised 102 and Plain 103. Reordering either list alone would give the ids the wrong
    // attributes.
    enum : uint16_t { Ground = 100, Wall, Raised, Plain };
    // A straight step on ground of speed 150 at the player's speed below.
    static constexpr int kStepMs = 537;
    static inline const Position kStart { 100, 100, 7 };

    void SetUp() override
    {
        // A fatal assertion returns only from the function it stands in, so the wrapper is needed
        // to stop here when the base setup fails.
        ASSERT_NO_FATAL_FAILURE(ActionsFixture::SetUp());
        using W = ThingDataWriter;
        ThingDataWriter writer;
        writer.setCounts(kLastItem, 0, 0, 0);
        // One list per item id from 100 up, so five lists cover 100 to 104. Ground carries the 150
        // that kStepMs is based on, and each Raised thing adds an elevation of 8, which makes 24
        // for a stack of three.
        const std::vector<std::vector<W::Attribute>> attributes = {
            { W::withU16(Kzn::ThingAttrGround, 150) },
            { W::flag(Kzn::ThingAttrNotWalkable) },
            { W::withU16(Kzn::ThingAttrElevation, 8) },
            {},
            {},
        };
        for (const auto& list : attributes) {
            ThingDataWriter::Record record;
            record.attributes = list;
            writer.addRecord(record);
        }
        write("/walking.edpx", writer.bytes());
        ASSERT_TRUE(g_things.loadDat("/walking"));
        Creature::setMapAccess(&g_map);

        g_map.setCentralPosition(kStart);
        ground(kStart);
        ground(at(Kzn::North));
        // East is missing; north-east is a square without things.
        g_map.createTile(at(Kzn::NorthEast));
        // West is a wall over a raised square: the way down.
        ground(at(Kzn::West));
        g_map.addThing(Item::create(Wall), at(Kzn::West));
        raise(below(at(Kzn::West)));
        // South is a wall with nothing under it.
        ground(at(Kzn::South));
        g_map.addThing(Item::create(Wall), at(Kzn::South));

        m_player = g_game.getLocalPlayer();
        ASSERT_TRUE(m_player);
        // kStepMs holds for these formula values, speed 220 and ground 150 together; changing one
        // of them means working out the 537 again.
        m_player->setSpeedFormula(100, 10, -200);
        m_player->setSpeed(220);
        // The player lands on a square holding only ground, which puts it at stack index 1, the
        // index confirmStep names.
        g_map.addThing(m_player, kStart);
        ASSERT_EQ(m_player->getPosition(), kStart);
        // Events and messages caused by the setup are dropped here, so that each test compares
        // only its own.
        takeEvents();
        sent();
    }

    void TearDown() override
    {
        // The fixture's reference to the player goes before the base class takes the session down.
        m_player = nullptr;
        ActionsFixture::TearDown();
    }

    static Position at(Kzn::Direction direction) { return kStart.translatedToDirection(direction); }
    // Floors count downwards: from kStart on 7 the floor below is 8 and the one above is 6.
    // Neither helper checks the range, and above on floor 0 would wrap to 255.
    static Position below(const Position& pos) { return Position(pos.x, pos.y, static_cast<uint8_t>(pos.z + 1)); }
    static Position above(const Position& pos) { return Position(pos.x, pos.y, static_cast<uint8_t>(pos.z - 1)); }
    static void ground(const Position& pos) { g_map.addThing(Item::create(Ground), pos); }
    // Three raised things make a square one can step down onto or up from.
    static void raise(const Position& pos)
    {
        ground(pos);
        for (int i = 0; i < 3; ++i)
            g_map.addThing(Item::create(Raised), pos);
    }

    // The server moves the player one square, as it confirms a step.
    void confirmStep(const Position& from, const Position& to)
    {
        // The thing to move is named by square and stack index 1, just above the ground, so this
        // works only while the player stands directly on a lone ground item.
        m_server->sendMessages(
            { B().opcode(Proto::ServerCreatureMove).mappedThing(from.x, from.y, from.z, 1).position(to.x, to.y, to.z).u8(0).bytes() });
        ASSERT_TRUE(pollNetworkUntil([&] { return m_player->getPosition() == to; })) << "the server's move did not arrive";
    }

    // Moves the clock in steps of 1 ms, running what falls due.
    void advance(int millis)
    {
        // Single steps let each timer run at its own millisecond, so one that is scheduled by
        // another starts from the right time. One big jump would blur the limits the tests check.
        for (int i = 0; i < millis; ++i) {
            m_clock.advance(1);
            g_dispatcher.poll();
        }
    }

    std::vector<std::string> walkEvents() { return takeEvents({ "onWalk", "onForceWalk", "onAutoWalk", "onFollowingCreatureChange" }); }

    // Steps and turns are messages of a single opcode byte. The tests expect 0x65 to 0x68 for
    // steps north, east, south and west, 0x6A for north-east, 0x70 and 0x71 for turns east and
    // south, and 0x69 for stop.
    static std::string step(int opcode) { return B().opcode(static_cast<uint8_t>(opcode)).bytes(); }

    LocalPlayerPtr m_player;
};

using Events = std::vector<std::string>;

TEST_F(WalkTest, OntoAWalkableSquareThePlayerStepsAheadOfTheServer)
{
    EXPECT_TRUE(g_game.walk(Kzn::North));
    EXPECT_TRUE(m_player->isPreWalking());
    EXPECT_TRUE(m_player->isWalking());
    // A step taken ahead sets no lock; the running step itself holds back the next one.
    EXPECT_EQ(m_player->getWalkLockExpiration(), 0);
    // The number is the direction: 0 north, 1 east, 2 south, 3 west. onForceWalk follows onWalk
    // only when a step is really sent, as the blocked walk south shows by raising onWalk alone.
    EXPECT_EQ(walkEvents(), (Events { "onWalk 0", "onForceWalk 0" }));
    EXPECT_EQ(hex(sent()), hex({ step(0x65) }));
    EXPECT_EQ(g_game.getLastWalkDir(), Kzn::North);
}

TEST_F(WalkTest, OntoAMissingOrEmptySquareItTurnsStepsAndLocks)
{
    EXPECT_TRUE(g_game.walk(Kzn::East));
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_EQ(m_player->getWalkLockExpiration(), g_clock.millis() + 250);
    EXPECT_EQ(walkEvents(), (Events { "onWalk 1", "onForceWalk 1" }));
    // The client can't tell what is on the missing square, so it faces it first and leaves the
    // step to the server: turn, then step.
    EXPECT_EQ(hex(sent()), hex({ step(0x70), step(0x66) }));
    EXPECT_FALSE(m_player->canWalk(Kzn::North));
    // The lock is over at exactly its expiration time, so 250 ms are enough and no extra
    // millisecond is needed.
    advance(250);
    EXPECT_TRUE(m_player->canWalk(Kzn::North));

    // An empty square the same way; a diagonal turn sends nothing.
    EXPECT_TRUE(g_game.walk(Kzn::NorthEast));
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_EQ(hex(sent()), hex({ step(0x6A) }));
    EXPECT_EQ(g_game.getLastWalkDir(), Kzn::NorthEast);
}

TEST_F(WalkTest, IntoAWallOverARaisedSquareTheStepGoesDown)
{
    EXPECT_TRUE(g_game.walk(Kzn::West));
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_EQ(m_player->getWalkLockExpiration(), g_clock.millis() + 250);
    EXPECT_EQ(walkEvents(), (Events { "onWalk 3", "onForceWalk 3" }));
    // Unlike the step onto a missing square, the change of floor sends no turn first.
    EXPECT_EQ(hex(sent()), hex({ step(0x68) }));
}

TEST_F(WalkTest, IntoAWallWithNothingToClimbItOnlyTurns)
{
    const Kzn::Direction lastStep = g_game.getLastWalkDir();
    // Without this the last check would prove nothing: a walk that wrongly stored South would look
    // the same as one that left the value alone.
    ASSERT_NE(lastStep, Kzn::South);
    EXPECT_FALSE(g_game.walk(Kzn::South));
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_EQ(m_player->getWalkLockExpiration(), 0);
    EXPECT_EQ(walkEvents(), (Events { "onWalk 2" }));
    EXPECT_EQ(hex(sent()), hex({ step(0x71) }));
    EXPECT_EQ(g_game.getLastWalkDir(), lastStep);
}

TEST_F(WalkTest, FromARaisedSquareItClimbsOntoTheFloorAbove)
{
    // With the ground already there, three raised things make the start high enough to climb from.
    for (int i = 0; i < 3; ++i)
        g_map.addThing(Item::create(Raised), kStart);
    // Nothing above the wall yet: no climb.
    EXPECT_FALSE(g_game.walk(Kzn::South));
    EXPECT_EQ(hex(sent()), hex({ step(0x71) }));
    ground(above(at(Kzn::South)));
    // This works without moving the clock, because the refused walk only turned and set no lock.
    EXPECT_TRUE(g_game.walk(Kzn::South));
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_EQ(m_player->getWalkLockExpiration(), g_clock.millis() + 250);
    EXPECT_EQ(hex(sent()), hex({ step(0x67) }));
}

TEST_F(WalkTest, AGameMasterWalksThroughWalls)
{
    m_player->setGroupId(3);
    EXPECT_TRUE(g_game.walk(Kzn::South));
    EXPECT_TRUE(m_player->isPreWalking());
    EXPECT_EQ(hex(sent()), hex({ step(0x67) }));
}

TEST_F(WalkTest, AHeldKeyRetriesWhenTheRunningStepEnds)
{
    // The second step north needs ground to land on, or it would take the branch for a missing
    // square.
    ground(at(Kzn::North).translatedToDirection(Kzn::North));
    ASSERT_TRUE(g_game.walk(Kzn::North));
    // Once confirmed, the step is no longer a pre-walk, so the retry waits for the step's
    // remaining time and not for the server.
    ASSERT_NO_FATAL_FAILURE(confirmStep(kStart, at(Kzn::North)));
    sent();
    walkEvents();
    EXPECT_FALSE(g_game.walk(Kzn::North));
    const int64_t left = m_player->getStepTicksLeft();
    // Makes sure enough of the step is left for the silence checked below to mean something.
    ASSERT_GT(left, 100);
    EXPECT_TRUE(walkEvents().empty());
    advance(static_cast<int>(left) - 1);
    EXPECT_EQ(hex(sent()), "") << "retried before the step ended";
    // The step is over at the next of its walk updates, a 32nd of the step later at most.
    advance(kStepMs / 32 + 2);
    EXPECT_EQ(hex(sent()), hex({ step(0x65) }));
    EXPECT_EQ(walkEvents(), (Events { "onWalk 0", "onForceWalk 0" }));
}

TEST_F(WalkTest, ALockedWalkRetriesWhenTheLockEndsNotEveryMillisecond)
{
    ASSERT_TRUE(g_game.walk(Kzn::East));
    sent();
    walkEvents();
    EXPECT_FALSE(g_game.walk(Kzn::North));
    // The lock lasts 250 ms, so this stops 1 ms short of its end, and the 2 ms further down reach
    // 251.
    advance(249);
    EXPECT_EQ(hex(sent()), "");
    EXPECT_TRUE(walkEvents().empty()) << "the retry ran while the lock held";
    advance(2);
    EXPECT_EQ(hex(sent()), hex({ step(0x65) }));
    EXPECT_EQ(walkEvents(), (Events { "onWalk 0", "onForceWalk 0" }));
}

TEST_F(WalkTest, NoRetryWhileDeadOrUnableToAct)
{
    g_game.setDead(true);
    EXPECT_FALSE(g_game.walk(Kzn::North));
    // The flag is cleared before the clock moves, so a retry wrongly scheduled would find a player
    // able to walk and show up in the messages. The cut scene is handled the same way.
    g_game.setDead(false);
    advance(1000);
    g_game.setInCutScene(true);
    EXPECT_FALSE(g_game.walk(Kzn::North));
    g_game.setInCutScene(false);
    advance(1000);
    EXPECT_EQ(hex(sent()), "");
    EXPECT_TRUE(walkEvents().empty());
}

TEST_F(WalkTest, ATurnAndANewRetryCancelThePendingOne)
{
    ASSERT_TRUE(g_game.walk(Kzn::East));
    EXPECT_FALSE(g_game.walk(Kzn::North));
    g_game.turn(Kzn::SouthWest);
    advance(300);
    sent();
    // The two events are those of the first walk east, which were not taken before. A surviving
    // retry would have added onWalk 0.
    EXPECT_EQ(walkEvents(), (Events { "onWalk 1", "onForceWalk 1" })) << "the turn left the retry standing";

    ASSERT_NO_FATAL_FAILURE(advance(300));
    ASSERT_TRUE(g_game.walk(Kzn::East));
    // This retry is replaced by the next one. Had it run as well, it would have shown as onWalk 2
    // and a turn south.
    EXPECT_FALSE(g_game.walk(Kzn::South));
    EXPECT_FALSE(g_game.walk(Kzn::North));
    sent();
    walkEvents();
    advance(300);
    // Only the last retry runs.
    EXPECT_EQ(walkEvents(), (Events { "onWalk 0", "onForceWalk 0" }));
    EXPECT_EQ(hex(sent()), hex({ step(0x65) }));
}

TEST_F(WalkTest, TheEndOfTheSessionCancelsThePendingRetry)
{
    ASSERT_TRUE(g_game.walk(Kzn::East));
    EXPECT_FALSE(g_game.walk(Kzn::North));
    walkEvents();
    // The test lets go of the player first, so it holds none across the reset.
    m_player = nullptr;
    g_game.resetGameState();
    advance(300);
    EXPECT_TRUE(walkEvents().empty());
}

// A pre-walk's time is over before the server answers: the held key waits for the answer and
// walks right after it.
TEST_F(WalkTest, AHeldKeyBehindAPreWalkWaitsForTheServersAnswer)
{
    ground(at(Kzn::North).translatedToDirection(Kzn::North));
    // Far longer than the roughly 1.1 seconds this test runs before the answer, so only the
    // server's move can end the pre-walk.
    m_player->setPrewalkTimeout(5000);
    ASSERT_TRUE(g_game.walk(Kzn::North));
    sent();
    walkEvents();
    advance(kStepMs + 100);
    ASSERT_TRUE(m_player->isPreWalking()) << "a pre-walk lasts until the server answers";
    EXPECT_FALSE(g_game.walk(Kzn::North));
    advance(500);
    EXPECT_EQ(hex(sent()), "");
    EXPECT_TRUE(walkEvents().empty());
    ASSERT_NO_FATAL_FAILURE(confirmStep(kStart, at(Kzn::North)));
    advance(2);
    EXPECT_EQ(hex(sent()), hex({ step(0x65) }));
    EXPECT_EQ(walkEvents(), (Events { "onWalk 0", "onForceWalk 0" }));
    // The retried step is again only a pre-walk: the position stays on the first square until the
    // server confirms the second.
    EXPECT_EQ(m_player->getPosition(), at(Kzn::North));
}

TEST_F(WalkTest, AnUnansweredPreWalkLetsTheHeldKeyWalkOnAtItsTimeout)
{
    m_player->setPrewalkTimeout(200);
    ASSERT_TRUE(g_game.walk(Kzn::North));
    sent();
    walkEvents();
    // The timeout counts from the end of the step, not from its start: about 537 + 200 = 737 ms.
    // The key is held at 547, nothing is sent up to 697, and the step goes out by 757.
    advance(kStepMs + 10);
    EXPECT_FALSE(g_game.walk(Kzn::North));
    advance(150);
    EXPECT_EQ(hex(sent()), "") << "walked on before the pre-walk's timeout";
    advance(60);
    EXPECT_EQ(hex(sent()), hex({ step(0x65) }));
    EXPECT_EQ(walkEvents(), (Events { "onWalk 0", "onForceWalk 0" }));
}

// Nothing that refused the step will end by itself: no retry comes, and none takes a step long
// after the key was let go.
TEST_F(WalkTest, ARefusalWithNeitherAStepNorALockToWaitForIsNotRetried)
{
    m_player->setSpeed(0);
    EXPECT_FALSE(g_game.walk(Kzn::North));
    advance(20);
    // The speed comes back so that a retry still pending would succeed and be seen.
    m_player->setSpeed(220);
    advance(1000);
    EXPECT_EQ(hex(sent()), "");
    EXPECT_TRUE(walkEvents().empty());
}

TEST_F(WalkTest, TheEndOfTheSessionDropsARetryWaitingOnTheStep)
{
    m_player->setPrewalkTimeout(5000);
    ASSERT_TRUE(g_game.walk(Kzn::North));
    advance(kStepMs + 100);
    EXPECT_FALSE(g_game.walk(Kzn::North));
    walkEvents();
    // Keeps the player alive past the reset, so its walk can still be stopped by hand. That end of
    // the step is what the retry was waiting for.
    const LocalPlayerPtr last = m_player;
    m_player = nullptr;
    g_game.resetGameState();
    last->stopWalk();
    advance(300);
    EXPECT_TRUE(walkEvents().empty());
}

TEST_F(WalkTest, AutoWalkStepsAheadFromItsStartAndSendsThePath)
{
    const std::vector<Kzn::Direction> path = { Kzn::North, Kzn::NorthEast, Kzn::West };
    g_game.autoWalk(path, kStart);
    EXPECT_TRUE(m_player->isPreWalking());
    const Events events = walkEvents();
    ASSERT_EQ(events.size(), 1u);
    // Only the start of the text is compared, since what follows for a table is not fixed.
    EXPECT_EQ(events[0].rfind("onAutoWalk table", 0), 0u) << events[0];
    // The message is the opcode, the number of steps and one byte per step. These bytes are not
    // the enum's values: north is 3, north-east 2, west 5 and south 7.
    EXPECT_EQ(hex(sent()), hex({ B().opcode(100).u8(3).u8(3).u8(2).u8(5).bytes() }));
}

TEST_F(WalkTest, AutoWalkFromElsewhereOrOntoAWallSendsWithoutSteppingAhead)
{
    // The path starts on a square where the player isn't, so stepping ahead would begin from the
    // wrong place; the path is still sent.
    g_game.autoWalk({ Kzn::North }, at(Kzn::North));
    EXPECT_FALSE(m_player->isPreWalking());
    g_game.autoWalk({ Kzn::South }, kStart);
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_EQ(hex(sent()), hex({ B().opcode(100).u8(1).u8(3).bytes(), B().opcode(100).u8(1).u8(7).bytes() }));
}

TEST_F(WalkTest, AutoWalkTakesAtMost127Steps)
{
    const std::vector<Kzn::Direction> longest(127, Kzn::South);
    g_game.autoWalk(longest, at(Kzn::North));
    std::string bytes = B().opcode(100).u8(127).bytes();
    bytes += std::string(127, '\x07');
    EXPECT_EQ(hex(sent()), hex({ bytes }));
    // One step too many is refused whole, not cut to 127. The empty path after it sends nothing
    // and logs no such error either.
    g_game.autoWalk(std::vector<Kzn::Direction>(128, Kzn::South), at(Kzn::North));
    g_game.autoWalk({}, kStart);
    EXPECT_EQ(hex(sent()), "");
    // The player's outfit has no type in these tests' data; only the refusal matters here.
    size_t refusals = 0;
    for (const std::string& line : errorLines())
        refusals += line.find("Auto walk path too great, the maximum number of directions is 127") != std::string::npos ? 1 : 0;
    EXPECT_EQ(refusals, 1u);
}

// A monster on the map a few squares away: one that is not on the map counts as removed.
CreaturePtr monster(uint32_t id)
{
    const CreaturePtr creature(new Monster);
    creature->setId(id);
    // The low two bits of the id pick the row: 0x40000001 stands at y 101 and 0x40000002 at 102.
    // Ids that agree in those bits share a square.
    const Position pos(104, 100 + static_cast<int>(id & 3), 7);
    // 100 is the fixture's Ground, whose name is protected and out of reach for a free function.
    g_map.addThing(Item::create(100), pos);
    g_map.addThing(creature, pos);
    return creature;
}

// An id of 0 ends the attack, and followBytes works the same way for a follow.
std::string attackBytes(uint32_t id, uint32_t seq) { return ServerMessageBuilder().opcode(161).u32(id).u32(seq).bytes(); }
std::string followBytes(uint32_t id, uint32_t seq) { return ServerMessageBuilder().opcode(162).u32(id).u32(seq).bytes(); }

TEST_F(WalkTest, AttackAndFollowCountTheSequenceBelow963)
{
    g_game.enableFeature(static_cast<Kzn::GameFeature>(32));
    const CreaturePtr rat = monster(0x40000001);
    const CreaturePtr wolf = monster(0x40000002);
    g_game.attack(rat);
    // Attacking the current target again ends the attack, so this sends id 0 with sequence 2.
    // Attacking oneself sends nothing and uses up no number, nor does attack with null when
    // nothing is attacked. That leaves four messages and a sequence of 4.
    g_game.attack(rat);
    g_game.attack(m_player);
    g_game.follow(wolf);
    g_game.follow(wolf);
    g_game.attack(nullptr);
    EXPECT_EQ(g_game.getSeq(), 4u);
    EXPECT_EQ(hex(sent()), hex({ attackBytes(0x40000001, 1), attackBytes(0, 2), followBytes(0x40000002, 3), followBytes(0, 4) }));
    // The new creature comes first and the former one second.
    EXPECT_EQ(walkEvents(), (Events { "onFollowingCreatureChange object nil", "onFollowingCreatureChange nil object" }));
    EXPECT_FALSE(g_game.getAttackingCreature());
    EXPECT_FALSE(g_game.getFollowingCreature());
}

TEST_F(WalkTest, AttackAndFollowSendTheTargetsIdAsTheSequenceFrom963)
{
    ASSERT_NO_FATAL_FAILURE(relogin(963, 963));
    g_game.enableFeature(static_cast<Kzn::GameFeature>(32));
    const CreaturePtr rat = monster(0x40000001);
    const CreaturePtr wolf = monster(0x40000002);
    g_game.attack(rat);
    g_game.follow(wolf);
    g_game.follow(nullptr);
    g_game.attack(wolf);
    g_game.cancelAttack();
    // A message that ends an attack or follow has id 0 but keeps the sequence of the target it
    // ends: following the wolf first sends 0 with the rat's 0x40000001.
    EXPECT_EQ(hex(sent()),
        hex({ attackBytes(0x40000001, 0x40000001), attackBytes(0, 0x40000001), followBytes(0x40000002, 0x40000002),
            followBytes(0, 0x40000002), attackBytes(0x40000002, 0x40000002), attackBytes(0, 0x40000002) }));
}

TEST_F(WalkTest, AttackingStopsFollowingAndFollowingStopsAttacking)
{
    g_game.enableFeature(static_cast<Kzn::GameFeature>(32));
    const CreaturePtr wolf = monster(0x40000002);
    g_game.follow(wolf);
    g_game.attack(monster(0x40000001));
    EXPECT_FALSE(g_game.getFollowingCreature());
    // The old follow is ended before the attack is sent, and each message takes its own number.
    EXPECT_EQ(hex(sent()), hex({ followBytes(0x40000002, 1), followBytes(0, 2), attackBytes(0x40000001, 3) }));
    // stop ends the follow first too.
    g_game.follow(wolf);
    g_game.stop();
    EXPECT_EQ(hex(sent()), hex({ attackBytes(0, 4), followBytes(0x40000002, 5), followBytes(0, 6), step(0x69) }));
}

} // namespace

namespace {

TEST_F(WalkTest, AutoWalkAndCancelAttackAndFollowEndTheFollow)
{
    g_game.enableFeature(static_cast<Kzn::GameFeature>(32));
    const CreaturePtr wolf = monster(0x40000002);
    g_game.follow(wolf);
    // The path starts away from the player, so no pre-walk gets in the way and only the messages
    // matter.
    g_game.autoWalk({ Kzn::South }, at(Kzn::North));
    EXPECT_FALSE(g_game.getFollowingCreature());
    EXPECT_EQ(hex(sent()), hex({ followBytes(0x40000002, 1), followBytes(0, 2), B().opcode(100).u8(1).u8(7).bytes() }));
    walkEvents();

    const CreaturePtr rat = monster(0x40000001);
    // Both at once only as the server sets them.
    g_game.attack(rat);
    // Set directly, because follow would first end the attack on the rat.
    g_game.setFollowingCreature(wolf);
    takeEvents();
    g_game.cancelAttackAndFollow();
    EXPECT_FALSE(g_game.getFollowingCreature());
    EXPECT_FALSE(g_game.getAttackingCreature());
    EXPECT_EQ(takeEvents({ "onFollowingCreatureChange", "onCancelAttackAndFollow" }),
        (Events { "onFollowingCreatureChange nil object", "onCancelAttackAndFollow" }));
    const std::vector<std::string> messages = sent();
    ASSERT_FALSE(messages.empty());
    // Only the last message is compared, since the attack above has sent its own before it.
    EXPECT_EQ(hex({ messages.back() }), hex({ B().opcode(190).bytes() }));
}

} // namespace
