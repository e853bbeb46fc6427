// The windows the server opens: the window-id multiplex of opcode 250 (companion, daily tasks,
// the NPC sell window and modal dialogs), the defence-training window with the session's flag,
// and the tutorial.
#include "framework/luaengine/luabinder/luabinder.h"

#include "client/protocol/ProtocolWindowsFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;
using Events = std::vector<std::string>;

class ProtocolWindowTest : public ProtocolWindowsFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolWindowsFixture::SetUp());
        // The handlers flatten their tables into text that can be compared. Lua visits table keys
        // in no fixed order, so the sell window's keys are sorted first. Its parameter named pairs
        // hides the built-in function, which is why the loop calls the global alias pairs_. The
        // alias is assigned last in the chunk, which is early enough because the handlers run only
        // once a message is parsed.
        run("local function entries(list)\n"
            "  local parts = {}\n"
            "  for _, e in ipairs(list) do parts[#parts + 1] = e[1] .. ':' .. e[2] end\n"
            "  return table.concat(parts, ',')\n"
            "end\n"
            "function g_game.onModalDialog(id, title, message, buttons, fifth, sixth, choices, e, x, y, priority)\n"
            "  record('modal', id, title, message, entries(buttons), fifth, sixth, entries(choices), e, x, y, priority)\n"
            "end\n"
            "function g_game.onNpcSellWindow(id, value, pairs)\n"
            "  local keys = {}\n"
            "  for k in pairs_(pairs) do keys[#keys + 1] = k end\n"
            "  table.sort(keys)\n"
            "  local parts = {}\n"
            "  for _, k in ipairs(keys) do parts[#parts + 1] = k .. '=' .. pairs[k] end\n"
            "  record('sell', id, value, table.concat(parts, ','))\n"
            "end\n"
            "pairs_ = pairs");
    }
    // A modal dialog after its window id, with p and q before the priority byte.
    static B modal(uint32_t id, uint8_t p, uint8_t q, uint8_t priority)
    {
        // A button and a choice are sent text first and number second, but the scripts get the
        // number first, as in 1:Ok. The button count is one byte and the choice count four. The
        // choice number 100000 does not fit 16 bits, so a narrower read would show. After the
        // choices come the 9, 300 and 400 that the handler records as e, x and y.
        return B()
            .opcode(250)
            .u32(id)
            .string("Title")
            .string("Pick one")
            .u8(2)
            .string("Ok")
            .u8(1)
            .string("Cancel")
            .u8(2)
            .u32(2)
            .string("red")
            .u32(100000)
            .string("blue")
            .u32(7)
            .u8(9)
            .u16(300)
            .u16(400)
            .u8(p)
            .u8(q)
            .u8(priority);
    }
};

} // namespace

TEST_F(ProtocolWindowTest, TheWindowIdSelectsTheWindowAndItsFields)
{
    struct Case {
        const char* name;
        B message;
        Events events;
        std::vector<std::string> calls;
    };
    // The numbers rise from 1 to 10 and the strings from s1 to s5, so any two fields that changed
    // places would show in the event.
    auto daily = [](uint32_t id) {
        return B()
            .opcode(250)
            .u32(id)
            .string("s1")
            .u16(1)
            .string("s2")
            .u16(2)
            .u16(3)
            .string("s3")
            .u16(4)
            .u16(5)
            .string("s4")
            .u16(6)
            .u16(7)
            .u16(8)
            .u16(9)
            .string("s5")
            .u16(10);
    };
    // Ids 1000, 1010, 1011 and 65261 have their own layouts, and the other ids tried, 0 and 1001,
    // are read as modal dialogs. Under 65261 the next four bytes decide: 57005 closes the window
    // with nothing more to read, while 3 or 0 is handed over as the value and pairs follow.
    // Opening the sell window or a dialog also calls the session; closing does not. In the
    // companion window 2 and 255 count as true.
    const std::vector<Case> cases = {
        { "companion window", B().opcode(250).u32(1000).u8(1).u8(0).u8(2).u8(255).u32(70000).u32(5).u16(1).u16(2).u16(3).u16(4),
            { "onTobbleWindow 1000 true false true true 70000 5 1 2 3 4" }, {} },
        { "daily tasks 1010", daily(1010), { "onDailyTasksWindow 1010 s1 1 s2 2 3 s3 4 5 s4 6 7 8 9 s5 10" }, {} },
        { "daily tasks 1011 alike", daily(1011), { "onDailyTasksWindow 1011 s1 1 s2 2 3 s3 4 5 s4 6 7 8 9 s5 10" }, {} },
        { "NPC sell window closes", B().opcode(250).u32(65261).u32(57005), { "onCloseNpcSellWindow" }, {} },
        { "NPC sell window with pairs, a repeated key keeping the later value",
            B().opcode(250).u32(65261).u32(3).u16(3).string("rope").string("15").string("axe").string("20").string("rope").string("16"),
            { "sell 65261 3 axe=20,rope=16" }, { "processNpcSellWindow 65261" } },
        { "NPC sell window without pairs", B().opcode(250).u32(65261).u32(0).u16(0), { "sell 65261 0 " },
            { "processNpcSellWindow 65261" } },
        { "modal dialog of id 0", B().opcode(250).u32(0).string("").string("").u8(0).u32(0).u8(0).u16(0).u16(0).u8(0).u8(0).u8(0),
            { "modal 0    0 0  0 0 0 false" }, { "processModalDialog 0" } },
        { "modal dialog next to a fixed id", modal(1001, 1, 2, 1),
            { "modal 1001 Title Pick one 1:Ok,2:Cancel 1 2 100000:red,7:blue 9 300 400 true" }, { "processModalDialog 1001" } },
    };
    // A version up to 970 hands over the two bytes before the priority as they were sent, so the
    // dialog of id 1001 reports 1 2.
    m_game.setClientVersion(960);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(parsedWhole(c.message));
        EXPECT_EQ(takeEvents(), c.events);
        EXPECT_EQ(takeCalls(), c.calls);
    }
    EXPECT_EQ(B().opcode(250).u32(65261).u32(57005).size(), 9u) << "eight bytes after the opcode";
}

TEST_F(ProtocolWindowTest, TheTwoBytesBeforeAModalDialogsPriorityComeTheOtherWayAbove970)
{
    struct Case {
        int version;
        uint8_t priority;
        std::string event;
    };
    // The dialog is sent with 1 and then 2 each time. Versions 970 and 971 mark the border: up to
    // 970 the scripts get 1 2, from 971 on 2 1. The priority is true for exactly 1; a 2 gives
    // false, unlike the companion window's flags, where any of the non-zero bytes tried counts as
    // true.
    const std::vector<Case> cases = {
        { 1000, 1, "modal 5 Title Pick one 1:Ok,2:Cancel 2 1 100000:red,7:blue 9 300 400 true" },
        { 971, 1, "modal 5 Title Pick one 1:Ok,2:Cancel 2 1 100000:red,7:blue 9 300 400 true" },
        { 970, 1, "modal 5 Title Pick one 1:Ok,2:Cancel 1 2 100000:red,7:blue 9 300 400 true" },
        { 960, 2, "modal 5 Title Pick one 1:Ok,2:Cancel 1 2 100000:red,7:blue 9 300 400 false" },
        { 1000, 0, "modal 5 Title Pick one 1:Ok,2:Cancel 2 1 100000:red,7:blue 9 300 400 false" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        m_game.setClientVersion(c.version);
        EXPECT_TRUE(parsedWhole(modal(5, 1, 2, c.priority)));
        EXPECT_EQ(takeEvents(), Events { c.event });
    }
}

TEST_F(ProtocolWindowTest, AShortOrOverlongWindowEndsTheMessageWithNothingRaised)
{
    // The counts claim far more than the message holds, up to 0xFFFFFFFF choices with one present,
    // so reading has to stop at the end of the bytes. The other messages end inside a field or
    // just before one: the sell window has two of its four value bytes, the window id two of four.
    const std::vector<std::pair<const char*, B>> cases = {
        { "a huge choice count", B().opcode(250).u32(5).string("t").string("m").u8(0).u32(0xFFFFFFFF).string("one").u32(1) },
        { "a modal dialog without its priority",
            B().opcode(250).u32(5).string("t").string("m").u8(0).u32(0).u8(0).u16(0).u16(0).u8(0).u8(0) },
        { "a button count beyond the buttons", B().opcode(250).u32(5).string("t").string("m").u8(3).string("a").u8(1) },
        { "pairs beyond the message", B().opcode(250).u32(65261).u32(1).u16(65535).string("k").string("v") },
        { "the sell window's value cut", B().opcode(250).u32(65261).u16(0xdead) },
        { "a companion window cut", B().opcode(250).u32(1000).u8(1).u8(1).u8(1).u8(1).u32(1) },
        { "a daily-task window cut", B().opcode(250).u32(1010).string("s1").u16(1) },
        { "a window id cut", B().opcode(250).u16(1000) },
        { "the defence-training window cut", B().opcode(52).u16(1).u16(2).u16(3) },
        { "the tutorial cut", B().opcode(84).u16(1).u8(2).string("s").u8(3) },
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        expectReadErrorOnly(message);
    }
    // The cut defence-training message carried three of its four values, and the flag must not
    // change before the last one is known.
    EXPECT_FALSE(FakeServerSession::events().isDefWindowOpen());
}

TEST_F(ProtocolWindowTest, TheDefenceTrainingWindowIsOpenExactlyWhenItsLastValueIsZero)
{
    EXPECT_TRUE(parsedWhole(B().opcode(52).u16(1).u16(2).u16(3).u16(0)));
    EXPECT_TRUE(FakeServerSession::events().isDefWindowOpen());
    EXPECT_TRUE(parsedWhole(B().opcode(52).u16(4).u16(5).u16(6).u16(3)));
    EXPECT_FALSE(FakeServerSession::events().isDefWindowOpen());
    // Sets the flag again, since the window before left it false. Otherwise the check after opcode
    // 53 could not tell that closing leaves the flag alone.
    EXPECT_TRUE(parsedWhole(B().opcode(52).u16(0).u16(0).u16(0).u16(0)));
    EXPECT_TRUE(parsedWhole(B().opcode(53)));
    EXPECT_TRUE(FakeServerSession::events().isDefWindowOpen()) << "closing the window is the script's to note";
    EXPECT_EQ(takeEvents(),
        (Events { "onOpenDefTrainingWindow 1 2 3 0", "onOpenDefTrainingWindow 4 5 6 3", "onOpenDefTrainingWindow 0 0 0 0",
            "onCloseDefTrainingWindow" }));
}

TEST_F(ProtocolWindowTest, TheDefenceTrainingCallbackSeesTheFlagOfTheWindowBefore)
{
    // Lets the script read the session's flag while the callback is still running; checking it
    // from the test after the parse would show only the final state.
    g_lua.exposeGlobalFunction("defWindowOpen", [] { return FakeServerSession::events().isDefWindowOpen(); });
    run("function g_game.onOpenDefTrainingWindow(a, b, c, d) record('open', d, defWindowOpen()) end");
    EXPECT_TRUE(parsedWhole(B().opcode(52).u16(1).u16(2).u16(3).u16(0)));
    EXPECT_TRUE(parsedWhole(B().opcode(52).u16(1).u16(2).u16(3).u16(3)));
    // The flag is updated after the callback returns. The first window, whose last value is 0,
    // still sees false, and the second, with 3, sees the true left by the first. Only afterwards
    // does the flag become false. A script that needs the state of the window being opened has to
    // use the fourth argument.
    EXPECT_EQ(takeEvents(), (Events { "open 0 false", "open 3 true" }));
    EXPECT_FALSE(FakeServerSession::events().isDefWindowOpen());
    // The Lua state is global, so the helper is removed to keep it from staying visible to later
    // scripts.
    run("defWindowOpen = nil");
}

TEST_F(ProtocolWindowTest, TheTutorialHandsOverItsFiveFields)
{
    // 513 is 2 * 256 + 1, so its two bytes differ and a swapped byte order would give 258 instead.
    EXPECT_TRUE(parsedWhole(B().opcode(84).u16(513).u8(2).string("move").u8(3).u8(255)));
    EXPECT_EQ(takeEvents(), Events { "onParseTutorial 513 2 move 3 255" });
}
