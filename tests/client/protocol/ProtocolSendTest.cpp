// The client messages as bytes, and the message-mode table both ways.
#include "client/protocol/ProtocolFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// The protocol of the fixture collects outgoing messages in its sent list, one string of bytes per
// message, and the tests compare these with bytes put together by the builder.
class ProtocolSendTest : public ProtocolFixture {
protected:
    // Empties the list as it reads, so a later call that sends nothing yields "(nothing)" and not
    // the message of an earlier step.
    std::string lastSent()
    {
        if (m_protocol->sent.empty())
            return "(nothing)";
        // Copied before the clear, which destroys the string in the list.
        std::string last = m_protocol->sent.back();
        m_protocol->sent.clear();
        return last;
    }
    static std::string pos(int x, int y, int z) { return B().position(x, y, z).bytes(); }
};

} // namespace

TEST_F(ProtocolSendTest, EachClientMessageHasItsBytes)
{
    struct Case {
        const char* name;
        std::function<void(ProtocolGame&)> send;
        std::string bytes;
    };
    // The six coordinates all differ, so swapped positions or axes change the bytes.
    const Position a(1, 2, 3), b(4, 5, 6);
    Outfit outfit;
    outfit.setId(130);
    outfit.setHead(1);
    outfit.setBody(2);
    outfit.setLegs(3);
    outfit.setFeet(4);
    // Addons and mount are set although the outfit case expects neither: without their features
    // they are left out, and the look type 130 goes out as a single byte. The test with features
    // enabled shows the longer form.
    outfit.setAddons(3);
    outfit.setMount(9);
    // The bytes do not simply follow the arguments. The edit list writes its second argument
    // before the first, and use on creature puts a 0 between item and creature that no argument
    // supplies. Some arguments are dropped without a feature, such as the 9 of attack and the 3 of
    // the fight modes. Others depend on a kind: the store name goes out for kind 1 but not 2,
    // ticket texts for status 0 but not 3. Opcodes 61 and 67 are shared, and the byte after them
    // tells the messages apart.
    const std::vector<Case> cases = {
        { "logout", [](ProtocolGame& p) { p.sendLogout(); }, B().u8(20).bytes() },
        { "move", [&](ProtocolGame& p) { p.sendMove(a, 100, 2, b, 7); },
            B().u8(120).raw(pos(1, 2, 3)).u16(100).u8(2).raw(pos(4, 5, 6)).u16(7).bytes() },
        { "buy", [](ProtocolGame& p) { p.sendBuyItem(101, 3, 500, 1, 0); }, B().u8(122).u16(101).u8(3).u32(500).u8(1).u8(0).bytes() },
        { "sell", [](ProtocolGame& p) { p.sendSellItem(101, 3, 500, 1); }, B().u8(123).u16(101).u8(3).u32(500).u8(1).bytes() },
        { "trade", [&](ProtocolGame& p) { p.sendRequestTrade(a, 102, 1, 77); },
            B().u8(125).raw(pos(1, 2, 3)).u16(102).u8(1).u32(77).bytes() },
        { "lock", [&](ProtocolGame& p) { p.sendSetLock(1, a, 102, 2, 3); },
            B().u8(129).u8(1).raw(pos(1, 2, 3)).u16(102).u8(2).u8(3).bytes() },
        { "use", [&](ProtocolGame& p) { p.sendUseItem(a, 102, 1, 4, 1, "x", 9); },
            B().u8(130).raw(pos(1, 2, 3)).u16(102).u8(1).u8(4).u8(1).string("x").u8(9).bytes() },
        { "use with", [&](ProtocolGame& p) { p.sendUseItemWith(a, 102, 1, b, 103, 2, 5, "t", 6); },
            B().u8(131).raw(pos(1, 2, 3)).u16(102).u8(1).raw(pos(4, 5, 6)).u16(103).u8(2).u8(5).string("t").u8(6).bytes() },
        { "use on creature", [&](ProtocolGame& p) { p.sendUseOnCreature(a, 102, 88, 1); },
            B().u8(132).raw(pos(1, 2, 3)).u16(102).u8(0).u32(88).u8(1).bytes() },
        { "edit list", [](ProtocolGame& p) { p.sendEditList(1000, 2, "names"); }, B().u8(138).u8(2).u32(1000).string("names").bytes() },
        { "look", [](ProtocolGame& p) { p.sendLookItem(101, 12); }, B().u8(58).u16(101).u16(12).bytes() },
        { "spell preview", [](ProtocolGame& p) { p.sendSpellPreview("exura", 1); }, B().u8(59).string("exura").u8(1).bytes() },
        { "npc dialog", [](ProtocolGame& p) { p.sendAnswerNpcDialog(1, 2, 3, "yes"); },
            B().u8(158).u32(1).u8(2).u32(3).string("yes").bytes() },
        { "fight modes", [](ProtocolGame& p) { p.sendChangeFightModes(1, 2, true, 3); }, B().u8(160).u8(1).u8(2).u8(1).bytes() },
        { "party search", [](ProtocolGame& p) { p.sendPartySearchList(4); }, B().u8(71).u8(4).bytes() },
        { "spell skin", [](ProtocolGame& p) { p.sendChangeSpellSkin(7, 8); }, B().u8(67).u8(1).u16(7).u32(8).bytes() },
        { "tobble skin", [](ProtocolGame& p) { p.sendChangeTobbleSkin(8); }, B().u8(67).u8(2).u32(8).bytes() },
        { "gossam skin", [](ProtocolGame& p) { p.sendChangeGossamSkin(8); }, B().u8(67).u8(3).u32(8).bytes() },
        { "dynamic spells",
            [](ProtocolGame& p) {
                // A list is written as a count byte followed by its strings, so these two names
                // become 2, "a", "bc".
                p.sendDynamicSpellLoading("n", 1, 2, { "a", "bc" });
            },
            B().u8(75).string("n").u32(1).u32(2).u8(2).string("a").string("bc").bytes() },
        { "item damage kind 1", [&](ProtocolGame& p) { p.sendRequestItemDamage(1, a, 101, 2); }, B().u8(77).u8(1).bytes() },
        { "item damage kind 2", [&](ProtocolGame& p) { p.sendRequestItemDamage(2, a, 101, 2); },
            B().u8(77).u8(2).raw(pos(1, 2, 3)).u16(101).u8(2).bytes() },
        { "attack", [](ProtocolGame& p) { p.sendAttack(55, 9); }, B().u8(161).u32(55).bytes() },
        { "follow", [](ProtocolGame& p) { p.sendFollow(56, 9); }, B().u8(162).u32(56).bytes() },
        { "cancel attack and follow", [](ProtocolGame& p) { p.sendCancelAttackAndFollow(); }, B().u8(190).bytes() },
        { "outfit", [&](ProtocolGame& p) { p.sendChangeOutfit(outfit, 1); }, B().u8(211).u8(130).u8(1).u8(2).u8(3).u8(4).u16(1).bytes() },
        { "vip", [](ProtocolGame& p) { p.sendEditVip(1, "d", 2, 1); }, B().u8(222).u32(1).string("d").u32(2).u8(1).bytes() },
        { "report", [](ProtocolGame& p) { p.sendRuleViolationReport("n", 1, 2, "c", "s", 3, 4); },
            B().u8(231).string("n").u8(1).u8(2).string("c").string("s").u16(3).u8(4).bytes() },
        { "item info", [](ProtocolGame& p) { p.sendRequestItemInfo(101, 5, 6); }, B().u8(243).u8(5).u16(101).u8(6).bytes() },
        { "modal dialog", [](ProtocolGame& p) { p.sendAnswerModalDialog(1, 2, 3, 4, "t"); },
            B().u8(249).u32(1).u8(2).u32(3).u16(4).string("t").bytes() },
        { "store offer, name", [](ProtocolGame& p) { p.sendBuyStoreOffer(9, 1, "me"); }, B().u8(252).u32(9).u8(1).string("me").bytes() },
        { "store offer, no name", [](ProtocolGame& p) { p.sendBuyStoreOffer(9, 2, "me"); }, B().u8(252).u32(9).u8(2).bytes() },
        { "history", [](ProtocolGame& p) { p.sendRequestTransactionHistory(2, 10); }, B().u8(254).u16(2).u32(10).bytes() },
        { "new ticket", [](ProtocolGame& p) { p.sendNewTicket("a", "b", "c", "d"); },
            B().u8(61).u8(1).string("a").string("b").string("c").string("d").bytes() },
        { "ticket status", [](ProtocolGame& p) { p.sendTicketMessage(7, 3, "a", "b"); }, B().u8(61).u8(2).u32(7).u8(3).bytes() },
        { "ticket message", [](ProtocolGame& p) { p.sendTicketMessage(7, 0, "a", "b"); },
            B().u8(61).u8(2).u32(7).u8(0).string("a").string("b").bytes() },
        { "mark ticket", [](ProtocolGame& p) { p.sendMarkTicket(7, 1); }, B().u8(61).u8(5).u32(7).u8(1).bytes() },
        { "ticket messages", [](ProtocolGame& p) { p.sendTicketMessagesRequest(7); }, B().u8(61).u8(4).u32(7).bytes() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambdas hold the positions and the outfit by reference, so they must run while this
        // test's locals are alive.
        c.send(*m_protocol);
        EXPECT_EQ(lastSent(), c.bytes);
    }
}

TEST_F(ProtocolSendTest, FeaturesAddTheSequencePvpModeAndOutfitFields)
{
    for (Proto::Feature f :
        { Proto::FeatureAttackSeq, Proto::FeaturePvpMode, Proto::FeatureLooktypeU16, Proto::FeatureAddons, Proto::FeatureMounts })
        m_game.setFeature(Proto::feature(f), true);
    // Same call as in the test without features: the sequence 9 now follows the creature id as
    // four bytes.
    m_protocol->sendAttack(55, 9);
    EXPECT_EQ(lastSent(), B().u8(161).u32(55).u32(9).bytes());
    m_protocol->sendFollow(56, 10);
    EXPECT_EQ(lastSent(), B().u8(162).u32(56).u32(10).bytes());
    // With the PvP mode feature the fourth argument is appended. The false passed here also shows
    // the third field as 0, where the other test sends it as 1.
    m_protocol->sendChangeFightModes(1, 2, false, 3);
    EXPECT_EQ(lastSent(), B().u8(160).u8(1).u8(2).u8(0).u8(3).bytes());
    Outfit outfit;
    // 300 does not fit in one byte, so a look type still written as a byte would be cut to 44. The
    // colours are left unset and go out as four zeros before addons and mount.
    outfit.setId(300);
    outfit.setAddons(2);
    outfit.setMount(9);
    m_protocol->sendChangeOutfit(outfit, 1);
    EXPECT_EQ(lastSent(), B().u8(211).u16(300).u8(0).u8(0).u8(0).u8(0).u8(2).u16(9).u16(1).bytes());
}

TEST_F(ProtocolSendTest, OutfitsAndPositionsAsScriptsWriteThem)
{
    OutputMessagePtr msg = OutputMessage::create();
    Outfit dressed;
    dressed.setId(128);
    dressed.setHead(1);
    dressed.setAddons(1);
    dressed.setMount(2);
    // Written with no feature switched on, yet the look type takes two bytes and addons and mount
    // are present: this form does not depend on the features as sendChangeOutfit() does.
    m_protocol->addOutfit(msg, dressed);
    Outfit asItem;
    // Look type 0 selects the item form: 0, the auxiliary id 105 and the mount 0, without colours
    // or addons. All three writes share one message, so a field of the wrong width would shift
    // what follows.
    asItem.setId(0);
    asItem.setAuxId(105);
    m_protocol->addOutfit(msg, asItem);
    m_protocol->addPosition(msg, Position(65534, 3, 15));
    EXPECT_EQ(msg->getBuffer(), B().u16(128).u8(1).u8(0).u8(0).u8(0).u8(1).u16(2).u16(0).u16(105).u16(0).position(65534, 3, 15).bytes());
}

TEST_F(ProtocolSendTest, AutoWalkWritesOneByteAStep)
{
    // An empty path is still sent, as a count of zero.
    m_protocol->sendAutoWalk({});
    EXPECT_EQ(lastSent(), B().u8(100).u8(0).bytes());
    // The codes run counterclockwise from east: east 1, northeast 2, north 3, up to southeast 8.
    // An invalid direction is not skipped but written as 0 and included in the count, which makes
    // 9 here.
    m_protocol->sendAutoWalk({ Kzn::North, Kzn::East, Kzn::South, Kzn::West, Kzn::NorthEast, Kzn::SouthEast, Kzn::SouthWest, Kzn::NorthWest,
        Kzn::InvalidDirection });
    EXPECT_EQ(lastSent(), B().u8(100).u8(9).u8(3).u8(1).u8(7).u8(5).u8(2).u8(8).u8(6).u8(4).u8(0).bytes());
    m_protocol->sendAutoWalk(std::vector<Kzn::Direction>(127, Kzn::South));
    EXPECT_EQ(lastSent(), B().u8(100).u8(127).raw(std::string(127, '\x07')).bytes());
}

TEST_F(ProtocolSendTest, TalkTranslatesItsModeAndAddsReceiverOrChannel)
{
    struct Case {
        uint8_t mode;
        std::string bytes;
    };
    // Modes 5 and 15 carry the receiver, 7 and 13 the channel as two bytes, 1 and 41 neither. The
    // choice follows the client's mode and not the translated byte: 47 and 52 both go out as 255,
    // but just 47 keeps its receiver.
    const std::vector<Case> cases = {
        { 1, B().u8(150).u8(1).string("hi").bytes() },
        { 5, B().u8(150).u8(5).string("bob").string("hi").bytes() },
        { 7, B().u8(150).u8(7).u16(9).string("hi").bytes() },
        { 13, B().u8(150).u8(14).u16(9).string("hi").bytes() },
        { 15, B().u8(150).u8(16).string("bob").string("hi").bytes() },
        { 41, B().u8(150).u8(42).string("hi").bytes() },
        // 47 has no server byte; above 50 nothing is translated.
        { 47, B().u8(150).u8(255).string("bob").string("hi").bytes() },
        { 52, B().u8(150).u8(255).string("hi").bytes() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // Receiver and channel are passed for every mode, so the expected bytes also show that the
        // one a mode does not use is left out.
        m_protocol->sendTalk(c.mode, 9, "bob", "hi");
        EXPECT_EQ(lastSent(), c.bytes);
    }
}

TEST_F(ProtocolSendTest, EmptyAndOverlongTextsSendNothing)
{
    // Empty texts are dropped without a log line. The count of errors further down would be higher
    // than two if they left any.
    m_protocol->sendTalk(1, 0, "", "");
    m_protocol->sendSpellPreview("", 0);
    EXPECT_TRUE(m_protocol->sent.empty());
    // 256 characters are one more than allowed. Talk and spell preview each log one error for it,
    // and the 255 at the end still goes out.
    m_protocol->sendTalk(1, 0, "", std::string(256, 'a'));
    m_protocol->sendSpellPreview(std::string(256, 'a'), 0);
    EXPECT_TRUE(m_protocol->sent.empty());
    EXPECT_EQ(errorLines().size(), 2u);
    m_protocol->sendTalk(1, 0, "", std::string(255, 'a'));
    EXPECT_EQ(m_protocol->sent.size(), 1u);
}

TEST_F(ProtocolSendTest, ExtendedOpcodesGoOutOnlyOnceEnabled)
{
    m_protocol->sendExtendedOpcode(3, "data");
    EXPECT_TRUE(m_protocol->sent.empty());
    EXPECT_TRUE(m_log.contains("Unable to send extended opcode 3, extended opcodes are not enabled"));
    // Clears the refusal logged above, so the next check sees just what the call in replay mode
    // adds.
    m_log.clear();
    // In replay mode a refused extended opcode is not logged as an error. The mode stays on for
    // the rest of the test, so the last send shows that enabling the opcodes is enough even then.
    m_protocol->setReplayMode(true);
    m_protocol->sendExtendedOpcode(3, "data");
    EXPECT_TRUE(errorLines().empty());
    m_protocol->enableExtendedOpcodes(true);
    m_protocol->sendExtendedOpcode(3, "data");
    EXPECT_EQ(lastSent(), B().u8(50).u8(3).string("data").bytes());
}

TEST_F(ProtocolSendTest, ItemTooltipsByType)
{
    const ItemPtr stack = Item::create(Stackable);
    stack->setCount(12);
    // Type 0 sends the item's position, which it has once it lies on the map.
    g_map.addThing(stack, Position(10, 11, 7));
    m_protocol->sendItemTooltipRequest(stack, 0, 0, 0);
    EXPECT_EQ(lastSent(), B().u8(57).u8(0).position(10, 11, 7).u16(Stackable).u8(0).bytes());
    // Type 1 works without an item. Of the two numbers passed, 6 is written and 5 is not.
    m_protocol->sendItemTooltipRequest(nullptr, 1, 5, 6);
    EXPECT_EQ(lastSent(), B().u8(57).u8(1).u8(1).u8(6).bytes());
    // Type 2 sends the id and the count, here 12. The item below, whose count was not set, is sent
    // with 1.
    m_protocol->sendItemTooltipRequest(stack, 2, 0, 0);
    EXPECT_EQ(lastSent(), B().u8(57).u8(2).u16(Stackable).u8(12).bytes());
    m_protocol->sendItemTooltipRequest(Item::create(Common), 2, 0, 0);
    EXPECT_EQ(lastSent(), B().u8(57).u8(2).u16(Common).u8(1).bytes());
    m_protocol->sendItemTooltipRequest(stack, 4, 0, 0);
    EXPECT_EQ(lastSent(), B().u8(57).u8(4).u16(Stackable).bytes());
    // These types are refused with a log line and no message. The list is empty beforehand because
    // lastSent() cleared it.
    for (int type : { 3, 5 }) {
        m_protocol->sendItemTooltipRequest(stack, type, 0, 0);
        EXPECT_TRUE(m_protocol->sent.empty());
        EXPECT_TRUE(m_log.contains("unknow item tooltip type " + std::to_string(type)));
    }
}

TEST_F(ProtocolSendTest, TheModeTableBothWays)
{
    struct Case {
        uint8_t client, server;
    };
    // The pairs pin both ends of the runs: up to 10 the numbers agree, from 11 to 41 the server's
    // is one higher, and 52 and 54 map to 43 and 44 while their neighbours 53 and 55 stay as they
    // are.
    for (const Case& c : { Case { 0, 0 }, Case { 10, 10 }, Case { 11, 12 }, Case { 41, 42 }, Case { 52, 43 }, Case { 53, 53 },
             Case { 54, 44 }, Case { 55, 55 }, Case { 60, 60 }, Case { 61, 61 }, Case { 99, 99 }, Case { 105, 105 } }) {
        EXPECT_EQ(Proto::translateMessageModeToServer(c.client), c.server) << int(c.client);
        EXPECT_EQ(Proto::translateMessageModeFromServer(c.server), c.client) << int(c.server);
    }
    // 255 stands for no counterpart. The modes tried lie just outside the mapped runs, such as 42
    // after 41 and 98 before 99.
    for (uint8_t mode : { 42, 51, 56, 59, 62, 98, 106, 255 })
        EXPECT_EQ(Proto::translateMessageModeToServer(mode), 255) << int(mode);
    // Server numbers 11, 52 and 54 have no client mode although the client uses those numbers,
    // because its 11, 52 and 54 travel as 12, 43 and 44.
    for (uint8_t server : { 11, 45, 52, 54, 56, 62, 98, 106, 254 })
        EXPECT_EQ(Proto::translateMessageModeFromServer(server), 255) << int(server);
    const size_t entries = Proto::messageModeCount();
    // A second build must leave the table at its size, so building it again adds no duplicates.
    Proto::buildMessageModesMap();
    EXPECT_EQ(Proto::messageModeCount(), entries);
    // The terms fit the runs checked above: 0 to 10, 11 to 41, 52 to 55, 60 and 61, and 99 to 105,
    // which makes 55 entries. A mode added to the table changes this sum.
    EXPECT_EQ(entries, 11u + 31u + 4u + 2u + 7u);
}
