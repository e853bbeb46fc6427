// The party and team messages handed to the scripts with their reordered fields, and the
// direction arrow at the player that the angle message moves and the switch shows or hides.
#include "client/protocol/ProtocolPlayerFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// Adds the recording of the arrow's script field to the player fixture, so the tests can see the
// arrow's event in one list with the g_game handlers and check their order.
class ProtocolPartyTest : public ProtocolPlayerFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolPlayerFixture::SetUp());
        watchPlayer({ "onDirectionArrowChange" });
        // Drops what the setup itself recorded, so that a test's first takeEvents returns only its
        // own events.
        takeEvents();
    }
};

} // namespace

// Each message is parsed twice, once whole and once without its last byte. The second pass shows
// that the callback waits for the last field.
TEST_F(ProtocolPartyTest, EachPartyMessageRaisesItsCallbackOnceWithItsFieldsAndNothingWhenCutShort)
{
    struct Case {
        const char* name;
        B message;
        std::string event;
    };
    // The small numbers name the wire positions, so the reordering can be read off: fields 2 and 3
    // leave their places and come after 11. The wide values show that 4294967295 reaches the
    // script as a positive number and not as -1. An empty text leaves two spaces in a row in the
    // event.
    const std::vector<Case> cases = {
        { "member information: b and c go last",
            B().opcode(57).u8(1).u8(2).u32(3).u32(4).u32(5).u32(6).u32(7).u32(8).string("x").u32(9).u32(10).u8(11),
            "onPlayerOfPartyInfo 1 4 5 6 7 8 x 9 10 11 2 3" },
        { "member information with the widest values",
            B().opcode(57).u8(255).u8(254).u32(4294967295u).u32(4000000000u).u32(0).u32(0).u32(0).u32(0).string("").u32(0).u32(0).u8(0),
            "onPlayerOfPartyInfo 255 4000000000 0 0 0 0  0 0 0 254 4294967295" },
        { "party window", B().opcode(58).u8(3).u16(65535), "onOperatePartyWindow 3 65535" },
        { "team fight status in wire order",
            B().opcode(72).u8(1).u32(2).u16(3).u16(4).u16(5).u16(6).u32(7).u32(8).u32(9).u32(4000000000u).u16(11),
            "onTeamFightEventStatusChange 1 2 3 4 5 6 7 8 9 4000000000 11" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(parsedWhole(c.message));
        EXPECT_EQ(takeEvents(), (std::vector<std::string> { c.event }));
        // endedEarly searches the whole log, so it must hold nothing but the cut message that
        // follows.
        m_log.clear();
        parse(c.message.bytes().substr(0, c.message.size() - 1));
        EXPECT_TRUE(endedEarly());
        EXPECT_TRUE(takeEvents().empty());
    }
}

// The flag only chooses the callback: 0 is retargeting and the other tested values, 1 and 7, mean
// the party. The callback comes before the arrow's event, and the arrow's event is raised even
// when the angle stays at 270.
TEST_F(ProtocolPartyTest, TheAngleMessageTellsPartyOrRetargetingAndAlwaysMovesTheArrow)
{
    struct Case {
        const char* name;
        uint8_t partyFlag;
        uint16_t angle;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        { "party member", 1, 90, { "onPartyAngleAndDistance 90 12 Ann", "onDirectionArrowChange 90" } },
        { "any non-zero flag", 7, 180, { "onPartyAngleAndDistance 180 12 Ann", "onDirectionArrowChange 180" } },
        { "retargeted creature", 0, 270, { "onRetargetingAngleAndDistance 270 12 Ann", "onDirectionArrowChange 270" } },
        { "the same angle again", 0, 270, { "onRetargetingAngleAndDistance 270 12 Ann", "onDirectionArrowChange 270" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(parsedWhole(B().opcode(59).u16(c.angle).u32(12).u8(c.partyFlag).string("Ann")));
        EXPECT_EQ(takeEvents(), c.events);
        EXPECT_EQ(m_player->getDirectionArrowAngle(), c.angle);
    }
    // Cut short in the text: no callback and the arrow stays.
    parse(B().opcode(59).u16(45).u32(12).u8(1).u16(5).raw("An"));
    EXPECT_TRUE(endedEarly());
    EXPECT_TRUE(takeEvents().empty());
    // The angle 45 stood complete in the cut message, but the text announced 5 characters and held
    // 2. The arrow keeps the 270 of the last case.
    EXPECT_EQ(m_player->getDirectionArrowAngle(), 270);
}

TEST_F(ProtocolPartyTest, TheArrowSwitchTestsTheWholeSixteenBitValue)
{
    struct Case {
        uint16_t value;
        bool shown;
    };
    // 256 is the telling value: its low byte is 0, so a switch that looked at one byte only would
    // hide the arrow. The zeros come after a shown arrow, which makes the hiding visible.
    for (const Case& c : std::vector<Case> { { 1, true }, { 0, false }, { 256, true }, { 65535, true }, { 0, false } }) {
        SCOPED_TRACE(c.value);
        EXPECT_TRUE(parsedWhole(B().opcode(70).u16(c.value)));
        EXPECT_EQ(m_player->isShowingDirectionArrow(), c.shown);
    }
    // The arrow's change event belongs to the angle; showing or hiding the arrow raises none.
    EXPECT_TRUE(takeEvents().empty());
}
