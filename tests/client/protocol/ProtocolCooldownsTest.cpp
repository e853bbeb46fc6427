// The combat-technique messages: the Skivane switch and cooldown, spell cooldowns with the combo
// answer, technique descriptions with the Dulvar passive, and the small technique messages.
#include "client/protocol/ProtocolPlayerFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

class ProtocolCooldownsTest : public ProtocolPlayerFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolPlayerFixture::SetUp());
        // The tenth argument is a table, so the handler joins it into a comma-separated string
        // that can be compared as text. The number of arguments is recorded first, which would
        // reveal an added or a dropped one.
        run("function g_game.onReceiveTechniqueInfo(...)\n"
            "  local args = { ... }\n"
            "  record('onReceiveTechniqueInfo', select('#', ...), args[1], args[2], args[3], args[4], args[5], args[6], args[7],\n"
            "    args[8], args[9], table.concat(args[10], ','))\n"
            "end");
        // Events recorded during set-up would otherwise show up in the first check of a test.
        takeEvents();
    }

    // Only f, h and the list vary, being the fields the tests turn on. The fixed numbers differ
    // from one another, so two swapped fields would show in the recorded event.
    static B technique(uint8_t f, uint8_t h, const std::vector<uint16_t>& list)
    {
        B b;
        b.opcode(62).string("Kick").u32(1).u32(4000000000u).u8(3).u32(4).u8(5).u8(f).u8(7).u8(h).u8(static_cast<uint8_t>(list.size()));
        for (uint16_t value : list)
            b.u16(value);
        return b;
    }
};

} // namespace

TEST_F(ProtocolCooldownsTest, TheSkivaneStateGoesToTheSessionAsAFlag)
{
    struct Case {
        uint8_t state;
        bool on;
    };
    // Any state but 0 counts as on, which the 7 checks.
    for (const Case& c : std::vector<Case> { { 0, false }, { 1, true }, { 7, true } }) {
        SCOPED_TRACE(int(c.state));
        // The session keeps appending its calls, so the list is emptied to leave just the one of
        // this case.
        FakeServerSession::playerSide().skivaneCalls.clear();
        EXPECT_TRUE(parsedWhole(B().opcode(55).u8(c.state)));
        EXPECT_EQ(FakeServerSession::playerSide().skivaneCalls, (std::vector<bool> { c.on }));
        EXPECT_EQ(takeEvents(), (std::vector<std::string> { std::string("onSkivaneChange ") + (c.on ? "true" : "false") }));
    }
}

TEST_F(ProtocolCooldownsTest, TheSkivaneCooldownIsStoredOnThePlayerAndToldEveryTime)
{
    // The second round sends the same values again and still expects an event, so an unchanged
    // cooldown must not be filtered out.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(parsedWhole(B().opcode(56).u32(1500).u32(3000)));
        EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onSkivaneCooldownUpdate 1500 3000" }));
    }
    EXPECT_EQ(m_player->getSkivaneCooldownFirst(), 1500);
    EXPECT_EQ(m_player->getSkivaneCooldownSecond(), 3000);
    // The second number is missing. The stored 1500 must not become 1, so both numbers have to be
    // read before either is stored.
    parse(B().opcode(56).u32(1));
    EXPECT_TRUE(endedEarly());
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(m_player->getSkivaneCooldownFirst(), 1500);
}

TEST_F(ProtocolCooldownsTest, SpellCooldownsRaiseTheComboAnswerOnlyWhenItFollowsWithTrueFirst)
{
    struct Case {
        const char* name;
        B message;
        std::vector<std::string> events;
    };
    // The byte after the two numbers says whether a combo answer follows, and any value but 0
    // means yes. The first argument of the answer is true in both combo cases; the flag between
    // its two numbers becomes a boolean, so 0 gives false and 2 gives true.
    const std::vector<Case> cases = {
        { "no combo: nine bytes", B().opcode(164).u32(10).u32(4000000000u).u8(0), { "onSpellCooldown 10 4000000000" } },
        { "combo byte 5", B().opcode(164).u32(10).u32(20).u8(5).u32(30).u8(0).u32(40),
            { "onSpellCooldown 10 20", "onComboQueueResponse true 30 false 40" } },
        { "combo with flag 2", B().opcode(164).u32(1).u32(2).u8(1).u32(3).u8(2).u32(4),
            { "onSpellCooldown 1 2", "onComboQueueResponse true 3 true 4" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(parsedWhole(c.message));
        EXPECT_EQ(takeEvents(), c.events);
    }
    // One byte of opcode, then two u32 and the combo byte, 4 + 4 + 1 = 9: nothing follows when the
    // combo byte is 0.
    EXPECT_EQ(cases[0].message.size(), 1u + 9u);

    // The combo part cut short: the cooldown was already told.
    parse(B().opcode(164).u32(10).u32(20).u8(1).u32(30).u8(1));
    EXPECT_TRUE(endedEarly());
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onSpellCooldown 10 20" }));
}

TEST_F(ProtocolCooldownsTest, TechniqueInfoPassesItsFieldsAndListAndTechnique52SetsTheDulvarPassive)
{
    struct Case {
        const char* name;
        bool before;
        uint8_t f;
        uint8_t h;
        std::vector<uint16_t> list;
        bool after;
    };
    // With f 52 the passive becomes true for h 1 and false for h 2. With f 51 it keeps its earlier
    // value, even for h 1.
    const std::vector<Case> cases = {
        { "52 with h 1 sets it", false, 52, 1, { 100, 65535 }, true },
        { "52 with h 2 clears it", true, 52, 2, {}, false },
        { "51 leaves it set", true, 51, 0, { 7 }, true },
        { "51 leaves it clear", false, 51, 1, { 7 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For technique 52 the start value is the opposite of the expected one, so the result can
        // only come from the message.
        m_player->setTenTimesDulvarPassive(c.before);
        EXPECT_TRUE(parsedWhole(technique(c.f, c.h, c.list)));
        // Builds the same text as the join in the script handler: 100 and 65535 become 100,65535,
        // and an empty list leaves the event ending in a space.
        std::string list;
        for (uint16_t value : c.list)
            list += (list.empty() ? "" : ",") + std::to_string(value);
        EXPECT_EQ(takeEvents(),
            (std::vector<std::string> {
                "onReceiveTechniqueInfo 10 Kick 1 4000000000 3 4 5 " + std::to_string(c.f) + " 7 " + std::to_string(c.h) + " " + list }));
        EXPECT_EQ(m_player->isTenTimesDulvarPassive(), c.after);
    }

    // A list count beyond the message ends in the read error before the callback.
    m_log.clear();
    // Cutting one byte leaves half of the only u16 in the list, so the count of 1 can't be met.
    parse(technique(52, 1, { 1 }).bytes().substr(0, technique(52, 1, { 1 }).size() - 1));
    EXPECT_TRUE(endedEarly());
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(ProtocolCooldownsTest, TheSmallTechniqueMessagesPassTheirTwoFields)
{
    struct Case {
        const char* name;
        B message;
        std::string event;
    };
    const std::vector<Case> cases = {
        { "cancel cooldown", B().opcode(63).u8(4).u8(255), "onCancelCooldown 4 255" },
        { "entitle technique", B().opcode(69).u16(65535).u32(4000000000u), "onEntitleTechnique 65535 4000000000" },
        { "spell stack", B().opcode(71).u8(1).u8(2), "onChangeSpellStack 1 2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(parsedWhole(c.message));
        EXPECT_EQ(takeEvents(), (std::vector<std::string> { c.event }));
        // Empties the log so that the check after the shortened message sees only what that
        // message caused.
        m_log.clear();
        // Without its last byte the second field is incomplete, and the callback must not run with
        // the first one alone.
        parse(c.message.bytes().substr(0, c.message.size() - 1));
        EXPECT_TRUE(endedEarly());
        EXPECT_TRUE(takeEvents().empty());
    }
}
