// The session's own state without a server: features, versions, the operating-system code,
// names formatted for display, the containers' lookups and reset, the quest arrow's fade and the
// marked quest items on thing types made by the fixture.
#include "framework/core/Clock.h"

#include "client/things/ThingType.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/Container.h"
#include "client/objects/Position.h"
#include "client/session/SessionFixture.h"

#include <set>

using namespace embr::test;

namespace {

// Calls g_game directly, with no server and no login, and checks its getters, the exceptions it
// throws and the callbacks it raises for scripts. Server events are played by calling the process
// functions, as openContainer() does for a container, and takeEvents() hands over the callbacks
// recorded since its last call, so tests call it to clear the way before the step they check.
// Timed behaviour needs m_clock moved and then g_dispatcher polled. Wall-clock time is a separate
// source that one test replaces for itself.
class SessionStateTest : public SessionFixture {
protected:
    static void openContainer(int id, int openValue)
    {
        g_game.processOpenContainer(id, nullptr, "bag " + std::to_string(id), 8, false, {}, true, false, 0, 0, openValue, false, false);
    }
};

// A bare cast without a range check, which lets the tests hand over numbers outside the
// enumeration.
Kzn::GameFeature feature(int number) { return static_cast<Kzn::GameFeature>(number); }

// Asks for every valid number in turn, so a comparison with the result also catches a feature that
// was switched by accident. The bound itself is excluded: getFeature throws from 101 on.
std::set<int> enabledFeatures()
{
    std::set<int> enabled;
    for (int number = 0; number < static_cast<int>(Kzn::LastGameFeature); ++number)
        if (g_game.getFeature(feature(number)))
            enabled.insert(number);
    return enabled;
}

TEST_F(SessionStateTest, EveryFeatureFrom0To100SwitchesAloneAndTheNumbersBeyondThrow)
{
    for (int number : { 0, 1, 22, 24, 25, 50, 99, 100 }) {
        SCOPED_TRACE(number);
        // Nothing else may be on at this point, as the whole set is compared. That is why each
        // number is switched off again before the next, once through setFeature and once through
        // disableFeature.
        g_game.enableFeature(feature(number));
        EXPECT_EQ(enabledFeatures(), std::set<int>({ number }));
        g_game.setFeature(feature(number), false);
        EXPECT_TRUE(enabledFeatures().empty());
        g_game.setFeature(feature(number), true);
        g_game.disableFeature(feature(number));
        EXPECT_TRUE(enabledFeatures().empty());
    }
    // The first number past the end, one far past it and a negative one. Reading and writing must
    // both refuse them, and the check after the loop shows that the refused calls switched
    // nothing.
    for (int number : { -1, 101, 255 }) {
        SCOPED_TRACE(number);
        EXPECT_EQ(thrown([&] { (void)g_game.getFeature(static_cast<Kzn::GameFeature>(number)); }), "invalid bitset position");
        EXPECT_EQ(thrown([&] { g_game.enableFeature(static_cast<Kzn::GameFeature>(number)); }), "invalid bitset position");
        EXPECT_EQ(thrown([&] { g_game.setFeature(static_cast<Kzn::GameFeature>(number), false); }), "invalid bitset position");
        EXPECT_EQ(thrown([] { (void)Game::checkedFeature(-1); }), "invalid bitset position");
    }
    EXPECT_TRUE(enabledFeatures().empty());
}

TEST_F(SessionStateTest, TheClientVersionReplacesTheFeaturesWithTheSetEveryClientShares)
{
    // Built from ranges with both ends included: 15 + 2 + 5 + 1 + 2 + 8 + 11 + 4 + 1 = 49. The
    // count asserted below guards the table against a slip in typing.
    std::set<int> shared;
    for (auto [first, last] : std::vector<std::pair<int, int>> {
             { 1, 15 }, { 17, 18 }, { 20, 24 }, { 29, 29 }, { 35, 36 }, { 40, 47 }, { 49, 59 }, { 61, 64 }, { 71, 71 } })
        for (int number = first; number <= last; ++number)
            shared.insert(number);
    ASSERT_EQ(shared.size(), 49u);

    for (int version : { 740, 1000, 1090 }) {
        SCOPED_TRACE(version);
        // Features 0, 16 and 100 lie outside the shared set and 1 lies inside it. Switching the
        // three on and the one off shows that the version replaces the features instead of adding
        // to them.
        g_game.enableFeature(feature(0));
        g_game.enableFeature(feature(16));
        g_game.enableFeature(feature(100));
        g_game.disableFeature(feature(1));
        g_game.setClientVersion(version);
        EXPECT_EQ(enabledFeatures(), shared);
        EXPECT_EQ(g_game.getClientVersion(), version);
        EXPECT_EQ(takeEvents(), std::vector<std::string>({ "onClientVersionChange " + std::to_string(version) }));

        // The same version again changes nothing, not even what scripts switched since.
        g_game.enableFeature(feature(100));
        // Feature 100 survives and no callback comes, so a repeated version leaves before it
        // touches the features.
        g_game.setClientVersion(version);
        EXPECT_TRUE(g_game.getFeature(feature(100)));
        EXPECT_TRUE(takeEvents().empty());
    }
}

TEST_F(SessionStateTest, VersionsAre0Or740To1090)
{
    struct Case {
        int version;
        bool accepted;
    };
    // The values stand on both sides of each limit: 739 and 740, 1090 and 1091. Zero is accepted
    // as well and stands for no version, which a login then refuses.
    for (const Case& c : { Case { 0, true }, Case { 739, false }, Case { 740, true }, Case { 1090, true }, Case { 1091, false },
             Case { 1098, false }, Case { -740, false } }) {
        SCOPED_TRACE(c.version);
        // Starting from 1000 makes a refused version visible: the getters must still give 1000
        // afterwards. The callbacks of this preparation are thrown away.
        g_game.setProtocolVersion(1000);
        g_game.setClientVersion(1000);
        takeEvents();
        const std::string number = std::to_string(c.version);
        EXPECT_EQ(thrown([&] { g_game.setProtocolVersion(c.version); }), c.accepted ? "" : "Protocol version " + number + " not supported");
        EXPECT_EQ(thrown([&] { g_game.setClientVersion(c.version); }), c.accepted ? "" : "Client version " + number + " not supported");
        EXPECT_EQ(g_game.getProtocolVersion(), c.accepted ? c.version : 1000);
        EXPECT_EQ(g_game.getClientVersion(), c.accepted ? c.version : 1000);
        EXPECT_EQ(takeEvents(),
            c.accepted ? std::vector<std::string>({ "onProtocolVersionChange " + number, "onClientVersionChange " + number })
                       : std::vector<std::string>());
    }
}

TEST_F(SessionStateTest, ALoginWithoutAProtocolVersionFailsAndChangesNothing)
{
    // Zero is a valid value to set, so the refusal has to come from the login itself.
    g_game.setProtocolVersion(0);
    takeEvents();
    // A login that ended before its game started leaves its names until the next game's end.
    const std::string character = g_game.getCharacterName();
    const std::string world = g_game.getWorldName();
    // The version is checked before anything is made or stored: there is no player or protocol
    // afterwards, and the names are what they were before the call.
    EXPECT_EQ(thrown([] { g_game.loginWorld("acc", "pw", "World", "127.0.0.1", 7171, "Ann", "", ""); }),
        "Must set a valid game protocol version before logging.");
    EXPECT_FALSE(g_game.getProtocolGame());
    EXPECT_FALSE(g_game.getLocalPlayer());
    EXPECT_FALSE(g_game.isLogging());
    EXPECT_EQ(g_game.getCharacterName(), character);
    EXPECT_EQ(g_game.getWorldName(), world);
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(SessionStateTest, TheOperatingSystemIsLinuxUnlessScriptsSetTheirOwn)
{
    EXPECT_EQ(g_game.getOs(), 11);
    // Zero counts as a choice of the scripts, while negative numbers bring back the default. They
    // come after 10 in the list, so 11 shows a return to the default and not just a value that was
    // left alone.
    for (auto [custom, os] : std::vector<std::pair<int, int>> { { 5, 5 }, { 0, 0 }, { 10, 10 }, { -1, 11 }, { -7, 11 } }) {
        g_game.setCustomOs(custom);
        EXPECT_EQ(g_game.getOs(), os) << custom;
    }
}

TEST_F(SessionStateTest, NamesAreCapitalisedWordByWordOnlyWithFeature22)
{
    struct Case {
        std::string name;
        std::string formatted;
    };
    // The names are Latin-1 bytes. A small letter at the start or after a space loses 0x20, so E9
    // becomes C9, while the E8 inside the word stays. A tab, a hyphen or an underscore does not
    // begin a new word, and a digit at the start has no capital, so \"1st\" stays as it is.
    const std::vector<Case> cases = {
        { "ab cd", "Ab Cd" },
        { "  x", "  X" },
        { "", "" },
        { "already Upper", "Already Upper" },
        { "1st knight", "1st Knight" },
        { "a-b c_d", "A-b C_d" },
        { "\xE9l\xE8ve \xE0 paris", "\xC9l\xE8ve \xC0 Paris" },
        { "\xFE\xE0", "\xDE\xE0" },
        // The division sign and the y with diaeresis have no capital in Latin-1.
        { "\xF7 \xFF", "\xF7 \xFF" },
        { "\xDF\xD7 \xC0", "\xDF\xD7 \xC0" },
        { "tab\tword", "Tab\tword" },
        { "zz{", "Zz{" },
    };
    // The same names go through twice, first with the feature off, when they must come back
    // untouched. This loop therefore has to run before the feature is enabled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(g_game.formatCreatureName(c.name), c.name);
    }
    g_game.enableFeature(feature(22));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(g_game.formatCreatureName(c.name), c.formatted);
    }
}

TEST_F(SessionStateTest, AMissedContainerLookupLeavesANullEntryThatTheSearchForAFreeIdSkips)
{
    // Looking up an id that is not there puts an entry with a null container into the map, so this
    // line is also the preparation for the checks that follow.
    EXPECT_FALSE(g_game.getContainer(7));
    const auto containers = g_game.getContainers();
    ASSERT_EQ(containers.size(), 1u);
    EXPECT_EQ(containers.begin()->first, 7);
    EXPECT_FALSE(containers.begin()->second);

    // The result is the lowest id without a container. Asking for it looks ids up as well, and so
    // leaves a null entry behind for the id it returns.
    EXPECT_EQ(g_game.findEmptyContainerId(), 0);
    openContainer(0, 11);
    openContainer(1, 12);
    EXPECT_EQ(g_game.findEmptyContainerId(), 2);
    // The search itself looked 2 up.
    EXPECT_EQ(g_game.getContainers().count(2), 1u);
    openContainer(3, 13);
    // Id 2 has an entry since the last search, but a null one, so it still counts as free although
    // 3 is now taken.
    EXPECT_EQ(g_game.findEmptyContainerId(), 2);
}

TEST_F(SessionStateTest, TheResetClosesEveryOpenContainerWithItsOpenValueAndSkipsNullEntries)
{
    openContainer(2, 22);
    openContainer(5, 55);
    (void)g_game.getContainer(3);
    // Keeps the container alive past the reset, which empties the map, so that its closed state
    // can still be read.
    const ContainerPtr kept = g_game.getContainer(5);
    takeEvents();

    g_game.resetGameState();
    // The containers close in rising order of id, each with the value it was opened with. The null
    // entry under 3, between them, must be passed over and raises nothing.
    EXPECT_EQ(takeEvents(), std::vector<std::string>({ "onClose 2 22", "onClose 5 55" }));
    EXPECT_TRUE(kept->isClosed());
    EXPECT_TRUE(g_game.getContainers().empty());
}

TEST_F(SessionStateTest, TheQuestArrowFadesInTenStepsOf50MsAndThenPointsNowhere)
{
    g_game.setQuestArrow(Position(10, 20, 7));
    Game::QuestArrow arrow = g_game.getQuestArrow();
    EXPECT_EQ(arrow.x, 10);
    EXPECT_EQ(arrow.y, 20);
    EXPECT_EQ(arrow.z, 7);
    EXPECT_EQ(arrow.alpha, 100);

    // Clearing does not remove the arrow at once but starts the fade, and position and opacity
    // change as the clock moves.
    g_game.clearQuestArrow();
    std::vector<int> alphas;
    // Each round checks 49 ms after the last step that nothing has changed yet, then adds the
    // missing millisecond. In the round with step 3 the opacity is 70 before and 60 after it. The
    // eleventh round finds it at 0 and must leave it there.
    for (int step = 0; step < 11; ++step) {
        m_clock.advance(49);
        g_dispatcher.poll();
        EXPECT_EQ(g_game.getQuestArrow().alpha, step == 0 ? 100 : 100 - 10 * step) << step;
        m_clock.advance(1);
        g_dispatcher.poll();
        alphas.push_back(g_game.getQuestArrow().alpha);
        if (step == 3) {
            // Another clear during the fade changes nothing.
            g_game.clearQuestArrow();
        }
    }
    EXPECT_EQ(alphas, std::vector<int>({ 90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0 }));
    arrow = g_game.getQuestArrow();
    // By the end of the fade the position is gone too, replaced by the invalid coordinates.
    EXPECT_EQ(arrow.x, Position::kInvalidCoordinate);
    EXPECT_EQ(arrow.y, Position::kInvalidCoordinate);
    EXPECT_EQ(arrow.z, Position::kInvalidFloor);
    m_clock.advance(500);
    g_dispatcher.poll();
    EXPECT_EQ(g_game.getQuestArrow().alpha, 0);
    // A clear from an alpha below full does nothing.
    g_game.clearQuestArrow();
    m_clock.advance(100);
    g_dispatcher.poll();
    EXPECT_EQ(g_game.getQuestArrow().alpha, 0);
}

TEST_F(SessionStateTest, ANewQuestArrowDuringTheFadeEndsItAtFullOpacity)
{
    g_game.setQuestArrow(Position(10, 20, 7));
    g_game.clearQuestArrow();
    // Three steps' worth of time. The dispatcher is polled three times, so that a step put in the
    // queue by the one before it gets its turn.
    m_clock.advance(150);
    for (int i = 0; i < 3; ++i)
        g_dispatcher.poll();
    // It is enough that the fade has begun. Without this check the test could pass with no fade to
    // interrupt.
    ASSERT_LT(g_game.getQuestArrow().alpha, 100);
    g_game.setQuestArrow(Position(30, 40, 6));
    // Twice the length of a whole fade, so a step left over from the old one would have lowered
    // the new arrow's opacity by now.
    m_clock.advance(1000);
    g_dispatcher.poll();
    const Game::QuestArrow arrow = g_game.getQuestArrow();
    EXPECT_EQ(arrow.alpha, 100);
    EXPECT_EQ(arrow.x, 30);
    EXPECT_EQ(arrow.z, 6);
}

TEST_F(SessionStateTest, MarkedQuestItemsMarkTheirThingTypesAndTheOldSetIsCleared)
{
    // Reads the marks from the fixture's item types themselves and not from the session's list,
    // which shows that the marking really reached them.
    const auto marked = [] {
        std::set<uint16_t> ids;
        for (uint16_t id = kFirstItem; id <= kLastItem; ++id)
            if (g_things.getThingType(id, Kzn::ThingCategoryItem)->isQuestMarked())
                ids.insert(id);
        return ids;
    };
    g_game.setMarkedQuestItems({ 100, 101 });
    EXPECT_EQ(marked(), std::set<uint16_t>({ 100, 101 }));
    // 101 is in both sets: clearing the old marks must not take it away, while 100 has to lose its
    // mark.
    g_game.setMarkedQuestItems({ 101, 103 });
    EXPECT_EQ(marked(), std::set<uint16_t>({ 101, 103 }));
    EXPECT_EQ(g_game.getMarkedQuestItems(), std::set<uint16_t>({ 101, 103 }));

    // An id the thing types do not hold marks nothing, the shared null type least of all.
    g_game.setMarkedQuestItems({ 104, 900 });
    EXPECT_EQ(marked(), std::set<uint16_t>({ 104 }));
    // Unknown ids share one null type. Marking it for 900 would make every other unknown item look
    // marked too.
    EXPECT_FALSE(g_things.getNullThingType()->isQuestMarked());
    EXPECT_FALSE(g_things.getThingType(900, Kzn::ThingCategoryItem)->isQuestMarked());
    g_game.setMarkedQuestItems({});
    EXPECT_TRUE(marked().empty());
}

TEST_F(SessionStateTest, MarkedQuestMonstersAreFoundByExactName)
{
    g_game.setMarkedQuestMonsters({ "Wolf", "Dragon Lord" });
    EXPECT_TRUE(g_game.isMarkedQuestMonster("Wolf"));
    EXPECT_TRUE(g_game.isMarkedQuestMonster("Dragon Lord"));
    // Neither a different case nor the first part of a longer name is a match.
    EXPECT_FALSE(g_game.isMarkedQuestMonster("wolf"));
    EXPECT_FALSE(g_game.isMarkedQuestMonster("Dragon"));
}

TEST_F(SessionStateTest, WithoutAProtocolNothingIsOkAndNothingPings)
{
    EXPECT_FALSE(g_game.isConnectionOk());
    EXPECT_FALSE(g_game.canPerformGameAction());
    EXPECT_FALSE(g_game.isLogging());
    // With no protocol this returns without sending or counting a ping, so the value stays at -1.
    // The three logout calls below are just as silent.
    g_game.ping();
    EXPECT_EQ(g_game.getPing(), -1);
    g_game.cancelLogin();
    g_game.forceLogout();
    g_game.safeLogout();
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(SessionStateTest, TheResetPutsBackWhatTheLoginMessageAndTheServerSetAndKeepsTheRest)
{
    // The values set here differ from the defaults, so the checks after the reset can tell a value
    // that was put back from one that was kept.
    g_game.setServerBeat(120);
    g_game.setLevelThreshold(30);
    g_game.setAccountType(3);
    g_game.setGMActions({ 1, 2 });
    g_game.setWorldPvPMode(2);
    g_game.setOpenPvpSituations(5);
    g_game.setDisplayOtherDamage(true);
    g_game.setDisplayOtherHeal(true);
    g_game.setDefWindowOpen(true);
    g_game.setOnline(true);
    g_game.setDead(true);
    g_game.setInCutScene(true);
    g_game.setPingDelay(700);
    g_game.setClientSignature("sig");
    g_game.setPartySize(3);
    g_game.setCustomOs(4);
    EXPECT_EQ(g_game.getServerBeat(), 120);
    EXPECT_EQ(g_game.getLevelThreshold(), 30);
    // Follows from the GM actions set above; the reset empties them, and the flag goes with them.
    EXPECT_TRUE(g_game.isGM());

    // The Skivane switch and the unjustified points, which need a session that can act, are
    // the server events' tests.
    g_game.resetGameState();
    EXPECT_EQ(g_game.getServerBeat(), 50);
    EXPECT_EQ(g_game.getAccountType(), 0);
    EXPECT_FALSE(g_game.isGM());
    EXPECT_FALSE(g_game.isOnline());
    EXPECT_FALSE(g_game.isDead());
    EXPECT_EQ(g_game.getFightMode(), 1);
    // Not the reset's: the level threshold, the cut scene, the ping delay, the signature, the
    // party size, the custom OS, the world's PvP mode, the open PvP situations, the display
    // settings, the defence window, the versions and the features.
    EXPECT_EQ(g_game.getLevelThreshold(), 30);
    EXPECT_EQ(g_game.getWorldPvPMode(), 2);
    EXPECT_EQ(g_game.getOpenPvpSituations(), 5);
    EXPECT_TRUE(g_game.getDisplayOtherDamage());
    EXPECT_TRUE(g_game.getDisplayOtherHeal());
    EXPECT_TRUE(g_game.isDefWindowOpen());
    EXPECT_TRUE(g_game.isInCutScene());
    EXPECT_EQ(g_game.getPingDelay(), 700);
    EXPECT_EQ(g_game.getClientSignature(), "sig");
    EXPECT_EQ(g_game.getPartySize(), 3);
    EXPECT_EQ(g_game.getOs(), 4);
    EXPECT_EQ(g_game.getProtocolVersion(), kProtocolVersion);
}

// The wall clock's milliseconds since the start, whatever the monotonic clock does, cut to 32
// bits as the scripts get them.
TEST_F(SessionStateTest, TheTimeOnlineCountsWallClockMillisecondsCutTo32Bits)
{
    // Larger than 32 bits, so the start time must be stored at full width for the comparison below
    // to hold.
    int64_t wall = (int64_t(1) << 40) + 5;
    g_clock.setWallTimeSource([&] { return wall; });
    // Called directly, which starts a game without a server or a protocol.
    g_game.processGameStart();
    EXPECT_TRUE(g_game.isOnline());
    EXPECT_EQ(g_game.getGameStartTime(), wall);
    EXPECT_EQ(g_game.getMsOnline(), 0u);
    // Moves the monotonic clock by itself. If the time online were taken from it, the zero below
    // would fail.
    m_clock.advance(100000);
    EXPECT_EQ(g_game.getMsOnline(), 0u);
    wall += 1234;
    EXPECT_EQ(g_game.getMsOnline(), 1234u);
    // The total is now 2^32 + 1244 ms. The cut drops the 2^32 and leaves 1234 + 10 = 1244.
    wall += (int64_t(1) << 32) + 10;
    EXPECT_EQ(g_game.getMsOnline(), 1244u);
    g_game.processDisconnect();
    // The source holds a reference to the local wall, so it has to be taken out before the test
    // returns.
    g_clock.setWallTimeSource({});
    EXPECT_EQ(takeEvents({ "onGameStart", "onGameEnd" }), std::vector<std::string>({ "onGameStart", "onGameEnd" }));
}

TEST_F(SessionStateTest, TheGameEndTakesTheItemCooldownsBackAndEndsTheRemoteView)
{
    const ThingTypePtr& cooled = g_things.getThingType(101, Kzn::ThingCategoryItem);
    const ThingTypePtr& other = g_things.getThingType(102, Kzn::ThingCategoryItem);
    g_game.processGameStart();
    // Only this one type gets a cooldown, and after the game has started, so it is the end that
    // must take it back. The second type shows that an untouched one stays at 0.
    cooled->setCooldownDuration(1500);
    // The value 77 is set together with the view, and both have to be gone after the end.
    g_game.setRemoteView(true, 77);
    g_game.processDisconnect();
    EXPECT_EQ(cooled->getCooldownDuration(), 0);
    EXPECT_EQ(other->getCooldownDuration(), 0);
    EXPECT_FALSE(g_game.isRemoteView());
    EXPECT_EQ(g_game.getRemoteViewValue(), 0u);
    EXPECT_FALSE(g_game.isOnline());
}

} // namespace

TEST_F(SessionStateTest, SpeechTextsAutomapFlagsAndFightModesReachTheScriptsAsTheyCome)
{
    // Replaces the handlers that receive a position, as a recorded line needs it in plain text:
    // \"x,y,z\", or \"nil\" when the script was given none.
    g_lua.loadChunk("local function square(pos) return pos and (pos.x .. ',' .. pos.y .. ',' .. pos.z) or 'nil' end\n"
                    "function g_game.onTalk(name, level, mode, text, channel, pos)\n"
                    "  record('onTalk', name, level, mode, text, channel, square(pos))\n"
                    "end\n"
                    "function g_game.onAddAutomapFlag(pos, icon, text) record('onAddAutomapFlag', square(pos), icon, text) end\n"
                    "function g_game.onRemoveAutomapFlag(pos, icon, text) record('onRemoveAutomapFlag', square(pos), icon, text) end\n",
        "=handlers");
    g_lua.protectedCall(0, 0);

    g_game.processTalk("Sam", 12, 1, "hello there", 0, Position(100, 200, 7));
    // A default Position is not a valid square, and the script gets nil for it, as the expected
    // line shows.
    g_game.processTalk("Sam", 12, 5, "in a channel", 9, Position());
    // 70000 does not fit into 16 bits and has to arrive at the script whole.
    g_game.processTextMessage(99, "a gift", 70000);
    g_game.processAddAutomapFlag(Position(5, 6, 7), 3, "cave");
    g_game.processRemoveAutomapFlag(Position(5, 6, 7), 3, "cave");
    // Every fight-modes message raises all four callbacks, whether a mode changed or not.
    for (int round = 0; round < 2; ++round)
        g_game.processFightModes(1, 1, true, 2);

    const std::vector<std::string> fourModes
        = { "onFightModeChange 1", "onChaseModeChange 1", "onSafeFightChange true", "onPVPModeChange 2" };
    std::vector<std::string> expected = { "onTalk Sam 12 1 hello there 0 100,200,7", "onTalk Sam 12 5 in a channel 9 nil",
        "onTextMessage 99 a gift 70000", "onAddAutomapFlag 5,6,7 3 cave", "onRemoveAutomapFlag 5,6,7 3 cave" };
    // Added twice, once for each round: the second message changes no mode and still has to raise
    // the four callbacks in the same order.
    expected.insert(expected.end(), fourModes.begin(), fourModes.end());
    expected.insert(expected.end(), fourModes.begin(), fourModes.end());
    EXPECT_EQ(takeEvents(), expected);
    EXPECT_EQ(g_game.getFightMode(), 1);
    EXPECT_EQ(g_game.getChaseMode(), 1);
    EXPECT_TRUE(g_game.isSafeFight());
    EXPECT_EQ(g_game.getPVPMode(), 2);
}

TEST_F(SessionStateTest, TheVipListKeepsEveryEntryAndStateTellsTheScriptsAndEndsWithTheSession)
{
    g_game.processVipAdd(7, "Bob", 0, "a friend", 2, true);
    // The same id again replaces the entry, name and status included, and is announced like a new
    // one.
    g_game.processVipAdd(7, "Bobby", 1, "", 0, false);
    g_game.processVipStateChange(9, 2);
    // The second line has two spaces before the 0 because the empty description is recorded
    // between them.
    EXPECT_EQ(takeEvents(),
        (std::vector<std::string> { "onAddVip 7 Bob 0 a friend 2 true", "onAddVip 7 Bobby 1  0 false", "onVipStateChange 9 2" }));

    const auto vips = g_game.getVips();
    // Three calls but two entries, as the first two share the id 7.
    ASSERT_EQ(vips.size(), 2u);
    EXPECT_EQ(vips.at(7).name, "Bobby");
    EXPECT_EQ(vips.at(7).status, 1u);
    // A state for an id not in the list makes an empty entry of it.
    EXPECT_EQ(vips.at(9).name, "");
    EXPECT_EQ(vips.at(9).status, 2u);

    // The list belongs to the session, so the reset empties it together with the entry made by the
    // state change.
    g_game.resetGameState();
    EXPECT_TRUE(g_game.getVips().empty());
}
