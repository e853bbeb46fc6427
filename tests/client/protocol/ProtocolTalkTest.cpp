// Speech, channel lists and server texts read by the protocol: each talk group's field, the
// channel lists kept or dropped, the text groups with the numbers they raise on g_map, the
// indicators, the two display settings and the throttle of the "no room" notice.
#include "framework/util/Color.h"

#include "client/objects/AnimatedText.h"
#include "client/protocol/MessageModeGroups.h"
#include "client/protocol/ProtocolTalkFixture.h"
#include "client/protocol/TextMessageThrottle.h"

#include <algorithm>
#include <set>

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// Parses talk, channel and text messages and follows each one to the places where it can show:
// calls on the fake session, script events, and animated texts on g_map. Modes are written as
// client modes and turned into server bytes by wire(), while expected calls name the client mode
// again. readWhole moves the script events into m_events, but after a bare parse they must be
// fetched with takeEvents. Calls and animated texts stay until drained or cleared. The throttle is
// shared by the whole process and depends on the fixture's clock, so it is reset around each test
// and time moves through advance().
constexpr auto kStatementIds = static_cast<Kzn::GameFeature>(45);
constexpr auto kSpeakerLevels = static_cast<Kzn::GameFeature>(46);
constexpr auto kChannelPlayerLists = static_cast<Kzn::GameFeature>(11);

// The server byte of a client mode; the tests write client modes.
uint8_t wire(uint8_t clientMode)
{
    // A mode without a server byte records a failure but still returns ModeInvalid, since a fatal
    // assertion cannot be used in a function that returns a value. The test then carries on with
    // that byte.
    const uint8_t byte = Proto::translateMessageModeToServer(clientMode);
    EXPECT_NE(byte, Proto::ModeInvalid) << "client mode " << int(clientMode) << " has no server byte";
    return byte;
}

// The mode byte of no client mode.
constexpr uint8_t kUntranslatedByte = 11;

// A copy of what one animated text shows, so that expected and actual lists can be compared by
// value and stay readable after the map is cleared.
struct RisingText {
    std::string text;
    Color color;
    float scale;
    int indicator;
    Position pos;

    // Scales are compared exactly, with no tolerance. A field added to the struct must be added
    // here too, or a difference in it would go unnoticed.
    bool operator==(const RisingText& other) const
    {
        return text == other.text && color == other.color && scale == other.scale && indicator == other.indicator && pos == other.pos;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RisingText. The int casts make small integer types print as numbers instead of characters.
void PrintTo(const RisingText& text, std::ostream* out)
{
    *out << '"' << text.text << "\" colour " << int(text.color.r()) << ',' << int(text.color.g()) << ',' << int(text.color.b()) << " scale "
         << text.scale << " indicator " << text.indicator << " at " << text.pos.x << ',' << text.pos.y << ',' << int(text.pos.z);
}

class ProtocolTalkTest : public ProtocolTalkFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone; the wrapper stops
        // this one as well.
        ASSERT_NO_FATAL_FAILURE(ProtocolTalkFixture::SetUp());
        // Without this, a watch started by an earlier test could hold or pass a notice here,
        // depending on test order.
        g_textMessageThrottle.reset();
    }
    void TearDown() override
    {
        // Leaves no started watch behind for whatever test runs next in the process.
        g_textMessageThrottle.reset();
        ProtocolTalkFixture::TearDown();
    }

    // Keeps the map's order, so the expected lists also fix which of two numbers is raised first.
    static std::vector<RisingText> risingTexts()
    {
        std::vector<RisingText> texts;
        for (const ThingPtr& thing : g_map.getAnimatedTexts()) {
            // The cast is unchecked and relies on the map's list holding nothing but animated
            // texts.
            const auto* text = static_cast<const AnimatedText*>(thing.get());
            texts.push_back({ text->getText(), text->getColor(), text->getScale(), text->getDamageIndicator(), text->getPosition() });
        }
        return texts;
    }
    // The colour is given as the 8-bit index the message carries. The position is the one that
    // twoValues and oneValue write, so the three must change together.
    static RisingText rising(const std::string& text, int color, float scale = 1.0f, int indicator = AnimatedText::NoIndicator)
    {
        return { text, Color::from8bit(color), scale, indicator, Position(100, 101, 7) };
    }
    // The assertion returns from this helper alone; a caller goes on to its next line even if
    // texts remain.
    void clearTexts()
    {
        g_map.cleanTexts();
        ASSERT_TRUE(g_map.getAnimatedTexts().empty());
    }

    // The chained calls return a reference to the temporary builder, so the move lets the result
    // take over its contents instead of copying them.
    static B textMessage(uint8_t clientMode) { return std::move(B().opcode(Proto::ServerTextMessage).u8(wire(clientMode))); }
    // The wire order is position, first value and colour, second value and colour, size byte,
    // text.
    static B twoValues(
        uint8_t clientMode, uint32_t first, uint8_t firstColor, uint32_t second, uint8_t secondColor, uint8_t size, const std::string& text)
    {
        return std::move(
            textMessage(clientMode).position(100, 101, 7).u32(first).u8(firstColor).u32(second).u8(secondColor).u8(size).string(text));
    }
    // Differs from twoValues after the first colour: an indicator byte stands there, followed
    // directly by the text.
    static B oneValue(uint8_t clientMode, uint32_t value, uint8_t color, uint8_t indicator, const std::string& text)
    {
        return std::move(textMessage(clientMode).position(100, 101, 7).u32(value).u8(color).u8(indicator).string(text));
    }
};

} // namespace

TEST(MessageModeGroupsTest, EveryModeBelongsToTheTalkAndTextGroupsOfItsFields)
{
    using Proto::TalkGroup;
    using Proto::TextGroup;
    // The groups are spelled out as numbers, so moving a mode in the code under test fails here.
    // Talk and text groups are independent: mode 6 is a channel talk and also a channel notice.
    const std::set<int> squares = { 1, 2, 3, 9, 10, 11, 34, 35, 42, 43, 50, 53 };
    const std::set<int> plainTalk = { 4, 12, 14, 47, 48 };
    const std::set<int> channels = { 6, 7, 8, 13, 55 };
    const std::set<int> channelNotices = { 6, 31, 32, 33 };
    const std::set<int> twoValues = { 21, 22, 25 };
    const std::set<int> oneValue = { 23, 24, 26, 27 };
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int mode = 0; mode < 256; ++mode) {
        const auto m = static_cast<uint8_t>(mode);
        TalkGroup talk = TalkGroup::Unknown;
        if (squares.count(mode))
            talk = TalkGroup::Square;
        else if (plainTalk.count(mode))
            talk = TalkGroup::Plain;
        else if (channels.count(mode))
            talk = TalkGroup::Channel;
        else if (mode == 46)
            talk = TalkGroup::Skip;
        EXPECT_EQ(Proto::talkGroupOf(m), talk) << "talk mode " << mode;

        // The defaults are opposite: a talk mode not listed is Unknown, while a text mode not
        // listed is Plain and 255 alone is Unknown.
        TextGroup text = TextGroup::Plain;
        if (channelNotices.count(mode))
            text = TextGroup::ChannelNotice;
        else if (twoValues.count(mode))
            text = TextGroup::TwoValues;
        else if (oneValue.count(mode))
            text = TextGroup::OneValue;
        else if (mode == 99)
            text = TextGroup::ValueNotice;
        else if (mode == 102)
            text = TextGroup::SkillAdvance;
        else if (mode == 255)
            text = TextGroup::Unknown;
        EXPECT_EQ(Proto::textGroupOf(m), text) << "text mode " << mode;
    }
}

TEST_F(ProtocolTalkTest, TheTalkGroupsKeepModesNoServerByteReaches)
{
    // Modes 42 to 51 have no server byte; the talk groups keep them all the same.
    using Proto::TalkGroup;
    Proto::buildMessageModesMap();
    // Entry i belongs to mode 42 + i, so mode 46 finds Skip at index 4 and mode 50 finds Square at
    // index 8.
    const std::vector<TalkGroup> groups = { TalkGroup::Square, TalkGroup::Square, TalkGroup::Unknown, TalkGroup::Unknown, TalkGroup::Skip,
        TalkGroup::Plain, TalkGroup::Plain, TalkGroup::Unknown, TalkGroup::Square, TalkGroup::Unknown };
    for (uint8_t mode = 42; mode <= 51; ++mode) {
        EXPECT_EQ(Proto::translateMessageModeToServer(mode), Proto::ModeInvalid) << int(mode);
        EXPECT_EQ(Proto::talkGroupOf(mode), groups[mode - 42]) << int(mode);
    }
}

TEST_F(ProtocolTalkTest, EachTalkGroupReadsItsFieldAndPassesTheChannelOrTheSquare)
{
    // The extra bytes stand between the mode byte and the text, which is where a group's own field
    // belongs.
    struct Case {
        uint8_t mode;
        std::string extra;
        std::string call;
        std::string event;
    };
    // A talk without a square reaches the session with position 65535 65535 255 and scripts with
    // nil. The channel is 0 for groups that carry none, and 65535 goes through as an ordinary
    // channel number. The level is 0 because its feature is off.
    const std::vector<Case> cases = {
        { 1, B().position(100, 101, 7).bytes(), "processTalk Ann 0 1 hi 0 100 101 7", "onTalk Ann 0 1 hi 0 table" },
        { 35, B().position(90, 91, 6).bytes(), "processTalk Ann 0 35 hi 0 90 91 6", "onTalk Ann 0 35 hi 0 table" },
        { 53, B().position(1, 2, 0).bytes(), "processTalk Ann 0 53 hi 0 1 2 0", "onTalk Ann 0 53 hi 0 table" },
        { 4, "", "processTalk Ann 0 4 hi 0 65535 65535 255", "onTalk Ann 0 4 hi 0 nil" },
        { 7, B().u16(9).bytes(), "processTalk Ann 0 7 hi 9 65535 65535 255", "onTalk Ann 0 7 hi 9 nil" },
        { 55, B().u16(65535).bytes(), "processTalk Ann 0 55 hi 65535 65535 65535 255", "onTalk Ann 0 55 hi 65535 nil" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        EXPECT_TRUE(readWhole(B().opcode(Proto::ServerTalk).string("Ann").u8(wire(c.mode)).raw(c.extra).string("hi")));
        EXPECT_EQ(takeCalls(), (std::vector<std::string> { c.call }));
        EXPECT_EQ(m_events, (std::vector<std::string> { c.event }));
    }
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolTalkTest, TheSquareOfATalkReachesScriptsAsATable)
{
    // The recording used elsewhere shows just the word "table" for a position; this handler opens
    // it to check the coordinates by name.
    run("function g_game.onTalk(name, level, mode, text, channel, pos) record('talk', pos.x, pos.y, pos.z) end");
    parse(B().opcode(Proto::ServerTalk).string("Ann").u8(wire(1)).position(100, 101, 7).string("hi"));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "talk 100 101 7" }));
}

// The text goes on as the bytes the message holds, a zero byte and Latin-1 letters included;
// one whose length runs past the message ends it unreported.
TEST_F(ProtocolTalkTest, ATalksTextReachesScriptsByteForByteAndOneCutShortEndsTheMessage)
{
    // The length and the separate byte values are recorded because a zero byte or a Latin-1 letter
    // would be hard to judge in printed text.
    run("function g_game.onTalk(name, level, mode, text) record('talk', #text, text:byte(1, -1)) end");
    // The explicit length 4 keeps the bytes after the zero; built from the bare literal, the
    // string would end after "a". The bytes are 97, 0, 98 and 233.
    const std::string text("a\0b\xe9", 4);
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerTalk).string("Ann").u8(wire(4)).string(text)));
    EXPECT_EQ(m_events, (std::vector<std::string> { "talk 4 97 0 98 233" }));
    EXPECT_EQ(takeCalls(), (std::vector<std::string> { "processTalk Ann 0 4 " + text + " 0 65535 65535 255" }));

    // The text claims 10 bytes, but just "hi" and the closing lock message follow. The lock's byte
    // must not be taken as text or run as a message.
    EXPECT_FALSE(readWhole(B().opcode(Proto::ServerTalk).string("Ann").u8(wire(4)).u16(10).raw("hi")));
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(errorLines().size(), 1u) << m_log.text();
}

TEST_F(ProtocolTalkTest, StatementIdsAndLevelsAreReadOnlyWithTheirFeaturesAndNamesAreFormatted)
{
    struct Case {
        bool statements, levels, formatNames;
        std::string head;
        std::string call;
    };
    // The head is all that precedes the mode byte: a u32 before the name with the first feature, a
    // u16 level after it with the second. The statement id is read but appears in no expected
    // call, and without the level feature the level is 0.
    const std::vector<Case> cases = {
        { false, false, false, B().string("ann lee").bytes(), "processTalk ann lee 0 1 hi 0 100 101 7" },
        { true, false, false, B().u32(77).string("ann lee").bytes(), "processTalk ann lee 0 1 hi 0 100 101 7" },
        { false, true, false, B().string("ann lee").u16(312).bytes(), "processTalk ann lee 312 1 hi 0 100 101 7" },
        { true, true, true, B().u32(77).string("ann lee").u16(65535).bytes(), "processTalk Ann Lee 65535 1 hi 0 100 101 7" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // All three features are set in both directions, because a value set by one case stays for
        // the next.
        m_game.setFeature(kStatementIds, c.statements);
        m_game.setFeature(kSpeakerLevels, c.levels);
        m_game.setFeature(Proto::feature(Proto::FeatureFormatCreatureName), c.formatNames);
        EXPECT_TRUE(readWhole(B().opcode(Proto::ServerTalk).raw(c.head).u8(wire(1)).position(100, 101, 7).string("hi")));
        EXPECT_EQ(takeCalls(), (std::vector<std::string> { c.call }));
    }
}

TEST_F(ProtocolTalkTest, ATalkOfAModeOutsideTheGroupsEndsTheMessageUnreported)
{
    // Modes 5, 15 and 41 have server bytes but no talk group, while the last two bytes are written
    // directly, without wire().
    for (uint8_t byte : { wire(5), wire(15), wire(41), kUntranslatedByte, uint8_t(200) }) {
        // The log names the translated mode, not the byte received: byte 11 is reported as mode
        // 255.
        const uint8_t mode = Proto::translateMessageModeFromServer(byte);
        SCOPED_TRACE(int(mode));
        m_log.clear();
        EXPECT_FALSE(readWhole(B().opcode(Proto::ServerTalk).string("Ann").u8(byte).string("hi")));
        EXPECT_TRUE(takeCalls().empty());
        EXPECT_TRUE(m_events.empty());
        EXPECT_TRUE(m_log.contains("unknown message mode " + std::to_string(mode))) << m_log.text();
    }
}

TEST_F(ProtocolTalkTest, AChannelListReachesScriptsInMessageOrder)
{
    // The list is flattened to its length followed by id=name pairs, taken from positions 1 and 2
    // of each entry, so a single string shows count, order and contents.
    run("function g_game.onChannelList(list)\n"
        "  local parts = { #list }\n"
        "  for _, entry in ipairs(list) do parts[#parts + 1] = entry[1] .. '=' .. entry[2] end\n"
        "  record('channels', table.concat(parts, ' '))\n"
        "end");
    // The ids 7, 0, 65535 are out of numeric order, so a list sorted on the way would fail. An
    // empty name is kept and shows as "0=".
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerChannelList).u8(3).u16(7).string("Trade").u16(0).string("").u16(65535).string("Help")));
    EXPECT_EQ(m_events, (std::vector<std::string> { "channels 3 7=Trade 0= 65535=Help" }));

    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerChannelList).u8(0)));
    EXPECT_EQ(m_events, (std::vector<std::string> { "channels 0" }));

    // A count the message does not hold raises nothing.
    EXPECT_FALSE(readWhole(B().opcode(Proto::ServerChannelList).u8(255).u16(7).string("Trade")));
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(errorLines().size(), 1u) << m_log.text();
}

TEST_F(ProtocolTalkTest, AnOpenedChannelDropsItsPlayerListsWhichAreReadOnlyWithTheirFeature)
{
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerOpenChannel).u16(12).string("Trade")));
    EXPECT_EQ(m_events, (std::vector<std::string> { "onOpenChannel 12 Trade" }));

    m_game.setFeature(kChannelPlayerLists, true);
    // With the feature on, two lists follow the name, each with its own u16 count: 2 names, then
    // 1. The callback is the same as without them, yet their bytes must be consumed for the
    // closing lock to be found.
    EXPECT_TRUE(
        readWhole(B().opcode(Proto::ServerOpenChannel).u16(12).string("Trade").u16(2).string("ann").string("bo").u16(1).string("cy")));
    EXPECT_EQ(m_events, (std::vector<std::string> { "onOpenChannel 12 Trade" }));
    EXPECT_TRUE(readWhole(B().opcode(Proto::ServerOpenChannel).u16(65535).string("Empty").u16(0).u16(0)));
    EXPECT_EQ(m_events, (std::vector<std::string> { "onOpenChannel 65535 Empty" }));

    // Lists the message does not hold end it before the callback.
    EXPECT_FALSE(readWhole(B().opcode(Proto::ServerOpenChannel).u16(12).string("Trade").u16(40).string("ann")));
    EXPECT_TRUE(m_events.empty());
}

TEST_F(ProtocolTalkTest, EachTextGroupReadsItsFieldsAndPassesItsValue)
{
    struct Case {
        uint8_t mode;
        std::string fields;
        std::string call;
    };
    // Just mode 99 passes its u32 on as the value. A channel notice's u16 is dropped, and so are
    // the numbers of modes 21 and 24, whose calls end in 0. An empty text leaves two spaces in the
    // expected call.
    const std::vector<Case> cases = {
        { 17, B().string("Welcome").bytes(), "processTextMessage 17 Welcome 0" },
        { 0, B().string("").bytes(), "processTextMessage 0  0" },
        { 6, B().u16(9).string("Channel notice").bytes(), "processTextMessage 6 Channel notice 0" },
        { 33, B().u16(9).string("Guild").bytes(), "processTextMessage 33 Guild 0" },
        { 99, B().u32(4294967295u).string("Valued").bytes(), "processTextMessage 99 Valued 4294967295" },
        { 100, B().string("After the notice").bytes(), "processTextMessage 100 After the notice 0" },
        { 21, B().position(100, 101, 7).u32(0).u8(0).u32(0).u8(0).u8(0).string("None").bytes(), "processTextMessage 21 None 0" },
        { 24, B().position(100, 101, 7).u32(7).u8(0).u8(0).string("Seven").bytes(), "processTextMessage 24 Seven 0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        EXPECT_TRUE(readWhole(B().opcode(Proto::ServerTextMessage).u8(wire(c.mode)).raw(c.fields)));
        EXPECT_EQ(takeCalls(), (std::vector<std::string> { c.call }));
        // The event carries the same arguments as the session call, so it is made by swapping the
        // leading name: "processTextMessage 17 Welcome 0" becomes "onTextMessage 17 Welcome 0".
        EXPECT_EQ(m_events, (std::vector<std::string> { "onTextMessage " + c.call.substr(std::string("processTextMessage ").size()) }));
    }
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolTalkTest, TwoValueTextsRaiseTheirNonZeroNumbersWithTheirColoursAndSize)
{
    struct Case {
        B message;
        std::vector<RisingText> texts;
    };
    // Size byte 1 gives scale 1.5 and 2 gives 1.2; 0, 3 and 255 leave it at 1. A zero value is
    // skipped. If both are zero and the text is exactly "DODGE", the word itself rises in the
    // first colour, at scale 1 even with size byte 1. The largest u32 must print as 4294967295,
    // not as a negative number.
    const std::vector<Case> cases = {
        { twoValues(21, 12, 180, 30, 35, 0, "hit"), { rising("12", 180), rising("30", 35) } },
        { twoValues(22, 0, 180, 35, 70, 0, "hit"), { rising("35", 70) } },
        { twoValues(21, 12, 180, 0, 35, 1, "hit"), { rising("12", 180, 1.5f) } },
        { twoValues(21, 12, 180, 0, 35, 2, "hit"), { rising("12", 180, 1.2f) } },
        { twoValues(21, 12, 180, 0, 35, 3, "hit"), { rising("12", 180) } },
        { twoValues(21, 4294967295u, 5, 0, 0, 255, "hit"), { rising("4294967295", 5) } },
        { twoValues(21, 0, 180, 0, 35, 1, "DODGE"), { rising("DODGE", 180) } },
        { twoValues(21, 0, 180, 0, 35, 0, "dodge"), {} },
        { twoValues(21, 0, 180, 1, 35, 0, "DODGE"), { rising("1", 35) } },
        { twoValues(21, 0, 180, 0, 35, 0, "DODGE "), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.bytes().size());
        clearTexts();
        EXPECT_TRUE(readWhole(c.message));
        EXPECT_EQ(risingTexts(), c.texts);
        // The text goes on after the numbers, with no value.
        ASSERT_EQ(takeCalls().size(), 1u);
    }
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolTalkTest, OneValueTextsRaiseTheirNumberEvenZeroWithTheTranslatedIndicator)
{
    struct Case {
        B message;
        RisingText text;
    };
    // Unlike the two-value group, a value of 0 is raised as "0". Indicator byte 3 becomes the
    // green up arrow and 4 the red down arrow; 0, 1, 2 and 255 mean no indicator.
    const std::vector<Case> cases = {
        { oneValue(23, 40, 30, 0, "heal"), rising("40", 30) },
        { oneValue(24, 0, 30, 0, "zero"), rising("0", 30) },
        { oneValue(27, 1500, 215, 0, "exp"), rising("1500", 215) },
        { oneValue(24, 9, 30, 3, "up"), rising("9", 30, 1.0f, AnimatedText::GreenArrowUp) },
        { oneValue(24, 9, 30, 4, "down"), rising("9", 30, 1.0f, AnimatedText::RedArrowDown) },
        { oneValue(24, 9, 30, 1, "one"), rising("9", 30) },
        { oneValue(24, 9, 30, 2, "two"), rising("9", 30) },
        { oneValue(24, 9, 30, 255, "other"), rising("9", 30) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.text + " " + std::to_string(c.text.indicator));
        clearTexts();
        EXPECT_TRUE(readWhole(c.message));
        EXPECT_EQ(risingTexts(), (std::vector<RisingText> { c.text }));
        ASSERT_EQ(takeCalls().size(), 1u);
    }
}

TEST_F(ProtocolTalkTest, TheDisplaySettingsHideOnlyOtherCreaturesDamageAndHealing)
{
    struct Case {
        B message;
        bool damage, heal;
        size_t texts;
    };
    // Mode 25 obeys the damage setting and mode 26 the healing one. The opposite setting is on in
    // the hidden cases, which shows that it does not help. Hiding covers the "DODGE" word too.
    // Modes 21, 22 and 23 are raised with both settings off.
    const std::vector<Case> cases = {
        { twoValues(25, 10, 1, 20, 2, 0, "other hit"), false, true, 0 },
        { twoValues(25, 10, 1, 20, 2, 0, "other hit"), true, false, 2 },
        { twoValues(25, 0, 1, 0, 2, 0, "DODGE"), false, true, 0 },
        { twoValues(21, 10, 1, 20, 2, 0, "own hit"), false, false, 2 },
        { twoValues(22, 10, 1, 0, 2, 0, "own hit"), false, false, 1 },
        { oneValue(26, 10, 1, 0, "other heal"), true, false, 0 },
        { oneValue(26, 10, 1, 0, "other heal"), false, true, 1 },
        { oneValue(23, 10, 1, 0, "own heal"), false, false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.damage) + std::to_string(c.heal) + std::to_string(c.texts));
        clearTexts();
        // Both settings are written for each case, since the fake session keeps them from one
        // message to the next.
        FakeServerSession::talk().displayOtherDamage = c.damage;
        FakeServerSession::talk().displayOtherHeal = c.heal;
        EXPECT_TRUE(readWhole(c.message));
        EXPECT_EQ(risingTexts().size(), c.texts);
        // Hidden numbers or not, the text itself is passed on.
        EXPECT_EQ(takeCalls().size(), 1u);
    }
}

TEST_F(ProtocolTalkTest, ASkillAdvanceRaisesOnlyItsOwnCallback)
{
    // Each number needs its full width: 4000000000 does not fit a signed 32-bit integer, and
    // 4294967296 is 2^32, which a u32 would turn into 0. The text must be read as well, though it
    // is passed to nobody.
    EXPECT_TRUE(readWhole(textMessage(102).u32(4000000000u).u64(4294967296ull).string("You advanced.")));
    EXPECT_EQ(m_events, (std::vector<std::string> { "onMessageAdvanceSkill 4000000000 4294967296" }));
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(ProtocolTalkTest, AnUnknownTextModeEndsTheMessage)
{
    EXPECT_FALSE(readWhole(B().opcode(Proto::ServerTextMessage).u8(kUntranslatedByte).string("lost")));
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_TRUE(m_log.contains("unknown message mode 255")) << m_log.text();

    // A message that ends inside its fields leaves what it added before.
    m_log.clear();
    clearTexts();
    // Position, value and colour are present but the indicator and text are missing, so the number
    // 5 must not have been raised yet.
    EXPECT_FALSE(readWhole(textMessage(24).position(100, 101, 7).u32(5).u8(1)));
    EXPECT_TRUE(risingTexts().empty());
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(errorLines().size(), 1u) << m_log.text();
}

TEST_F(ProtocolTalkTest, WhatAMessageDidBeforeItEndedEarlyStays)
{
    // The second opcode is appended to the same builder, so one buffer holds a complete text
    // message and then a talk that breaks off after the x of its square. The failure must not undo
    // the first message.
    parse(twoValues(21, 12, 180, 30, 35, 0, "hit").opcode(Proto::ServerTalk).string("Ann").u8(wire(1)).u16(100));
    EXPECT_EQ(risingTexts(), (std::vector<RisingText> { rising("12", 180), rising("30", 35) }));
    EXPECT_EQ(takeCalls(), (std::vector<std::string> { "processTextMessage 21 hit 0" }));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onTextMessage 21 hit 0" }));
    EXPECT_EQ(errorLines().size(), 1u) << m_log.text();
}

TEST_F(ProtocolTalkTest, TheNoRoomNoticeIsPassedOnAtMostOnceInFiveSeconds)
{
    const std::string notice = TextMessageThrottle::kNotEnoughRoom;
    // Draining the calls inside the helper ties each result to the text just sent.
    const auto send = [&](const std::string& text) {
        parse(textMessage(17).string(text));
        return takeCalls();
    };
    const std::vector<std::string> passed = { "processTextMessage 17 " + notice + " 0" };

    // The first text message starts the watch, so the notice within five seconds of it is held.
    EXPECT_EQ(send("hello"), (std::vector<std::string> { "processTextMessage 17 hello 0" }));
    // Counted from "hello" at 0 ms, the notice is held at 4999 and passed at 5000, so exactly five
    // seconds is enough.
    advance(4999);
    EXPECT_TRUE(send(notice).empty());
    advance(1);
    EXPECT_EQ(send(notice), passed);
    // The watch restarted when the notice passed at 5000. At 8000 the notice is held, and neither
    // that nor the other text restarts it, so 10000 is again five seconds on. A restart at 8000
    // would have left just two.
    advance(3000);
    EXPECT_TRUE(send(notice).empty());
    EXPECT_EQ(send("Other texts pass."), (std::vector<std::string> { "processTextMessage 17 Other texts pass. 0" }));
    advance(2000);
    EXPECT_EQ(send(notice), passed);
    // Only the exact sentence is held.
    EXPECT_EQ(send("There is not enough room"), (std::vector<std::string> { "processTextMessage 17 There is not enough room 0" }));
    EXPECT_EQ(send("there is not enough room."), (std::vector<std::string> { "processTextMessage 17 there is not enough room. 0" }));
}

TEST_F(ProtocolTalkTest, TheNoRoomNoticeAsTheFirstTextIsHeldAndCarriesNoValue)
{
    const std::string notice = TextMessageThrottle::kNotEnoughRoom;
    // Mode 99 normally passes its u32 on, but when the notice is let through five seconds later
    // its call ends in 0 instead of 42.
    EXPECT_TRUE(readWhole(textMessage(99).u32(42).string(notice)));
    EXPECT_TRUE(takeCalls().empty());
    advance(5000);
    EXPECT_TRUE(readWhole(textMessage(99).u32(42).string(notice)));
    EXPECT_EQ(takeCalls(), (std::vector<std::string> { "processTextMessage 99 " + notice + " 0" }));
    // The numbers of a held notice stay on the map.
    advance(1000);
    clearTexts();
    EXPECT_TRUE(readWhole(oneValue(24, 3, 1, 0, notice)));
    EXPECT_EQ(risingTexts().size(), 1u);
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(ProtocolTalkTest, TheWatchOutlivesTheProtocolOfASession)
{
    const std::string notice = TextMessageThrottle::kNotEnoughRoom;
    advance(5000);
    parse(textMessage(17).string("hello"));
    advance(5000);
    parse(textMessage(17).string(notice));
    EXPECT_EQ(takeCalls(), (std::vector<std::string> { "processTextMessage 17 hello 0", "processTextMessage 17 " + notice + " 0" }));
    // A new login's protocol finds the process's watch where the last one left it.
    renewProtocol();
    // The notice passed just before the renewal, so it is held after 3000 ms and passed after
    // 5000. A watch belonging to the new protocol would have started with the held notice and
    // still refused it 2000 ms later.
    advance(3000);
    parse(textMessage(17).string(notice));
    EXPECT_TRUE(takeCalls().empty());
    advance(2000);
    parse(textMessage(17).string(notice));
    EXPECT_EQ(takeCalls().size(), 1u);
}

TEST_F(ProtocolTalkTest, ASkillAdvanceOrAnUnknownModeDoesNotStartTheWatch)
{
    const std::string notice = TextMessageThrottle::kNotEnoughRoom;
    // Had this message or the next one started the watch, the notice ten seconds later would pass;
    // being held shows that it was the first to start it.
    parse(textMessage(102).u32(1).u64(2).string(""));
    parse(B().opcode(Proto::ServerTextMessage).u8(kUntranslatedByte));
    advance(10000);
    parse(textMessage(17).string(notice));
    EXPECT_TRUE(takeCalls().empty()) << "the notice started the watch itself";
}

TEST(TextMessageThrottleTest, DifferencesAreTakenAsUnsigned32BitValues)
{
    TextMessageThrottle throttle;
    const std::string notice = TextMessageThrottle::kNotEnoughRoom;
    // The second start() must change nothing. Counted from 10, the time 4294967295 would be a long
    // wait and the notice would pass; counted from 4294967294 it is 1 and the notice is held.
    throttle.start(4294967294u);
    throttle.start(10);
    EXPECT_FALSE(throttle.admit(notice, 4294967295u));
    // Across the wrap, 2 - 4294967294 is 4 in unsigned arithmetic and is held; 3 gives 5 and
    // passes, which moves the watch to 3.
    EXPECT_FALSE(throttle.admit(notice, 2));
    EXPECT_TRUE(throttle.admit(notice, 3));
    // A clock that went back looks like a very long wait.
    EXPECT_TRUE(throttle.admit(notice, 1));
    EXPECT_TRUE(throttle.admit("anything else", 1));
    // After a reset, start() counts again: 104 - 100 is 4, so the notice is held. Had the last
    // pass at 1 been kept, the difference would be 103 and the notice would pass.
    throttle.reset();
    throttle.start(100);
    EXPECT_FALSE(throttle.admit(notice, 104));
}
