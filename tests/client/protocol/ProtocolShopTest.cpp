// The in-game shop and the premium shop: offers, shop information, purchase results and the
// premium-token balance kept on the local player.
#include "client/protocol/ProtocolItemsFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// Inherits the recorder and the one-message helpers, and adds a script handler for the token
// balance, which arrives through the player object instead of a plain game callback.
class ProtocolShopTest : public ProtocolItemsFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolItemsFixture::SetUp());
        // The handler records the player's id beside the tokens, so the events show which object
        // was notified as well as the amount.
        run("function LocalPlayer:onPremiumTokensChange(tokens) record('onPremiumTokensChange', self:getId(), tokens) end");
    }
};

} // namespace

TEST_F(ProtocolShopTest, EachShopMessageRaisesItsCallbackWithTheFieldsInWireOrder)
{
    // The sixth u16 of the offer, 256, must come out true: its low byte is zero, so a flag
    // narrowed to one byte would read false. In the purchase result, kind 1 carries a u8, kind 2 a
    // string and kind 3 nothing; the callback still gets both arguments, with 0 or an empty text
    // for the part not sent, hence the trailing space after 200. Opcode 64 turns into a text
    // message when its first byte is 255.
    const std::vector<OneCallback> cases = {
        { "in-game offer with its two flags",
            B().opcode(77).u16(1).string("sword").u32(2).u32(3).u16(4).u16(5).u16(6).u16(7).u16(256).u16(0).u8(9),
            "onReceiveInGameShopOffer 1 sword 2 3 4 5 6 7 true false 9" },
        { "in-game shop information", B().opcode(78).u32(4000000000U).u16(65535), "onReceiveInGameShopInfo 4000000000 65535" },
        { "purchase with a value", B().opcode(152).u8(1).u8(200), "onReceiveInGameShopPurchaseReturn 200 " },
        { "purchase with a text", B().opcode(152).u8(2).string("bought"), "onReceiveInGameShopPurchaseReturn 0 bought" },
        { "purchase of another kind is one byte", B().opcode(152).u8(3), "onReceiveInGameShopPurchaseReturn 0 " },
        { "shop text", B().opcode(64).u8(255).string("%s closed"), "onShopMessage %s closed" },
        { "premium offer", B().opcode(65).u8(4).string("bundle").u16(1200), "onShopOffer 4 bundle 1200" },
    };
    expectEachRaises(cases);
}

TEST_F(ProtocolShopTest, ATokenBalanceIsKeptOnTheLocalPlayerAndAnnouncedEveryTimeBeforeTheCodeState)
{
    const LocalPlayerPtr player = localPlayer(1000);
    // Both messages carry the balance 10, so the second announcement shows that the player's
    // handler runs even when the value is unchanged.
    const InputMessagePtr msg = parse(B().opcode(64).u8(0).u32(10).opcode(64).u8(7).u32(10));
    expectReadToEnd(msg);
    EXPECT_EQ(player->getPremiumTokens(), 10U);
    EXPECT_EQ(takeEvents(),
        (std::vector<std::string> {
            "onPremiumTokensChange 1000 10", "onSmsCodeState 0", "onPremiumTokensChange 1000 10", "onSmsCodeState 7" }));

    // Without a local player the balance has nowhere to go; the state still reaches scripts.
    m_game.setLocalPlayer(nullptr);
    renewProtocol();
    parse(B().opcode(64).u8(1).u32(4000000000U));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onSmsCodeState 1" }));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolShopTest, ShortMessagesRaiseNothingAndLeaveTheBalance)
{
    const LocalPlayerPtr player = localPlayer(1000);
    // A starting balance of 3 differs from both zero and the 10 in the cut message, so a partial
    // or early store would show.
    player->setPremiumTokens(3);
    // Each message stops inside or just before its last field. The token message holds two of the
    // four balance bytes.
    const CutShort cases = {
        { "offer without its last byte",
            B().opcode(77).u16(1).string("s").u32(2).u32(3).u16(4).u16(5).u16(6).u16(7).u16(8).u16(0).bytes() },
        { "information without its u16", B().opcode(78).u32(1).bytes() },
        { "purchase without its value", B().opcode(152).u8(1).bytes() },
        { "tokens cut short", B().opcode(64).u8(0).u16(10).bytes() },
        { "shop text cut short", B().opcode(64).u8(255).u16(5).raw("ab").bytes() },
        { "premium offer without its u16", B().opcode(65).u8(1).string("x").bytes() },
    };
    expectEachCutShort(cases, {}, [&] { EXPECT_EQ(player->getPremiumTokens(), 3U); });
}
