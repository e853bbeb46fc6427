// The store's messages: each read to its last byte whatever it carries, nothing raised, and the
// two that log write their lines with the server's texts as values only.
#include "client/protocol/ProtocolWindowsFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// Builds server messages field by field, parses them and compares what they leave behind: lines in
// m_log and script events drained by takeEvents. The first two tests require parsedWhole to report
// true, while the third cuts messages short and expects the read error instead. The log and the
// recorded events outlive a single parse, so a check that must speak for one message empties them
// first.
class ProtocolStoreTest : public ProtocolWindowsFixture {
protected:
    // An offer as both store lists carry it: string; string; u8 n; n strings; string.
    static B& offer(B& b, const std::string& name, const std::vector<std::string>& tags)
    {
        // The count comes from the list itself, so it agrees with the strings written after it up
        // to 255 tags; 256 would be cast to 0.
        b.string(name).string("description of " + name).u8(static_cast<uint8_t>(tags.size()));
        for (const std::string& tag : tags)
            b.string(tag);
        return b.string("icon.png");
    }
};

} // namespace

TEST_F(ProtocolStoreTest, EachStoreMessageIsReadToItsEndAndLogsOnlyItsOwnLines)
{
    struct Case {
        const char* name;
        B message;
        // The lines the log shows, in order; an empty list for none.
        std::vector<std::string> lines;
    };
    // Flag byte 1 brings two u32 values before the offer count. That u16 must equal the number of
    // offer() calls appended to this builder below.
    B offers = B().opcode(251).u8(1).u32(1500).u32(300).u16(2);
    offer(offers, "first", { "new", "hot" });
    offer(offers, "second", {});
    B categories = B().opcode(252).string("Premium").u16(2);
    // A category has two counts of its own, a u8 for plain strings and a u16 for offers. Outfits
    // announces 2 strings (a, b) and 1 offer, so its offer() call must come before the fields of
    // Mounts, which announces 0 of both.
    categories.u32(7).string("Outfits").string("all outfits").u32(9).u8(1).u8(0).u8(2).string("a").string("b").u16(1);
    offer(categories, "outfit", { "x" });
    categories.u32(8).string("Mounts").string("").u32(0).u8(0).u8(3).u8(0).u16(0);
    // A history change travels as a u32 but is logged signed: 0xFFFFFF9C is 4294967196, which less
    // 4294967296 gives -100.
    const std::vector<Case> cases = {
        { "coin balance without an update", B().opcode(223).u8(0), {} },
        { "coin balance with an update", B().opcode(223).u8(1).u32(10).u32(20), {} },
        { "a flag other than 1 carries no balance", B().opcode(223).u8(2), {} },
        { "offers after a balance", offers, {} },
        { "offers without a balance", offer(B().opcode(251).u8(0).u16(1), "only", { "tag" }), {} },
        { "categories with their offers", categories, {} },
        { "purchase complete", B().opcode(254).u8(3).string("You bought 250 coins.").u32(1).u32(2),
            { "Purchase Complete: You bought 250 coins." } },
        { "history of no entries", B().opcode(253).u16(1).u8(0).u8(0), {} },
        { "history in message order",
            B().opcode(253).u16(4).u8(1).u8(2).u16(300).u8(1).u32(250).string("coins").u16(7).u8(2).u32(0xFFFFFF9C).string("an outfit"),
            { "ERROR: Time 300, type 1, change 250, product name coins", "ERROR: Time 7, type 2, change -100, product name an outfit" } },
        { "store error", B().opcode(224).u8(5).string("Not enough coins."), { "ERROR: Store Error: Not enough coins. [5]" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        takeEvents();
        EXPECT_TRUE(parsedWhole(c.message));
        EXPECT_EQ(m_log.lines(), c.lines);
        EXPECT_TRUE(takeEvents().empty());
    }
}

TEST_F(ProtocolStoreTest, AServerTextFullOfFormatDirectivesIsLoggedAsItCame)
{
    // Used as a format string, this would fetch arguments nobody passed, and %n would write
    // through one of them.
    const std::string text = "%s%n%d %x 100%";
    EXPECT_TRUE(parsedWhole(B().opcode(254).u8(0).string(text).u32(0).u32(0)));
    EXPECT_TRUE(parsedWhole(B().opcode(224).u8(1).string(text)));
    EXPECT_TRUE(parsedWhole(B().opcode(253).u16(0).u8(0).u8(1).u16(1).u8(1).u32(1).string(text)));
    EXPECT_EQ(m_log.lines(),
        (std::vector<std::string> { "Purchase Complete: " + text, "ERROR: Store Error: " + text + " [1]",
            "ERROR: Time 1, type 1, change 1, product name " + text }));
}

TEST_F(ProtocolStoreTest, AShortStoreMessageEndsTheMessageWithTheReadErrorAndLogsNothingOfItsOwn)
{
    const std::vector<std::pair<const char*, B>> cases = {
        { "balance cut in its values", B().opcode(223).u8(1).u32(10) },
        { "offers announcing more than they hold", offer(B().opcode(251).u8(0).u16(3), "one", {}) },
        { "categories cut inside an offer",
            B().opcode(252).string("Premium").u16(1).u32(1).string("c").string("d").u32(0).u8(0).u8(0).u8(0).u16(1).string("half") },
        { "purchase without its values", B().opcode(254).u8(0).string("bought") },
        { "history cut in its second entry", B().opcode(253).u16(0).u8(0).u8(2).u16(1).u8(1).u32(5).string("whole").u16(2) },
        { "error without its text", B().opcode(224).u8(1) },
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        expectReadErrorOnly(message);
        // The purchase case holds its complete text and lacks just the two u32 values, so this
        // shows that the line waits for the whole message.
        EXPECT_FALSE(m_log.contains("Purchase Complete")) << m_log.text();
        EXPECT_FALSE(m_log.contains("Store Error")) << m_log.text();
    }
    // A history logs each entry as it is read whole: the first of two stands.
    m_log.clear();
    // The second entry stops after its u16. The log was emptied first because the loop above
    // already parsed a history with the same first entry.
    parse(B().opcode(253).u16(0).u8(0).u8(2).u16(1).u8(1).u32(5).string("whole").u16(2));
    EXPECT_TRUE(m_log.contains("Time 1, type 1, change 5, product name whole"));
}
