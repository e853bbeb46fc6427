// The local player's small messages, its inventory and containers, windows, channels, cooldowns,
// the automap and the messages read only to be skipped: what each reads, stores and raises.
#include "framework/core/Clock.h"
#include "framework/luaengine/luabinder/luabinder.h"

#include "client/objects/Container.h"
#include "client/objects/LocalPlayerFixture.h"
#include "client/protocol/ProtocolTalkFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// With this feature on, a player modes message carries a fourth byte.
constexpr auto kPvpModes = static_cast<Kzn::GameFeature>(50);
// With this feature on, an automap flag message ends in a byte that tells a removal from an
// addition.
constexpr auto kAutomapFlagRemoval = static_cast<Kzn::GameFeature>(38);

// Tests feed one message at a time through readWhole, after which m_events holds only what that
// message raised. Calls into the session work differently: they pile up over several messages
// until takeCalls hands them out.
class ProtocolLocalPlayerMessagesTest : public ProtocolTalkFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolTalkFixture::SetUp());
        // Exposing the class creates the Lua table that the next line adds onClose to; the base
        // fixtures' exposeClasses does not register Container.
        g_lua.exposeClass<Container, LuaObject>();
        // Records how many arguments came, not their values. The container itself is not counted,
        // so a close without arguments reads "onClose 0".
        run("function Container:onClose(...) record('onClose', select('#', ...)) end");
        // The replaced callbacks write the creature's id before the arguments, which is why the
        // expected events below start with "<name> 1000".
        watchCreatures({ "onGossamChange", "onBlessingsChange", "onCancelWalk" });
        m_player = localPlayer(1000);
        // The same tile that ProtocolFixture makes the map's centre; the automatic walk below
        // counts its two steps east from here.
        m_player->setPosition(Position(100, 100, 7));
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed before the player was made, so the pointer
        // may be null. A test that returned early from an ASSERT may have left a walk running.
        if (m_player)
            m_player->stopAutoWalk();
        m_player = nullptr;
        // The open containers belong to the session and not to this fixture, so one left there
        // would still be found by the next test.
        FakeServerSession::openContainers().clear();
        ProtocolTalkFixture::TearDown();
    }

    LocalPlayerPtr m_player;
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(ProtocolLocalPlayerMessagesTest, GossamStateAndBlessingsRaiseTheirCallbacksOnChangeOnly)
{
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerGossamState).u8(0)));
    EXPECT_TRUE(m_events.empty());
    // A byte other than 0 counts as on: 7 is stored as 1 and raised as true.
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerGossamState).u8(7)));
    EXPECT_EQ(m_events, Strings { "onGossamChange 1000 true" });
    EXPECT_EQ(m_player->getGossamState(), 1);
    // The state kept is on or off, not the byte, so 1 after 7 is no change and raises nothing.
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerGossamState).u8(1)));
    EXPECT_TRUE(m_events.empty());
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerGossamState).u8(0)));
    EXPECT_EQ(m_events, Strings { "onGossamChange 1000 false" });

    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerBlessings).u16(0)));
    EXPECT_TRUE(m_events.empty());
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerBlessings).u16(65535)));
    // The new value comes first and the one it replaced second; the last message below therefore
    // gives "3 65535".
    EXPECT_EQ(m_events, Strings { "onBlessingsChange 1000 65535 0" });
    EXPECT_EQ(m_player->getBlessings(), 65535);
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerBlessings).u16(65535)));
    EXPECT_TRUE(m_events.empty());
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerBlessings).u16(3)));
    EXPECT_EQ(m_events, Strings { "onBlessingsChange 1000 3 65535" });
}

TEST_F(ProtocolLocalPlayerMessagesTest, ThePvpSituationIsRaisedAlwaysWithWhetherItChanged)
{
    // The order matters, as each case starts from the state the one before it left. The second
    // flag is true only when on and off swap: 9 after 1 stays on and gives false, while the final
    // 0 gives true.
    const std::vector<std::tuple<uint8_t, std::string>> cases = {
        { 0, "onPvPSituation false false" },
        { 1, "onPvPSituation true true" },
        { 9, "onPvPSituation true false" },
        { 0, "onPvPSituation false true" },
    };
    for (const auto& [value, event] : cases) {
        EXPECT_TRUE(readWhole(B().opcode(Proto::ServerPvpSituation).u8(value)));
        EXPECT_EQ(m_events, Strings { event });
        EXPECT_EQ(m_player->isInPvPSituation(), value != 0);
    }
}

TEST_F(ProtocolLocalPlayerMessagesTest, AWalkWaitEndsAtTheLaterOfTheLockAndNowPlusItsTime)
{
    // The expected times below are exact because the fixture's clock is set by hand and does not
    // run on between these lines.
    const int64_t now = g_clock.millis();
    m_player->lockWalk(500);
    // The wait would end at now + 100, before the lock at now + 500, so the lock stands. The next
    // wait ends at now + 65535 and replaces it.
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerWalkWait).u16(100)));
    EXPECT_EQ(m_player->getWalkLockExpiration(), now + 500);
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerWalkWait).u16(65535)));
    EXPECT_EQ(m_player->getWalkLockExpiration(), now + 65535);
}

TEST_F(ProtocolLocalPlayerMessagesTest, OpenPvpSituationsChangeOnlyWhileThePlayerCanAct)
{
    // The message is still read to its end while the player cannot act, but its value is dropped.
    // That is why the same 3 counts as a change from 0 once acting is allowed.
    FakeServerSession::localSide().canPerformGameAction = false;
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerOpenPvpSituations).u8(3)));
    EXPECT_EQ(FakeServerSession::talk().openPvpSituations, 0);
    EXPECT_TRUE(m_events.empty());

    FakeServerSession::localSide().canPerformGameAction = true;
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerOpenPvpSituations).u8(3)));
    EXPECT_EQ(FakeServerSession::talk().openPvpSituations, 3);
    EXPECT_EQ(m_events, Strings { "onOpenPvpSituationsChange 3" });
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerOpenPvpSituations).u8(3)));
    EXPECT_TRUE(m_events.empty());
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerOpenPvpSituations).u8(0)));
    EXPECT_EQ(m_events, Strings { "onOpenPvpSituationsChange 0" });
}

TEST_F(ProtocolLocalPlayerMessagesTest, PlayerModesReadThePvpModeOnlyWithItsFeature)
{
    // Without the feature the message is three bytes long, and the call gets 0 as its fourth
    // argument.
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerPlayerModes).u8(1).u8(2).u8(0)));
    m_game.setFeature(kPvpModes, true);
    // The third byte is read as a flag, so 5 arrives as 1, while the added fourth byte arrives
    // unchanged as 2.
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerPlayerModes).u8(3).u8(1).u8(5).u8(2)));
    EXPECT_EQ(takeCalls(), (Strings { "processFightModes 1 2 0 0", "processFightModes 3 1 1 2" }));
}

TEST_F(ProtocolLocalPlayerMessagesTest, InventorySlotsGetTheirItemOrNone)
{
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerAddInventoryItem).u8(3).item(item(Common))));
    // The stackable item is sent with its count byte. The recorded call shows just the slot and
    // the item id, which is 101 for Stackable and 102 for Common, as the ids run from 100.
    B::Item stack = item(Stackable);
    stack.hasCount = true;
    stack.count = 12;
    // Slot 255, the highest a byte can hold, is passed on like the others.
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerAddInventoryItem).u8(255).item(stack)));
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerRemoveInventoryItem).u8(3)));
    EXPECT_EQ(takeCalls(), (Strings { "processInventoryChange 3 102", "processInventoryChange 255 101", "processInventoryChange 3 none" }));
}

TEST_F(ProtocolLocalPlayerMessagesTest, ClosingAContainerDropsItClosesItAndRaisesItsOnClose)
{
    const stdext::shared_object_ptr<Container> bag(new Container(4, 8, "bag", nullptr, false, true, false, 0, 0));
    m_game.setContainer(4, bag);

    // No container is open under id 5, so nothing is raised or removed and the bag under id 4
    // stays open.
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerCloseContainer).u8(5)));
    EXPECT_TRUE(m_events.empty());
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_FALSE(bag->isClosed());

    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerCloseContainer).u8(4)));
    EXPECT_EQ(m_events, Strings { "onClose 0" });
    EXPECT_EQ(takeCalls(), Strings { "removeContainer 4" });
    EXPECT_TRUE(bag->isClosed());
    EXPECT_EQ(FakeServerSession::events().getContainer(4), nullptr);

    // The first close took the container out of the session, so a repeated one finds nothing to
    // close.
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerCloseContainer).u8(4)));
    EXPECT_TRUE(m_events.empty());
}

TEST_F(ProtocolLocalPlayerMessagesTest, WindowChannelAndCooldownMessagesRaiseTheirCallbacks)
{
    // This turns "ann lee" into "Ann Lee" for the opened private channel. The rule violation
    // messages pass their names on as sent, as the "ann lee" in onRuleViolationRemove shows.
    m_game.setFeature(Proto::feature(Proto::FeatureFormatCreatureName), true);
    struct Case {
        B message;
        std::string event;
    };
    // Numbers such as 4000000000 and 4294967295 do not fit a signed 32-bit integer; they must
    // reach Lua without turning negative.
    const std::vector<Case> cases = {
        { B().opcode(Proto::ServerCloseNpcTrade), "onCloseNpcTrade" },
        { B().opcode(Proto::ServerCloseTrade), "onCloseTrade" },
        { B().opcode(Proto::ServerOpenSupportWidget), "openHsSupportWidget" },
        { B().opcode(Proto::ServerOpenPvpRewardsWindow).u32(4000000000u), "onOpenPvpRewardsWindow 4000000000" },
        { B().opcode(Proto::ServerSpawnedDbUpdate).u8(255), "onSpawnedDbUpdate 255" },
        { B().opcode(Proto::ServerTutorialHint).u8(17), "onTutorialHint 17" },
        { B().opcode(Proto::ServerMervikLogOpen), "onMervikLogOpen" },
        { B().opcode(Proto::ServerOpenPrivateChannel).string("ann lee"), "onOpenPrivateChannel Ann Lee" },
        { B().opcode(Proto::ServerRuleViolationChannel).u16(65535), "onRuleViolationChannel 65535" },
        { B().opcode(Proto::ServerRuleViolationRemove).string("ann lee"), "onRuleViolationRemove ann lee" },
        { B().opcode(Proto::ServerRuleViolationCancel).string("bo"), "onRuleViolationCancel bo" },
        { B().opcode(Proto::ServerOpenOwnPrivateChannel).u16(300).string("Ann's"), "onOpenOwnPrivateChannel 300 Ann's" },
        { B().opcode(Proto::ServerCloseChannel).u16(7), "onCloseChannel 7" },
        { B().opcode(Proto::ServerSpellGroupCooldown).u8(2).u32(4294967295u), "onSpellGroupCooldown 2 4294967295" },
        { B().opcode(Proto::ServerMultiUseCooldown).u32(1000), "onMultiUseCooldown 1000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_TRUE(readWhole(c.message));
        EXPECT_EQ(m_events, Strings { c.event });
    }
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerRuleViolationLock)));
    EXPECT_EQ(m_events, Strings { "onRuleViolationLock" });
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolLocalPlayerMessagesTest, AVipLogoutSetsTheEntrysStateToOffline)
{
    // The id is above the signed 32-bit range and must come through unchanged; the 0 after it is
    // the offline state.
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerVipLogout).u32(4000000000u)));
    EXPECT_EQ(FakeServerSession::outfitSide().calls, Strings { "processVipStateChange 4000000000 0" });
}

TEST_F(ProtocolLocalPlayerMessagesTest, AutomapFlagsReadTheirRemovalByteOnlyWithItsFeature)
{
    // No removal byte follows the text here, and the flag is added, shown by "+" in the record.
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerAutomapFlag).position(100, 101, 7).u8(3).string("cave")));
    m_game.setFeature(kAutomapFlagRemoval, true);
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerAutomapFlag).position(100, 101, 7).u8(3).string("cave").u8(1)));
    // A removal byte of 0 adds the flag, where the 1 above removed it. The empty text leaves the
    // recorded line ending in a space after 255.
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerAutomapFlag).position(5, 6, 0).u8(255).string("").u8(0)));
    EXPECT_EQ(FakeServerSession::localSide().automapFlags, (Strings { "+100 101 7 3 cave", "-100 101 7 3 cave", "+5 6 0 255 " }));
}

TEST_F(ProtocolLocalPlayerMessagesTest, SkippedMessagesConsumeExactlyTheirFieldsAndChangeNothing)
{
    // A field read too wide or too narrow would make readWhole fail. A triple takes 2 + 1 + 2
    // bytes after the 16-bit count, so the last case holds ten bytes of triples, and a count of 0
    // is followed by none.
    const std::vector<B> cases = {
        B().opcode(Proto::ServerIgnoredValueAndFlag).u32(1).u8(2),
        B().opcode(Proto::ServerIgnoredValue).u32(0xffffffff),
        B().opcode(Proto::ServerIgnoredValueAndFlagToo).u32(3).u8(4),
        B().opcode(Proto::ServerIgnoredFlag).u8(5),
        B().opcode(Proto::ServerIgnoredNamedValue).u16(6).string("name").u8(7),
        B().opcode(Proto::ServerIgnoredTriples).u16(0),
        B().opcode(Proto::ServerIgnoredTriples).u16(2).u16(1).u8(2).u16(3).u16(4).u8(5).u16(6),
    };
    for (const B& message : cases) {
        SCOPED_TRACE(message.bytes().size());
        EXPECT_TRUE(readWhole(message));
        EXPECT_TRUE(m_events.empty());
        EXPECT_TRUE(takeCalls().empty());
    }
    EXPECT_TRUE(errorLines().empty()) << m_log.text();

    // A count of triples the message does not hold ends it.
    EXPECT_FALSE(readWhole(B().opcode(Proto::ServerIgnoredTriples).u16(65535).u16(1).u8(2).u16(3)));
    // One error line means reading stopped at the first missing field instead of failing again for
    // each of the other claimed triples.
    EXPECT_EQ(errorLines().size(), 1u) << m_log.text();
}

TEST_F(ProtocolLocalPlayerMessagesTest, ACancelledWalkTurnsThePlayerAndTellsItUnlessAnAutoWalkIsRetried)
{
    // Creatures look at this local map until the last line of the test points them back to g_map;
    // it must not stay set once the test has returned.
    PlayerMap map;
    Creature::setMapAccess(&map);
    m_player->setDirection(Kzn::North);

    // Standing: the direction given becomes the player's; 8 turns it nowhere.
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerCancelWalk).u8(Kzn::South)));
    EXPECT_EQ(m_events, Strings { "onCancelWalk 1000 2" });
    EXPECT_EQ(m_player->getDirection(), Kzn::South);
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerCancelWalk).u8(Kzn::InvalidDirection)));
    EXPECT_EQ(m_events, Strings { "onCancelWalk 1000 8" });
    EXPECT_EQ(m_player->getDirection(), Kzn::South);
    // A byte that is no direction turns nothing either; the player refuses it and says so.
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerCancelWalk).u8(200)));
    // The callback gets the byte as it was sent, even though the player did not take it as a
    // direction.
    EXPECT_EQ(m_events, Strings { "onCancelWalk 1000 200" });
    EXPECT_EQ(m_player->getDirection(), Kzn::South);
    EXPECT_TRUE(m_log.contains("invalid direction 200")) << m_log.text();

    // A step of the client's own is stopped.
    m_player->preWalk(Kzn::East);
    // Both conditions must hold before the message arrives, or the checks after it would pass
    // without a step having been stopped.
    ASSERT_TRUE(m_player->isWalking());
    ASSERT_FALSE(m_player->isLastPrewalkDone());
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerCancelWalk).u8(Kzn::West)));
    EXPECT_FALSE(m_player->isWalking());
    EXPECT_TRUE(m_player->isLastPrewalkDone());
    EXPECT_EQ(m_player->getDirection(), Kzn::West);
    EXPECT_EQ(m_player->getWalkAnimationPhase(), 0);
    EXPECT_EQ(m_events, Strings { "onCancelWalk 1000 3" });

    // An automatic walk is retried instead: no callback, no turn.
    map.planner = PlayerMap::always({ Kzn::East, Kzn::East });
    ASSERT_TRUE(m_player->autoWalk(Position(102, 100, 7)));
    ASSERT_TRUE(m_player->isAutoWalking());
    // The parts above may already have caused stops, so the check compares with the count taken
    // here and expects exactly one more.
    const int stops = FakeServerSession::localSide().stops;
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerCancelWalk).u8(Kzn::North)));
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(m_player->getDirection(), Kzn::West);
    EXPECT_EQ(FakeServerSession::localSide().stops, stops + 1);
    EXPECT_EQ(m_player->getAutoWalkRetries(), 1);
    // The walk is ended while the map it was planned on is still in place.
    m_player->stopAutoWalk();
    Creature::setMapAccess(&g_map);
}

TEST_F(ProtocolLocalPlayerMessagesTest, LocalPlayerMessagesWithoutAPlayerAreReadAndChangeNothing)
{
    // The game and the protocol each hold the player, so both are cleared. m_player keeps the
    // object alive, which lets the end of the test check that it was left untouched.
    m_game.setLocalPlayer(nullptr);
    m_protocol->setLocalPlayer(nullptr);
    const std::vector<B> cases = {
        B().opcode(Proto::ServerGossamState).u8(1),
        B().opcode(Proto::ServerBlessings).u16(4),
        B().opcode(Proto::ServerPvpSituation).u8(1),
        B().opcode(Proto::ServerCancelWalk).u8(1),
        B().opcode(Proto::ServerWalkWait).u16(100),
    };
    for (const B& message : cases) {
        SCOPED_TRACE(message.bytes().size());
        EXPECT_TRUE(readWhole(message));
        EXPECT_TRUE(m_events.empty());
    }
    // Had the messages reached the player, the state would be on, the blessings 4 and the walk
    // lock 100 past the clock's time.
    EXPECT_FALSE(m_player->getGossamState());
    EXPECT_EQ(m_player->getBlessings(), 0);
    EXPECT_EQ(m_player->getWalkLockExpiration(), 0);
}
