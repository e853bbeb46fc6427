// Item tooltips by the place the item was looked at, and item information lists, as the scripts
// receive them.
#include "client/protocol/ProtocolItemsFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

class ProtocolTooltipTest : public ProtocolItemsFixture {
protected:
    // Two properties, the second key given twice: the later value stays.
    static B properties()
    {
        // Three pairs go out but the scripts see two entries: tier=1 is overwritten by tier=2. The
        // expected text lists tier before weight although weight was sent first, so the cases
        // check the table's content and not the order of sending.
        return B().opcode(60).u16(3).string("weight").string("1 oz").string("tier").string("1").string("tier").string("2");
    }
};

} // namespace

TEST_F(ProtocolTooltipTest, EachTooltipTypeReadsItsTrailerAndPassesThePropertiesLast)
{
    // The byte after the properties picks the trailer. Type 1 reads a position, an item id and one
    // more byte, type 2 a flag, a byte and an id, and types 3, 5 and 6 just a two-byte id. The
    // trailer follows the properties on the wire but precedes them in the callback's arguments.
    // The id reaches the scripts as a plain number, which is why 65535 can stand in the NPC trade
    // case.
    const std::vector<OneCallback> cases = {
        { "on the map", properties().u8(1).position(100, 200, 7).u16(Common).u8(2),
            "onReceiveNormalItemTooltip {x=100,y=200,z=7} 102 2 {tier=2,weight=1 oz}" },
        { "in a player trade", properties().u8(2).u8(9).u8(3).u16(Fluid),
            "onReceivePlayerTradeItemTooltip true 3 103 {tier=2,weight=1 oz}" },
        { "in a player trade, flag 0", properties().u8(2).u8(0).u8(0).u16(Fluid),
            "onReceivePlayerTradeItemTooltip false 0 103 {tier=2,weight=1 oz}" },
        { "in an NPC trade", properties().u8(3).u16(65535), "onReceiveNpcTradeItemTooltip 65535 {tier=2,weight=1 oz}" },
        { "a raw id", properties().u8(5).u16(Common), "onReceiveRawItemTooltip 102 {tier=2,weight=1 oz}" },
        { "an NPC upgrade", properties().u8(6).u16(Common), "onReceiveNpcUpgradeItemTooltip 102 {tier=2,weight=1 oz}" },
        { "no properties", B().opcode(60).u16(0).u8(3).u16(Common), "onReceiveNpcTradeItemTooltip 102 {}" },
    };
    expectEachRaises(cases);
}

TEST_F(ProtocolTooltipTest, AnUnknownTypeIsLoggedWithItsNumberAndTheMessageGoesOn)
{
    // The values 0 and 7 lie just outside the known types, 4 is the gap between 3 and 5, and 255
    // is the largest a byte can hold.
    for (const uint8_t type : { 0, 4, 7, 255 }) {
        SCOPED_TRACE(static_cast<int>(type));
        // Without clearing, the function name logged in an earlier pass would satisfy the check
        // for this one.
        m_log.clear();
        // No trailer is read for an unknown type, so the second tooltip starts directly after the
        // type byte. Had the parser skipped even one byte more, opcode 60 would be lost and the
        // raw tooltip below would not be raised.
        const InputMessagePtr msg = parse(properties().u8(type).opcode(60).u16(0).u8(5).u16(Common));
        expectReadToEnd(msg);
        EXPECT_TRUE(m_log.contains("unknow item tooltip type " + std::to_string(type))) << m_log.text();
        EXPECT_TRUE(m_log.contains("ProtocolGame::parseItemTooltip")) << m_log.text();
        EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onReceiveRawItemTooltip 102 {}" }));
    }
}

TEST_F(ProtocolTooltipTest, ServerTextsReachTheLogOnlyAsTextsNeverAsFormats)
{
    // A key full of conversions stays a key; nothing of it is formatted or logged.
    const InputMessagePtr msg = parse(B().opcode(60).u16(1).string("%s%n%d").string("%x").u8(4));
    expectReadToEnd(msg);
    EXPECT_TRUE(m_log.contains("unknow item tooltip type 4")) << m_log.text();
    EXPECT_EQ(m_log.text().find("%s%n%d"), std::string::npos) << m_log.text();
}

TEST_F(ProtocolTooltipTest, ItemInformationListsNewItemsWithTheirCountsAndTexts)
{
    // An entry is a two-byte id, a one-byte count and a text. A count of 0 is passed on as 0 and
    // an empty text stays an empty field, while the second message, with no entries, still raises
    // its callback with an empty list.
    const InputMessagePtr msg
        = parse(B().opcode(244).u8(2).u16(Stackable).u8(25).string("gold pile").u16(Common).u8(0).string("").opcode(244).u8(0));
    expectReadToEnd(msg);
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onItemInfo {{item(101x25),gold pile},{item(102x0),}}", "onItemInfo {}" }));
    EXPECT_TRUE(g_map.getTile(Position(100, 100, 7)) == nullptr) << "the items are not placed on the map";
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolTooltipTest, ShortMessagesAndCountsPastTheirBytesRaiseNothing)
{
    // The cuts fall at different depths: inside the property list, before the last byte of the map
    // trailer, before the id of the trade trailer, halfway through a two-byte id, and before the
    // type itself.
    const CutShort cases = {
        { "properties claiming 65535", B().opcode(60).u16(65535).string("a").string("b").u8(3).u16(1).bytes() },
        { "a map trailer cut short", properties().u8(1).position(1, 2, 3).u16(Common).bytes() },
        { "a trade trailer cut short", properties().u8(2).u8(1).u8(1).bytes() },
        { "an id trailer cut short", properties().u8(6).u8(1).bytes() },
        { "no type", properties().bytes() },
        { "information claiming 255 entries", B().opcode(244).u8(255).u16(Common).u8(1).string("a").bytes() },
    };
    expectEachCutShort(cases);
}
