/*
 * Checks when the local player may start a step, how a step drawn ahead of the server is
 * confirmed, replaced or dropped, and how an automatic walk is planned, sent, continued and
 * retried. The tests call the player directly, play the server's part with serverStep or
 * setPosition, and move time with passTime, since locks, steps and retries all run on the
 * fixture's clocks. What the player sends out is read back from FakeSession, and what it asks of
 * the map from m_map, whose planner supplies the paths. Most checks sit in pairs one millisecond
 * apart, so the order and size of the time jumps matter.
 */
#include "framework/luaengine/luabinder/luabinder.h"

#include "client/objects/LocalPlayer.h"
#include "client/objects/LocalPlayerFixture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

using Strings = std::vector<std::string>;
using WalkPath = Creature::MapAccess::WalkPath;

// Deadlines are compared as kNow plus the time passed so far, so an extra passTime added early in
// a test shifts every absolute expectation after it.
class LocalPlayerWalkTest : public LocalPlayerFixture {
protected:
    // The moment the fixture's clock starts, in g_clock milliseconds.
    static constexpr int64_t kNow = 1000;
};

// ---- canWalk ----

TEST_F(LocalPlayerWalkTest, WalkingIsRefusedWhileThePlayerCannotAct)
{
    struct Case {
        const char* name;
        std::function<void(LocalPlayer&)> prepare;
        bool allowed;
        // The result of canWalk with its second argument true. It differs from allowed only in the
        // "locked" row, which shows that the flag lifts the walk lock and no other obstacle.
        bool allowedIgnoringLock;
    };
    const std::vector<Case> cases = {
        { "free", [](LocalPlayer&) {}, true, true },
        { "a soul", [](LocalPlayer& p) { p.setSoulState(true); }, false, false },
        { "remote view", [](LocalPlayer&) { FakeSession::session().remoteView = true; }, false, false },
        { "no game action", [](LocalPlayer&) { FakeSession::localSide().canPerformGameAction = false; }, false, false },
        { "speed 0", [](LocalPlayer& p) { p.setSpeed(0); }, false, false },
        { "locked", [](LocalPlayer& p) { p.lockWalk(100); }, false, true },
        { "moving along a server path",
            [](LocalPlayer& p) {
                p.pathMove(1000, { Point(32, 0), Point(64, 0) });
            },
            false, false },
    };
    // Soul state, speed, lock and path belong to the player, so a fresh one per case drops them.
    // The remote view and game action flags live in FakeSession and outlast the player, so they
    // are put back by hand before prepare runs. Time stands still in the loop, which keeps the 100
    // ms lock in force for both checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_player = LocalPlayerPtr(new LocalPlayer);
        m_player->setSpeed(220);
        m_player->setPosition(kStart);
        FakeSession::session().remoteView = false;
        FakeSession::localSide().canPerformGameAction = true;
        c.prepare(*m_player);
        EXPECT_EQ(m_player->canWalk(Kzn::East), c.allowed);
        EXPECT_EQ(m_player->canWalk(Kzn::East, true), c.allowedIgnoringLock);
    }
}

// The clock starts at 1000, so the first lock ends at 1500. The second would end at 1100 and is
// ignored because it is earlier. Walking is refused at 1499 and allowed at 1500: the deadline
// itself is already free.
TEST_F(LocalPlayerWalkTest, TheWalkLockOnlyEverExtendsItsDeadline)
{
    m_player->lockWalk(500);
    m_player->lockWalk(100);
    EXPECT_EQ(m_player->getWalkLockExpiration(), kNow + 500);
    passTime(499);
    EXPECT_FALSE(m_player->canWalk(Kzn::East));
    passTime(1);
    EXPECT_TRUE(m_player->canWalk(Kzn::East));
    // Requested at 1500, this lock runs to 1800, which is kNow + 800. Lengths count from the
    // moment of the call, not from the previous deadline.
    m_player->lockWalk(300);
    EXPECT_EQ(m_player->getWalkLockExpiration(), kNow + 800);
    // Unlocking is the one way here to shorten a lock. It sets the expiration to 0 rather than to
    // the current time.
    m_player->unlockWalk();
    EXPECT_EQ(m_player->getWalkLockExpiration(), 0);
    EXPECT_TRUE(m_player->canWalk(Kzn::East));
}

// A step shown ahead of the server waits for its confirmation for the step's time plus the
// prewalk time-out when it goes the way of the last sent step, plus a second otherwise; a second
// step asked for meanwhile keeps it refused.
TEST_F(LocalPlayerWalkTest, AnUnconfirmedPrewalkTimesOut)
{
    struct Case {
        const char* name;
        Kzn::Direction lastSent;
        bool secondPrewalk;
        // Milliseconds from preWalk to the first moment at which the time-out is over. The loop
        // checks one millisecond before it and then exactly on it.
        int refusedUntil;
        bool allowedAfter;
    };
    const Case cases[] = {
        { "same direction", Kzn::East, false, kStep + 30, true },
        { "another direction", Kzn::North, false, kStep + 1000, true },
        { "second prewalk asked for", Kzn::East, true, kStep + 30, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the unconfirmed prewalk left by the previous case, which would otherwise make the
        // canWalk assertion below fail.
        m_player->stopWalk();
        // The last direction sent picks the time-out: East, like the prewalk, gives kStep + 30,
        // while North gives kStep + 1000.
        FakeSession::localSide().lastWalkDir = c.lastSent;
        ASSERT_TRUE(m_player->canWalk(Kzn::East));
        m_player->preWalk(Kzn::East);
        if (c.secondPrewalk)
            m_player->preWalk(Kzn::East);
        EXPECT_EQ(m_player->isSecondPreWalk(), c.secondPrewalk);
        passTime(100);
        EXPECT_FALSE(m_player->canWalk(Kzn::East));
        // Together with the 100 ms above this makes refusedUntil - 1, the last refused
        // millisecond. The passTime(1) further down then lands exactly on the limit.
        passTime(c.refusedUntil - 101);
        EXPECT_FALSE(m_player->canWalk(Kzn::East));
        // The step shown stays on its last pixel while it waits.
        EXPECT_TRUE(m_player->isWalking());
        // No server step has come, so the player still belongs to its old square and the full 32
        // pixels east put it visually on the next one.
        EXPECT_EQ(m_player->getWalkOffset(), Point(32, 0));
        passTime(1);
        EXPECT_EQ(m_player->canWalk(Kzn::East), c.allowedAfter);
        m_player->setPosition(kStart);
    }
}

// With no automatic walk active, canWalk stays false for as long as the step runs, and turns true
// once kStep has passed in total.
TEST_F(LocalPlayerWalkTest, AStepRunningWithoutAnAutomaticWalkRefusesTheNext)
{
    serverStep(Kzn::East);
    passTime(300);
    EXPECT_FALSE(m_player->canWalk(Kzn::East));
    passTime(kStep - 300);
    EXPECT_FALSE(m_player->isWalking());
    EXPECT_TRUE(m_player->canWalk(Kzn::East));
}

// ---- prewalk ----

TEST_F(LocalPlayerWalkTest, APrewalkConfirmedByTheServerRunsOnToItsEnd)
{
    FakeSession::localSide().lastWalkDir = Kzn::East;
    m_player->preWalk(Kzn::East);
    const Position destination(101, 100, 7);
    EXPECT_TRUE(m_player->isPreWalking());
    EXPECT_FALSE(m_player->isLastPrewalkDone());
    EXPECT_TRUE(m_player->isWalking());
    // The destination is one square east of kStart and is kept apart from the position, which
    // stays at kStart until the server moves the player. Code that needs the real square must not
    // take the prewalk's.
    EXPECT_EQ(m_player->getLastPrewalkDestination(), destination);
    EXPECT_EQ(m_player->getPosition(), kStart);
    EXPECT_EQ(m_player->getDirection(), Kzn::East);

    // Before the server has moved it the player is drawn growing out of its square.
    passTime(268);
    // With a step of 537 ms, 268 ms cover 268 x 32 / 537 = 15.97 pixels, cut down to 15.
    EXPECT_EQ(m_player->getWalkOffset(), Point(15, 0));

    serverStep(Kzn::East);
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_TRUE(m_player->isLastPrewalkDone());
    // A server step that matches the prewalk only confirms it, so it does not count as server
    // walking. The same step without a prewalk does.
    EXPECT_FALSE(m_player->isServerWalking());
    EXPECT_TRUE(m_player->isWalking());
    // Now it stands on the new square and is drawn back towards the old one.
    EXPECT_EQ(m_player->getWalkOffset(), Point(-17, 0));
    // Brings the total to kStep - 1, counted from preWalk. The confirmation must not restart the
    // step's time, or the step would still be running after the 16 ms below.
    passTime(kStep - 268 - 1);
    EXPECT_TRUE(m_player->isWalking());
    // The step ends at its first update (one every 537 / 32 ms) at or after its duration.
    passTime(16);
    EXPECT_FALSE(m_player->isWalking());
    EXPECT_EQ(m_player->getWalkOffset(), Point(0, 0));
    EXPECT_FALSE(m_player->isServerWalking());
}

TEST_F(LocalPlayerWalkTest, PrewalkOffsetsGrowTowardsEachDirection)
{
    struct Case {
        Kzn::Direction direction;
        // Offset before the confirmation, measured from the old square: 15 pixels in the walking
        // direction after 268 ms.
        Point ahead;
        // Offset right after the confirmation, measured from the new square. It is the value ahead
        // less a whole 32 pixel square, so East goes from 15 to 15 - 32 = -17. The figure on
        // screen does not jump, because the square moved by the same 32 pixels.
        Point confirmed;
    };
    const Case cases[] = {
        { Kzn::North, Point(0, -15), Point(0, 17) },
        { Kzn::East, Point(15, 0), Point(-17, 0) },
        { Kzn::South, Point(0, 15), Point(0, -17) },
        { Kzn::West, Point(-15, 0), Point(17, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.direction));
        // Ends the step of the previous direction before the player is put back, so that each case
        // starts its prewalk from rest on kStart.
        m_player->stopWalk();
        m_player->setPosition(kStart);
        m_player->preWalk(c.direction);
        passTime(268);
        EXPECT_EQ(m_player->getWalkOffset(), c.ahead);
        serverStep(c.direction);
        EXPECT_EQ(m_player->getWalkOffset(), c.confirmed);
    }
}

// The server's word wins over the prediction. The prewalk counts as done although its direction
// was wrong, and the 200 ms it had run are not credited to the new step, which begins at 0 ms and
// a full 32 pixels back from the new square.
TEST_F(LocalPlayerWalkTest, AServerStepElsewhereReplacesThePrewalk)
{
    m_player->preWalk(Kzn::East);
    passTime(200);
    serverStep(Kzn::South);
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_TRUE(m_player->isLastPrewalkDone());
    EXPECT_EQ(m_player->getLastStepDirection(), Kzn::South);
    EXPECT_EQ(m_player->getDirection(), Kzn::South);
    // The step starts again from the old square.
    EXPECT_EQ(m_player->getWalkOffset(), Point(0, -32));
    EXPECT_EQ(m_player->getWalkTicksElapsed(), 0);
}

// No step can start without a direction, so no prewalk may wait for one.
TEST_F(LocalPlayerWalkTest, APrewalkWithoutADirectionIsRefused)
{
    LogCapture log;
    m_player->preWalk(Kzn::InvalidDirection);
    EXPECT_TRUE(log.contains("invalid direction"));
    EXPECT_TRUE(log.contains("LocalPlayer::preWalk"));
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_TRUE(m_player->isLastPrewalkDone());
    EXPECT_FALSE(m_player->isWalking());
    EXPECT_TRUE(m_player->canWalk(Kzn::East));
}

TEST_F(LocalPlayerWalkTest, StoppingAbandonsThePrewalk)
{
    m_player->preWalk(Kzn::East);
    passTime(100);
    m_player->stopWalk();
    EXPECT_FALSE(m_player->isWalking());
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_TRUE(m_player->isLastPrewalkDone());
    // An invalid position stands for "no prewalk", so the old destination must be cleared along
    // with the step.
    EXPECT_FALSE(m_player->getLastPrewalkDestination().isValid());
    EXPECT_TRUE(m_player->canWalk(Kzn::East));
}

TEST_F(LocalPlayerWalkTest, DeathStopsThePrewalkAndLocksWalking)
{
    // Gives the player health to lose. Only a change of the values triggers the stop and the lock,
    // as the repeated call at the end of the test shows.
    m_player->setHealth(100, 100);
    m_player->preWalk(Kzn::East);
    passTime(100);
    m_player->setHealth(0, 100);
    EXPECT_FALSE(m_player->isWalking());
    EXPECT_FALSE(m_player->isPreWalking());
    // Death comes 100 ms after the start and locks walking for 250 ms from that moment, so the
    // expiration is 1000 + 100 + 250 = 1350.
    EXPECT_EQ(m_player->getWalkLockExpiration(), kNow + 100 + 250);
    // Unchanged values stop nothing and lock nothing more.
    m_player->unlockWalk();
    m_player->setHealth(0, 100);
    EXPECT_EQ(m_player->getWalkLockExpiration(), 0);
}

// A speed of 0 gives steps no time: they end at once instead of being divided by it.
TEST_F(LocalPlayerWalkTest, AStepWithoutDurationEndsAtOnce)
{
    m_player->setSpeed(0);
    m_player->preWalk(Kzn::East);
    EXPECT_FALSE(m_player->isWalking());
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_EQ(m_player->getWalkOffset(), Point(0, 0));
    // Unlike the prewalk, a server step turns server walking on even when it has no duration. That
    // state is ended by a scheduled event, so it outlasts the step itself until time passes.
    serverStep(Kzn::East);
    EXPECT_FALSE(m_player->isWalking());
    EXPECT_TRUE(m_player->isServerWalking());
    // The end waits no step, only the dispatcher's shortest delay of 10 ms.
    passTime(10);
    EXPECT_FALSE(m_player->isServerWalking());
}

// ---- server walking ----

TEST_F(LocalPlayerWalkTest, AServerStepWithoutPrewalkIsServerWalkingUntilOneStepAfterItsEnd)
{
    // Server walking lasts twice kStep here: one for the step and one of grace after it. The
    // checks at 2 x kStep - 1 and 2 x kStep pin the end to the millisecond.
    serverStep(Kzn::East);
    EXPECT_TRUE(m_player->isServerWalking());
    EXPECT_TRUE(m_player->isWalking());
    passTime(kStep);
    EXPECT_FALSE(m_player->isWalking());
    EXPECT_TRUE(m_player->isServerWalking());
    passTime(kStep - 1);
    EXPECT_TRUE(m_player->isServerWalking());
    passTime(1);
    EXPECT_FALSE(m_player->isServerWalking());
}

TEST_F(LocalPlayerWalkTest, ANewServerStepKeepsServerWalkingGoing)
{
    serverStep(Kzn::East);
    passTime(kStep);
    // Stops 10 ms before the first step's grace runs out. The second server step must cancel or
    // replace that pending end.
    passTime(kStep - 10);
    serverStep(Kzn::East);
    // This is the moment at which the first step alone would have ended server walking. It goes
    // on, and now ends 2 x kStep after the second step.
    passTime(10);
    EXPECT_TRUE(m_player->isServerWalking());
    passTime(kStep - 10);
    EXPECT_FALSE(m_player->isWalking());
    passTime(kStep - 1);
    EXPECT_TRUE(m_player->isServerWalking());
    passTime(1);
    EXPECT_FALSE(m_player->isServerWalking());
}

TEST_F(LocalPlayerWalkTest, TheSessionCanStartAndFinishServerWalking)
{
    m_player->startServerWalking();
    EXPECT_TRUE(m_player->isServerWalking());
    m_player->finishServerWalking();
    EXPECT_FALSE(m_player->isServerWalking());
}

// ---- automatic walk ----

class AutoWalkTest : public LocalPlayerWalkTest {
protected:
    void SetUp() override
    {
        // A fatal assertion inside the base SetUp only leaves that function. The macro passes the
        // failure on, so nothing below runs on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(LocalPlayerWalkTest::SetUp());
        watch({ "onAutoWalkFail" });
    }
    static std::vector<Kzn::Direction> east(size_t steps) { return std::vector<Kzn::Direction>(steps, Kzn::East); }
    static std::vector<FakeSession::LocalSide::AutoWalk>& sent() { return FakeSession::localSide().autoWalks; }
    // Writes a search as one string in the form used by m_map.searches, so that start and
    // destination are compared together.
    std::string search(const Position& from, const Position& to) const { return from.toString() + " -> " + to.toString(); }
    // A path sent, then time for the server to take it, then its step cancelled.
    void sendThenCancel(const Position& destination)
    {
        m_map.planner = PlayerMap::always(east(1));
        ASSERT_TRUE(m_player->autoWalk(destination));
        // 300 ms outlast the 250 ms block after a sent path, so the retries of the tests run on
        // their own delay.
        passTime(300);
        // From here on searches fail, and the cleared list makes later counts start at 0. The
        // cancel itself is left to the tests, which call retryAutoWalk. Callers wrap this helper
        // in ASSERT_NO_FATAL_FAILURE, as its own ASSERT would not stop them.
        m_map.planner = PlayerMap::always({}, WalkPath::kNoWay);
        m_map.searches.clear();
    }
};

TEST_F(AutoWalkTest, APlannedPathIsSentAndLocksWalking)
{
    const Position destination(103, 100, 7);
    m_map.planner = PlayerMap::always(east(3));
    EXPECT_TRUE(m_player->autoWalk(destination));
    EXPECT_EQ(m_map.searches, Strings { search(kStart, destination) });
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].directions, east(3));
    EXPECT_EQ(sent()[0].start, kStart);
    EXPECT_TRUE(m_player->isAutoWalking());
    EXPECT_EQ(m_player->getAutoWalkDestination(), destination);
    // The path reaches the destination: no further leg to plan.
    EXPECT_FALSE(m_player->getLastAutoWalkPosition().isValid());
    EXPECT_EQ(m_player->getWalkLockExpiration(), kNow + 250);
    EXPECT_EQ(takeCalls(), Strings {});
}

// For 250 ms after a sent path new requests are answered but not planned, on the monotonic clock
// alone.
TEST_F(AutoWalkTest, ANewRequestRightAfterASentPathDoesNothing)
{
    m_map.planner = PlayerMap::always(east(3));
    ASSERT_TRUE(m_player->autoWalk(Position(103, 100, 7)));
    // Moves only the other clock, by far more than the block lasts. If the block were measured on
    // it, the request below would be planned and the search count would be 2.
    m_clocks.clock.advance(10'000);
    m_clocks.monotonic += 249;
    // True here means only that the request was accepted. Nothing is searched and the earlier
    // destination stays, so the new one is forgotten rather than queued.
    EXPECT_TRUE(m_player->autoWalk(Position(100, 103, 7)));
    EXPECT_EQ(m_map.searches.size(), 1u);
    EXPECT_EQ(m_player->getAutoWalkDestination(), Position(103, 100, 7));
    m_clocks.monotonic += 1;
    EXPECT_TRUE(m_player->autoWalk(Position(100, 103, 7)));
    EXPECT_EQ(m_map.searches.size(), 2u);
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(m_player->getAutoWalkDestination(), Position(100, 103, 7));
}

// Returns true because the goal is already met, without a search, a sent path or a walk lock. The
// planner would offer a path, so an empty search list proves that it was not asked.
TEST_F(AutoWalkTest, TheOwnSquareIsReachedWithoutAPlan)
{
    m_map.planner = PlayerMap::always(east(3));
    EXPECT_TRUE(m_player->autoWalk(kStart));
    EXPECT_TRUE(m_map.searches.empty());
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(m_player->isAutoWalking());
    EXPECT_EQ(m_player->getWalkLockExpiration(), 0);
}

TEST_F(AutoWalkTest, APlayerThatCannotActDoesNotWalk)
{
    FakeSession::localSide().canPerformGameAction = false;
    m_map.planner = PlayerMap::always(east(3));
    EXPECT_FALSE(m_player->autoWalk(Position(103, 100, 7)));
    EXPECT_TRUE(m_map.searches.empty());
    EXPECT_FALSE(m_player->isAutoWalking());
}

// A long path goes out as its first 127 steps; arriving at the 127th square plans the rest, and
// arriving at the destination ends the walk.
TEST_F(AutoWalkTest, ALongPathIsCutAndContinuedOnArrival)
{
    const Position destination(300, 100, 7);
    // kStart has x = 100, and 127 steps east lead to 227. The remaining 300 - 227 = 73 steps form
    // the second leg.
    const Position cut(227, 100, 7);
    m_map.planner = PlayerMap::always(east(200));
    ASSERT_TRUE(m_player->autoWalk(destination));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].directions, east(127));
    EXPECT_EQ(m_player->getLastAutoWalkPosition(), cut);

    // Lets the block after the first sent path run out, so that the next leg can be planned at
    // once on arrival.
    passTime(300);
    m_map.planner = PlayerMap::always(east(73));
    // A square on the way that is not the cut: it must not start the next leg.
    m_player->setPosition(Position(150, 100, 7));
    EXPECT_EQ(sent().size(), 1u);
    m_player->setPosition(cut);
    // The second leg is searched afresh from the cut to the final destination. The rest of the
    // first 200 steps is not reused.
    EXPECT_EQ(m_map.searches.back(), search(cut, destination));
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].directions, east(73));
    EXPECT_EQ(sent()[1].start, cut);
    EXPECT_FALSE(m_player->getLastAutoWalkPosition().isValid());
    EXPECT_TRUE(m_player->isAutoWalking());

    m_player->setPosition(destination);
    EXPECT_FALSE(m_player->isAutoWalking());
    EXPECT_EQ(takeCalls(), Strings {});
}

TEST_F(AutoWalkTest, AFailedSearchIsReportedAtOnceWithoutRetries)
{
    m_map.planner = PlayerMap::always({}, WalkPath::kNoWay);
    // The result is true even though no way exists: failure reaches the scripts through
    // onAutoWalkFail with the search status, not through the return value. Without an earlier
    // retryAutoWalk there are no repeats.
    EXPECT_TRUE(m_player->autoWalk(Position(103, 100, 7)));
    EXPECT_EQ(takeCalls(), Strings { "onAutoWalkFail 4" });
    EXPECT_FALSE(m_player->isAutoWalking());
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(m_player->hasPendingAutoWalk());
    // The lock still follows the request.
    EXPECT_EQ(m_player->getWalkLockExpiration(), kNow + 250);
}

// A search may succeed and still hold no steps. The walk ends as for a failure, but the scripts
// receive status 0, so they cannot take 0 to mean that the walk goes on.
TEST_F(AutoWalkTest, AnEmptyPathIsAFailureWithTheSuccessStatus)
{
    m_map.planner = PlayerMap::always({});
    EXPECT_TRUE(m_player->autoWalk(Position(103, 100, 7)));
    EXPECT_EQ(takeCalls(), Strings { "onAutoWalkFail 0" });
    EXPECT_FALSE(m_player->isAutoWalking());
    EXPECT_TRUE(sent().empty());
}

TEST_F(AutoWalkTest, WithoutAMapEverySearchFails)
{
    // The map access is set on the class, not on one player, so it has to be restored at the end.
    // The checks between use EXPECT, which does not leave the test before that line.
    Creature::setMapAccess(nullptr);
    EXPECT_TRUE(m_player->autoWalk(Position(103, 100, 7)));
    EXPECT_EQ(takeCalls(), Strings { "onAutoWalkFail 4" });
    Creature::setMapAccess(&m_map);
}

// The answer names a destination other than the one requested, so it is ignored as if it belonged
// to another walk: nothing is sent, no failure is reported, and the current walk stays active.
TEST_F(AutoWalkTest, APathForAnotherDestinationIsDropped)
{
    m_map.planner = [](const Position& start, const Position&) {
        WalkPath path;
        path.status = WalkPath::kFound;
        path.directions = { Kzn::East };
        path.start = start;
        path.destination = Position(1, 1, 7);
        return path;
    };
    EXPECT_TRUE(m_player->autoWalk(Position(103, 100, 7)));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(takeCalls(), Strings {});
    EXPECT_TRUE(m_player->isAutoWalking());
}

// A cancelled step asks the session to stop and plans again 200 ms later; while that keeps
// failing, the search is repeated at (retries + 2) x 100 ms until it finds a way.
TEST_F(AutoWalkTest, ACancelledStepIsRetriedUntilTheSearchSucceeds)
{
    const Position destination(103, 100, 7);
    ASSERT_NO_FATAL_FAILURE(sendThenCancel(destination));
    // Kept to show at the end that neither the retries nor the path they finally send move the
    // lock's deadline.
    const int64_t lock = m_player->getWalkLockExpiration();
    EXPECT_TRUE(m_player->retryAutoWalk());
    EXPECT_EQ(FakeSession::localSide().stops, 1);
    EXPECT_EQ(m_player->getAutoWalkRetries(), 1);
    passTime(199);
    EXPECT_TRUE(m_map.searches.empty());
    passTime(1);
    EXPECT_EQ(m_map.searches.size(), 1u);
    // One cancel makes the retry count 1, so searches repeat every (1 + 2) x 100 = 300 ms. Failed
    // searches do not raise the count, otherwise the interval would grow from round to round.
    for (size_t failed = 2; failed <= 4; ++failed) {
        passTime(299);
        EXPECT_EQ(m_map.searches.size(), failed - 1);
        passTime(1);
        EXPECT_EQ(m_map.searches.size(), failed);
        EXPECT_TRUE(m_player->isAutoWalking());
    }
    EXPECT_EQ(takeCalls(), Strings {});
    m_map.planner = PlayerMap::always(east(1));
    passTime(300);
    EXPECT_EQ(m_map.searches.size(), 5u);
    // One path from sendThenCancel and one from the search that succeeded. The long wait that
    // follows shows that success ends the repetition.
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(m_player->getAutoWalkRetries(), 1);
    passTime(10'000);
    EXPECT_EQ(m_map.searches.size(), 5u);
    // Retries lock nothing.
    EXPECT_EQ(m_player->getWalkLockExpiration(), lock);
}

// The server may cancel the first step within the block that follows a sent path: the retry then
// plans when the block ends instead of being dropped.
TEST_F(AutoWalkTest, ARetryWithinTheBlockWaitsForItsEnd)
{
    const Position destination(103, 100, 7);
    m_map.planner = PlayerMap::always(east(3));
    ASSERT_TRUE(m_player->autoWalk(destination));
    // The block ends 250 ms after the path was sent. A cancel at 20 ms makes the retry due at 220
    // ms, still inside it, so the search waits for 20 + 200 + 29 + 1 = 250 ms.
    passTime(20);
    ASSERT_TRUE(m_player->retryAutoWalk());
    passTime(200);
    EXPECT_EQ(m_map.searches.size(), 1u);
    EXPECT_TRUE(m_player->hasPendingAutoWalk());
    passTime(29);
    EXPECT_EQ(m_map.searches.size(), 1u);
    passTime(1);
    EXPECT_EQ(m_map.searches.size(), 2u);
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(m_player->getAutoWalkDestination(), destination);
}

TEST_F(AutoWalkTest, RepeatedSearchesWaitLongerWithEachRetry)
{
    // Waits for 1, 2 and 3 retries, from (retries + 2) x 100 ms.
    const int intervals[] = { 300, 400, 500 };
    for (int retries = 1; retries <= 3; ++retries) {
        SCOPED_TRACE(retries);
        ASSERT_NO_FATAL_FAILURE(sendThenCancel(Position(103, 100, 7)));
        // Several cancels in a row raise the count but leave a single pending search: after 200 ms
        // there is one search, not one per call.
        for (int i = 0; i < retries; ++i)
            ASSERT_TRUE(m_player->retryAutoWalk());
        passTime(200);
        ASSERT_EQ(m_map.searches.size(), 1u);
        passTime(intervals[retries - 1] - 1);
        EXPECT_EQ(m_map.searches.size(), 1u);
        passTime(1);
        EXPECT_EQ(m_map.searches.size(), 2u);
        // Drops the search that would go on repeating, so that the next round starts with nothing
        // pending.
        m_player->stopAutoWalk();
        passTime(1000);
    }
}

TEST_F(AutoWalkTest, RetriesEndAfterTheFourthCancel)
{
    ASSERT_NO_FATAL_FAILURE(sendThenCancel(Position(103, 100, 7)));
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(m_player->retryAutoWalk());
        EXPECT_EQ(m_player->getAutoWalkRetries(), i);
    }
    // The fifth cancel still asks the session to stop, hence 5 stops, but it ends the walk and
    // returns false. A sixth finds no walk and sends nothing.
    EXPECT_FALSE(m_player->retryAutoWalk());
    EXPECT_FALSE(m_player->isAutoWalking());
    EXPECT_EQ(FakeSession::localSide().stops, 5);
    EXPECT_FALSE(m_player->retryAutoWalk());
    EXPECT_EQ(FakeSession::localSide().stops, 5);
}

// With the retries used up a failing search gives up and tells the scripts.
TEST_F(AutoWalkTest, AFailingSearchAfterTheLastRetryIsReported)
{
    ASSERT_NO_FATAL_FAILURE(sendThenCancel(Position(103, 100, 7)));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(m_player->retryAutoWalk());
    // The retry's search runs after the usual 200 ms. With the count at 4 its failure is reported
    // instead of repeated, and the count of 1 after another second confirms that no search
    // follows.
    passTime(200);
    EXPECT_EQ(takeCalls(), Strings { "onAutoWalkFail 4" });
    EXPECT_FALSE(m_player->isAutoWalking());
    passTime(1000);
    EXPECT_EQ(m_map.searches.size(), 1u);
}

TEST_F(AutoWalkTest, EveryStepTheServerReportsResetsTheRetries)
{
    ASSERT_NO_FATAL_FAILURE(sendThenCancel(Position(103, 100, 7)));
    ASSERT_TRUE(m_player->retryAutoWalk());
    ASSERT_TRUE(m_player->retryAutoWalk());
    // A step from the server shows that the walk is progressing, so the allowance of four cancels
    // applies to each stretch without a step and not to the whole walk.
    serverStep(Kzn::East);
    EXPECT_EQ(m_player->getAutoWalkRetries(), 0);
}

TEST_F(AutoWalkTest, StoppingOrReplacingTheWalkDropsAPendingRetry)
{
    ASSERT_NO_FATAL_FAILURE(sendThenCancel(Position(103, 100, 7)));
    ASSERT_TRUE(m_player->retryAutoWalk());
    EXPECT_TRUE(m_player->hasPendingAutoWalk());
    m_player->stopAutoWalk();
    EXPECT_FALSE(m_player->hasPendingAutoWalk());
    EXPECT_FALSE(m_player->isAutoWalking());
    passTime(1000);
    EXPECT_TRUE(m_map.searches.empty());

    ASSERT_NO_FATAL_FAILURE(sendThenCancel(Position(103, 100, 7)));
    ASSERT_TRUE(m_player->retryAutoWalk());
    m_map.planner = PlayerMap::always(east(2));
    // A new request takes the place of the pending retry and resets the count. The single search
    // seen a second later is its own; a surviving retry would add another.
    ASSERT_TRUE(m_player->autoWalk(Position(102, 100, 7)));
    EXPECT_EQ(m_player->getAutoWalkRetries(), 0);
    EXPECT_FALSE(m_player->hasPendingAutoWalk());
    passTime(1000);
    EXPECT_EQ(m_map.searches.size(), 1u);
}

TEST_F(AutoWalkTest, NothingToRetryWithoutAnAutomaticWalk)
{
    EXPECT_FALSE(m_player->retryAutoWalk());
    EXPECT_EQ(FakeSession::localSide().stops, 0);
}

// While walking automatically the next step may start before the running one has ended.
TEST_F(AutoWalkTest, AnAutomaticWalkLetsTheNextStepStartEarly)
{
    m_map.planner = PlayerMap::always(east(3));
    ASSERT_TRUE(m_player->autoWalk(Position(103, 100, 7)));
    // Lifts the 250 ms lock set by autoWalk. Otherwise canWalk would be false at 100 ms because of
    // the lock, which is not what is tested here.
    m_player->unlockWalk();
    serverStep(Kzn::East);
    passTime(100);
    EXPECT_TRUE(m_player->canWalk(Kzn::East));
    // The step is still running at 100 ms. Once the automatic walk is gone the ordinary rule
    // applies again and refuses the next step until this one ends.
    m_player->stopAutoWalk();
    EXPECT_FALSE(m_player->canWalk(Kzn::East));
}

// Even while walking automatically, a step shown ahead waits for its confirmation.
TEST_F(AutoWalkTest, AnAutomaticWalkStillWaitsForAnUnconfirmedPrewalk)
{
    m_map.planner = PlayerMap::always(east(3));
    ASSERT_TRUE(m_player->autoWalk(Position(103, 100, 7)));
    m_player->unlockWalk();
    m_player->preWalk(Kzn::East);
    passTime(100);
    EXPECT_FALSE(m_player->canWalk(Kzn::East));
    // The confirmation comes in the middle of the step. It removes the wait, and the automatic
    // walk then permits the next step early.
    serverStep(Kzn::East);
    EXPECT_TRUE(m_player->canWalk(Kzn::East));
}

// A player whose walking frame the test sets, as a running walk animation would leave it.
class PhasedPlayer : public LocalPlayer {
public:
    void setWalkAnimationPhase(int phase) { m_walkAnimationPhase = phase; }
};

TEST_F(LocalPlayerWalkTest, AFloorChangeResetsTheWalkingFrame)
{
    g_lua.exposeClass<PhasedPlayer, LocalPlayer>();
    const stdext::shared_object_ptr<PhasedPlayer> player(new PhasedPlayer);
    // The fixture works on m_player, while the typed pointer stays at hand for the setter that
    // only PhasedPlayer has.
    m_player = player;
    player->setPosition(kStart);
    // Watching starts after the first placement on kStart, so that the recorded calls hold just
    // the two moves below, each with the new position before the old one.
    watch({ "onPositionChange" });
    player->setWalkAnimationPhase(3);
    player->setPosition(Position(101, 100, 7));
    EXPECT_EQ(player->getWalkAnimationPhase(), 3);
    // Only the floor changes here, from 7 to 6, and the frame falls from 3 to 0. The move within
    // floor 7 above left it alone.
    player->setPosition(Position(101, 100, 6));
    EXPECT_EQ(player->getWalkAnimationPhase(), 0);
    EXPECT_EQ(takeCalls(), (Strings { "onPositionChange (101,100,7) (100,100,7)", "onPositionChange (101,100,6) (101,100,7)" }));
}

// The switched squares follow the player's steps as well as its draws.
TEST_F(LocalPlayerWalkTest, AStepUpdatesTheSwitchTiles)
{
    const ItemPtr lever = Item::create(22710);
    m_map.tops[Position(2999, 2773, 7).toString()] = lever;
    m_player->setSwitchTile(22710, true);
    // Starting the prewalk is enough to refresh the switched squares: the item on top changes from
    // 22710 to 22716 with no time passing and no draw.
    m_player->preWalk(Kzn::East);
    EXPECT_EQ(lever->getId(), 22716u);
    m_player->setSwitchTile(22710, false);
    // Switching off is followed by the next update of the running step. Updates come about every
    // 17 ms, so 20 ms contain at least one, and the item gets its former id back.
    passTime(20);
    EXPECT_EQ(lever->getId(), 22710u);
}

} // namespace
