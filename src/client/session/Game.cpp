#include "client/session/Game.h"

#include "framework/stdext/format.h"
#include "framework/stdext/math_util.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/ScheduledEvent.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/OutputMessage.h"

#include "client/objects/Container.h"
#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Outfit.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"

#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>

#include <algorithm>

// Made by static initialisation, before the program's entry runs; let go at exit, after the
// client's shut-down has dropped the protocol and the session's objects.
Game g_game;

namespace {

// The one-byte messages the session sends itself.
constexpr uint8_t kEnterGameOpcode = 0x0F;
constexpr uint8_t kPingBackOpcode = 0x1E;
constexpr uint8_t kStopOpcode = 0x69;
constexpr size_t kMaxAutoWalkSteps = 127;
// What a login that the server closed before the game began reports.
constexpr const char* kClosedDuringLogin = "the game server closed the connection before the game began";
constexpr uint8_t kSkivaneOpcode = 0x36;

constexpr Kzn::GameFeature kFeatureMounts = static_cast<Kzn::GameFeature>(12);
constexpr Kzn::GameFeature kFeatureUnjustifiedPoints = static_cast<Kzn::GameFeature>(68);

constexpr int kDefTrainingTickMs = 35;
constexpr int kSearchRefreshMs = 3000;

// A creature of the outfit window's own, on no map.
CreaturePtr outfitCreature(const Outfit& outfit)
{
    const CreaturePtr creature(new Creature);
    creature->setDirection(Kzn::South);
    creature->setOutfit(outfit);
    return creature;
}

} // namespace

// The ping timer starts at the clock's reading at construction: static initialisation comes
// before the clock's first update, which reads 0, and g_clock itself may not be made yet. The
// first defence-training round is of a random kind (the generator is made on its first use).
Game::Game()
{
    m_defTraining.kind = stdext::random_range(1, 3);
    SessionLink::install(this);
    ServerEvents::install(this);
}

void Game::cancelEvent(ScheduledEventPtr& event)
{
    if (event) {
        event->cancel();
        event = nullptr;
    }
}
void Game::cancelEvent(EventPtr& event)
{
    if (event) {
        event->cancel();
        event = nullptr;
    }
}

// The members go in the reverse order of their declaration: the quest arrow and the marked sets
// first, the events, names and maps, then the protocol and the creatures, the local player last.
Game::~Game()
{
    SessionLink::uninstall(this);
    ServerEvents::uninstall(this);
}

stdext::shared_object_ptr<Container> Game::getContainer(int id) const { return m_containers[id]; }
std::map<int, stdext::shared_object_ptr<Container>> Game::getContainers() const { return m_containers; }
void Game::clearContainers() { m_containers.clear(); }

stdext::shared_object_ptr<LocalPlayer> Game::getLocalPlayer() const { return m_localPlayer; }
stdext::shared_object_ptr<Creature> Game::getAttackingCreature() const { return m_attackingCreature; }
void Game::setAttackingCreature(const stdext::shared_object_ptr<Creature>& creature)
{
    if (creature == m_attackingCreature)
        return;
    const CreaturePtr old = m_attackingCreature;
    m_attackingCreature = creature;
    g_lua.callGlobalHandler("g_game", "onAttackingCreatureChange", creature, old);
}
void Game::cancelAttackAndFollow()
{
    if (!canPerformGameAction())
        return;
    if (isFollowing())
        setFollowingCreature(nullptr);
    if (isAttacking())
        setAttackingCreature(nullptr);
    m_localPlayer->stopAutoWalk();
    m_protocolGame->sendCancelAttackAndFollow();
    g_lua.callGlobalHandler("g_game", "onCancelAttackAndFollow");
}

bool Game::canPerformGameAction() const
{
    return isOnline() && !m_inCutScene && m_localPlayer && m_localPlayer->getHealthPercent() > 0 && !m_dead && m_protocolGame
        && m_protocolGame->isConnected();
}
Kzn::Direction Game::getLastWalkDir() const { return m_lastWalkDir; }
// The server walks the path; the first step is taken ahead of it when the player stands where
// the path starts and may step now.
void Game::autoWalk(const std::vector<Kzn::Direction>& directions, const Position& start)
{
    if (!canPerformGameAction() || directions.empty())
        return;
    if (directions.size() > kMaxAutoWalkSteps) {
        g_logger.error("Auto walk path too great, the maximum number of directions is 127");
        return;
    }
    if (isFollowing())
        cancelFollow();
    const Kzn::Direction first = directions.front();
    const Position here = m_localPlayer->getPosition();
    const TilePtr& tile = g_map.getTile(here.translatedToDirection(first));
    if (here == start && tile && tile->isWalkable(false) && !m_localPlayer->isWalking() && m_localPlayer->canWalk(first, true))
        m_localPlayer->preWalk(first);
    const std::vector<int> steps(directions.begin(), directions.end());
    g_lua.callGlobalHandler("g_game", "onAutoWalk", steps);
    m_protocolGame->sendAutoWalk(directions);
}
void Game::stop()
{
    if (!canPerformGameAction())
        return;
    if (isFollowing())
        cancelFollow();
    sendAction(kStopOpcode);
}
int Game::getServerBeat() const { return g_gameConfig.getServerBeat(); }
int Game::getLevelThreshold() const { return m_levelThreshold; }
bool Game::isMarkedQuestMonster(const std::string& name) const { return m_markedQuestMonsters.count(name) != 0; }
void Game::processAddAutomapFlag(const Position& pos, int icon, const std::string& description)
{
    g_lua.callGlobalHandler("g_game", "onAddAutomapFlag", pos, icon, description);
}
void Game::processRemoveAutomapFlag(const Position& pos, int icon, const std::string& description)
{
    g_lua.callGlobalHandler("g_game", "onRemoveAutomapFlag", pos, icon, description);
}
// The retry runs in the same pass of the dispatcher, but not inside the end of this step, which
// the next one would start from within.
void Game::processLocalPlayerWalkEnd(const LocalPlayer* player)
{
    if (m_walkRetryDirection == Kzn::InvalidDirection || player != m_localPlayer.get())
        return;
    const Kzn::Direction direction = m_walkRetryDirection;
    m_walkRetryDirection = Kzn::InvalidDirection;
    cancelEvent(m_walkEvent);
    cancelEvent(m_walkEndRetry);
    m_walkEndRetry = g_dispatcher.addEvent([this, direction] {
        m_walkEndRetry = nullptr;
        walk(direction, false);
    });
}
std::string Game::getWorldName() const { return m_worldName; }

int Game::getProtocolVersion() const { return g_gameConfig.getProtocolVersion(); }
std::string Game::getApplicationVersion() const { return g_gameConfig.getApplicationVersion(); }
void Game::setApplicationVersion(const std::string& version) { g_gameConfig.setApplicationVersion(version); }
bool Game::isInCutScene() const { return m_inCutScene; }
bool Game::isRemoteView() const { return m_remoteView; }
uint32_t Game::getRemoteViewValue() const { return m_remoteViewValue; }
void Game::setRemoteView(bool remoteView, uint32_t value)
{
    m_remoteView = remoteView;
    m_remoteViewValue = value;
}
stdext::shared_object_ptr<Creature> Game::getFollowingCreature() const { return m_followingCreature; }
uint32_t Game::getSeq() const { return m_seq; }
// Attacking the creature already attacked changes nothing.
void Game::attack(const stdext::shared_object_ptr<Creature>& creature)
{
    if (!canPerformGameAction() || (creature && creature->isLocalPlayer()) || creature == m_attackingCreature)
        return;
    if (creature && isFollowing())
        cancelFollow();
    setAttackingCreature(creature);
    m_localPlayer->stopAutoWalk();
    advanceSequence(creature);
    m_protocolGame->sendAttack(creature ? creature->getId() : 0, m_seq);
}
void Game::cancelFollow() { follow(nullptr); }
void Game::setDead(bool dead) { m_dead = dead; }

void Game::processPendingGame(uint32_t playerId)
{
    if (m_localPlayer)
        m_localPlayer->setId(playerId);
    g_lua.callGlobalHandler("g_game", "onPendingGame");
    if (!m_protocolGame)
        return;
    const OutputMessagePtr msg = OutputMessage::create();
    msg->addU8(kEnterGameOpcode);
    m_protocolGame->send(msg);
}

void Game::processGameStart()
{
    setOnline(true);
    m_gameStartTime = g_clock.timeSinceEpochMs();
    if (m_protocolGame)
        m_protocolGame->sendChangeFightModes(
            static_cast<uint8_t>(m_fightMode), static_cast<uint8_t>(m_chaseMode), m_safeFight, static_cast<uint8_t>(m_pvpMode));
    g_lua.callGlobalHandler("g_game", "onGameStart");
    if (getFeature(static_cast<Kzn::GameFeature>(24)) || getFeature(static_cast<Kzn::GameFeature>(25)))
        schedulePing();
    if (m_checkConnectionEvent)
        m_checkConnectionEvent->cancel();
    m_checkConnectionEvent = g_dispatcher.cycleEvent([this] { connectionCheckTask(); }, kConnectionCheckMs);
}

void Game::processPing()
{
    g_lua.callGlobalHandler("g_game", "onPing");
    if (!m_protocolGame)
        return;
    const OutputMessagePtr msg = OutputMessage::create();
    msg->addU8(kPingBackOpcode);
    msg->addU32(static_cast<uint32_t>(g_clock.millis()));
    m_protocolGame->send(msg);
}

void Game::processPingBack()
{
    // An answer while none is in flight is the server's mistake: counting it would put the
    // answers ahead of the pings, and the chain would never send again.
    if (m_pingsAnswered == m_pingsSent) {
        g_logger.error("got an invalid ping from server");
    } else {
        ++m_pingsAnswered;
        m_ping = (g_clock.micros() - m_pingTimer) / 1000;
    }
    g_lua.callGlobalHandler("g_game", "onPingBack", m_ping);
    schedulePing();
}

void Game::processConnectionError(const boost::system::error_code& error)
{
    if (!m_protocolGame)
        return;
    if (error != boost::asio::error::eof)
        g_lua.callGlobalHandler("g_game", "onConnectionError", error.message(), error.value());
    else if (!isOnline() && !m_protocolGame->hasLoginError())
        // A close before the game began ends a login that would otherwise wait for ever; after
        // a login error the server's own words were said already.
        g_lua.callGlobalHandler("g_game", "onConnectionError", std::string(kClosedDuringLogin), error.value());
    processDisconnect();
}

void Game::resetDefTraining(int expectedChoice) { m_defTraining = DefTraining { 0, expectedChoice, 3, 1, 0, 0 }; }
void Game::eventDefTraining(bool start)
{
    cancelEvent(m_defTrainingEvent);
    if (start)
        m_defTrainingEvent = g_dispatcher.cycleEvent([this] { defTrainingTick(); }, kDefTrainingTickMs);
    else
        resetDefTraining(stdext::random_range(1, 3));
}
// A round shows the kind's second value from the 59th tick on and ends one tick after its last
// change (the 60th for kind 2, the 61st for the others); the ending tick raises nothing, and a
// ticker restarted on a finished round stops at once.
void Game::defTrainingTick()
{
    DefTraining& training = m_defTraining;
    if (training.finished != 0) {
        cancelEvent(m_defTrainingEvent);
        return;
    }
    const int tick = ++training.ticks;
    const int lastChange = training.kind == 2 ? 59 : 60;
    if (tick == 59) {
        training.first = 3;
        training.second = 3;
    } else if (tick == 60 && tick == lastChange) {
        training.first = 3;
        training.second = training.kind == 1 ? 4 : 2;
    } else if (tick == lastChange + 1) {
        cancelEvent(m_defTrainingEvent);
        training.first = 3;
        training.second = 0;
        training.third = 0;
        training.finished = 1;
    }
    if (training.finished == 0)
        g_lua.callGlobalHandler("g_game", "onOpenDefTrainingWindow", training.kind, training.first, training.second, training.third);
}
void Game::eventSearchLastId(bool start)
{
    cancelEvent(m_searchRefreshEvent);
    if (start)
        m_searchRefreshEvent = g_dispatcher.cycleEvent([this] { partySearchLastId(); }, kSearchRefreshMs);
}

Game::QuestArrow Game::getQuestArrow() const { return m_questArrow; }
int Game::getLanguage() const { return g_gameConfig.getLanguage(); }

// Talk, channels, texts and the local player's small messages.
// The session keeps the display settings and the count of open PvP situations; speech and texts go
// on to the scripts as they come.

void Game::processTalk(const std::string& name, int level, int mode, std::string_view text, int channelId, const Position& pos)
{
    g_lua.callGlobalHandler("g_game", "onTalk", name, level, mode, text, channelId, pos);
}
void Game::processTextMessage(int mode, const std::string& text, uint32_t value)
{
    g_lua.callGlobalHandler("g_game", "onTextMessage", mode, text, value);
}
bool Game::getDisplayOtherDamage() const { return m_displayOtherDamage; }
void Game::setDisplayOtherDamage(bool display) { m_displayOtherDamage = display; }
bool Game::getDisplayOtherHeal() const { return m_displayOtherHeal; }
void Game::setDisplayOtherHeal(bool display) { m_displayOtherHeal = display; }
// An item of the inventory stands at the slot's position; the local player tells its scripts.
void Game::processInventoryChange(int slot, const stdext::shared_object_ptr<Item>& item)
{
    if (item)
        item->setPosition(Position(0xffff, slot, 0));
    if (m_localPlayer)
        m_localPlayer->setInventoryItem(slot, item);
}
// All four callbacks come with every message, changed or not.
void Game::processFightModes(int fightMode, int chaseMode, bool safeFight, int pvpMode)
{
    m_fightMode = fightMode;
    m_chaseMode = chaseMode;
    m_safeFight = safeFight;
    m_pvpMode = pvpMode;
    g_lua.callGlobalHandler("g_game", "onFightModeChange", fightMode);
    g_lua.callGlobalHandler("g_game", "onChaseModeChange", chaseMode);
    g_lua.callGlobalHandler("g_game", "onSafeFightChange", safeFight);
    g_lua.callGlobalHandler("g_game", "onPVPModeChange", pvpMode);
}
int Game::getOpenPvpSituations() const { return m_openPvpSituations; }
void Game::setOpenPvpSituations(int count) { m_openPvpSituations = count; }
void Game::removeContainer(int id) { m_containers.erase(id); }

// The outfit window, the VIP list, chests and recorded sessions.
// The outfit window is not kept: its creatures live as long as the scripts hold them. The VIP list
// is the session's own: each entry and state change goes on to the scripts.
void Game::processOpenOutfitWindow(
    const Outfit& currentOutfit, const std::vector<OutfitChoice>& outfits, const std::vector<MountChoice>& mounts)
{
    const CreaturePtr creature = outfitCreature(currentOutfit);
    CreaturePtr mount;
    if (getFeature(kFeatureMounts)) {
        Outfit mountOutfit;
        mountOutfit.setId(std::max(currentOutfit.getMount(), 0));
        mount = outfitCreature(mountOutfit);
    }
    g_lua.callGlobalHandler("g_game", "onOpenOutfitWindow", creature, outfits, mount, mounts);
}
void Game::processVipAdd(
    uint32_t id, const std::string& name, uint32_t status, const std::string& description, int iconId, bool notifyLogin)
{
    m_vips[id] = Vip { name, status, description, iconId, notifyLogin };
    g_lua.callGlobalHandler("g_game", "onAddVip", id, name, status, description, iconId, notifyLogin);
}
// A state for an id the list does not hold yet makes an empty entry of it.
void Game::processVipStateChange(uint32_t id, uint32_t status)
{
    m_vips[id].status = status;
    g_lua.callGlobalHandler("g_game", "onVipStateChange", id, status);
}
bool Game::isOnline() const { return m_online; }
void Game::setOnline(bool online) { m_online = online; }

// The player's login, statistics, skills, party and cooldowns.
// What the login and the player's messages hand the session.
void Game::setServerBeat(int beat) { g_gameConfig.setServerBeat(beat); }
int Game::getWorldPvPMode() const { return m_worldPvPMode; }
void Game::setWorldPvPMode(int mode) { m_worldPvPMode = mode; }
uint8_t Game::getAccountType() const { return m_accountType; }
void Game::setAccountType(uint8_t type) { m_accountType = type; }
void Game::setLevelThreshold(int threshold) { m_levelThreshold = threshold; }
Game::UnjustifiedPoints Game::getUnjustifiedPoints() const { return m_unjustifiedPoints; }
void Game::setUnjustifiedPoints(const UnjustifiedPoints& points)
{
    if (!canPerformGameAction() || !getFeature(kFeatureUnjustifiedPoints) || points == m_unjustifiedPoints)
        return;
    m_unjustifiedPoints = points;
    g_lua.callGlobalHandler("g_game", "onUnjustifiedPointsChange", m_unjustifiedPoints);
}
// The server confirms with the state it has: a change goes out first, and the callback follows
// when the same state comes back.
void Game::setSkivane(bool on)
{
    if (!m_protocolGame || !m_localPlayer)
        return;
    if (on == m_skivane) {
        g_lua.callGlobalHandler("g_game", "onSkivaneChange", on);
        return;
    }
    m_skivane = on;
    sendAction(kSkivaneOpcode, [on](const OutputMessagePtr& msg) { msg->addU8(on ? 1 : 0); });
}

// Containers, loot, the stash, trade, shops and item information.
void Game::processOpenContainer(int containerId, const stdext::shared_object_ptr<Item>& containerItem, const std::string& name,
    int capacity, bool hasParent, const ItemList& items, bool isUnlocked, bool hasPages, int containerSize, int firstIndex, int openValue,
    bool isStash, bool isGuildStash)
{
    const stdext::shared_object_ptr<Container> previous = getContainer(containerId);
    stdext::shared_object_ptr<Container> container(
        new Container(containerId, capacity, name, containerItem, hasParent, isUnlocked, hasPages, containerSize, firstIndex));
    m_containers[containerId] = container;
    container->setItems(items);
    container->setStash(isStash);
    container->setGuildStash(isGuildStash);
    container->setOpenValue(openValue);
    // The new window first: scripts move what the old one showed before it goes.
    container->callScriptField("onOpen", previous, openValue);
    if (previous) {
        previous->setClosed(true);
        previous->callScriptField("onClose", previous->getOpenValue());
    }
}
void Game::processLootMessage(uint32_t lootValue, const stdext::shared_object_ptr<Item>& lootItem, const ItemList& items)
{
    if (!lootItem)
        return;
    const int count = static_cast<int>(items.size());
    const int id = static_cast<int>(lootItem->getId());
    // Whatever was open under the id is replaced without its "onClose".
    stdext::shared_object_ptr<Container> container(new Container(id, count, "Loot", lootItem, false, false, false, count, 0));
    container->setItems(items);
    m_containers[id] = container;
    g_lua.callGlobalHandler("g_game", "onLootMessage", lootValue, container);
}

// The store, the tablet, dialogs, lists and windows.
SearchList& Game::searchList(int kind) { return m_searchLists[kind == PartySearchList ? 0 : 1]; }
const SearchList& Game::searchList(int kind) const { return m_searchLists[kind == PartySearchList ? 0 : 1]; }

uint32_t Game::getSearchListLastId(int kind) const { return searchList(kind).getLastId(); }
void Game::setSearchListLastId(int kind, uint32_t id) { searchList(kind).setLastId(id); }
std::vector<Game::SearchRecord> Game::getSearchList(int kind) const { return searchList(kind).getRecords(); }
void Game::markSearchListStale(int kind) { searchList(kind).markStale(); }
void Game::updateSearchList(const SearchRecord& record, int kind) { searchList(kind).update(record); }
void Game::processPlayerSearchList(int kind) { searchList(kind).announce(kind != PartySearchList); }
std::vector<uint8_t> Game::getGMActions() const { return m_gmActions; }
void Game::setGMActions(const std::vector<uint8_t>& actions) { m_gmActions = actions; }
bool Game::isDefWindowOpen() const { return m_defWindowOpen; }
void Game::setDefWindowOpen(bool open) { m_defWindowOpen = open; }
void Game::processEditText(
    uint32_t windowId, int itemId, int maxLength, const std::string& text, const std::string& writer, const std::string& date)
{
    g_lua.callGlobalHandler("g_game", "onEditText", windowId, itemId, maxLength, text, writer, date);
}
void Game::processNpcDialog(uint32_t dialogId, uint32_t value, const std::vector<std::string>& answers, bool firstFlag, uint32_t first,
    uint32_t second, bool secondFlag, const std::string& text)
{
    g_lua.callGlobalHandler("g_game", "onNpcDialog", dialogId, value, text, answers, firstFlag, first, second, secondFlag);
}
void Game::processNpcSellWindow(uint32_t windowId, uint32_t value, const std::map<std::string, std::string>& pairs)
{
    g_lua.callGlobalHandler("g_game", "onNpcSellWindow", windowId, value, pairs);
}
void Game::processModalDialog(uint32_t id, const std::vector<DialogEntry>& buttons, int fifth, int sixth,
    const std::vector<DialogEntry>& choices, int e, int x, int y, bool priority, const std::string& title, const std::string& message)
{
    g_lua.callGlobalHandler("g_game", "onModalDialog", id, title, message, buttons, fifth, sixth, choices, e, x, y, priority);
}
