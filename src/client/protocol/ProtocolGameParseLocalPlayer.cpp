// The small messages about the local player, its inventory and containers, trade and other
// windows, chat channels, cooldowns and the automap, and the messages the client reads only to
// skip them.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/objects/Container.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/SessionLink.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ServerEvents.h"

#include <string>

namespace {

constexpr auto kPvpModes = static_cast<Kzn::GameFeature>(50);
constexpr auto kAutomapFlagRemoval = static_cast<Kzn::GameFeature>(38);

void raise(const std::string& handler) { g_lua.callGlobalHandler("g_game", handler); }

} // namespace

// 76: u8 state (0 = false)
void ProtocolGame::parseGossamState(const InputMessagePtr& msg)
{
    const uint8_t state = msg->getU8() != 0 ? 1 : 0;
    if (!m_localPlayer || m_localPlayer->getGossamState() == state)
        return;
    m_localPlayer->setGossamState(state);
    m_localPlayer->callScriptField("onGossamChange", state != 0);
}

// 156: u16 blessings
void ProtocolGame::parseBlessings(const InputMessagePtr& msg)
{
    const int blessings = msg->getU16();
    if (!m_localPlayer)
        return;
    const int oldBlessings = m_localPlayer->getBlessings();
    if (blessings == oldBlessings)
        return;
    m_localPlayer->setBlessings(blessings);
    m_localPlayer->callScriptField("onBlessingsChange", blessings, oldBlessings);
}

// 158: u8 in PvP situation (0 = false); scripts hear it also when nothing changed
void ProtocolGame::parsePvpSituation(const InputMessagePtr& msg)
{
    const bool inPvp = msg->getU8() != 0;
    if (!m_localPlayer)
        return;
    const bool changed = m_localPlayer->isInPvPSituation() != inPvp;
    m_localPlayer->setInPvPSituation(inPvp);
    g_lua.callGlobalHandler("g_game", "onPvPSituation", inPvp, changed);
}

// 181: u8 direction the server turns the player to; 8 turns it nowhere
void ProtocolGame::parseCancelWalk(const InputMessagePtr& msg)
{
    const uint8_t direction = msg->getU8();
    const LocalPlayerPtr player = SessionLink::current().getLocalPlayer();
    if (!player)
        return;
    if (player->isWalking() && player->isPreWalking())
        player->stopWalk();
    player->setLastPrewalkDone(true);
    // A retried automatic walk goes on from where the player stands, facing as it was.
    if (!player->retryAutoWalk()) {
        if (direction != Kzn::InvalidDirection)
            player->setDirection(static_cast<Kzn::Direction>(direction));
        player->callScriptField("onCancelWalk", static_cast<int>(direction));
    }
    player->resetWalkAnimationPhase();
}

// 182: u16 milliseconds the player may not walk
void ProtocolGame::parseWalkWait(const InputMessagePtr& msg)
{
    const uint16_t millis = msg->getU16();
    if (m_localPlayer)
        m_localPlayer->lockWalk(millis);
}

// 184: u8 count of open PvP situations
void ProtocolGame::parseOpenPvpSituations(const InputMessagePtr& msg)
{
    const int count = msg->getU8();
    if (!SessionLink::current().canPerformGameAction() || ServerEvents::current().getOpenPvpSituations() == count)
        return;
    ServerEvents::current().setOpenPvpSituations(count);
    g_lua.callGlobalHandler("g_game", "onOpenPvpSituationsChange", count);
}

// 167: u8 fight mode, u8 chase mode, u8 safe fight (0 = false), u8 PvP mode (feature 50)
void ProtocolGame::parsePlayerModes(const InputMessagePtr& msg)
{
    const int fightMode = msg->getU8();
    const int chaseMode = msg->getU8();
    const bool safeFight = msg->getU8() != 0;
    const int pvpMode = g_gameConfig.getFeature(kPvpModes) ? msg->getU8() : 0;
    ServerEvents::current().processFightModes(fightMode, chaseMode, safeFight, pvpMode);
}

// 120: u8 slot, item
void ProtocolGame::parseAddInventoryItem(const InputMessagePtr& msg)
{
    const int slot = msg->getU8();
    const ItemPtr item = getItem(msg, 0, false);
    ServerEvents::current().processInventoryChange(slot, item);
}

// 121: u8 slot
void ProtocolGame::parseRemoveInventoryItem(const InputMessagePtr& msg)
{
    const int slot = msg->getU8();
    ServerEvents::current().processInventoryChange(slot, nullptr);
}

// 111: u8 container id; an id that is not open closes nothing
void ProtocolGame::parseCloseContainer(const InputMessagePtr& msg)
{
    const int id = msg->getU8();
    const ContainerPtr container = SessionLink::current().getContainer(id);
    if (!container)
        return;
    ServerEvents::current().removeContainer(id);
    container->setClosed(true);
    container->callScriptField("onClose");
}

// 124, 127, 136, 238: nothing but the opcode
void ProtocolGame::parseCloseNpcTrade(const InputMessagePtr&) { raise("onCloseNpcTrade"); }
void ProtocolGame::parseCloseTrade(const InputMessagePtr&) { raise("onCloseTrade"); }
void ProtocolGame::parseOpenSupportWidget(const InputMessagePtr&) { raise("openHsSupportWidget"); }
void ProtocolGame::parseMervikLogOpen(const InputMessagePtr&) { raise("onMervikLogOpen"); }

// 168: u32 value
void ProtocolGame::parseOpenPvpRewardsWindow(const InputMessagePtr& msg)
{
    g_lua.callGlobalHandler("g_game", "onOpenPvpRewardsWindow", msg->getU32());
}

// 169: u8 value
void ProtocolGame::parseSpawnedDbUpdate(const InputMessagePtr& msg)
{
    g_lua.callGlobalHandler("g_game", "onSpawnedDbUpdate", static_cast<int>(msg->getU8()));
}

// 220: u8 hint id
void ProtocolGame::parseTutorialHint(const InputMessagePtr& msg)
{
    g_lua.callGlobalHandler("g_game", "onTutorialHint", static_cast<int>(msg->getU8()));
}

// 173: string name of the player the channel is with
void ProtocolGame::parseOpenPrivateChannel(const InputMessagePtr& msg)
{
    g_lua.callGlobalHandler("g_game", "onOpenPrivateChannel", g_gameConfig.formatCreatureName(msg->getString()));
}

// 174: u16 channel id
void ProtocolGame::parseRuleViolationChannel(const InputMessagePtr& msg)
{
    g_lua.callGlobalHandler("g_game", "onRuleViolationChannel", static_cast<int>(msg->getU16()));
}

// 175: string name
void ProtocolGame::parseRuleViolationRemove(const InputMessagePtr& msg)
{
    g_lua.callGlobalHandler("g_game", "onRuleViolationRemove", msg->getString());
}

// 176: string name
void ProtocolGame::parseRuleViolationCancel(const InputMessagePtr& msg)
{
    g_lua.callGlobalHandler("g_game", "onRuleViolationCancel", msg->getString());
}

// 177: nothing but the opcode
void ProtocolGame::parseRuleViolationLock(const InputMessagePtr&) { raise("onRuleViolationLock"); }

// 178: u16 channel id, string name
void ProtocolGame::parseOpenOwnPrivateChannel(const InputMessagePtr& msg)
{
    const int channelId = msg->getU16();
    const std::string name = msg->getString();
    g_lua.callGlobalHandler("g_game", "onOpenOwnPrivateChannel", channelId, name);
}

// 179: u16 channel id
void ProtocolGame::parseCloseChannel(const InputMessagePtr& msg)
{
    g_lua.callGlobalHandler("g_game", "onCloseChannel", static_cast<int>(msg->getU16()));
}

// 165: u8 spell group id, u32 milliseconds
void ProtocolGame::parseSpellGroupCooldown(const InputMessagePtr& msg)
{
    const int groupId = msg->getU8();
    const uint32_t millis = msg->getU32();
    g_lua.callGlobalHandler("g_game", "onSpellGroupCooldown", groupId, millis);
}

// 166: u32 milliseconds
void ProtocolGame::parseMultiUseCooldown(const InputMessagePtr& msg)
{
    g_lua.callGlobalHandler("g_game", "onMultiUseCooldown", msg->getU32());
}

// 212: u32 VIP id, gone offline
void ProtocolGame::parseVipLogout(const InputMessagePtr& msg) { ServerEvents::current().processVipStateChange(msg->getU32(), 0); }

// 221: position, u8 icon, string description, u8 remove (feature 38)
void ProtocolGame::parseAutomapFlag(const InputMessagePtr& msg)
{
    const Position pos = getPosition(msg);
    const int icon = msg->getU8();
    const std::string description = msg->getString();
    const bool remove = g_gameConfig.getFeature(kAutomapFlagRemoval) && msg->getU8() != 0;
    if (remove)
        SessionLink::current().processRemoveAutomapFlag(pos, icon, description);
    else
        SessionLink::current().processAddAutomapFlag(pos, icon, description);
}

// 149, 225: u32, u8
void ProtocolGame::skipValueAndFlag(const InputMessagePtr& msg)
{
    msg->getU32();
    msg->getU8();
}

// 157: u32
void ProtocolGame::skipValue(const InputMessagePtr& msg) { msg->getU32(); }

// 242: u8
void ProtocolGame::skipFlag(const InputMessagePtr& msg) { msg->getU8(); }

// 243: u16, string, u8
void ProtocolGame::skipNamedValue(const InputMessagePtr& msg)
{
    msg->getU16();
    msg->getString();
    msg->getU8();
}

// 245: u16 count, then count times {u16, u8, u16}; read one by one, so a count the message does
//      not hold ends it at its last byte
void ProtocolGame::skipTriples(const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    for (int i = 0; i < count; ++i) {
        msg->getU16();
        msg->getU8();
        msg->getU16();
    }
}
