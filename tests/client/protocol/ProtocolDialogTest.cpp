// Messages that feed the script windows and lists: the GM actions by client version, the editors,
// NPC dialogs, quest chests, offers and loaded data, the combo queue's item cooldowns and the
// party and event search lists with the requests they make of the server.
#include "framework/core/Clock.h"
#include "framework/net/Connection.h"

#include "client/things/ThingTypeManager.h"
#include "client/protocol/ProtocolWindowsFixture.h"
#include "client/protocol/SearchList.h"
#include "client/protocol/ServerSessionFixture.h"

#include "support/FakeGameServer.h"
#include "support/NetPoll.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;
using Events = std::vector<std::string>;

// Checks messages by what they hand on: recorded script events, recorded session calls, requests
// the protocol sent and the state kept in FakeServerSession::events(). takeEvents(), takeCalls()
// and takeSent() each empty their record, so a check covers what has happened since the last take.
// The combo queue writes its cooldowns into the item types of g_things, which outlive a test, so
// TearDown has to reset them before the base takes the world down.
class ProtocolDialogTest : public ProtocolWindowsFixture {
protected:
    void TearDown() override
    {
        // Covers the whole id range the fixture's items use. An item type added outside Ground to
        // LastItem would carry its cooldown into the next test.
        for (uint16_t id = Ground; id <= LastItem; ++id)
            resetCooldown(*g_things.getThingType(id, Kzn::ThingCategoryItem));
        // The null type is a single shared object outside that range, so it needs a reset of its
        // own.
        resetCooldown(*g_things.getNullThingType());
        ProtocolWindowsFixture::TearDown();
    }
    // Clears all four cooldown fields, because a message with duration 0 leaves the end time, the
    // background and the group standing.
    static void resetCooldown(ThingType& type)
    {
        type.setCooldownDuration(0);
        type.setCooldownEndTime(0);
        type.setDrawCooldownBg(false);
        type.setCooldownGroup("");
    }
    // An id without a type yields the shared null type and an error line, so callers pass ids the
    // fixture has made.
    static ThingType& itemType(uint16_t id) { return *g_things.getThingType(id, Kzn::ThingCategoryItem); }
    // Hands over the recorded requests and leaves an empty list, so each case sees just its own.
    std::vector<std::string> takeSent() { return std::exchange(m_protocol->sent, {}); }
    // Search-list entry: name, key, detail, value.
    static B& entry(B& b, const std::string& name, const std::string& key, const std::string& detail, uint16_t value)
    {
        // Returns the builder it was given, so a call can stand inside a larger expression. Where
        // that builder is a temporary, the result has to be copied within the same statement, as
        // the table of huge counts does.
        return b.string(name).string(key).string(detail).u16(value);
    }
};

} // namespace

TEST_F(ProtocolDialogTest, TheGMActionListHasItsLengthByClientVersionAndReplacesTheSessionsList)
{
    // Records the length, the first and the last entry, which is enough to see that the list
    // starts and ends at the right byte.
    run("function g_game.onGMActions(list) record('gm', #list, list[1], list[#list]) end");
    struct Case {
        int version;
        int count;
    };
    EXPECT_FALSE(FakeServerSession::events().isGM());
    // The pairs 839/840 and 849/850 stand on both sides of the two changes: 32 actions below 840,
    // 23 up to 849 and 20 from 850.
    for (const Case& c : { Case { 839, 32 }, Case { 840, 23 }, Case { 845, 23 }, Case { 849, 23 }, Case { 850, 20 }, Case { 1098, 20 } }) {
        SCOPED_TRACE(c.version);
        m_game.setClientVersion(c.version);
        B message = B().opcode(11);
        // The bytes count up from 1, so the last one equals the length. For 850 the event is "gm
        // 20 1 20".
        for (int i = 0; i < c.count; ++i)
            message.u8(static_cast<uint8_t>(i + 1));
        EXPECT_TRUE(parsedWhole(message));
        EXPECT_EQ(takeEvents(), Events { "gm " + std::to_string(c.count) + " 1 " + std::to_string(c.count) });
        ASSERT_EQ(FakeServerSession::events().getGMActions().size(), static_cast<size_t>(c.count));
        EXPECT_EQ(FakeServerSession::events().getGMActions().back(), c.count);
        EXPECT_TRUE(FakeServerSession::events().isGM());
    }
    // One byte short leaves the list as it was and raises nothing.
    m_game.setClientVersion(850);
    // Nineteen bytes where version 850 needs twenty. They are all 7, so a list replaced in part
    // would not start with 1 any more.
    parse(B().opcode(11).raw(std::string(19, '\x07')));
    EXPECT_TRUE(m_log.contains("InputMessage eof reached"));
    EXPECT_TRUE(takeEvents().empty());
    // The 20 entries are those of the last row, version 1098.
    EXPECT_EQ(FakeServerSession::events().getGMActions().size(), 20u);
    EXPECT_EQ(FakeServerSession::events().getGMActions().front(), 1);
}

TEST_F(ProtocolDialogTest, TheTextEditorTakesAnItemIdOrAWholeItemByVersionAndADateWithFeature51)
{
    struct Case {
        const char* name;
        int version;
        bool dateFeature;
        B message;
        std::string event;
    };
    // The events hold item ids as numbers: Common is 102 and Stackable 101. An empty field still
    // leaves its separator, hence the space at the end where there is no date and the two spaces
    // around the empty text in the second row.
    const std::vector<Case> cases = {
        { "an id below 1010", 1009, false, B().opcode(150).u32(7).u16(Common).u16(100).string("text").string("writer"),
            "onEditText 7 102 100 text writer " },
        { "a whole item from 1010", 1010, false,
            B().opcode(150)
                .u32(8)
                .item([] {
                    // A stackable item carries its count after the id, so the parser has to read
                    // the whole item to find the 50 that follows.
                    B::Item stack;
                    stack.id = Stackable;
                    stack.hasCount = true;
                    stack.count = 5;
                    return stack;
                }())
                .u16(50)
                .string("")
                .string("me"),
            "onEditText 8 101 50  me " },
        { "a date with feature 51", 1009, true, B().opcode(150).u32(9).u16(Common).u16(1).string("t").string("w").string("today"),
            "onEditText 9 102 1 t w today" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_game.setClientVersion(c.version);
        // Set in every row, also to false, because the feature would otherwise stay on for the
        // rows after it.
        m_game.setFeature(static_cast<Kzn::GameFeature>(51), c.dateFeature);
        EXPECT_TRUE(parsedWhole(c.message));
        EXPECT_EQ(takeEvents(), Events { c.event });
        // One session call for each message. Taking it here also empties the record for the next
        // row.
        EXPECT_EQ(takeCalls().size(), 1u);
    }
    // Version 1010 reads an item where 1009 read the id: the same bytes fall short.
    m_game.setClientVersion(1010);
    m_game.setFeature(static_cast<Kzn::GameFeature>(51), false);
    parse(B().opcode(150).u32(7).u16(Common).u16(100).string("text").string("writer"));
    // Checks just that the old reading did not happen and leaves open how far the item reading
    // got.
    EXPECT_NE(takeEvents(), Events { "onEditText 7 102 100 text writer " });
}

TEST_F(ProtocolDialogTest, EditorsOffersAndLoadedDataReachTheirCallbacksInTheirOrder)
{
    // The callbacks do not all keep the order of the message. The edit list sends 3 and then 1234
    // but raises 1234 first, and channeling sends 1, 2, 3 and raises 2 3 1. The last byte of
    // channeling is true for 1 alone, as the 2 gives false, while the first byte of the party
    // question is true for a 2.
    const std::vector<std::pair<B, std::string>> cases = {
        { B().opcode(151).u8(3).u32(1234).string("alice\nbob"), "onEditList 1234 3 alice\nbob" },
        { B().opcode(89).string("double experience").u32(3600), "onParseEventOffer double experience 3600" },
        { B().opcode(91).string("fireball").u32(1).u32(2).u8(2).string("a").string("b"), "onParseDynamicSpellLoading fireball 1 2 table" },
        { B().opcode(92).string("runes").u16(0), "onParseCommonData runes table" },
        { B().opcode(119).u8(1).u16(2).u8(3).string("channel").u8(1), "onParseSpellChanneling 2 3 1 channel true" },
        { B().opcode(119).u8(1).u16(2).u8(3).string("channel").u8(2), "onParseSpellChanneling 2 3 1 channel false" },
        { B().opcode(88).u8(2).u16(10).u8(0).string("join?").u16(11).u32(12), "onGamePartySearchAskPLayer true 10 false join? 11 12" },
    };
    for (const auto& [message, event] : cases) {
        SCOPED_TRACE(event);
        EXPECT_TRUE(parsedWhole(message));
        EXPECT_EQ(takeEvents(), Events { event });
    }
    // The rows above see a list merely as "table". These handlers replace the recording ones to
    // show what the lists contain.
    run("function g_game.onParseDynamicSpellLoading(name, a, b, list) record(name, table.concat(list, ',')) end\n"
        "function g_game.onParseCommonData(name, list) record(name, #list, table.concat(list, ',')) end");
    EXPECT_TRUE(parsedWhole(B().opcode(91).string("fireball").u32(1).u32(2).u8(3).string("a").string("b").string("c")));
    EXPECT_TRUE(parsedWhole(B().opcode(92).string("runes").u16(2).string("x").string("y")));
    EXPECT_EQ(takeEvents(), (Events { "fireball a,b,c", "runes 2 x,y" }));
}

TEST_F(ProtocolDialogTest, NpcDialogsOpenThroughTheSessionAndDialogZeroClosesInFiveBytes)
{
    // The answers arrive as a Lua table and are joined with slashes, so their number and order
    // show in one string.
    run("function g_game.onNpcDialog(id, value, text, answers, f1, a, b, f2)\n"
        "  record('dialog', id, value, text, table.concat(answers, '/'), f1, a, b, f2)\n"
        "end");
    struct Case {
        const char* name;
        B message;
        Events events;
        std::vector<std::string> calls;
    };
    // The byte after the answers decides whether two more values follow. The 3 in the first row
    // brings 7 and 8 with it. The 0 in the second has nothing behind it but the last flag, and the
    // script still gets 0 and 0.
    const std::vector<Case> cases = {
        { "a dialog with both values",
            B().opcode(230).u32(5).u32(6).string("Hello").u16(2).string("yes").string("no").u8(3).u32(7).u32(8).u8(1),
            { "dialog 5 6 Hello yes/no true 7 8 true" }, { "processNpcDialog 5" } },
        { "a dialog without them", B().opcode(230).u32(5).u32(0).string("").u16(0).u8(0).u8(0), { "dialog 5 0   false 0 0 false" },
            { "processNpcDialog 5" } },
        { "dialog 0", B().opcode(230).u32(0), { "onRemoveNpcDialog" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(parsedWhole(c.message));
        EXPECT_EQ(takeEvents(), c.events);
        // Dialog 0 expects no session call: closing raises the script callback without going
        // through processNpcDialog.
        EXPECT_EQ(takeCalls(), c.calls);
    }
    // One byte for the opcode and four for the id. Nothing may follow a zero id.
    EXPECT_EQ(B().opcode(230).u32(0).size(), 5u);
    // A count of answers the message cannot hold ends in the read error, nothing raised.
    expectReadErrorOnly(B().opcode(230).u32(5).u32(6).string("Hello").u16(65535).string("yes"));
}

TEST_F(ProtocolDialogTest, QuestChestItemsReachTheScriptAsListsWithAttributeTablesKeyedByTheirNames)
{
    // The helper at() gives nil for a missing table instead of raising a Lua error, so the same
    // handler also serves the message without items.
    run("local function at(list, i, key) return list[i] and list[i][key] end\n"
        "function g_game.onReceiveQuestChestItems(id, values, tables, firsts, seconds, secondTables, final)\n"
        "  record('chest', id, table.concat(values, ','), #tables, at(tables, 1, 'name'), at(tables, 2, 'tier'), at(tables, 2, 'name'),\n"
        "    table.concat(firsts, ','), table.concat(seconds, ','), #secondTables, at(secondTables, 1, 'x'), final)\n"
        "end");
    // The chest id 42, followed by the number of items in the first list.
    B message = B().opcode(138).u32(42).u8(2);
    message.u16(1).string("name").string("sword").u16(10);
    // The second item names "tier" twice. The attributes are keyed by name, so the later 3
    // replaces the 2. This item has no "name" and the event shows nil there, so the first item's
    // table is not reused.
    message.u16(2).string("tier").string("2").string("tier").string("3").u16(11);
    // The second list has its own count and one item: the attribute x = y, then two numbers, which
    // reach the script in two separate lists.
    message.u8(1).u16(1).string("x").string("y").u16(20).u16(30);
    message.u16(99);
    EXPECT_TRUE(parsedWhole(message));
    EXPECT_EQ(takeEvents(), (Events { "chest 42 10,11 2 sword 3 nil 20 30 1 y 99" }));

    // Both counts are 0. The script still gets its lists, empty ones, and not nil, on which
    // table.concat and # would fail.
    EXPECT_TRUE(parsedWhole(B().opcode(138).u32(1).u8(0).u8(0).u16(0)));
    EXPECT_EQ(takeEvents(), (Events { "chest 1  0 nil nil nil   0 nil 0" }));
}

TEST_F(ProtocolDialogTest, TheComboQueueStartsAndEndsItemCooldownsOnTheSystemClock)
{
    int64_t now = 1'700'000'000'000;
    // The lambda reads now by reference, so changing the variable moves the protocol's clock. It
    // also means that the clock must not be used once this test's variables are gone.
    m_protocol->setSystemClock([&now] { return now; });
    // In order: the duration, the group, the background byte, the count, the two ids and a closing
    // byte that tells whether a response follows.
    EXPECT_TRUE(parsedWhole(B().opcode(96).u32(1500).string("attack").u8(1).u8(2).u16(Common).u16(Stackable).u8(0)));
    for (uint16_t id : { Common, Stackable }) {
        SCOPED_TRACE(id);
        EXPECT_EQ(itemType(id).getCooldownDuration(), 1500);
        EXPECT_EQ(itemType(id).getCooldownEndTime(), now + 1500);
        EXPECT_TRUE(itemType(id).getDrawCooldownBg());
        EXPECT_EQ(itemType(id).getCooldownGroup(), "attack");
    }
    EXPECT_EQ(itemType(Fluid).getCooldownDuration(), 0) << "an item not named keeps its cooldown";
    EXPECT_TRUE(takeEvents().empty()) << "present 0 raises nothing";

    // A background byte other than 1 draws none; duration 0 clears only the duration.
    now += 100;
    EXPECT_TRUE(parsedWhole(B().opcode(96).u32(900).string("heal").u8(2).u8(1).u16(Fluid).u8(0)));
    EXPECT_FALSE(itemType(Fluid).getDrawCooldownBg());
    // The end time follows the moved clock, 100 ms later than the first message.
    EXPECT_EQ(itemType(Fluid).getCooldownEndTime(), now + 900);
    // With duration 0 neither group nor background is in the message and the count follows at
    // once. The closing 1 brings the response, whose 3, 4 and 5 reach the script as 3, true and 5.
    EXPECT_TRUE(parsedWhole(B().opcode(96).u32(0).u8(1).u16(Common).u8(1).u32(3).u8(4).u32(5)));
    EXPECT_EQ(itemType(Common).getCooldownDuration(), 0);
    // Takes back the 100 ms added above, which gives the end time the first message set.
    EXPECT_EQ(itemType(Common).getCooldownEndTime(), now - 100 + 1500);
    EXPECT_EQ(itemType(Common).getCooldownGroup(), "attack");
    EXPECT_TRUE(itemType(Common).getDrawCooldownBg());
    EXPECT_EQ(takeEvents(), Events { "onComboQueueResponse false 3 true 5" });

    // Without a clock of its own the protocol measures from the system clock.
    m_protocol->setSystemClock({});
    // The real clock cannot be held still, so it is read before and after the message, and the end
    // time has to lie between the two readings plus 60000.
    const int64_t before = g_clock.timeSinceEpochMs();
    EXPECT_TRUE(parsedWhole(B().opcode(96).u32(60000).string("").u8(0).u8(1).u16(Splash).u8(0)));
    const int64_t after = g_clock.timeSinceEpochMs();
    EXPECT_GE(itemType(Splash).getCooldownEndTime(), before + 60000);
    EXPECT_LE(itemType(Splash).getCooldownEndTime(), after + 60000);
}

TEST_F(ProtocolDialogTest, TheComboQueueSkipsAnUnknownItemAfterItsErrorLineSoTheNullTypeCarriesNoCooldown)
{
    m_protocol->setSystemClock([] { return int64_t(1000); });
    // The known item stands between two unknown ones, so the loop has to go on after the first
    // failure. LastItem + 1 is the first id past the range.
    EXPECT_TRUE(parsedWhole(B().opcode(96).u32(2000).string("spell").u8(1).u8(3).u16(60000).u16(Common).u16(LastItem + 1).u8(0)));
    EXPECT_EQ(errorLines().size(), 2u) << m_log.text();
    EXPECT_TRUE(m_log.contains("invalid thing type client id 60000 in category 0")) << m_log.text();
    EXPECT_EQ(itemType(Common).getCooldownDuration(), 2000) << "the known item between them takes it";
    // Every failed lookup hands out this one object. A cooldown written into it would turn up on
    // each unknown item.
    const ThingType& null = *g_things.getNullThingType();
    EXPECT_EQ(null.getCooldownDuration(), 0);
    EXPECT_EQ(null.getCooldownEndTime(), 0);
    EXPECT_EQ(null.getCooldownGroup(), "");
    EXPECT_FALSE(null.getDrawCooldownBg());
    // A later failed lookup hands out a type without cooldown.
    EXPECT_EQ(g_things.getThingType(59999, Kzn::ThingCategoryItem)->getCooldownDuration(), 0);
}

TEST_F(ProtocolDialogTest, SearchListIdsAskTheServerOnlyForTheListsThatMovedOn)
{
    struct Case {
        const char* name;
        uint32_t storedParty, storedEvent;
        uint32_t party, event;
        std::vector<std::string> sent;
    };
    // The length is given because the second byte may be zero, where a plain C string would end.
    // The first byte is the request's opcode and the second names the list.
    const std::string askParty = std::string("\x47\x00", 2);
    const std::string askEvent = std::string("\x47\x01", 2);
    // A list is asked for when the server's id is greater than the stored one. Equal or smaller
    // ids ask for nothing.
    const std::vector<Case> cases = {
        { "both equal", 5, 9, 5, 9, {} },
        { "both older on the server", 5, 9, 4, 8, {} },
        { "the party list newer", 5, 9, 6, 9, { askParty } },
        { "the event list newer", 5, 9, 5, 10, { askEvent } },
        { "both newer: party first", 0, 0, 1, 1, { askParty, askEvent } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ids are set anew in each row, since the session keeps them between messages.
        FakeServerSession::events().setSearchListLastId(ServerEvents::PartySearchList, c.storedParty);
        FakeServerSession::events().setSearchListLastId(ServerEvents::EventSearchList, c.storedEvent);
        EXPECT_TRUE(parsedWhole(B().opcode(86).u32(c.party).u32(c.event)));
        // Compared in order, so when both lists are newer the party request has to go out first.
        EXPECT_EQ(takeSent(), c.sent);
        // The announced id must not be stored yet. It is stored with the list itself, and storing
        // it early would make the list count as up to date before it arrived.
        EXPECT_EQ(FakeServerSession::events().getSearchListLastId(ServerEvents::PartySearchList), c.storedParty) << "nothing is stored";
        EXPECT_EQ(FakeServerSession::events().getSearchListLastId(ServerEvents::EventSearchList), c.storedEvent);
    }
}

TEST_F(ProtocolDialogTest, APlayerSearchListStoresItsIdStalesTheOldEntriesAndHandsOverEachRecord)
{
    // Kind 0 is the party list, 11 the new list id and 2 the number of entries.
    B first = B().opcode(87).u8(0).u32(11).u16(2);
    entry(first, "Alice", "a", "knight", 100);
    entry(first, "Bob", "b", "druid", 50);
    EXPECT_TRUE(parsedWhole(first));
    // The old entries are marked stale before the first record arrives. After the last one
    // processPlayerSearchList drops what is still stale and announces the rest.
    EXPECT_EQ(takeCalls(),
        (std::vector<std::string> { "markSearchListStale 0", "updateSearchList 0 Alice|a|knight|100|1",
            "updateSearchList 0 Bob|b|druid|50|1", "processPlayerSearchList 0" }));
    EXPECT_EQ(FakeServerSession::events().getSearchListLastId(ServerEvents::PartySearchList), 11u);
    // The two reload events enclose the entries, with false at the start and true at the end. An
    // entry is sent as name, key, detail and value, but the script gets the value straight after
    // the name.
    EXPECT_EQ(takeEvents(),
        (Events { "onGamePlayerSearchRecordReload false false", "onGameAddPlayerToSearchList false Alice 100 a knight",
            "onGameAddPlayerToSearchList false Bob 50 b druid", "onGamePlayerSearchRecordReload false true" }));

    // The next message names Bob alone: Alice was staled first, so the session drops her.
    B second = B().opcode(87).u8(0).u32(12).u16(1);
    // The name is new but the key is Bob's. Entries are matched by key, so this renews his entry
    // and does not add another.
    entry(second, "Bobby", "b", "elder druid", 60);
    EXPECT_TRUE(parsedWhole(second));
    EXPECT_EQ(takeCalls(),
        (std::vector<std::string> { "markSearchListStale 0", "updateSearchList 0 Bobby|b|elder druid|60|1", "processPlayerSearchList 0" }));
    EXPECT_EQ(takeEvents(),
        (Events { "onGamePlayerSearchRecordReload false false", "onGameAddPlayerToSearchList false Bobby 60 b elder druid",
            "onGamePlayerSearchRecordReload false true" }));
    // One entry is left after two messages with three records between them: Bob's was renewed and
    // Alice's dropped.
    ASSERT_EQ(FakeServerSession::events().getSearchList(ServerEvents::PartySearchList).size(), 1u);
    EXPECT_TRUE(FakeServerSession::events().getSearchList(ServerEvents::EventSearchList).empty()) << "the other list is untouched";
}

TEST_F(ProtocolDialogTest, AnEmptySearchListHandsOverExactlyOneClearRecordAndAnyKindButZeroIsTheEventList)
{
    // 7 and 255 are expected to act just like 1: the session calls name list 1 and the script gets
    // true.
    for (uint8_t kind : { 1, 7, 255 }) {
        SCOPED_TRACE(int(kind));
        // Puts an entry into the list first, so the empty message has something to clear.
        B fill = B().opcode(87).u8(kind).u32(3).u16(1);
        entry(fill, "Eve", "e", "", 1);
        EXPECT_TRUE(parsedWhole(fill));
        takeCalls();
        takeEvents();
        EXPECT_TRUE(parsedWhole(B().opcode(87).u8(kind).u32(4).u16(0)));
        // The message has no entry in it. The protocol makes the "clear list" record itself, with
        // empty key and detail.
        EXPECT_EQ(takeCalls(),
            (std::vector<std::string> { "markSearchListStale 1", "updateSearchList 1 clear list|||0|1", "processPlayerSearchList 1" }));
        // The script gets the clear record by its name alone, without the value, key and detail an
        // entry would have.
        EXPECT_EQ(takeEvents(),
            (Events { "onGamePlayerSearchRecordReload true false", "onGameAddPlayerToSearchList true clear list",
                "onGamePlayerSearchRecordReload true true" }));
        EXPECT_EQ(FakeServerSession::events().getSearchListLastId(ServerEvents::EventSearchList), 4u);
        EXPECT_EQ(FakeServerSession::events().getSearchListLastId(ServerEvents::PartySearchList), 0u);
    }
}

TEST_F(ProtocolDialogTest, AHugeCountEndsTheMessageInTheReadErrorBeforeAnyCallback)
{
    // Most rows promise more elements than the message holds, and the last two simply stop early.
    // The name "search list" is compared in the loop below, so the two have to change together.
    const std::vector<std::pair<const char*, B>> cases = {
        { "search list", entry(B().opcode(87).u8(0).u32(1).u16(65535), "only", "o", "", 1) },
        { "quest chest", B().opcode(138).u32(1).u8(255).u16(65535).string("k") },
        { "common data", B().opcode(92).string("n").u16(65535).string("one") },
        { "spell loading", B().opcode(91).string("n").u32(0).u32(0).u8(255) },
        { "combo queue", B().opcode(96).u32(10).string("g").u8(1).u8(255).u16(Common) },
        { "edit list cut", B().opcode(151).u8(1).u32(2) },
        { "party search question cut", B().opcode(88).u8(1).u16(1).u8(1).string("x").u16(1) },
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        // The search list hands over what it read whole: the staling and the one record.
        expectReadErrorOnly(message, std::string(name) == "search list" ? 2 : 0);
    }
}

TEST_F(ProtocolDialogTest, ASearchListRenewsEveryEntryOfAKeyAndDropsStaleOnesWithoutAWord)
{
    // The detail is left empty, which is why the entry's event further down ends in a space.
    auto record = [](const std::string& name, const std::string& key, uint16_t value) {
        ServerEvents::SearchRecord r;
        r.name = name;
        r.key = key;
        r.value = value;
        return r;
    };
    SearchList list;
    list.update(record("A", "k", 1));
    list.update(record("B", "other", 2));
    // Marks both entries stale without removing them. Removal waits until the list is announced,
    // so an update in between can still save an entry.
    list.markStale();
    // The same key as the first entry with a new name and value, so that entry is overwritten in
    // place and fresh again.
    list.update(record("A2", "k", 3));
    ASSERT_EQ(list.getRecords().size(), 2u);
    EXPECT_EQ(list.getRecords()[0].name, "A2") << "the entry keeps its place";
    EXPECT_TRUE(list.getRecords()[0].fresh);
    EXPECT_FALSE(list.getRecords()[1].fresh);
    // Announcing drops the stale "B" first and then raises the events, so the script hears nothing
    // about it.
    list.announce(ServerEvents::EventSearchList);
    EXPECT_EQ(takeEvents(),
        (Events { "onGamePlayerSearchRecordReload true false", "onGameAddPlayerToSearchList true A2 3 k ",
            "onGamePlayerSearchRecordReload true true" }));
    ASSERT_EQ(list.getRecords().size(), 1u);

    // A list of stale entries alone is not empty: they go, and no "clear list" is announced.
    list.markStale();
    list.announce(ServerEvents::PartySearchList);
    EXPECT_EQ(takeEvents(), (Events { "onGamePlayerSearchRecordReload false false", "onGamePlayerSearchRecordReload false true" }));
    EXPECT_TRUE(list.getRecords().empty());

    // "clear list" empties whatever stands, fresh or not.
    list.update(record("C", "c", 1));
    // It is the name that gives this record its meaning. It empties the list and is not added as
    // an entry, so the list is empty afterwards.
    list.update(record("clear list", "", 0));
    EXPECT_TRUE(list.getRecords().empty());
}

namespace {

// The search lists over a real connection: the fake game server on 127.0.0.1 hears the requests.
class ProtocolSearchSessionTest : public ServerSessionFixture<ProtocolWindowsFixture> { };

} // namespace

TEST_F(ProtocolSearchSessionTest, NewerListIdsFromTheServerBringItsRequestsAndTheListsFollow)
{
    FakeGameServer server(key(), GameLoginLayout {});
    m_session = ProtocolGame::create();
    m_session->login("4711", "secret", FramedTestServer::kHost, server.port(), "Knight Ann", "", "", 0);
    // The network runs just while it is polled, so the test waits until the login has reached the
    // server before the server sends anything.
    ASSERT_TRUE(pollNetworkUntil([&] { return server.gameLogin().has_value(); }));
    // Matches the event id sent below, so that list does not count as newer.
    FakeServerSession::events().setSearchListLastId(ServerEvents::EventSearchList, 20);

    // The party list moved on, the event list did not: one request, for the party list.
    server.sendMessages({ B().opcode(86).u32(3).u32(20).bytes() });
    ASSERT_TRUE(pollNetworkUntil([&] { return !server.clientMessages().empty(); })) << m_log.text();
    // 3 is newer than the party id stored so far, and 20 equals the stored event id, so one
    // request goes out.
    EXPECT_EQ(server.clientMessages(), (std::vector<std::string> { std::string("\x47\x00", 2) }));

    const B list = B().opcode(87).u8(0).u32(3).u16(1).string("Alice").string("a").string("knight").u16(100);
    // The list and the next pair of ids go out together. The list is handled first and stores the
    // party id 3, so the 3 that follows is no longer newer and just the 21 leads to a request.
    server.sendMessages({ list.bytes(), B().opcode(86).u32(3).u32(21).bytes() });
    // The server keeps the messages it has received, so the count includes the first request and
    // the new one has index 1.
    ASSERT_TRUE(pollNetworkUntil([&] { return server.clientMessages().size() == 2; })) << m_log.text();
    EXPECT_EQ(server.clientMessages()[1], std::string("\x47\x01", 2)) << "the party list is now as new as the server's";
    EXPECT_EQ(FakeServerSession::events().getSearchListLastId(ServerEvents::PartySearchList), 3u);
    const Events events = takeEvents();
    // The entry is searched for and the list is not compared as a whole, because it holds all
    // events recorded since before the login.
    EXPECT_NE(std::find(events.begin(), events.end(), "onGameAddPlayerToSearchList false Alice 100 a knight"), events.end());
}
