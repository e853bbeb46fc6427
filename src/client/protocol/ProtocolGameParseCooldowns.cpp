// The combat-technique messages: the Skivane state and its cooldown, spell cooldowns with the
// combo queue's answer, cancelled cooldowns, technique descriptions, granted techniques and the
// spell stack.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/net/InputMessage.h"

#include "client/objects/LocalPlayer.h"
#include "client/objects/SessionLink.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ServerEvents.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The technique whose description also tells whether the ten-times Dulvar passive is on.
constexpr uint8_t kDulvarPassiveTechnique = 52;

} // namespace

// 55: u8 state; any non-zero state is on
void ProtocolGame::parseSkivaneState(const InputMessagePtr& msg) { ServerEvents::current().setSkivane(msg->getU8() != 0); }

// 56: u32 first, u32 second
void ProtocolGame::parseSkivaneCooldown(const InputMessagePtr& msg)
{
    const auto first = static_cast<int>(msg->getU32());
    const auto second = static_cast<int>(msg->getU32());
    if (m_localPlayer)
        m_localPlayer->setSkivaneCooldown(first, second);
}

// 62: string name, u32 a, u32 b, u8 c, u32 d, u8 e, u8 f, u8 g, u8 h, u8 count, count x u16
void ProtocolGame::parseTechniqueInfo(const InputMessagePtr& msg)
{
    const std::string name = msg->getString();
    const uint32_t a = msg->getU32();
    const uint32_t b = msg->getU32();
    const int c = msg->getU8();
    const uint32_t d = msg->getU32();
    const int e = msg->getU8();
    const int f = msg->getU8();
    const int g = msg->getU8();
    const int h = msg->getU8();
    const uint8_t count = msg->getU8();
    std::vector<int> list;
    list.reserve(std::min<size_t>(count, static_cast<size_t>(std::max(msg->getUnreadSize(), 0)) / sizeof(uint16_t)));
    for (uint8_t i = 0; i < count; ++i)
        list.push_back(msg->getU16());
    g_lua.callGlobalHandler("g_game", "onReceiveTechniqueInfo", name, a, b, c, d, e, f, g, h, list);
    if (f != kDulvarPassiveTechnique)
        return;
    if (const LocalPlayerPtr player = SessionLink::current().getLocalPlayer())
        player->setTenTimesDulvarPassive(h == 1);
}

// 63: u8 a, u8 b
void ProtocolGame::parseCancelCooldown(const InputMessagePtr& msg)
{
    const int a = msg->getU8();
    const int b = msg->getU8();
    g_lua.callGlobalHandler("g_game", "onCancelCooldown", a, b);
}

// 69: u16 a, u32 b
void ProtocolGame::parseEntitleTechnique(const InputMessagePtr& msg)
{
    const int a = msg->getU16();
    const uint32_t b = msg->getU32();
    g_lua.callGlobalHandler("g_game", "onEntitleTechnique", a, b);
}

// 71: u8 a, u8 b
void ProtocolGame::parseChangeSpellStack(const InputMessagePtr& msg)
{
    const int a = msg->getU8();
    const int b = msg->getU8();
    g_lua.callGlobalHandler("g_game", "onChangeSpellStack", a, b);
}

// 164: u32 a, u32 b, u8 combo follows; when it does: u32 d, u8 e, u32 f
void ProtocolGame::parseSpellCooldown(const InputMessagePtr& msg)
{
    const uint32_t a = msg->getU32();
    const uint32_t b = msg->getU32();
    const bool comboFollows = msg->getU8() != 0;
    // The cooldown is told before the combo part is read: a cut-short combo part leaves it told.
    g_lua.callGlobalHandler("g_game", "onSpellCooldown", a, b);
    if (!comboFollows)
        return;
    const uint32_t d = msg->getU32();
    const bool e = msg->getU8() != 0;
    const uint32_t f = msg->getU32();
    g_lua.callGlobalHandler("g_game", "onComboQueueResponse", true, d, e, f);
}
