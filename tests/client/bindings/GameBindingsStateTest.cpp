// g_game's state from Lua on the real session: what a fresh session answers, what the end of a
// game resets and what it keeps, each setter read back through its getter (or the session's C++
// getter where scripts have none), the errors the operations raise behind the call wrapper's
// prefix, the quest arrow's fade and the timers on a settable clock.
#include "framework/core/Clock.h"

#include "client/things/ThingType.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/Container.h"
#include "client/objects/Item.h"
#include "client/objects/luavaluecasts_client.h"

#include "GameBindingsFixture.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace embr::test;
using ::testing::HasSubstr;

namespace {

// The value of a Lua expression as tostring gives it.
std::string text(const std::string& expression)
{
    // The result goes through tostring, so nil, booleans and numbers all compare as plain text
    // such as "nil", "false" or "860". popAs takes the value off the Lua stack again, which keeps
    // the stack level from one call to the next.
    g_lua.evalExpression("tostring(" + expression + ")");
    return g_lua.popAs<std::string>();
}

// Joins the seven fields in a fixed order, so a single string comparison covers them all. Points
// set as { 1, 2, 3, 4, 5, 6, 255 } read "1,2,3,4,5,6,255", and two swapped fields would show.
const char* const kUnjustified = "(function() local p = g_game.getUnjustifiedPoints() return table.concat({ p.killsDay, "
                                 "p.killsDayRemaining, p.killsWeek, p.killsWeekRemaining, p.killsMonth, p.killsMonthRemaining, "
                                 "p.skullTime }, ',') end)()";
// Counted with pairs, since the # operator is only dependable for keys running 1, 2, 3 without
// gaps.
const char* const kContainerCount = "(function() local n = 0 for _ in pairs(g_game.getContainers()) do n = n + 1 end return n end)()";
// The table is keyed by the id given to processVipAdd, such as 42 and 7, so # would not count its
// entries.
const char* const kVipCount = "(function() local n = 0 for _ in pairs(g_game.getVips()) do n = n + 1 end return n end)()";
// A missing arrow comes back as nil, which the `p and` test turns into "none" instead of an error
// from indexing nil.
const char* const kQuestArrow
    = "(function() local p = g_game.getQuestArrow() return p and (p.x .. ',' .. p.y .. ',' .. p.z) or 'none' end)()";

// A getter, its answer in a fresh session, and after a game in which everything was changed has
// ended (nullptr where the end of a game does not decide it).
struct StateRow {
    // It must be an expression and not a statement, because text() wraps it in tostring(...).
    const char* expression;
    const char* atStart;
    const char* afterGame;
};

// The atStart column is read by the fresh-session test alone and the afterGame column by the
// end-of-game test alone. Where the second holds a changed value, as with "3" for getOs, "signed"
// or "100,101,7", it repeats what that test sets, so the two must be edited together.
const std::vector<StateRow> kStateRows = {
    { "g_game.getChaseMode()", "0", "0" },
    { "g_game.getFightMode()", "2", "1" },
    { "g_game.getPVPMode()", "0", "0" },
    { "g_game.isSafeFight()", "true", "true" },
    { "g_game.getSkivane()", "false", "false" },
    { kUnjustified, "0,0,0,0,0,0,0", "0,0,0,0,0,0,0" },
    { "g_game.getOpenPvpSituations()", "0", "4" },
    { "g_game.getAccountType()", "0", "0" },
    { "g_game.isOnline()", "false", "false" },
    { "g_game.isDead()", "false", "false" },
    { kContainerCount, "0", "0" },
    { kVipCount, "0", "0" },
    { "g_game.getFollowingCreature()", "nil", "nil" },
    { "g_game.getAttackingCreature()", "nil", "nil" },
    { "g_game.isAttacking()", "false", "false" },
    { "g_game.isFollowing()", "false", "false" },
    { "g_game.getWorldPvPMode()", "1", "2" },
    { "g_game.getProtocolVersion()", "860", "860" },
    { "g_game.getClientVersion()", "860", "860" },
    { "g_game.getOs()", "11", "3" },
    { "g_game.getClientSignature()", "", "signed" },
    { "g_game.getCharacterName()", "", "" },
    { "g_game.getWorldName()", "", "" },
    { "#g_game.getGMActions()", "0", "0" },
    { "g_game.isGM()", "false", "false" },
    { "g_game.getFeature(30)", "false", "true" },
    { "g_game.getLanguage()", "1", "2" },
    { "g_game.isDefWindowOpen()", "false", "true" },
    { "g_game.isInCutScene()", "false", "true" },
    { kQuestArrow, "none", "100,101,7" },
    { "g_game.getPing()", "-1", "-1" },
    { "g_game.getDisplayOtherDamage()", "false", "true" },
    { "g_game.getDisplayOtherHeal()", "false", "true" },
    { "g_game.isLogging()", "false", "false" },
    { "g_game.canPerformGameAction()", "false", "false" },
    { "g_game.isReplay()", "false", "false" },
    { "g_game.getReplayTimelineSize()", "0", "0" },
    { "g_game.findEmptyContainerId()", "0", "0" },
    { "g_game.countItemInContainers(100, -1)", "0", "0" },
    { "g_game.findItemInContainers(100, -1)", "nil", "nil" },
    { "g_game.getProtocolGame()", "nil", nullptr },
    { "g_game.getLocalPlayer()", "nil", nullptr },
    { "g_game.isConnectionOk()", "false", nullptr },
    { "g_game.isRemoteView()", "false", nullptr },
    { "g_game.getServerBeat()", "50", nullptr },
    { "g_game.getLastWalkDir()", "0", nullptr },
};

using GameBindingsStateTest = OfflineGameBindingsFixture;

// A session's values before anything touched it: checked in a process of its own, where this test
// is the first to use the session (the fixture only chose the versions and the features).
TEST_F(GameBindingsStateTest, AFreshSessionAnswersItsStartValues)
{
    // The threadsafe style starts the test binary anew for the child and runs just this test
    // there. The fast style would fork the current process, with whatever earlier tests had
    // already done to g_game.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent sees only the child's exit code and its stderr. Code 0 means that no mismatch was
    // found, and the empty pattern accepts whatever was printed, so the verdict rests on the code
    // alone.
    EXPECT_EXIT(
        {
            std::string mismatches;
            for (const StateRow& row : kStateRows) {
                // Differences are collected as text because a failed EXPECT inside the child would
                // not fail the test in the parent. Collecting also reports every wrong row in one
                // run instead of stopping at the first.
                const std::string value = text(row.expression);
                if (value != row.atStart)
                    mismatches += std::string(row.expression) + " gave " + value + ", not " + row.atStart + "\n";
            }
            if (g_game.getPingDelay() != 1000 || g_game.getPartySize() != 0 || g_game.getRightClickPickup())
                mismatches += "the ping delay, the party size or the right-click pickup\n";
            // Before the first game start the time online is the system clock's own milliseconds.
            const uint32_t now = static_cast<uint32_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
            const uint32_t online = eval<uint32_t>("g_game.getMsOnline()");
            if (online - now > 5000 && now - online > 5000)
                mismatches += "getMsOnline gave " + std::to_string(online) + " at " + std::to_string(now) + "\n";
            std::cerr << mismatches << std::flush;
            // Straight out: the session and the Lua state of this process are not torn down, which
            // a leak check at a normal exit would count.
            _exit(mismatches.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// For tests that need a game in progress. g_game outlives each test, and the settings that survive
// the end of a game would otherwise reach the next one, so TearDown puts them back.
class GameBindingsOnlineStateTest : public OnlineGameBindingsFixture {
protected:
    void TearDown() override
    {
        // These are the start values from the atStart column of kStateRows, for example 1 for the
        // world PvP mode and 1 for the language. They are written before the base fixture takes
        // its own part down.
        g_game.setOpenPvpSituations(0);
        g_game.setWorldPvPMode(1);
        g_game.setLanguage(1);
        g_game.setDefWindowOpen(false);
        g_game.setDisplayOtherDamage(false);
        g_game.setDisplayOtherHeal(false);
        g_game.setRightClickPickup(false);
        // A default Position leaves no arrow behind, which later tests rely on when they expect
        // "none".
        g_game.setQuestArrow(Position());
        OnlineGameBindingsFixture::TearDown();
    }
};

// Every state changed during a game, then the game ends: the session's state starts over, the
// scripts' settings and what the server gave for the world stay.
TEST_F(GameBindingsOnlineStateTest, TheEndOfAGameResetsTheSessionsStateAndKeepsTheSettings)
{
    // Both names are checked while the game runs, so the empty strings expected afterwards prove a
    // reset and not a name that was never set.
    EXPECT_EQ(text("g_game.getCharacterName()"), "Knight Ann");
    EXPECT_EQ(text("g_game.getWorldName()"), "Emberland");
    // The PvP mode and the unjustified points come with their features.
    g_game.enableFeature(static_cast<Kzn::GameFeature>(50));
    g_game.enableFeature(static_cast<Kzn::GameFeature>(68));
    // Each value differs from the one expected after the game: chase mode 1 against 0, fight mode
    // 3 against 1, PvP mode 2 against 0, safe fight false against true, and getSkivane true
    // against false. A reset that was left out therefore shows up in the rows.
    run("g_game.setChaseMode(1) g_game.setFightMode(3) g_game.setPVPMode(2) g_game.setSafeFight(false) g_game.setSkivane(true)");
    g_game.setUnjustifiedPoints({ 1, 2, 3, 4, 5, 6, 255 });
    // This one is kept: the afterGame column expects 4, while the account type set next has to
    // fall back to 0.
    g_game.setOpenPvpSituations(4);
    g_game.setAccountType(3);
    g_game.setWorldPvPMode(2);
    // Fills the list so that both the length of getGMActions and isGM have something to lose when
    // the game ends.
    g_game.setGMActions({ 1, 2 });
    // One entry takes the count in kVipCount to 1, so the 0 expected later means that the list was
    // emptied.
    g_game.processVipAdd(42, "Bob", 1, "friend", 3, true);
    // An open container under id 2 plays the same part for kContainerCount, which must return to
    // 0.
    g_game.processOpenContainer(2, Item::create(kFirstItem), "bag", 8, false, {}, true, false, 0, 0, 0, false, false);
    // Everything in this call is expected to survive the logout. The values differ from the start
    // values, such as a ping delay of 500 against 1000 and an Os of 3 against 11, so falling back
    // to the defaults would be noticed.
    run("g_game.setPingDelay(500) g_game.setCustomOs(3) g_game.setClientSignature('signed') g_game.enableFeature(30)"
        " g_game.setLanguage(2) g_game.setDefWindowOpen(true) g_game.setPartySize(3)"
        " g_game.setQuestArrow({ x = 100, y = 101, z = 7 }) g_game.setDisplayOtherDamage(true) g_game.setDisplayOtherHeal(true)"
        " g_game.setRightClickPickup(true)");
    // Reading the points before the logout shows that they were really stored; without this the
    // zeros expected later could come from a setter that did nothing.
    EXPECT_EQ(text(kUnjustified), "1,2,3,4,5,6,255");
    EXPECT_EQ(text("g_game.isGM()"), "true");
    EXPECT_EQ(text("g_game.getAccountType()"), "3");
    run("g_game.setInCutScene(true)");
    g_game.setDead(true);

    // The rows are read straight after this call without polling the dispatcher, so the reset has
    // to be complete when forceLogout returns.
    run("g_game.forceLogout()");
    for (const StateRow& row : kStateRows) {
        // A null entry marks an answer that the end of a game does not settle, such as
        // getLocalPlayer or getServerBeat, and it must be skipped before it is compared as a
        // string.
        if (row.afterGame != nullptr) {
            EXPECT_EQ(text(row.expression), row.afterGame) << row.expression;
        }
    }
    // These three have no row in the table and are read through the C++ getters; the values set
    // above must still be there.
    EXPECT_EQ(g_game.getPingDelay(), 500);
    EXPECT_EQ(g_game.getPartySize(), 3);
    EXPECT_TRUE(g_game.getRightClickPickup());
}

// A setter and the getter that reads it back.
struct SetterRow {
    // Runs as a statement, while `get` goes through text() and has to be an expression; `value` is
    // the text tostring gives for the result.
    const char* set;
    const char* get;
    const char* value;
};

// Runs every setter on one shared session and reads it back at once. Unusual values such as
// language 77 are stored as given, without a range check.
TEST_F(GameBindingsStateTest, EachSetterIsReadBackAndChecksNothing)
{
    // The order matters, since each row starts from the state the previous one left. After
    // setCustomOs(0) has made getOs answer 0, setCustomOs(-1) brings back 11, so 0 is a real
    // choice and a negative number means the default. Pairs such as true then false likewise show
    // both directions, and the last arrow row removes the arrow set by the row before it.
    const std::vector<SetterRow> rows = {
        { "g_game.setCustomOs(3)", "g_game.getOs()", "3" },
        { "g_game.setCustomOs(0)", "g_game.getOs()", "0" },
        { "g_game.setCustomOs(-1)", "g_game.getOs()", "11" },
        { "g_game.setCustomOs(-7)", "g_game.getOs()", "11" },
        { "g_game.setClientSignature('abc')", "g_game.getClientSignature()", "abc" },
        { "g_game.setLanguage(77)", "g_game.getLanguage()", "77" },
        { "g_game.setLanguage(1)", "g_game.getLanguage()", "1" },
        { "g_game.setDefWindowOpen(true)", "g_game.isDefWindowOpen()", "true" },
        { "g_game.setDefWindowOpen(false)", "g_game.isDefWindowOpen()", "false" },
        { "g_game.setInCutScene(true)", "g_game.isInCutScene()", "true" },
        { "g_game.setInCutScene(false)", "g_game.isInCutScene()", "false" },
        { "g_game.setDisplayOtherDamage(true)", "g_game.getDisplayOtherDamage()", "true" },
        { "g_game.setDisplayOtherDamage(false)", "g_game.getDisplayOtherDamage()", "false" },
        { "g_game.setDisplayOtherHeal(true)", "g_game.getDisplayOtherHeal()", "true" },
        { "g_game.setDisplayOtherHeal(false)", "g_game.getDisplayOtherHeal()", "false" },
        { "g_game.setFeature(0, true)", "g_game.getFeature(0)", "true" },
        { "g_game.setFeature(100, true)", "g_game.getFeature(100)", "true" },
        { "g_game.setFeature(100, false)", "g_game.getFeature(100)", "false" },
        { "g_game.enableFeature(5)", "g_game.getFeature(5)", "true" },
        { "g_game.disableFeature(5)", "g_game.getFeature(5)", "false" },
        { "g_game.setProtocolVersion(1090)", "g_game.getProtocolVersion()", "1090" },
        { "g_game.setProtocolVersion(0)", "g_game.getProtocolVersion()", "0" },
        { "g_game.setProtocolVersion(740)", "g_game.getProtocolVersion()", "740" },
        { "g_game.setClientVersion(1090)", "g_game.getClientVersion()", "1090" },
        { "g_game.setClientVersion(0)", "g_game.getClientVersion()", "0" },
        { "g_game.setQuestArrow({ x = 1, y = 2, z = 3 })", kQuestArrow, "1,2,3" },
        { "g_game.setQuestArrow({ x = 65535, y = 65535, z = 255 })", kQuestArrow, "none" },
    };
    for (const SetterRow& row : rows) {
        // Adds the setter's text to a failure message, as the rows share the same two lines of
        // checks.
        SCOPED_TRACE(row.set);
        run(row.set);
        EXPECT_EQ(text(row.get), row.value);
    }

    // The extremes must come back unchanged: a negative delay is not raised to zero and a party
    // size of 65535 is not cut down.
    run("g_game.setPingDelay(-5) g_game.setPartySize(65535) g_game.setRightClickPickup(true)");
    EXPECT_EQ(g_game.getPingDelay(), -5);
    EXPECT_EQ(g_game.getPartySize(), 65535);
    EXPECT_TRUE(g_game.getRightClickPickup());
    // Returns the three values to 1000, 0 and false, the values a fresh session has, because the
    // session stays in use after this test.
    run("g_game.setPingDelay(1000) g_game.setPartySize(0) g_game.setRightClickPickup(false)");

    run("g_game.setMarkedQuestMonsters({ 'Rat', 'Bat' })");
    EXPECT_TRUE(g_game.isMarkedQuestMonster("Rat"));
    EXPECT_TRUE(g_game.isMarkedQuestMonster("Bat"));
    // A second call replaces the list instead of adding to it, so "Rat" must be gone although
    // nothing removed it by name.
    run("g_game.setMarkedQuestMonsters({ 'Bat' })");
    EXPECT_FALSE(g_game.isMarkedQuestMonster("Rat"));
}

// Values only the server or the session give, read through the scripts' getters.
TEST_F(GameBindingsStateTest, TheServersValuesReachTheGetters)
{
    g_game.setAccountType(5);
    EXPECT_EQ(text("g_game.getAccountType()"), "5");
    g_game.setWorldPvPMode(2);
    EXPECT_EQ(text("g_game.getWorldPvPMode()"), "2");
    g_game.setServerBeat(100);
    EXPECT_EQ(text("g_game.getServerBeat()"), "100");
    g_game.setOpenPvpSituations(6);
    EXPECT_EQ(text("g_game.getOpenPvpSituations()"), "6");
    g_game.setDead(true);
    EXPECT_EQ(text("g_game.isDead()"), "true");
    g_game.setRemoteView(true, 5);
    EXPECT_EQ(text("g_game.isRemoteView()"), "true");
    // Turned off again here, which checks the way back to false and also leaves the session
    // without a remote view.
    g_game.setRemoteView(false, 0);
    EXPECT_EQ(text("g_game.isRemoteView()"), "false");

    // isGM follows from the list of actions: it is false while the list is empty and true as soon
    // as it holds one entry.
    EXPECT_EQ(text("g_game.isGM()"), "false");
    g_game.setGMActions({ 4 });
    EXPECT_EQ(text("g_game.isGM()"), "true");
    // The new list takes the place of the old one. Appending would give "4,4,200" instead of
    // "4,200".
    g_game.setGMActions({ 4, 200 });
    EXPECT_EQ(text("table.concat(g_game.getGMActions(), ',')"), "4,200");

    // 4000000000 is above 2147483647, the largest signed 32-bit number. A signed conversion on the
    // way to Lua would show it as -294967296.
    g_game.processVipAdd(42, "Bob", 4000000000u, "friend", 3, true);
    // An entry with zeros and an empty string must count as fully as the other one.
    g_game.processVipAdd(7, "Ann", 0, "", 0, false);
    // Each entry is an array holding the arguments of processVipAdd after the id, in the same
    // order. The boolean needs its own tostring, because table.concat accepts only strings and
    // numbers.
    EXPECT_EQ(text("(function() local v = g_game.getVips()[42] return table.concat({ v[1], string.format('%d', v[2]), v[3], v[4], "
                   "tostring(v[5]) }, ',') end)()"),
        "Bob,4000000000,friend,3,true");
    EXPECT_EQ(text(kVipCount), "2");
    // A copy: changing the script's table changes nothing in the session.
    run("g_game.getVips()[42] = nil");
    EXPECT_EQ(text(kVipCount), "2");

    // Empties the GM actions and puts back the start values 50, 1 and 0 for the beat, the world
    // PvP mode and the open situations, since the session is shared with the tests that follow.
    g_game.setGMActions({});
    g_game.setDead(false);
    g_game.setServerBeat(50);
    g_game.setWorldPvPMode(1);
    g_game.setOpenPvpSituations(0);
}

// An operation's error reaches the script as the call wrapper's Lua error, its message after the
// prefix.
struct FailureRow {
    const char* code;
    // A std::string and not a pointer, because some messages are put together at run time from the
    // path of the missing file.
    std::string message;
};

TEST_F(GameBindingsStateTest, TheOperationsErrorsReachTheScript)
{
    // Only the path is made here and no file is created under it, so opening it has to fail.
    const std::string missing = m_dir.file("missing.cam");
    // Handing the path over as a Lua global avoids having to quote or escape it inside the code
    // strings.
    global("missing", missing);
    // The rows sit right at the edges. Feature 100 is accepted by the setter test and 101 is
    // refused here; versions 740 and 1090 are accepted there, 739 and 1091 refused here.
    // 4294968156 and -4294966436 would both become 860 if cut to 32 bits, a supported version, so
    // a silent wrap would raise no error at all.
    const std::vector<FailureRow> rows = {
        { "g_game.setFeature(101, true)", "invalid bitset position" },
        { "g_game.setFeature(200, false)", "invalid bitset position" },
        { "g_game.setFeature(-1, true)", "invalid bitset position" },
        // A number past a byte is out of range too, never the feature it wraps to (300 is 44).
        { "g_game.enableFeature(300)", "invalid bitset position" },
        { "g_game.getFeature(256)", "invalid bitset position" },
        { "g_game.disableFeature(101)", "invalid bitset position" },
        { "g_game.disableFeature(-1)", "invalid bitset position" },
        { "g_game.enableFeature(101)", "invalid bitset position" },
        { "g_game.getFeature(101)", "invalid bitset position" },
        { "g_game.getFeature(-1)", "invalid bitset position" },
        { "g_game.setProtocolVersion(739)", "Protocol version 739 not supported" },
        { "g_game.setProtocolVersion(1091)", "Protocol version 1091 not supported" },
        { "g_game.setClientVersion(1)", "Client version 1 not supported" },
        // Read whole, never the int it would wrap to (1e12 is -727379968 in 32 bits).
        { "g_game.setClientVersion(1e12)", "Client version 1000000000000 not supported" },
        { "g_game.setClientVersion(4294968156)", "Client version 4294968156 not supported" },
        { "g_game.setProtocolVersion(1e12)", "Protocol version 1000000000000 not supported" },
        { "g_game.setProtocolVersion(-4294966436)", "Protocol version -4294966436 not supported" },
        { "g_game.getReplayVersion(missing)", "Failed to open CAM file: " + missing },
        { "g_game.loginReplayMode(missing)", "Failed to open CAM file: " + missing },
        { "g_game.setProtocolVersion(0) g_game.loginWorld('a', 'p', 'w', '127.0.0.1', 7171, 'c', '', '', 0)",
            "Must set a valid game protocol version before logging." },
        { "g_game.setProtocolVersion(0) g_game.loginReplayMode(missing)",
            "Must set a valid game protocol version before loading a replay file." },
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.code);
        // A substring match, so text that Lua puts around the message does not matter, but the
        // prefix and the message must follow each other directly.
        EXPECT_THAT(failure(row.code), HasSubstr("C++ call failed: " + row.message));
        // Some rows set the version to 0 first. Without a valid version again,
        // loginReplayMode(missing) would complain about the version and never reach the file.
        run("g_game.setProtocolVersion(860)");
    }
    // None of the refused logins may leave a protocol object behind.
    EXPECT_FALSE(g_game.getProtocolGame());
}

// A value that is not of the parameter's type fails the call with the conversion's error, before
// the operation runs.
TEST_F(GameBindingsStateTest, AnArgumentOfTheWrongTypeIsACastError)
{
    // In the autoWalk row only the first argument is wrong and the second is a proper position, so
    // one bad argument is enough. The last three rows match the message just up to the name of the
    // target type.
    const std::vector<FailureRow> rows = {
        { "g_game.look('item')", "attempt to cast a 'string' lua value to 'stdext::shared_object_ptr<Thing>'" },
        { "g_game.changeOutfit(5, true)", "attempt to cast a 'number' lua value to 'Outfit'" },
        { "g_game.setQuestArrow('north')", "attempt to cast a 'string' lua value to 'Position'" },
        { "g_game.setMarkedQuestItems(101)", "attempt to cast a 'number' lua value to" },
        { "g_game.setLanguage({})", "attempt to cast a 'table' lua value to" },
        { "g_game.autoWalk('north', { x = 1, y = 1, z = 7 })", "attempt to cast a 'string' lua value to" },
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_THAT(failure(row.code), HasSubstr(row.message));
    }
    // Neither failed call may have stored anything. The check relies on the session holding
    // language 1 and no arrow when the test begins.
    EXPECT_EQ(text("g_game.getLanguage()"), "1");
    EXPECT_EQ(text(kQuestArrow), "none");
}

// Refusals have to come from the running game alone, and they must leave that game as it was.
TEST_F(GameBindingsOnlineStateTest, WhileOnlineTheLoginsAndTheVersionsAreRefused)
{
    // Version 861 lies inside the supported range of 740 to 1090, so only being online can be the
    // reason for the refusal. The replay file need not exist either: the online check comes before
    // the file is opened, or the message would be about opening it.
    const std::vector<FailureRow> rows = {
        { "g_game.loginWorld('a', 'p', 'w', '127.0.0.1', 7171, 'c', '', '', 0)",
            "Unable to login into a world while already online or logging." },
        { "g_game.loginReplayMode('any.cam')", "Unable to open replay while already online or logging." },
        { "g_game.setProtocolVersion(861)", "Unable to change protocol version while online" },
        { "g_game.setClientVersion(861)", "Unable to change client version while online" },
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_THAT(failure(row.code), HasSubstr("C++ call failed: " + row.message));
    }
    // The game goes on after the refusals, with the same character and version.
    EXPECT_TRUE(eval<bool>("g_game.isOnline()"));
    EXPECT_EQ(text("g_game.getCharacterName()"), "Knight Ann");
    EXPECT_EQ(text("g_game.getProtocolVersion()"), "860");
}

// Ten steps of 50 ms fade the arrow from full opacity, an eleventh takes it away.
TEST_F(GameBindingsStateTest, TheQuestArrowFadesOnceAndOnlyFromFullOpacity)
{
    // Moves the clock in steps of 10 ms and polls after each, so a timer that sets itself again
    // fires at its own time. advance(50) is five polls, and the fade's 50 ms step falls exactly on
    // the last one.
    const auto advance = [&](int millis) {
        for (int done = 0; done < millis; done += 10) {
            m_clock.advance(10);
            g_dispatcher.poll();
        }
    };
    // From no arrow at all, clearing still fades, and ends cleared.
    ASSERT_EQ(g_game.getQuestArrow().alpha, 100);
    run("g_game.clearQuestArrow()");
    // 550 ms is eleven steps of 50: the first ten lower the alpha by 10 each, from 100 to 0, and
    // the last one clears the position.
    advance(550);
    EXPECT_EQ(g_game.getQuestArrow().alpha, 0);
    EXPECT_EQ(text(kQuestArrow), "none");

    run("g_game.setQuestArrow({ x = 100, y = 101, z = 7 })");
    // The second call comes while the fade is already under way. If it started a timer of its own,
    // the alpha would be 80 after the first 50 ms and not 90.
    run("g_game.clearQuestArrow() g_game.clearQuestArrow()");
    advance(50);
    EXPECT_EQ(g_game.getQuestArrow().alpha, 90) << "one fade, not two";
    EXPECT_EQ(text(kQuestArrow), "100,101,7") << "the arrow keeps its place while it fades";
    // This makes 540 ms since the fade began. The tenth step at 500 ms has brought the alpha to 0,
    // but the eleventh is still 10 ms away, so the position is still there.
    advance(490);
    EXPECT_EQ(g_game.getQuestArrow().alpha, 0);
    EXPECT_EQ(text(kQuestArrow), "100,101,7");
    // Reaches 550 ms, where the eleventh step removes the arrow.
    advance(10);
    EXPECT_EQ(text(kQuestArrow), "none");

    // Once faded, clearing does nothing; only a new arrow brings it back.
    run("g_game.clearQuestArrow()");
    // Longer than a complete fade, so a fade that had wrongly started would have run to its end by
    // now.
    advance(600);
    EXPECT_EQ(g_game.getQuestArrow().alpha, 0);
    run("g_game.setQuestArrow({ x = 5, y = 6, z = 7 })");
    EXPECT_EQ(g_game.getQuestArrow().alpha, 100);

    // A new arrow during a fade stops it.
    run("g_game.clearQuestArrow()");
    // Two steps, at 50 and 100 ms, have passed, so the old arrow is partly faded when the new one
    // arrives.
    advance(120);
    run("g_game.setQuestArrow({ x = 8, y = 9, z = 7 })");
    // Had the old fade lived on, it would have finished within these 600 ms and taken the new
    // arrow with it.
    advance(600);
    EXPECT_EQ(g_game.getQuestArrow().alpha, 100);
    EXPECT_EQ(text(kQuestArrow), "8,9,7");
    g_game.setQuestArrow(Position());
}

// Each call takes over as the complete set: types that dropped out lose their mark, new ones gain
// it, and those in both sets keep it.
TEST_F(GameBindingsStateTest, MarkedQuestItemsMarkTheirItemTypesAndAnEmptySetClearsThem)
{
    // Reads the mark from the item type itself and not from g_game's set, so the test sees whether
    // the change reached the types.
    const auto marked = [](uint16_t id) { return g_things.getThingType(id, Kzn::ThingCategoryItem)->isQuestMarked(); };
    run("g_game.setMarkedQuestItems({ 101, 103 })");
    EXPECT_TRUE(marked(101));
    EXPECT_FALSE(marked(102));
    EXPECT_TRUE(marked(103));
    // Covers the three cases in one call: 101 is dropped, 102 is added and 103 stays.
    run("g_game.setMarkedQuestItems({ 102, 103 })");
    EXPECT_FALSE(marked(101));
    EXPECT_TRUE(marked(102));
    EXPECT_TRUE(marked(103));
    // An id of no item type is logged and kept.
    run("g_game.setMarkedQuestItems({ 104, 9999 })");
    EXPECT_TRUE(m_log.contains("invalid thing type client id 9999")) << m_log.text();
    EXPECT_EQ(g_game.getMarkedQuestItems(), (std::set<uint16_t> { 104, 9999 }));
    // The set being cleared still holds 9999, which has no type, so clearing must cope with that
    // id as well. The loop then goes over the whole range of item ids, not only those marked
    // before.
    run("g_game.setMarkedQuestItems({})");
    for (uint16_t id = kFirstItem; id <= kLastItem; ++id)
        EXPECT_FALSE(marked(id)) << id;
}

// The real clock keeps moving during the test, so the answer is held between two bounds and not
// compared with one number.
TEST_F(GameBindingsOnlineStateTest, TheTimeOnlineCountsFromTheGamesStart)
{
    const int64_t start = g_game.getGameStartTime();
    // Read before the call, while the upper bound reads the clock after it. With a start of 1000,
    // a `now` of 1200 and a later reading of 1202, the answer must lie between 200 and 202.
    const int64_t now = g_clock.timeSinceEpochMs();
    EXPECT_GT(start, 0);
    const uint32_t online = eval<uint32_t>("g_game.getMsOnline()");
    EXPECT_LE(online, static_cast<uint32_t>(g_clock.timeSinceEpochMs() - start));
    EXPECT_GE(online, static_cast<uint32_t>(now - start));
}

TEST_F(GameBindingsOnlineStateTest, TheTrainingTickerAndTheSearchRefreshRunUntilStopped)
{
    // Steps of 5 ms divide both 35 and 3000 evenly, so each timer falls due exactly on a poll.
    const auto advance = [&](int millis) {
        for (int done = 0; done < millis; done += 5) {
            m_clock.advance(5);
            g_dispatcher.poll();
        }
    };
    run("g_game.eventDefTraining(true)");
    advance(35);
    EXPECT_EQ(takeEvents({ "onOpenDefTrainingWindow" }).size(), 1u);
    // takeEvents empties what it returns, so this counts new events only. One in the first 35 ms
    // and two in the next 70 fit a tick at 35, 70 and 105 ms.
    advance(70);
    EXPECT_EQ(takeEvents({ "onOpenDefTrainingWindow" }).size(), 2u);
    run("g_game.eventDefTraining(false)");
    // Long enough for two more ticks, so a ticker that had not stopped would be seen.
    advance(100);
    EXPECT_TRUE(takeEvents({ "onOpenDefTrainingWindow" }).empty());

    // Throws away what was sent before, so that the checks below see only the refresh's own
    // packets.
    sent();
    run("g_game.eventSearchLastId(true)");
    // Stops one 5 ms step short of 3000 ms, to show that nothing is sent at once or early.
    advance(2995);
    EXPECT_TRUE(sent().empty());
    advance(5);
    EXPECT_EQ(hex(sent()), hex({ std::string(1, '\x46') }));
    // The refresh has to repeat by itself: another full interval brings exactly one more packet.
    advance(3000);
    EXPECT_EQ(sent().size(), 1u);
    run("g_game.eventSearchLastId(false)");
    // Two whole intervals without a packet show that the timer has really ended.
    advance(6000);
    EXPECT_TRUE(sent().empty());
}

} // namespace
