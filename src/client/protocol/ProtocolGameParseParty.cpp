// The party and team messages that the Lua interface shows, and the arrow drawn at the player
// towards a party member or a target.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/objects/LocalPlayer.h"
#include "client/protocol/ProtocolGame.h"

#include <string>

// 57: u8 a, u8 b, u32 c, u32 d, u32 e, u32 f, u32 g, u32 h, string s, u32 i, u32 j, u8 k; the
//     scripts take b and c last
void ProtocolGame::parsePlayerOfPartyInfo(const InputMessagePtr& msg)
{
    const int a = msg->getU8();
    const int b = msg->getU8();
    const uint32_t c = msg->getU32();
    const uint32_t d = msg->getU32();
    const uint32_t e = msg->getU32();
    const uint32_t f = msg->getU32();
    const uint32_t g = msg->getU32();
    const uint32_t h = msg->getU32();
    const std::string s = msg->getString();
    const uint32_t i = msg->getU32();
    const uint32_t j = msg->getU32();
    const int k = msg->getU8();
    g_lua.callGlobalHandler("g_game", "onPlayerOfPartyInfo", a, d, e, f, g, h, s, i, j, k, b, c);
}

// 58: u8 a, u16 b
void ProtocolGame::parseOperatePartyWindow(const InputMessagePtr& msg)
{
    const int a = msg->getU8();
    const int b = msg->getU16();
    g_lua.callGlobalHandler("g_game", "onOperatePartyWindow", a, b);
}

// 59: u16 angle, u32 distance, u8 party (a member, or else a retargeted creature), string s
void ProtocolGame::parsePartyAngleAndDistance(const InputMessagePtr& msg)
{
    const int angle = msg->getU16();
    const uint32_t distance = msg->getU32();
    const bool party = msg->getU8() != 0;
    const std::string s = msg->getString();
    g_lua.callGlobalHandler("g_game", party ? "onPartyAngleAndDistance" : "onRetargetingAngleAndDistance", angle, distance, s);
    if (!m_localPlayer)
        return;
    // Told on every message, also when the angle stays.
    m_localPlayer->setDirectionArrowAngle(angle);
    m_localPlayer->callScriptField("onDirectionArrowChange", angle);
}

// 70: u16 value; any non-zero value shows the arrow
void ProtocolGame::parseDirectionArrow(const InputMessagePtr& msg)
{
    const bool show = msg->getU16() != 0;
    if (m_localPlayer)
        m_localPlayer->setShowDirectionArrow(show);
}

// 72: u8, u32, u16, u16, u16, u16, u32, u32, u32, u32, u16, handed on in this order
void ProtocolGame::parseTeamFightEventStatus(const InputMessagePtr& msg)
{
    const int v1 = msg->getU8();
    const uint32_t v2 = msg->getU32();
    const int v3 = msg->getU16();
    const int v4 = msg->getU16();
    const int v5 = msg->getU16();
    const int v6 = msg->getU16();
    const uint32_t v7 = msg->getU32();
    const uint32_t v8 = msg->getU32();
    const uint32_t v9 = msg->getU32();
    const uint32_t v10 = msg->getU32();
    const int v11 = msg->getU16();
    g_lua.callGlobalHandler("g_game", "onTeamFightEventStatusChange", v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11);
}
