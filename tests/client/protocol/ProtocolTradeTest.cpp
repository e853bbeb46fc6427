// NPC and player trade: the offer list, the player's money and goods, and both sides of an
// exchange, with their widths by client version and feature, as the scripts receive them.
#include "client/protocol/ProtocolItemsFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// The feature is selected by its number. While it is on, the offer list of opcode 122 starts with
// a string, ahead of the two-byte value that is read first otherwise.
const auto kNpcName = static_cast<Kzn::GameFeature>(5);
// While this feature is on, a name sent as "knight ann" reaches the scripts as "Knight Ann"; while
// it is off the name passes unchanged.
const auto kFormatNames = static_cast<Kzn::GameFeature>(22);

class ProtocolTradeTest : public ProtocolItemsFixture { };

} // namespace

TEST_F(ProtocolTradeTest, NpcOffersCarryFiveValuesEachWithTheCountWidthByVersionAndTheNameByFeature)
{
    struct Case {
        int version;
        bool npcName;
        B message;
    };
    // Appends the same two offers to whatever header it is given, so that header has to announce a
    // count of 2. The value 4000000000 is above the signed 32-bit maximum of 2147483647 and would
    // come out negative if it were held as a signed number on its way to the scripts.
    auto offers = [](B message) {
        return message.u16(Fluid).u8(3).string("oil").u32(10).u32(4000000000U).u32(0).u16(Common).u8(0).string("cup").u32(1).u32(2).u32(3);
    };
    // Versions 899 and 900 stand on either side of the change from a one-byte to a two-byte offer
    // count. In the third case the string "Sam" has to be consumed, or its length and letters
    // would be taken for the 77 and the count.
    const std::vector<Case> cases = {
        { 899, false, offers(B().opcode(122).u16(77).u8(2)) },
        { 900, false, offers(B().opcode(122).u16(77).u16(2)) },
        { 1000, true, offers(B().opcode(122).string("Sam").u16(77).u16(2)) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + (c.npcName ? " with the NPC's name" : ""));
        m_game.setClientVersion(c.version);
        m_game.setFeature(kNpcName, c.npcName);
        const InputMessagePtr msg = parse(c.message);
        expectReadToEnd(msg);
        // One expected text serves all three cases: neither the count's width nor the NPC's name
        // shows in the callback, and the 77 sent ahead of the offers comes last.
        EXPECT_EQ(
            takeEvents(), (std::vector<std::string> { "onOpenNpcTrade {{item(103x3),oil,10,4000000000,0},{item(102x0),cup,1,2,3}} 77" }));
    }
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolTradeTest, PlayerGoodsPassTheWholeMoneyWithItsWidthByVersionAndKeepTheirOrder)
{
    struct Case {
        int version;
        B message;
        const char* money;
    };
    // Up to 972 the money takes four bytes and from 973 eight. 4294967295 is the largest value the
    // short form can carry, and 3000000000 would turn negative in a signed 32-bit number.
    const std::vector<Case> cases = {
        { 972, B().opcode(123).u32(4294967295U), "4294967295" },
        // Past 2^32 the balance stays whole; a cut to 32 bits would make it 0.
        { 973, B().opcode(123).u64(4294967296ULL), "4294967296" },
        { 1000, B().opcode(123).u64(3000000000ULL), "3000000000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        m_game.setClientVersion(c.version);
        B message = c.message;
        // This tail is the same for each version: the second amount has eight bytes even where the
        // money has four, so only the first field changes width. It is sent before the goods but
        // handed over after them. The amount 70000 does not fit 16 bits, which shows that a goods
        // entry carries a four-byte amount.
        message.u64(123456789012ULL).u32(2).u16(Stackable).u32(70000).u16(Common).u32(1);
        const InputMessagePtr msg = parse(message);
        expectReadToEnd(msg);
        EXPECT_EQ(takeEvents(),
            (std::vector<std::string> { std::string("onPlayerGoods ") + c.money + " {{item(101x1),70000},{item(102x1),1}} 123456789012" }));
    }
    // The entry count is four bytes even for no entries.
    m_game.setClientVersion(1000);
    const InputMessagePtr empty = parse(B().opcode(123).u64(0).u64(0).u32(0));
    expectReadToEnd(empty);
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onPlayerGoods 0 {} 0" }));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolTradeTest, BothSidesOfAPlayerTradeComeWithTheNameFormattedByFeatureAndFullItemRecords)
{
    // The own side uses opcode 125 and the other side 126, with the same layout of name, one-byte
    // count and item records. The stackable item's record carries its 50, unlike the goods list,
    // where an item is just an id.
    const B exchange
        = B().opcode(125).string("knight ann").u8(2).item(counted(Stackable, 50)).item(item(Common)).opcode(126).string("druid bo").u8(0);
    // The same bytes are parsed twice, so any difference between the passes comes from the feature
    // alone.
    for (const bool formatted : { false, true }) {
        SCOPED_TRACE(formatted ? "names formatted" : "names as sent");
        m_game.setFeature(kFormatNames, formatted);
        const InputMessagePtr msg = parse(exchange);
        expectReadToEnd(msg);
        EXPECT_EQ(takeEvents(),
            (std::vector<std::string> {
                formatted ? "onOwnTrade Knight Ann {item(101x50),item(102x1)}" : "onOwnTrade knight ann {item(101x50),item(102x1)}",
                formatted ? "onCounterTrade Druid Bo {}" : "onCounterTrade druid bo {}" }));
    }
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolTradeTest, ShortMessagesAndCountsPastTheirBytesRaiseNothing)
{
    // The cases below are built with the two-byte offer count and the eight-byte money. Under a
    // version before 900 or 973 the same bytes would be split into other fields and would no
    // longer be cut where their names say.
    m_game.setClientVersion(1000);
    // Two kinds of damage are covered: counts far above the entries that follow, up to 4000000000
    // with a single entry present, and messages that stop just before a field that must be there.
    const CutShort cases = {
        { "offers claiming 65535", B().opcode(122).u16(1).u16(65535).u16(Common).u8(1).string("a").u32(1).u32(2).u32(3).bytes() },
        { "an offer without its last value", B().opcode(122).u16(1).u16(1).u16(Common).u8(1).string("a").u32(1).u32(2).bytes() },
        { "goods claiming four billion entries", B().opcode(123).u64(1).u64(1).u32(4000000000U).u16(Common).u32(1).bytes() },
        { "goods without their count", B().opcode(123).u64(1).u64(1).bytes() },
        { "own trade claiming 255 items", B().opcode(125).string("a").u8(255).item(item(Common)).bytes() },
        { "counter trade without its count", B().opcode(126).string("a").bytes() },
    };
    expectEachCutShort(cases);
}
