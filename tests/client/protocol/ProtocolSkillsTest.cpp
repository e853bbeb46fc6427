// The skill list by the features that widen its fields, the base levels with their callback,
// the double fields, and the two summaries with the player's bonus table they replace.
#include "client/things/GameConfig.h"
#include "client/protocol/ProtocolPlayerFixture.h"
#include "client/session/Game.h"

#include <array>

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// The numbers are the feature ids that the test names and case labels quote.
constexpr auto kBaseSkills = static_cast<Kzn::GameFeature>(9);
constexpr auto kSkillsU16 = static_cast<Kzn::GameFeature>(29);
constexpr auto kBaseSkillsU16 = static_cast<Kzn::GameFeature>(53);

// One skill as the tests think of it, with every field filled in. Which fields reach the wire, and
// how wide, is decided by skillsMessage from the features on at that moment.
struct SkillRecord {
    uint16_t level = 0;
    uint16_t baseLevel = 0;
    uint8_t percent = 0;
    // Hundredths of a percent.
    int32_t precision = 0;
};

// Reads the global feature switches while it builds, so features have to be set before the call or
// the bytes won't match what the parser expects.
B skillsMessage(const std::array<SkillRecord, 7>& skills)
{
    B b;
    b.opcode(161);
    for (const SkillRecord& s : skills) {
        // Without the wide level the value is cut to its low byte, so callers keep levels under
        // 256 unless feature 29 is on.
        if (g_gameConfig.getFeature(kSkillsU16))
            b.u16(s.level);
        else
            b.u8(static_cast<uint8_t>(s.level));
        // The width of the base level matters only when the field exists at all, so feature 53 is
        // looked at inside the check for feature 9.
        if (g_gameConfig.getFeature(kBaseSkills)) {
            if (g_gameConfig.getFeature(kBaseSkillsU16))
                b.u16(s.baseLevel);
            else
                b.u8(static_cast<uint8_t>(s.baseLevel));
        }
        // The double field takes five bytes, one for the number of decimals and four for the
        // value. With two decimals, 1250 stands for 12.5.
        b.u8(s.percent).doubleField(2, s.precision);
    }
    return b;
}

std::array<SkillRecord, 7> someSkills(uint16_t levelBase, uint16_t baseBase)
{
    std::array<SkillRecord, 7> skills;
    for (int i = 0; i < 7; ++i)
        skills[i] = { static_cast<uint16_t>(levelBase + i), static_cast<uint16_t>(baseBase + i), static_cast<uint8_t>(10 + i), 1250 * i };
    return skills;
}

class ProtocolSkillsTest : public ProtocolPlayerFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolPlayerFixture::SetUp());
        watchPlayer({ "onSkillChange", "onBaseSkillChange" });
        // The summaries hand tables to scripts; dump flattens them to text so they can be compared
        // as one recorded line.
        run("function g_game.onParseBonusesSummary(skills, b, a) record('bonuses', dump(skills), dump(b), dump(a)) end\n"
            "function g_game.onParseJewelrySummary(values, total) record('jewelry', dump(values), total) end");
        // Drops whatever was recorded during set-up, so each test starts with an empty event list.
        takeEvents();
    }
    void setFeatures(const std::vector<Kzn::GameFeature>& features)
    {
        // All three are switched off before the wanted ones go on, since a loop over cases would
        // otherwise carry features from one case into the next.
        for (Kzn::GameFeature f : { kBaseSkills, kSkillsU16, kBaseSkillsU16 })
            m_game.setFeature(f, false);
        for (Kzn::GameFeature f : features)
            m_game.setFeature(f, true);
    }
};

} // namespace

TEST_F(ProtocolSkillsTest, SkillRecordsAreLaidOutByFeatures29And9And53)
{
    struct Case {
        const char* name;
        std::vector<Kzn::GameFeature> features;
        // Bytes of one record after the opcode.
        size_t recordSize;
        uint16_t levelBase;
        uint16_t baseBase;
        // The base levels the player holds afterwards.
        uint16_t storedBaseBase;
    };
    // The sum in each case lists level, base level if present, percent, then the five-byte double
    // field. With no features a record is 7 bytes and the message 1 + 7 * 7 = 50; with all three
    // it is 10 bytes and 71. Levels and base levels of 300 and 400 don't fit in one byte, so they
    // show that both bytes are read. Where feature 9 is off, the base 90 never reaches the wire
    // and the player's base equals the level.
    const std::vector<Case> cases = {
        { "none: u8 level, base is the level", {}, 1 + 1 + 5, 40, 90, 40 },
        { "29: u16 level", { kSkillsU16 }, 2 + 1 + 5, 300, 90, 300 },
        { "9: u8 base level", { kBaseSkills }, 1 + 1 + 1 + 5, 40, 30, 30 },
        { "9 and 53: u16 base level", { kBaseSkills, kBaseSkillsU16 }, 1 + 2 + 1 + 5, 40, 400, 400 },
        { "29 and 9: u16 level, u8 base level", { kSkillsU16, kBaseSkills }, 2 + 1 + 1 + 5, 300, 30, 30 },
        { "29, 9 and 53", { kSkillsU16, kBaseSkills, kBaseSkillsU16 }, 2 + 2 + 1 + 5, 300, 400, 400 },
        { "53 alone changes nothing", { kBaseSkillsU16 }, 1 + 1 + 5, 40, 90, 40 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setFeatures(c.features);
        m_player = localPlayer(kPlayerId);
        const B message = skillsMessage(someSkills(c.levelBase, c.baseBase));
        // Checks the builder itself first, so a layout mistake in the test isn't taken for one in
        // the parser.
        EXPECT_EQ(message.size(), 1 + 7 * c.recordSize);
        EXPECT_TRUE(parsedWhole(message));
        for (int skill = 0; skill < 7; ++skill) {
            SCOPED_TRACE(skill);
            EXPECT_EQ(m_player->getSkillLevel(skill), c.levelBase + skill);
            EXPECT_EQ(m_player->getSkillBaseLevel(skill), c.storedBaseBase + skill);
            EXPECT_EQ(m_player->getSkillLevelPercent(skill), 10 + skill);
            // The wire value is 1250 * skill with two decimals, which is 12.5 * skill.
            EXPECT_DOUBLE_EQ(m_player->getPrecisionSkillPercent(skill), 12.5 * skill);
        }
    }
}

TEST_F(ProtocolSkillsTest, EachSkillTellsItsChangeThenItsBaseLevelOnlyWhenTheBaseDiffers)
{
    setFeatures({ kBaseSkills });
    std::array<SkillRecord, 7> skills = someSkills(40, 30);
    EXPECT_TRUE(parsedWhole(skillsMessage(skills)));
    const char* precisions[] = { "0", "12.5", "25", "37.5", "50", "62.5", "75" };
    // Each skill raises its pair of events before the next skill is handled. The new values come
    // first and the old ones after them; the old ones are -1 because the player had no skills yet.
    std::vector<std::string> expected;
    for (int i = 0; i < 7; ++i) {
        expected.push_back("onSkillChange " + std::to_string(i) + " " + std::to_string(40 + i) + " " + std::to_string(10 + i) + " "
            + precisions[i] + " -1 -1 -1");
        expected.push_back("onBaseSkillChange " + std::to_string(i) + " " + std::to_string(30 + i) + " -1");
    }
    EXPECT_EQ(takeEvents(), expected);

    // The same skills again: nothing.
    EXPECT_TRUE(parsedWhole(skillsMessage(skills)));
    EXPECT_TRUE(takeEvents().empty());

    // Only the base level of skill 3 moves.
    skills[3].baseLevel = 70;
    EXPECT_TRUE(parsedWhole(skillsMessage(skills)));
    // The arguments are the skill, the new base level and the old one, 33 from someSkills. The
    // level, percent and precision of skill 3 are the same, so onSkillChange stays silent.
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onBaseSkillChange 3 70 33" }));

    // Without feature 9 the base follows the level.
    setFeatures({});
    // Skill 3 already has base level 70 from the step before. Raising its level to 70 makes the
    // derived base equal to the stored one, so it is the one skill without a base event.
    skills[3].level = 70;
    EXPECT_TRUE(parsedWhole(skillsMessage(skills)));
    std::vector<std::string> bases = takeEvents();
    // Skill 3 also raises onSkillChange, as its level goes from 43 to 70; only the base events are
    // of interest here.
    std::erase_if(bases, [](const std::string& e) { return !e.starts_with("onBaseSkillChange"); });
    // Six skills move from 30 + i to 40 + i, while skill 3 stays at 70.
    EXPECT_EQ(bases.size(), 6u);
    EXPECT_EQ(bases.front(), "onBaseSkillChange 0 40 30");
    EXPECT_EQ(m_player->getSkillBaseLevel(3), 70);
}

TEST_F(ProtocolSkillsTest, ACutShortSkillListKeepsTheSkillsBeforeTheBrokenRecord)
{
    // The offsets below count on 7-byte records, which need these features off.
    setFeatures({});
    const std::string whole = skillsMessage(someSkills(40, 0)).bytes();
    // Three whole records and half of the fourth.
    parse(whole.substr(0, 1 + 3 * 7 + 3));
    EXPECT_TRUE(endedEarly());
    // Records are stored one by one as they are read. The level of the fourth was in the bytes,
    // yet it stays at -1, so a record is applied only after its double field has been read.
    EXPECT_EQ(m_player->getSkillLevel(2), 42);
    EXPECT_EQ(m_player->getSkillLevel(3), -1);
    EXPECT_EQ(m_player->getSkillBaseLevel(3), -1);
}

TEST_F(ProtocolSkillsTest, DoubleFieldsAreTheRawValueLessTheBiasOverTheirPrecision)
{
    struct Case {
        uint8_t precision;
        uint32_t raw;
        double value;
    };
    // The value is (raw - 2147483647) / 10^precision: 1234 over 10^3 gives 1.234. A raw value of 0
    // gives the lowest result, and raw values above the bias need the unsigned 32-bit range.
    const std::vector<Case> cases = {
        { 2, 2147483647u + 200u, 2.0 },
        { 2, 2147483647u, 0.0 },
        { 0, 2147483647u - 5u, -5.0 },
        { 3, 2147483647u + 1234u, 1.234 },
        { 0, 0, -2147483647.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        B b;
        b.opcode(161);
        // These records are written by hand as a one-byte level, a percent and the double field,
        // the layout without features 9 and 29. All seven are alike, and the last is checked
        // because a slip in an earlier one would shift it.
        for (int i = 0; i < 7; ++i)
            b.u8(1).u8(0).u8(c.precision).u32(c.raw);
        EXPECT_TRUE(parsedWhole(b));
        EXPECT_DOUBLE_EQ(m_player->getPrecisionSkillPercent(6), c.value);
    }
}

TEST_F(ProtocolSkillsTest, TheBonusesSummaryReplacesThePlayersTableAndSortsNamedEntriesByKind)
{
    // Skill 9 is not in the message, so its bonus going back to 0 below proves that the table is
    // replaced and not merged.
    m_player->setBonuses({ { 9, 99.0f } });
    // Two counted lists follow the opcode: skill with value, then kind, value and name. Kind 24
    // goes to the second script argument and kind 23 to the third. The entry of kind 5 is still
    // read in full, or the last entry would start at the wrong byte. A repeated name keeps its
    // later value, so fire ends at 35 / 10 = 3.5.
    EXPECT_TRUE(parsedWhole(B().opcode(186)
                                .u8(3)
                                .u8(1)
                                .doubleField(1, 15)
                                .u8(4)
                                .doubleField(2, 25)
                                .u8(1)
                                .doubleField(1, 20)
                                .u8(4)
                                .u8(23)
                                .doubleField(1, 5)
                                .string("fire")
                                .u8(24)
                                .doubleField(2, 75)
                                .string("ice")
                                .u8(5)
                                .doubleField(0, 3)
                                .string("dropped")
                                .u8(23)
                                .doubleField(1, 35)
                                .string("fire")));
    // Skill 1 repeated keeps the later value; kind 5 is in neither table.
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "bonuses 1=2,4=0.25 ice=0.75 fire=3.5" }));
    EXPECT_FLOAT_EQ(m_player->getBonusSkill(1), 2.0f);
    EXPECT_FLOAT_EQ(m_player->getBonusSkill(4), 0.25f);
    EXPECT_EQ(m_player->getBonusSkill(9), 0.0f);

    // Values are narrowed to 32-bit floats.
    EXPECT_TRUE(parsedWhole(B().opcode(186).u8(1).u8(2).doubleField(1, 1).u8(0)));
    EXPECT_EQ(m_player->getBonusSkill(2), 0.1f);
    // Widened back to double, 0.1f is not the double 0.1, so this fails if the table ever stores
    // doubles.
    EXPECT_NE(static_cast<double>(m_player->getBonusSkill(2)), 0.1);
    takeEvents();

    // No skill entries empty the table.
    EXPECT_TRUE(parsedWhole(B().opcode(186).u8(0).u8(0)));
    // Three empty tables leave just the separators. The callback is raised even when both lists
    // are empty.
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "bonuses   " }));
    for (int skill = 0; skill < 7; ++skill)
        EXPECT_EQ(m_player->getBonusSkill(skill), 0.0f);
}

TEST_F(ProtocolSkillsTest, ACutShortNamedPartLeavesTheReplacedTableAndRaisesNothing)
{
    m_player->setBonuses({ { 9, 99.0f } });
    // The skill list is complete and the break comes in the second named entry, after its kind.
    // The table is therefore stored between the two lists, while the callback waits for the end of
    // the message.
    parse(B().opcode(186).u8(1).u8(3).doubleField(0, 7).u8(2).u8(23).doubleField(0, 1).string("a").u8(24));
    EXPECT_TRUE(endedEarly());
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(m_player->getBonusSkill(3), 7.0f);
    EXPECT_EQ(m_player->getBonusSkill(9), 0.0f);

    // Cut inside the skill entries: the old table stays.
    parse(B().opcode(186).u8(2).u8(5).doubleField(0, 1).u8(6));
    EXPECT_EQ(m_player->getBonusSkill(3), 7.0f);
    EXPECT_EQ(m_player->getBonusSkill(5), 0.0f);
}

TEST_F(ProtocolSkillsTest, TheJewelrySummaryPassesItsNamedValuesAndTheTotal)
{
    // The total is a field of its own after the entries and not their sum: the values sent are
    // 1.5, 0.5 and 2.5, and the total is 30 / 10 = 3. The second ring overwrites the first.
    EXPECT_TRUE(parsedWhole(B().opcode(187)
                                .u8(3)
                                .string("ring")
                                .doubleField(1, 15)
                                .string("amulet")
                                .doubleField(2, 50)
                                .string("ring")
                                .doubleField(1, 25)
                                .doubleField(1, 30)));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "jewelry amulet=0.5,ring=2.5 3" }));

    // No entries: an empty table and still the total.
    EXPECT_TRUE(parsedWhole(B().opcode(187).u8(0).doubleField(2, -125)));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "jewelry  -1.25" }));

    // The one entry is complete but the total is missing, which is enough to hold the callback
    // back.
    parse(B().opcode(187).u8(1).string("ring").doubleField(1, 15));
    EXPECT_TRUE(endedEarly());
    EXPECT_TRUE(takeEvents().empty());
}
