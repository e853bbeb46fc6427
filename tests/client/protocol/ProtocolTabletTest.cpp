// The tablet and the lab shop: every operation's fields and flag bytes as the script receives
// them, the season handed over as the message itself, and unknown operations reported on
// standard output or ignored.
#include "client/protocol/ProtocolWindowsFixture.h"

#include "support/StdoutCapture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// Sends operations of opcodes 203 and 204 through the parser and compares the script callbacks
// they raise, recorded as one string of name and arguments. The byte after the opcode selects the
// operation and so the fields that follow. Table-driven tests cover the plain operations; separate
// ones replace the Lua handlers to look at a 64-bit number, at a message object read by the
// script, and at a g_game table without handlers. Events pile up until takeEvents drains them, so
// the table loops drain them before each case.
class ProtocolTabletTest : public ProtocolWindowsFixture { };

// One row of the operation tables: the bytes to parse and the exact events expected, arguments
// joined by single spaces. An empty list means that no callback may run.
struct Case {
    const char* name;
    B message;
    std::vector<std::string> events;
};

} // namespace

TEST_F(ProtocolTabletTest, EveryTabletOperationReadsItsFieldsAndRaisesItsCallbackOnce)
{
    // A flag is true for byte 1 alone; 0, 2 and 255 all give false. In "open" the same rule
    // decides whether the u32 and two more flags follow, and without them the callback still gets
    // its full argument list, filled with 0 false false. Two empty strings show up as three spaces
    // in a row, as in the last meteorite row.
    const std::vector<Case> cases = {
        { "open with the extra part", B().opcode(203).u8(1).u8(4).string("tablet").u8(1).u32(77).u8(1).u8(0),
            { "onOpenTablet 4 tablet true 77 true false" } },
        { "open without it", B().opcode(203).u8(1).u8(4).string("tablet").u8(0), { "onOpenTablet 4 tablet false 0 false false" } },
        { "open with extra byte 2 reads nothing more", B().opcode(203).u8(1).u8(9).string("t").u8(2),
            { "onOpenTablet 9 t false 0 false false" } },
        { "current task", B().opcode(203).u8(2).string("rats").u16(10).u8(2).u16(300).u16(40).u16(50),
            { "onRecTabletCurrentTask rats 10 2 300 40 50" } },
        { "task history", B().opcode(203).u8(3).u64(123456).string("wolves").u16(1).u16(2).u32(70000).u8(3),
            { "onRecTabletTaskHistory 123456 wolves 1 2 70000 3" } },
        { "capsule coins", B().opcode(203).u8(4).u16(65535), { "onRecTabletCapsuleCoins 65535" } },
        { "lab progress", B().opcode(203).u8(5).u8(99), { "onRecTabletVexlabProgress 99" } },
        { "monster list", B().opcode(203).u8(6).string("{\"a\":1}"), { "onRecTabletMonsterList {\"a\":1}" } },
        { "NPC list", B().opcode(203).u8(7).string("npcs"), { "onRecTabletNpcList npcs" } },
        { "monster details", B().opcode(203).u8(8).string("rat"), { "onRecTabletMonsterDetails rat" } },
        { "NPC details", B().opcode(203).u8(9).string("seller"), { "onRecTabletNpcDetails seller" } },
        { "item details", B().opcode(203).u8(10).string("sword"), { "onRecTabletItemDetails sword" } },
        { "cell with flag bytes 1 and 2", B().opcode(203).u8(11).u32(5).u8(1).u8(2), { "onRecTabletCell 5 true false" } },
        { "cell with flag bytes 0 and 1", B().opcode(203).u8(11).u32(6).u8(0).u8(1), { "onRecTabletCell 6 false true" } },
        { "monster bonuses", B().opcode(203).u8(12).string("+5%"), { "onRecTabletMonsterBonuses +5%" } },
        { "available tasks", B().opcode(203).u8(13).string("one").string("two"), { "onRecTabletAvailableTasks one two" } },
        { "meteorite", B().opcode(203).u8(14).u32(3).string("north").string("hot").u8(1), { "onRecTabletMeteorite 3 north hot true" } },
        { "meteorite with flag byte 255", B().opcode(203).u8(14).u32(3).string("").string("").u8(255),
            { "onRecTabletMeteorite 3   false" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takeEvents();
        EXPECT_TRUE(parsedWhole(c.message));
        EXPECT_EQ(takeEvents(), c.events);
        EXPECT_TRUE(errorLines().empty()) << m_log.text();
    }
}

TEST_F(ProtocolTabletTest, TheTaskHistoryPassesItsSixtyFourBitValueAsAnExactNumber)
{
    // The format %.0f writes out all the digits, where Lua's default number formatting may shorten
    // a value this long.
    run("function g_game.onRecTabletTaskHistory(a) record('history', string.format('%.0f', a)) end");
    // This is 9007199254740991. A double holds every integer up to 2^53 exactly, so a single lost
    // bit would change the printed text.
    const uint64_t value = (uint64_t(1) << 53) - 1;
    EXPECT_TRUE(parsedWhole(B().opcode(203).u8(3).u64(value).string("").u16(0).u16(0).u32(0).u8(0)));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "history " + std::to_string(value) }));
}

TEST_F(ProtocolTabletTest, TheRankedSeasonHandsTheMessageToTheScriptWhichReadsItsOwnFields)
{
    run("function g_game.onRecTabletRankedSeason(msg) record('season', msg:getU8(), msg:getString()) end");
    // The u8 3 and the string are consumed by the handler's own getU8 and getString calls, so the
    // message is read whole just because the script reads both.
    EXPECT_TRUE(parsedWhole(B().opcode(203).u8(15).u8(3).string("spring")));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "season 3 spring" }));

    // Whatever the script leaves unread is read as the next server message: here it leaves a
    // whole light message.
    run("function g_game.onRecTabletRankedSeason(msg) record('season', msg:getU8()) end");
    // Starting from a default light keeps one set earlier from passing for the light message
    // appended below.
    g_map.setLight(Light());
    const InputMessagePtr msg = parse(B().opcode(203).u8(15).u8(3).bytes() + thenLight());
    EXPECT_TRUE(readToTheEnd(msg));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "season 3" }));
}

TEST_F(ProtocolTabletTest, WithoutHandlersNothingIsRaisedAndTheSeasonLeavesItsBytesToTheDispatcher)
{
    // An empty table takes all the callbacks away at once, and the messages below must still have
    // their fields consumed.
    run("g_game = {}");
    EXPECT_TRUE(parsedWhole(B().opcode(203).u8(13).string("one").string("two")));
    EXPECT_TRUE(parsedWhole(B().opcode(204).u8(1).string("offer").u16(1).u16(2).u8(3)));
    // Nobody reads the season, so its bytes are the next messages: a light message after it.
    g_map.setLight(Light());
    // No season fields are written here: the light message begins right after operation byte 15,
    // where the dispatcher must pick it up.
    EXPECT_TRUE(readToTheEnd(parse(B().opcode(203).u8(15).bytes() + thenLight())));
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(ProtocolTabletTest, AnUnknownTabletOperationIsReportedOnStandardOutputNotInTheLog)
{
    // Operations 1 to 15 are handled, so 0 and 16 are the nearest bytes on either side.
    for (int operation : { 0, 16, 200, 255 }) {
        SCOPED_TRACE(operation);
        std::string descriptor;
        std::string logged;
        {
            // Both texts are copied out while the capture is alive; its scope closes before the
            // checks run.
            StdoutCapture out;
            EXPECT_TRUE(parsedWhole(B().opcode(203).u8(static_cast<uint8_t>(operation))));
            descriptor = out.descriptorText();
            logged = out.streamText();
        }
        // Equality also rules out a second report or any other output. The line must appear in the
        // descriptor's text and be absent from the stream's.
        EXPECT_EQ(descriptor, "Tablet operation (" + std::to_string(operation) + ") not found!\n");
        EXPECT_EQ(logged.find("Tablet operation"), std::string::npos) << logged;
        EXPECT_FALSE(m_log.contains("Tablet operation")) << m_log.text();
        EXPECT_TRUE(takeEvents().empty());
    }
}

TEST_F(ProtocolTabletTest, EveryLabShopOperationReadsItsFieldsAndAnUnknownOneOnlyItsByte)
{
    // Operations 1 and 2 share a callback and a layout, so the operation is passed as the first
    // argument to tell them apart. Bytes 5, 7 and 255 consume nothing beyond themselves.
    const std::vector<Case> cases = {
        { "open", B().opcode(204).u8(0), { "onRecVexlabShopOpen" } },
        { "offer", B().opcode(204).u8(1).string("potion").u16(10).u16(20).u8(3), { "onRecVexlabShopOffer 1 potion 10 20 3" } },
        { "offer update passes its operation", B().opcode(204).u8(2).string("rune").u16(1).u16(2).u8(0),
            { "onRecVexlabShopOffer 2 rune 1 2 0" } },
        { "capsule coins", B().opcode(204).u8(3).u16(400), { "onRecVexlabCapsuleCoins 400" } },
        { "crystals", B().opcode(204).u8(4).u16(12), { "onRecVexlabCrystals 12" } },
        { "operation 5", B().opcode(204).u8(5), {} },
        { "operation 7", B().opcode(204).u8(7), {} },
        { "operation 255", B().opcode(204).u8(255), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takeEvents();
        // The log is emptied for each case because the last check wants no text in it at all, even
        // for an unknown operation.
        m_log.clear();
        EXPECT_TRUE(parsedWhole(c.message));
        EXPECT_EQ(takeEvents(), c.events);
        EXPECT_TRUE(m_log.text().empty()) << m_log.text();
    }
}

TEST_F(ProtocolTabletTest, AShortOperationEndsTheMessageBeforeItsCallback)
{
    // Each message stops inside or just before a required field: the history has 4 of its u64's 8
    // bytes, and the crystals have 1 of their u16's 2. The callback must wait for the last field,
    // so none may run with partial values.
    const std::vector<std::pair<const char*, B>> cases = {
        { "open cut in its extra part", B().opcode(203).u8(1).u8(4).string("t").u8(1).u32(1).u8(1) },
        { "task history cut in its u64", B().opcode(203).u8(3).u32(1) },
        { "cell without its flags", B().opcode(203).u8(11).u32(5) },
        { "meteorite without its flag", B().opcode(203).u8(14).u32(1).string("a").string("b") },
        { "tablet without an operation", B().opcode(203) },
        { "shop offer cut", B().opcode(204).u8(1).string("potion").u16(10) },
        { "shop crystals cut", B().opcode(204).u8(4).u8(1) },
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        expectReadErrorOnly(message);
    }
}
