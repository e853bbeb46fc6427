// Messages that change one property of a known creature: what each stores, which callback it
// raises and when, and what it does about a creature the map does not know.
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/graphics/PainterShaderProgram.h"

#include "client/things/ShaderManager.h"
#include "client/protocol/ProtocolWorldFixture.h"

#include <functional>

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// A player whose path moves are recorded instead of run.
class PathPlayer : public Player {
public:
    // Takes the place of the real movement, so a test can compare exactly what the parser handed
    // over and the player stays on its square.
    void pathMove(int duration, const std::vector<Point>& offsets) override
    {
        durations.push_back(duration);
        paths.push_back(offsets);
    }
    // pathMove adds to both lists in each call, so the same index in durations and paths belongs
    // to the same move.
    std::vector<int> durations;
    std::vector<std::vector<Point>> paths;
};

// Holds one known player on g_map whose script callbacks are recorded. A test sends a message,
// reads the stored value back from m_player and compares takeEvents() with the callbacks it
// expects. takeEvents() also empties the record, so tests call it once just to drop events raised
// while preparing.
class ProtocolCreatureStatesTest : public ProtocolWorldFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolWorldFixture::SetUp());
        // Callbacks hand the creature itself to Lua, so its class is registered there as a child
        // of Player before a test raises one.
        g_lua.exposeClass<PathPlayer, Player>();
        // These are the callbacks raised on the creature. onPlayerHelpersUpdate and
        // onCreatureInPartyLevelChange, which the state table also expects, are recorded without
        // being named here.
        watchCreatures({ "onSpeedChange", "onBaseSpeedChange", "onSkullChange", "onShieldChange", "onPartyChange", "onEmblemChange",
            "onPvpRankChange" });
        m_player = place<PathPlayer>(kKnown, Position(100, 100, 7));
        // Lines written while the world was built must not count as errors of a test's message.
        m_log.clear();
    }
    void TearDown() override
    {
        // The reference is dropped while the world still stands, before the base TearDown runs.
        m_player = nullptr;
        ProtocolWorldFixture::TearDown();
    }

    // Counts matches that do not overlap. The needle must not be empty, because the search moves
    // on by the needle's length after each match.
    int countOf(const std::string& needle) const
    {
        int count = 0;
        const std::string text = m_log.text();
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
            ++count;
        return count;
    }

    static constexpr uint32_t kKnown = 0x10000010;
    // The state table holds this id in decimal, 268435609, inside its expected log lines and
    // events. Changing it here means changing it there.
    static constexpr uint32_t kUnknown = 0x10000099;
    stdext::shared_object_ptr<PathPlayer> m_player;
};

} // namespace

TEST_F(ProtocolCreatureStatesTest, EachStateMessageStoresItsValueRaisesItsCallbackAndHandlesAnUnknownCreature)
{
    struct Case {
        const char* name;
        // A function of the id and not finished bytes, so that one row can send the same message
        // to the known and to the unknown creature.
        std::function<B(uint32_t id)> message;
        std::function<void(const Creature&)> check;
        // Recorded for the known creature ("<id>" stands for its id).
        std::vector<std::string> events;
        // What an unknown creature logs ("" for nothing) and the events it still raises.
        std::string missing;
        // Kept apart from events because a message may raise a callback even without a creature:
        // the party level hands the script the bare id.
        std::vector<std::string> missingEvents;
    };
    // Each row uses values that differ from a fresh creature's, so a message that stored nothing
    // fails its check. The party id 0xABCDEF appears in the callback in decimal, as 11259375. The
    // light, mark, passable and shader rows expect no callback, and the value row has nothing to
    // read back from the creature.
    const std::vector<Case> cases = {
        { "light", [](uint32_t id) { return B().opcode(141).u32(id).u8(6).u8(180); },
            [](const Creature& c) {
                EXPECT_EQ(c.getLight().intensity, 6);
                EXPECT_EQ(c.getLight().color, 180);
            },
            {}, "could not get creature\n", {} },
        { "skull", [](uint32_t id) { return B().opcode(144).u32(id).u8(4); }, [](const Creature& c) { EXPECT_EQ(c.getSkull(), 4); },
            { "onSkullChange <id> 4" }, "could not get creature\n", {} },
        { "shield", [](uint32_t id) { return B().opcode(145).u32(id).u8(3); }, [](const Creature& c) { EXPECT_EQ(c.getShield(), 3); },
            { "onShieldChange <id> 3" }, "could not get creature\n", {} },
        { "passable", [](uint32_t id) { return B().opcode(146).u32(id).u8(2); }, [](const Creature& c) { EXPECT_TRUE(c.isPassable()); }, {},
            "could not get creature\n", {} },
        { "party", [](uint32_t id) { return B().opcode(155).u32(id).u32(0xABCDEF); },
            [](const Creature& c) { EXPECT_EQ(c.getPartyId(), 0xABCDEFu); }, { "onPartyChange <id> 11259375" },
            "no creature with id 268435609\n", {} },
        { "helpers and emblem", [](uint32_t id) { return B().opcode(148).u32(id).u16(700).u8(2); },
            [](const Creature& c) { EXPECT_EQ(c.getEmblem(), 2); }, { "onEmblemChange <id> 2", "onPlayerHelpersUpdate 700" },
            "could not get creature with id 268435609\n", {} },
        { "pvp rank", [](uint32_t id) { return B().opcode(67).u32(id).u8(5).u8(7).u8(2); },
            [](const Creature& c) {
                // The message carries 5, 7 and 2: the rank, a flag and the type. The flag is not
                // read back here but shows in the callback, where the 7 has become true.
                EXPECT_EQ(c.getPvpRank(), 5);
                EXPECT_EQ(c.getPvpRankType(), 2);
            },
            { "onPvpRankChange <id> 5 true 2" }, "could not get creature\n", {} },
        { "mark", [](uint32_t id) { return B().opcode(134).u32(id).u8(180); },
            [](const Creature& c) {
                // The byte after the id is the colour. No kind is sent with this opcode, and the
                // mark is a timed one.
                EXPECT_TRUE(c.hasTimedSquare());
                EXPECT_EQ(c.getTimedSquareColor(), Color::from8bit(180));
            },
            {}, "could not get creature\n", {} },
        { "party level", [](uint32_t id) { return B().opcode(75).u32(id).u16(77); }, [](const Creature& c) { EXPECT_EQ(c.getLevel(), 77); },
            { "onCreatureInPartyLevelChange <id> 77" }, "", { "onCreatureInPartyLevelChange 268435609 77" } },
        { "shader", [](uint32_t id) { return B().opcode(93).u32(id).string("Outline"); },
            [](const Creature& c) { EXPECT_EQ(c.getShaderName(), "Outline"); }, {}, "", {} },
        { "value", [](uint32_t id) { return B().opcode(68).u32(id).u32(123456); }, [](const Creature&) {}, {}, "", {} },
    };
    const std::string known = std::to_string(kKnown);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the row before left over, such as events that a failed check did not expect.
        takeEvents();
        m_log.clear();
        EXPECT_TRUE(parsedWhole(c.message(kKnown)));
        c.check(*m_player);
        std::vector<std::string> expected;
        for (std::string event : c.events) {
            // An event without the placeholder, such as "onPlayerHelpersUpdate 700", is expected
            // just as it stands.
            const size_t at = event.find("<id>");
            if (at != std::string::npos)
                event.replace(at, 4, known);
            expected.push_back(event);
        }
        // Compared as a whole list, so the order counts too: the emblem is announced before the
        // number of helpers.
        EXPECT_EQ(takeEvents(), expected);
        EXPECT_TRUE(errorLines().empty()) << m_log.text();

        EXPECT_TRUE(parsedWhole(c.message(kUnknown)));
        EXPECT_EQ(takeEvents(), c.missingEvents);
        if (c.missing.empty()) {
            EXPECT_TRUE(errorLines().empty()) << m_log.text();
        } else {
            EXPECT_TRUE(m_log.contains(c.missing)) << m_log.text();
            // Exactly one line, so a failed lookup neither logs twice nor leads to a second error
            // later in the message.
            EXPECT_EQ(errorLines().size(), 1u) << m_log.text();
        }
        EXPECT_EQ(g_map.getCreatureById(kUnknown), nullptr) << "nothing is made for an unknown id";
    }
}

TEST_F(ProtocolCreatureStatesTest, TheSpeedCarriesABaseSpeedFromVersion1059AndAnnouncesItOnlyWhenItChanges)
{
    struct Case {
        int version;
        std::string message;
        uint16_t speed;
        double baseSpeed;
        std::vector<std::string> events;
    };
    const std::string id = std::to_string(kKnown);
    // Gives the first row a known old speed, the 220 in its event. The event that this call raises
    // itself is dropped in the next line.
    m_player->setSpeed(220);
    takeEvents();
    // The rows build on each other, since the last number in each event is the value the row
    // before left. The base speed comes before the speed in the message but is announced after it.
    // In the fourth row the speed stays 320 and is still announced as "320 320", while an
    // unchanged base speed, as in the third row, is not announced.
    const std::vector<Case> cases = {
        // Seven bytes: opcode, id and speed; the base speed stays as it was.
        { 1058, B().opcode(143).u32(kKnown).u16(300).bytes(), 300, 0, { "onSpeedChange " + id + " 300 220" } },
        { 1059, B().opcode(143).u32(kKnown).u16(250).u16(310).bytes(), 310, 250,
            { "onSpeedChange " + id + " 310 300", "onBaseSpeedChange " + id + " 250 0" } },
        { 1059, B().opcode(143).u32(kKnown).u16(250).u16(320).bytes(), 320, 250, { "onSpeedChange " + id + " 320 310" } },
        { 1100, B().opcode(143).u32(kKnown).u16(260).u16(320).bytes(), 320, 260,
            { "onSpeedChange " + id + " 320 320", "onBaseSpeedChange " + id + " 260 250" } },
        { 1058, B().opcode(143).u32(kKnown).u16(90).bytes(), 90, 260, { "onSpeedChange " + id + " 90 320" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The version decides how many bytes are read, so it has to be set before the message is
        // parsed.
        m_game.setClientVersion(c.version);
        EXPECT_TRUE(parsedWhole(c.message));
        EXPECT_EQ(m_player->getSpeed(), c.speed);
        // The last row goes back to 1058 and expects 260: a message without a base speed keeps the
        // one stored earlier.
        EXPECT_EQ(m_player->getBaseSpeed(), c.baseSpeed);
        EXPECT_EQ(takeEvents(), c.events);
    }
    // An unknown creature is passed over without a word.
    m_game.setClientVersion(1059);
    parse(B().opcode(143).u32(kUnknown).u16(1).u16(2));
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolCreatureStatesTest, ThePartyIsAnnouncedOnceForTheSameIdTwice)
{
    const std::string party = B().opcode(155).u32(kKnown).u32(42).bytes();
    // Both copies arrive in one buffer. The second finds 42 already stored and raises nothing.
    parse(party + party);
    // 0 is a change from 42 like any other id, so it is announced too.
    parse(B().opcode(155).u32(kKnown).u32(0));
    const std::string id = std::to_string(kKnown);
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onPartyChange " + id + " 42", "onPartyChange " + id + " 0" }));
    EXPECT_EQ(m_player->getPartyId(), 0u);
}

TEST_F(ProtocolCreatureStatesTest, APathMoveHandsItsSignedOffsetsInMessageOrderEndingOnTheCreaturesSquare)
{
    struct Case {
        const char* name;
        // y stands first here, while the points below are built as x and y, so { 1, -1 } is
        // expected as Point(-1, 1).
        std::vector<std::pair<int16_t, int16_t>> pairs; // (y, x) as on the wire
        std::vector<Point> offsets;
    };
    // The closing Point(0, 0) is not in the message. It is added after the steps, so a move
    // without steps still hands over one point.
    const std::vector<Case> cases = {
        { "no steps", {}, { Point(0, 0) } },
        { "two steps", { { 1, 0 }, { 1, -1 } }, { Point(0, 1), Point(-1, 1), Point(0, 0) } },
        { "the widest", { { -32768, 32767 } }, { Point(32767, -32768), Point(0, 0) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The player outlives the rows, so its records are emptied to leave exactly one path per
        // case.
        m_player->paths.clear();
        m_player->durations.clear();
        B b;
        b.opcode(95).u32(kKnown).u16(1200).u8(static_cast<uint8_t>(c.pairs.size()));
        // The cast keeps the bits: -32768 goes out as 32768 and has to come back as -32768.
        for (const auto& [y, x] : c.pairs)
            b.u16(static_cast<uint16_t>(y)).u16(static_cast<uint16_t>(x));
        EXPECT_TRUE(parsedWhole(b));
        // An assertion that stops the test, because the next lines read element 0.
        ASSERT_EQ(m_player->paths.size(), 1u);
        EXPECT_EQ(m_player->durations[0], 1200);
        EXPECT_EQ(m_player->paths[0], c.offsets);
    }
    EXPECT_TRUE(parsedWhole(B().opcode(95).u32(kUnknown).u16(10).u8(1).u16(1).u16(1)));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolCreatureStatesTest, TrappersOverTheLimitAreLoggedAndAllLookedUp)
{
    struct Case {
        uint8_t count;
        int unknown;
        bool tooMany;
    };
    // 8 is the highest count without the warning and 9 the first with it. The first id is the
    // known one, so count - 1 lookups fail.
    const std::vector<Case> cases = { { 0, 0, false }, { 3, 2, false }, { 8, 7, false }, { 9, 8, true }, { 255, 254, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.count));
        m_log.clear();
        B b;
        b.opcode(135).u8(c.count);
        // Unknown ids start at kUnknown + 1 and go up, so none of them can meet kKnown, which is
        // lower.
        for (int i = 0; i < c.count; ++i)
            b.u32(i == 0 ? kKnown : kUnknown + static_cast<uint32_t>(i));
        EXPECT_TRUE(parsedWhole(b));
        // With 255 trappers 254 failures are expected, so going over the limit adds a warning but
        // does not cut the list short.
        EXPECT_EQ(countOf("could not get creature\n"), c.unknown);
        EXPECT_EQ(m_log.contains("too many trappers"), c.tooMany);
        // The parser's name is demanded just for rows with a failed lookup. With no unknown id
        // there is nothing that has to name it.
        EXPECT_TRUE(m_log.contains("ProtocolGame::parseTrappers") || c.unknown == 0);
    }
}

TEST_F(ProtocolCreatureStatesTest, TheTimedMarkGoesAfterASecond)
{
    parse(B().opcode(134).u32(kKnown).u8(30));
    EXPECT_TRUE(m_player->hasTimedSquare());
    // The mark still stands after 999 ms and is gone at 1000, so the two steps pin the limit to
    // the millisecond.
    advance(999);
    EXPECT_TRUE(m_player->hasTimedSquare());
    advance(1);
    EXPECT_FALSE(m_player->hasTimedSquare());
}

TEST_F(ProtocolCreatureStatesTest, AShortStateMessageEndsTheMessageWithTheValuesBeforeItUntouched)
{
    // All the messages are complete here. The loop cuts the last byte from each, so the last field
    // is the one that falls short.
    const std::vector<std::string> messages = {
        B().opcode(141).u32(kKnown).u8(6).u8(1).bytes(),
        B().opcode(144).u32(kKnown).u8(4).bytes(),
        B().opcode(155).u32(kKnown).u32(42).bytes(),
        B().opcode(67).u32(kKnown).u8(5).u8(7).u8(2).bytes(),
        B().opcode(95).u32(kKnown).u16(1200).u8(2).u16(1).u16(1).u16(2).u16(2).bytes(),
        B().opcode(135).u8(2).u32(kKnown).u32(kKnown).bytes(),
    };
    for (const std::string& whole : messages) {
        // The first byte is the opcode. It goes through uint8_t because char may be signed, and
        // 144 would then be shown as a negative number.
        SCOPED_TRACE(int(static_cast<uint8_t>(whole[0])));
        m_log.clear();
        parse(whole.substr(0, whole.size() - 1));
        EXPECT_TRUE(m_log.contains("InputMessage eof reached")) << m_log.text();
    }
    // A fresh player's values: each message has to be read to its end before anything is stored.
    // If the light were set field by field, its intensity would be 6 here.
    EXPECT_EQ(m_player->getLight().intensity, 0);
    EXPECT_EQ(m_player->getSkull(), 0);
    EXPECT_EQ(m_player->getPartyId(), 0u);
    EXPECT_EQ(m_player->getPvpRank(), 0);
    // The first step of the cut move was complete, but no path was handed over, not even a partial
    // one.
    EXPECT_TRUE(m_player->paths.empty());
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(ProtocolCreatureStatesTest, AShaderNameFromTheServerIsOnlyAKeyNeverAFile)
{
    // A real file lies under the first name, so loading by path would find something and the check
    // for a null shader would fail.
    write("/shaders/taken.frag", "void main() { }");
    for (const std::string name : { "/shaders/taken.frag", "../shaders/taken", "" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(parsedWhole(B().opcode(93).u32(kKnown).string(name)));
        // The name is kept on the creature just as it was sent, even though no shader is
        // registered under it.
        EXPECT_EQ(m_player->getShaderName(), name);
        EXPECT_EQ(g_shaders.getShader(name), nullptr) << "nothing is loaded under the name";
    }
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}
