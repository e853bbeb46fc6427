// The two shop windows of the scripts: the in-game shop (offers, its information, the result of
// a purchase) and the premium shop (a message with the premium-token balance or an SMS-code
// state, and offers). Only the token balance stays, on the local player.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/objects/LocalPlayer.h"
#include "client/protocol/ProtocolGame.h"

#include <string>

namespace {

constexpr uint8_t kPurchaseValue = 1;
constexpr uint8_t kPurchaseText = 2;
constexpr uint8_t kShopText = 255;

} // namespace

// 77: u16, string, u32, u32, u16, u16, u16, u16, u16, u16, u8; the fifth and sixth u16 reach
//     scripts as flags.
void ProtocolGame::parseInGameShopOffer(const InputMessagePtr& msg)
{
    const uint16_t a = msg->getU16();
    const std::string s = msg->getString();
    const uint32_t b = msg->getU32();
    const uint32_t c = msg->getU32();
    const uint16_t d = msg->getU16();
    const uint16_t e = msg->getU16();
    const uint16_t f = msg->getU16();
    const uint16_t g = msg->getU16();
    const bool h = msg->getU16() != 0;
    const bool i = msg->getU16() != 0;
    const uint8_t j = msg->getU8();
    g_lua.callGlobalHandler("g_game", "onReceiveInGameShopOffer", a, s, b, c, d, e, f, g, h, i, j);
}

// 78: u32, u16.
void ProtocolGame::parseInGameShopInfo(const InputMessagePtr& msg)
{
    const uint32_t a = msg->getU32();
    const uint16_t b = msg->getU16();
    g_lua.callGlobalHandler("g_game", "onReceiveInGameShopInfo", a, b);
}

// 152: u8 kind; 1 a u8 value, 2 a string; any other kind carries nothing. Scripts hear of every
//      result, with 0 and an empty text for what the kind does not carry.
void ProtocolGame::parseInGameShopPurchaseReturn(const InputMessagePtr& msg)
{
    const uint8_t kind = msg->getU8();
    uint8_t value = 0;
    std::string text;
    if (kind == kPurchaseValue)
        value = msg->getU8();
    else if (kind == kPurchaseText)
        text = msg->getString();
    g_lua.callGlobalHandler("g_game", "onReceiveInGameShopPurchaseReturn", value, text);
}

// 64: u8 kind; 255 a string, any other kind the u32 premium-token balance.
void ProtocolGame::parseShopMessage(const InputMessagePtr& msg)
{
    const uint8_t kind = msg->getU8();
    if (kind == kShopText) {
        g_lua.callGlobalHandler("g_game", "onShopMessage", msg->getString());
        return;
    }
    const uint32_t tokens = msg->getU32();
    if (m_localPlayer) {
        m_localPlayer->setPremiumTokens(tokens);
        // Also when the balance did not change: the window shows it on every message.
        m_localPlayer->callScriptField("onPremiumTokensChange", tokens);
    }
    g_lua.callGlobalHandler("g_game", "onSmsCodeState", kind);
}

// 65: u8, string, u16.
void ProtocolGame::parseShopOffer(const InputMessagePtr& msg)
{
    const uint8_t a = msg->getU8();
    const std::string s = msg->getString();
    const uint16_t b = msg->getU16();
    g_lua.callGlobalHandler("g_game", "onShopOffer", a, s, b);
}
