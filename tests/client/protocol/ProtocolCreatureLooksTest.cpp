// Messages that change how a known creature looks or is marked, read into creatures on g_map.
#include "client/protocol/ProtocolWorldFixture.h"

#include <limits>

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// Holds one known monster on g_map and checks how single server messages change its looks. Each
// test builds message bytes, has the protocol read them and then reads the result back from
// m_monster, from the session's events or from the log. Most tests send the same message again for
// kUnknown, an id that is not placed on the map, to show that its fields are read without touching
// the known creature. SetUp has to place the monster before a message can name it.
class ProtocolCreatureLooksTest : public ProtocolWorldFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from here at once, so the monster is not
        // placed in a world that was not built.
        ASSERT_NO_FATAL_FAILURE(ProtocolWorldFixture::SetUp());
        m_monster = place<Monster>(kKnown, Position(100, 100, 7), "Rat");
        // Cleared last, so the log checks of a test see what its own messages wrote and not what
        // building the world wrote.
        m_log.clear();
    }
    void TearDown() override
    {
        // The test's own reference goes before the base takes the world down, so it does not keep
        // the monster alive beyond that.
        m_monster = nullptr;
        ProtocolWorldFixture::TearDown();
    }

    // The tests place further monsters at kKnown + 1 up to kKnown + 5, so kUnknown has to stay
    // clear of that range.
    static constexpr uint32_t kKnown = 0x40000001;
    static constexpr uint32_t kUnknown = 0x40000099;
    stdext::shared_object_ptr<Monster> m_monster;
};

} // namespace

TEST_F(ProtocolCreatureLooksTest, TheMovementStepsBarFollowsItsValueOnTheLocalPlayerOnly)
{
    // Without a local player the value is read and dropped.
    EXPECT_TRUE(parsedWhole(B().opcode(54).u16(1)));
    // The same opcode has an effect from here on, because there is now a local player to carry the
    // flag.
    const LocalPlayerPtr player = localPlayer(7);
    // The 0 in the middle switches the bar off again, so 65535 has to switch it on by itself and
    // cannot pass on what the first value left behind.
    for (const auto& [value, shown] : std::vector<std::pair<uint16_t, bool>> { { 1, true }, { 0, false }, { 65535, true } }) {
        SCOPED_TRACE(value);
        EXPECT_TRUE(parsedWhole(B().opcode(54).u16(value)));
        EXPECT_EQ(player->isMovementStepsBarShown(), shown);
    }
}

TEST_F(ProtocolCreatureLooksTest, TheAttackTargetIsReplacedByAKnownCreatureOnly)
{
    const auto other = place<Monster>(kKnown + 1, Position(101, 100, 7));
    // The target is set directly, so the unknown id below has something it could wrongly replace
    // or reset.
    m_game.setAttackingCreature(other);
    EXPECT_TRUE(parsedWhole(B().opcode(61).u32(kUnknown)));
    EXPECT_EQ(FakeServerSession::events().getAttackingCreature(), other);
    // The known id replaces the target that survived the unknown one, which shows that the message
    // does work when the lookup succeeds.
    EXPECT_TRUE(parsedWhole(B().opcode(61).u32(kKnown)));
    EXPECT_EQ(FakeServerSession::events().getAttackingCreature(), m_monster);
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolCreatureLooksTest, TheDisconnectedMarkIsAnyNonZeroFlag)
{
    // 200 shows that the flag is tested against zero and not compared with 1. The 0 before it
    // resets the mark, so the last row is a real change.
    for (const auto& [flag, disconnected] : std::vector<std::pair<uint8_t, bool>> { { 1, true }, { 0, false }, { 200, true } }) {
        SCOPED_TRACE(int(flag));
        EXPECT_TRUE(parsedWhole(B().opcode(74).u32(kKnown).u8(flag)));
        EXPECT_EQ(m_monster->isDisconnected(), disconnected);
    }
    EXPECT_TRUE(parsedWhole(B().opcode(74).u32(kUnknown).u8(1)));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolCreatureLooksTest, TheColourShaderByKindAndPulsingAndKindsAboveFourChangeNothing)
{
    struct Case {
        uint8_t kind;
        uint8_t pulsing;
        std::string shader;
    };
    // Any non-zero pulsing byte counts, as the 5 for kind 2 shows. Kind 3 has one shader for both
    // pulsing values, and kind 0 clears the name even with pulsing set.
    const std::vector<Case> cases = {
        { 1, 1, "PulsingRed" },
        { 1, 0, "SolidRed" },
        { 2, 5, "PulsingBlue" },
        { 2, 0, "SolidBlue" },
        { 3, 1, "SolidLightBlue" },
        { 3, 0, "SolidLightBlue" },
        { 4, 1, "PulsingGreen" },
        { 4, 0, "SolidGreen" },
        { 0, 1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << int(c.pulsing));
        // A name outside the table is set before each case, so a message that changed nothing
        // fails in every row, also in the one that expects an empty name.
        m_monster->setShader("before");
        EXPECT_TRUE(parsedWhole(B().opcode(82).u32(kKnown).u8(c.kind).u8(c.pulsing)));
        EXPECT_EQ(m_monster->getShaderName(), c.shader);
    }
    m_monster->setShader("SolidRed");
    // 5 is the first kind past the known ones and 255 the last a byte can hold. Pulsing is 1 here,
    // so a kind wrongly taken for 1 would show as PulsingRed instead of the SolidRed set above.
    for (const uint8_t kind : { uint8_t(5), uint8_t(9), uint8_t(255) }) {
        EXPECT_TRUE(parsedWhole(B().opcode(82).u32(kKnown).u8(kind).u8(1)));
        EXPECT_EQ(m_monster->getShaderName(), "SolidRed") << int(kind);
    }
    EXPECT_TRUE(parsedWhole(B().opcode(82).u32(kUnknown).u8(1).u8(1)));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolCreatureLooksTest, TheProgressBarKeepsItsStyleByteAndOnlyStyleOneIsBlue)
{
    struct Case {
        uint8_t shown, value, style;
        uint16_t offsetX, offsetY;
        bool blue;
        Point offset;
    };
    // The offsets travel as unsigned 16 bit values and are taken as signed: 65535 becomes -1 and
    // 32768 becomes -32768, while 32767 stays as it is. The last row has shown 0 and still expects
    // its value, style and offset to be stored.
    const std::vector<Case> cases = {
        { 1, 55, 1, 3, 4, true, Point(3, 4) },
        { 1, 100, 2, 0, 0, false, Point(0, 0) },
        { 7, 0, 0, 65535, 32768, false, Point(-1, -32768) },
        { 0, 10, 255, 32767, 1, false, Point(32767, 1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        EXPECT_TRUE(parsedWhole(B().opcode(83).u32(kKnown).u8(c.shown).u8(c.value).u8(c.style).u16(c.offsetX).u16(c.offsetY)));
        // Shown is any non-zero byte, so the 7 in the third row counts as shown.
        EXPECT_EQ(m_monster->isProgressBarShown(), c.shown != 0);
        EXPECT_EQ(m_monster->getProgressBarValue(), c.value);
        EXPECT_EQ(m_monster->getProgressBarStyle(), c.style);
        EXPECT_EQ(m_monster->isProgressBarBlue(), c.blue);
        EXPECT_EQ(m_monster->getProgressBarOffset(), c.offset);
    }
    EXPECT_TRUE(parsedWhole(B().opcode(83).u32(kUnknown).u8(1).u8(1).u8(1).u16(1).u16(1)));
}

TEST_F(ProtocolCreatureLooksTest, ATextureEffectLightsItsCreatureInItsOwnColourOrWhite)
{
    struct Case {
        uint16_t effect;
        uint8_t color;
    };
    // The first seven effects have a colour of their own. 0, 2 and 4 lie among them and 17 just
    // past the highest, and these fall back to 215.
    const std::vector<Case> cases = {
        { 1, 16 },
        { 3, 162 },
        { 5, 144 },
        { 8, 150 },
        { 12, 76 },
        { 15, 118 },
        { 16, 169 },
        { 0, 215 },
        { 2, 215 },
        { 4, 215 },
        { 17, 215 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        // The light is worked out by a static function from the effect number alone, so neither a
        // message nor a creature is needed here.
        const Light light = ProtocolGame::textureEffectLight(c.effect);
        EXPECT_EQ(light.intensity, 2);
        EXPECT_EQ(light.color, c.color);
    }
}

// The pictures of texture effects need a GL context, which this test has not: the creature
// names the picture it was asked for, and the message is read whole around the two unused fields.
TEST_F(ProtocolCreatureLooksTest, ATextureEffectMessageHandsItsEffectToAKnownCreatureOnly)
{
    // The 12 in the logged path is the effect from the message, which shows that the number
    // reached the creature. The 9 and the 0xFFFFFFFF fill the two unused fields.
    EXPECT_TRUE(parsedWhole(B().opcode(129).u32(kKnown).u16(12).u8(9).u32(0xFFFFFFFF).u64(2500)));
    EXPECT_TRUE(m_log.contains("TextureEffect with id 12 does not exist. File path: /images/game/textureeffects/12")) << m_log.text();
    // The line about the missing picture would otherwise still be in the log when the unknown
    // creature is checked for error lines.
    m_log.clear();
    EXPECT_TRUE(parsedWhole(B().opcode(129).u32(kUnknown).u16(3).u8(0).u32(0).u64(std::numeric_limits<uint64_t>::max())));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolCreatureLooksTest, MarksCarryACountBeforeVersion1035AndOneMarkFromIt)
{
    const auto second = place<Monster>(kKnown + 1, Position(101, 100, 7));
    // 1034 is the last version with a count byte in front of the marks.
    m_game.setClientVersion(1034);
    // Three marks, the middle one for an unknown id. The third still lands on the second monster,
    // so the unknown mark's kind and colour bytes were read and the loop went on. Kind 2 sets the
    // static square and kind 1 the timed one.
    EXPECT_TRUE(parsedWhole(B().opcode(147).u8(3).u32(kKnown).u8(2).u8(30).u32(kUnknown).u8(2).u8(30).u32(kKnown + 1).u8(1).u8(40)));
    EXPECT_TRUE(m_monster->hasStaticSquare());
    EXPECT_EQ(m_monster->getStaticSquareColor(), Color::from8bit(30));
    EXPECT_TRUE(second->hasTimedSquare());
    EXPECT_EQ(second->getTimedSquareColor(), Color::from8bit(40));
    EXPECT_TRUE(m_log.contains("could not get creature\n"));
    EXPECT_TRUE(m_log.contains("ProtocolGame::parseCreaturesMark"));

    m_game.setClientVersion(1035);
    // From 1035 the id follows the opcode directly. Kind 0 with colour 255 takes away the static
    // square that the first message set.
    EXPECT_TRUE(parsedWhole(B().opcode(147).u32(kKnown).u8(0).u8(255)));
    EXPECT_FALSE(m_monster->hasStaticSquare());
    m_game.setClientVersion(1200);
    // A timed mark in colour 255 is shown, not hidden.
    EXPECT_TRUE(parsedWhole(B().opcode(147).u32(kKnown).u8(1).u8(255)));
    EXPECT_TRUE(m_monster->hasTimedSquare());
    EXPECT_EQ(m_monster->getTimedSquareColor(), Color::from8bit(255));
}

TEST_F(ProtocolCreatureLooksTest, ShortMarksKeepTheMarksBeforeTheShortOne)
{
    m_game.setClientVersion(1000);
    // The count promises two marks, but the second ends before its colour byte.
    parse(B().opcode(147).u8(2).u32(kKnown).u8(2).u8(30).u32(kKnown).u8(2));
    EXPECT_TRUE(m_log.contains("InputMessage eof reached"));
    // The square comes from the first mark: each mark is applied as soon as it is read, not after
    // the whole list.
    EXPECT_TRUE(m_monster->hasStaticSquare());
}

TEST_F(ProtocolCreatureLooksTest, TheLevelTextTakesTheBlueFontOnlyForBlue)
{
    struct Case {
        std::string message;
        std::string text;
        std::string font;
    };
    // The byte after the id tells whether a text follows: with 0 the message ends there and the
    // text is cleared. The font depends on the exact text, so "blue" in small letters gets the red
    // one.
    const std::vector<Case> cases = {
        { B().opcode(153).u32(kKnown).u8(1).string("BLUE").bytes(), "BLUE", "creature-name-font-blue" },
        { B().opcode(153).u32(kKnown).u8(1).string("blue").bytes(), "blue", "creature-name-font-red" },
        { B().opcode(153).u32(kKnown).u8(2).string("Lv. 30").bytes(), "Lv. 30", "creature-name-font-red" },
        { B().opcode(153).u32(kKnown).u8(0).bytes(), "", "creature-name-font-red" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_map.setLight(Light());
        // Another message follows in the same buffer. If the level text took a byte too many or
        // too few, that second message would be read from the wrong place.
        const InputMessagePtr msg = parse(c.message + thenLight());
        EXPECT_EQ(msg->getUnreadSize(), 0);
        EXPECT_EQ(m_monster->getLevelText().getText(), c.text);
        EXPECT_EQ(m_monster->getLevelTextFontName(), c.font);
    }
    EXPECT_TRUE(parsedWhole(B().opcode(153).u32(kUnknown).u8(1).string("BLUE")));
    // The text is still empty from the last row, so the "BLUE" for the unknown id did not reach
    // the known monster.
    EXPECT_EQ(m_monster->getLevelText().getText(), "");
}

TEST_F(ProtocolCreatureLooksTest, TheLevelTextLockHidesLevelsOfThatExactNameOnThePlayersFloorInRange)
{
    // Without a local player nothing happens.
    EXPECT_TRUE(parsedWhole(B().opcode(154).string("Rat").u8(0)));
    EXPECT_FALSE(m_monster->isHideLevel());

    // The player's position decides which floor and which squares the lock covers.
    const LocalPlayerPtr player = localPlayer(3);
    g_map.addThing(player, Position(100, 102, 7), -1);
    // Five squares left of the player and seven up, so inside the range on both axes.
    const auto near = place<Monster>(kKnown + 1, Position(95, 95, 7), "Rat");
    const auto below = place<Monster>(kKnown + 2, Position(100, 100, 8), "Rat");
    // The aware range reaches 12 squares left and 10 up.
    const auto far = place<Monster>(kKnown + 3, Position(87, 102, 7), "Rat");
    // This name differs in case and the next one by a trailing space, so both show that the names
    // are compared exactly.
    const auto lower = place<Monster>(kKnown + 4, Position(101, 100, 7), "rat");
    const auto longer = place<Monster>(kKnown + 5, Position(102, 100, 7), "Rat ");

    EXPECT_TRUE(parsedWhole(B().opcode(154).string("Rat").u8(0)));
    EXPECT_TRUE(m_monster->isHideLevel());
    EXPECT_TRUE(near->isHideLevel());
    EXPECT_FALSE(below->isHideLevel());
    // 100 - 87 is 13 squares to the left, one more than the range reaches.
    EXPECT_FALSE(far->isHideLevel());
    EXPECT_FALSE(lower->isHideLevel());
    EXPECT_FALSE(longer->isHideLevel());

    // Byte 0 hid the levels and the non-zero 4 shows them again, for the same creatures.
    EXPECT_TRUE(parsedWhole(B().opcode(154).string("Rat").u8(4)));
    EXPECT_FALSE(m_monster->isHideLevel());
    EXPECT_FALSE(near->isHideLevel());
}
