// The receive path's dispatcher and the small session messages it handles itself.
#include "client/protocol/ProtocolFixture.h"

#include <stdexcept>

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// The suite holds no state of its own: the session, the protocol and the captured log come from
// the base, and GoogleTest builds a new fixture object for each test.
class ProtocolDispatchTest : public ProtocolFixture { };

// A local player whose step stop fails the way an allocation can.
class ThrowingLocalPlayer : public LocalPlayer {
public:
    // The text matters: the test that installs this player looks for it at the end of the
    // dispatcher's error line.
    void stopWalk() override { throw std::length_error("walk state exhausted"); }
};

} // namespace

TEST_F(ProtocolDispatchTest, AMessageEmptyAfterItsHeaderDoesNothing)
{
    // Nothing left to read is a normal end and not an early one. Reading an opcode before looking
    // for the end would log an eof error here.
    const InputMessagePtr msg = parse("");
    EXPECT_EQ(msg->getUnreadSize(), 0);
    EXPECT_EQ(session().gameStarts, 0);
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(ProtocolDispatchTest, TheFirstOpcodeAbove50StartsTheGameOncePerConnectionUnlessTheLoginIsPending)
{
    struct Case {
        const char* name;
        bool pendingFeature;
        std::vector<std::string> messages;
        int starts;
    };
    // Opcode 130 carries intensity, then colour. It is the shortest way in these tests to show
    // that dispatching reached a certain point, since the result can be read back from g_map.
    const std::string light = B().opcode(130).u8(1).u8(2).bytes();
    const std::string pending = B().opcode(10).u32(7).bytes();
    const std::string challenge = B().opcode(24).u8(0).bytes();
    // 50 itself is in the third row because it is the limit: it must not start the game, whereas
    // 130 does. The second row sends two separate messages and still expects one start.
    const std::vector<Case> cases = {
        { "opcode 130", false, { light }, 1 },
        { "twice", false, { light, light }, 1 },
        { "10 to 50 never", false, { pending, challenge, B().opcode(50).bytes() }, 0 },
        { "feature 35 on", true, { light }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start happens once per connection, so a row that kept the previous row's protocol
        // would find the game already started and count 0.
        renewProtocol();
        session().gameStarts = 0;
        // The flag is written for both values, so no row inherits it from the one before.
        m_game.setFeature(Proto::feature(Proto::FeatureLoginPending), c.pendingFeature);
        for (const std::string& bytes : c.messages)
            parse(bytes);
        EXPECT_EQ(session().gameStarts, c.starts);
    }
}

TEST_F(ProtocolDispatchTest, TheGameStartsBeforeTheFirstMapDescriptionIsRead)
{
    // The map description ends early: the game has started all the same.
    parse(B().opcode(100).position(100, 100, 7).bytes());
    // The message holds a position and no tiles, so the handler cannot finish. A start made after
    // the handler would be lost here.
    EXPECT_EQ(session().gameStarts, 1);
    EXPECT_TRUE(m_protocol->isGameStartProcessed());
}

TEST_F(ProtocolDispatchTest, ACutSceneStopsAtTheFirstOpcodeOfItsSet)
{
    session().inCutScene = true;
    // The first light is applied, then 109 stops the dispatching. The second light would set 1 and
    // 1, so 40 and 20 show that it was never run.
    const InputMessagePtr msg = parse(B().opcode(130).u8(40).u8(20).opcode(109).raw(std::string(12, '\0')).opcode(130).u8(1).u8(1));
    EXPECT_EQ(g_map.getLight().intensity, 40);
    EXPECT_EQ(g_map.getLight().color, 20);
    // The opcode byte 109 has been taken. Its 12 body bytes remain, and the 3 bytes of the second
    // light (opcode, intensity, colour).
    EXPECT_EQ(msg->getUnreadSize(), 12 + 3);
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(ProtocolDispatchTest, AHookThatAnswersTrueHasConsumedTheBodyAndSeesUnhandledOpcodesFirst)
{
    // Returning true tells the dispatcher that the body is done with, whatever the hook has read
    // of it. Returning false hands the opcode on to the built-in handler.
    run("seen = {}\n"
        "function protocol:onOpcode(opcode, msg)\n"
        "  seen[#seen + 1] = opcode\n"
        "  if opcode == 170 then return true end\n"
        "  if opcode == 99 then msg:getU8() return true end\n"
        "  return false\n"
        "end");
    // 170 reads nothing, so its first byte (130) is the next opcode; 99 takes its own byte.
    parse(B().opcode(170).opcode(130).u8(9).u8(8).opcode(99).u8(0xEE).opcode(130).u8(3).u8(4));
    // Both lights are listed although the client handles 130 itself: the hook is asked first,
    // answers false, and the handler then reads the two bytes.
    EXPECT_EQ(eval<std::vector<int>>("seen"), (std::vector<int> { 170, 130, 99, 130 }));
    EXPECT_EQ(g_map.getLight().intensity, 3);
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(ProtocolDispatchTest, AHookDefinedOrRemovedBetweenMessagesIsHonouredFromTheNext)
{
    // This message is dispatched before a hook exists, so a lookup that remembered its absence
    // would make the next count 0 instead of 2.
    parse(B().opcode(130).u8(1).u8(1));
    run("seen = 0\nfunction protocol:onOpcode(opcode, msg) seen = seen + 1 return false end");
    parse(B().opcode(130).u8(2).u8(2).opcode(130).u8(3).u8(3));
    EXPECT_EQ(eval<int>("seen"), 2);
    // A hook that removes itself is not called again within the same message.
    run("function protocol:onOpcode(opcode, msg) seen = seen + 1 protocol.onOpcode = nil return false end");
    // The first light raises the count from 2 to 3 and clears the hook; the second light of the
    // same message must find it gone.
    parse(B().opcode(130).u8(4).u8(4).opcode(130).u8(5).u8(5));
    EXPECT_EQ(eval<int>("seen"), 3);
    parse(B().opcode(130).u8(6).u8(6));
    EXPECT_EQ(eval<int>("seen"), 3);
    // With the hook gone the handler still runs, so the last light sent is the one in force.
    EXPECT_EQ(g_map.getLight().intensity, 6);
}

TEST_F(ProtocolDispatchTest, AHookThatAnswersFalseLeavesTheReadPositionForTheHandler)
{
    // The hook reads the whole body and then declines it. Unless the position is put back, the
    // handler meets the end of the message instead of 5 and 6.
    run("function protocol:onOpcode(opcode, msg) msg:getU8() msg:getU8() return false end");
    parse(B().opcode(130).u8(5).u8(6));
    EXPECT_EQ(g_map.getLight().intensity, 5);
    EXPECT_EQ(g_map.getLight().color, 6);
}

TEST_F(ProtocolDispatchTest, AnUnhandledOpcodeEndsTheMessageWithTheExceptionLine)
{
    // After 99 come a u16 and a u8, the 3 unread bytes of the error line. The last one has the
    // value 130 but is never taken for an opcode.
    parse(B().opcode(130).u8(1).u8(1).opcode(99).u16(0).u8(130));
    const std::vector<std::string> errors = errorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(
        errors[0].find("ProtocolGame parse message exception (3 bytes unread, last opcode is 99, prev opcode is 130): unhandled opcode 99"),
        std::string::npos)
        << errors[0];
}

TEST_F(ProtocolDispatchTest, AMessageEndingEarlyKeepsWhatWasReadAndNamesTheOpcodes)
{
    // The four bytes after 140 are consumed before the next read fails, hence 0 bytes unread. The
    // light handled earlier in the message is not undone.
    parse(B().opcode(130).u8(7).u8(7).opcode(140).u32(1));
    EXPECT_EQ(g_map.getLight().intensity, 7);
    const std::vector<std::string> errors = errorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("(0 bytes unread, last opcode is 140, prev opcode is 130): InputMessage eof reached"), std::string::npos)
        << errors[0];
}

TEST_F(ProtocolDispatchTest, AStandardExceptionOfAHandlerEndsTheMessageTheSameWay)
{
    // Opcode 40 reaches stopWalk() on the local player, so this object makes the handler fail from
    // inside.
    LocalPlayerPtr player(new ThrowingLocalPlayer);
    m_protocol->setLocalPlayer(player);
    EXPECT_NO_THROW(parse(B().opcode(40).opcode(130).u8(1).u8(1)));
    const std::vector<std::string> errors = errorLines();
    ASSERT_EQ(errors.size(), 1u);
    // The previous opcode is -1 because 40 is the first one of the message.
    EXPECT_NE(errors[0].find("last opcode is 40, prev opcode is -1): walk state exhausted"), std::string::npos) << errors[0];
    // The light behind the failing opcode is not applied: the rest of the message is dropped, as
    // it is after a read error.
    EXPECT_EQ(g_map.getLight().intensity, 0);
}

TEST_F(ProtocolDispatchTest, ALoggedProblemLetsTheMessageGoOn)
{
    // No creature 12345 was added, yet its remaining five bytes must still be read. Left in place,
    // they would be taken for opcodes and the light would be missed.
    parse(B().opcode(142).u32(12345).u8(1).u8(0).u8(0).u8(0).u8(0).opcode(130).u8(9).u8(9));
    EXPECT_TRUE(m_log.contains("could not get creature"));
    EXPECT_EQ(g_map.getLight().intensity, 9);
}

TEST_F(ProtocolDispatchTest, LoginSequenceMessagesReachTheSessionAndItsScripts)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> events;
    };
    // For opcode 24 a byte of 0 gives true and 3 gives false. The whole event list is compared, so
    // an additional callback fails the row too.
    const std::vector<Case> cases = {
        { B().opcode(17).string("a").string("b").bytes(), { "onUpdateNeeded a b" } },
        { B().opcode(20).string("bad password").bytes(), { "onLoginError bad password" } },
        { B().opcode(21).string("advice").bytes(), { "onLoginAdvice advice" } },
        { B().opcode(22).string("wait").u8(12).bytes(), { "onLoginWait wait 12" } },
        { B().opcode(24).u8(0).bytes(), { "onLoginToken true" } },
        { B().opcode(24).u8(3).bytes(), { "onLoginToken false" } },
    };
    for (const Case& c : cases) {
        parse(c.bytes);
        EXPECT_EQ(takeEvents(), c.events);
    }
    // This one is checked in the session's list. The four bytes of the number differ, so a wrong
    // byte order would show.
    parse(B().opcode(10).u32(0x10203040));
    EXPECT_EQ(session().pendingGames, (std::vector<uint32_t> { 0x10203040 }));
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(ProtocolDispatchTest, ServerTextReachesTheLogOnlyAsText)
{
    // A format directive in server text stays as it is.
    parse(B().opcode(20).string("%s%n%d").opcode(99));
    // Used as a format string, the text would lose its directives or read arguments that were
    // never passed.
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onLoginError %s%n%d" }));
    EXPECT_TRUE(m_log.contains("unhandled opcode 99"));
}

TEST_F(ProtocolDispatchTest, PingAndItsAnswerSwapWithFeature24)
{
    struct Case {
        bool clientPing;
        uint8_t opcode;
        int pings, pingBacks;
    };
    // With the feature off, 30 is the ping and 29 the answer; with it on, the two change places.
    // Both counters are compared, so a message counted on both sides fails.
    for (const Case& c : { Case { false, 30, 1, 0 }, Case { false, 29, 0, 1 }, Case { true, 29, 1, 0 }, Case { true, 30, 0, 1 } }) {
        SCOPED_TRACE(int(c.opcode));
        session().pings = session().pingBacks = 0;
        m_game.setFeature(Proto::feature(Proto::FeatureClientPing), c.clientPing);
        parse(B().opcode(c.opcode));
        EXPECT_EQ(session().pings, c.pings);
        EXPECT_EQ(session().pingBacks, c.pingBacks);
    }
}

TEST_F(ProtocolDispatchTest, AReplayIgnoresTheAnswerToThePing)
{
    // One of the two opcodes is the ping and the other its answer whichever way the feature
    // stands, so the expected counts do not depend on it. The ping still counts in a replay.
    m_protocol->setReplayMode(true);
    parse(B().opcode(29).opcode(30));
    EXPECT_EQ(session().pingBacks, 0);
    EXPECT_EQ(session().pings, 1);
}

TEST_F(ProtocolDispatchTest, DeathReadsItsTypeAndPenaltyByFeatures)
{
    struct Case {
        bool deathType, penalty;
        std::string body;
        std::string event;
    };
    // Without their features the type is 0 and the penalty 100. In the fourth row type 1 ends the
    // body, and reading a penalty there would run into the end of the message.
    const std::vector<Case> cases = {
        { false, false, "", "onDeath 0 100" },
        { false, true, B().u8(40).bytes(), "onDeath 0 40" },
        { true, false, B().u8(2).bytes(), "onDeath 2 100" },
        // A death of another type has no penalty byte.
        { true, true, B().u8(1).bytes(), "onDeath 1 100" },
        { true, true, B().u8(0).u8(70).bytes(), "onDeath 0 70" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // The flag stays set after a death, so it is cleared for the next row to prove its own.
        session().dead = false;
        m_game.setFeature(Proto::feature(Proto::FeatureDeathType), c.deathType);
        m_game.setFeature(Proto::feature(Proto::FeaturePenalityOnDeath), c.penalty);
        const InputMessagePtr msg = parse(B().opcode(40).raw(c.body));
        EXPECT_EQ(msg->getUnreadSize(), 0);
        EXPECT_TRUE(session().dead);
        EXPECT_EQ(takeEvents(), (std::vector<std::string> { c.event }));
    }
}

TEST_F(ProtocolDispatchTest, DefenceTrainingStartsARoundWithAChoiceFromOneToThree)
{
    // The choice may differ from round to round, so its range is checked, after the last round.
    // The event list must hold one true for each of the 20 messages.
    for (int i = 0; i < 20; ++i)
        parse(B().opcode(185));
    EXPECT_GE(session().defTrainingChoice, 1);
    EXPECT_LE(session().defTrainingChoice, 3);
    EXPECT_EQ(session().defTrainingEvents, std::vector<bool>(20, true));
}
