/*
 * Runs a game session from login to its end, along with the connection watch, version switching
 * and quest markers. A login resets the state, builds a new local player and hands it over to a
 * protocol object; that object being held while the game is offline is what counts as logging in.
 * Every disconnect here goes through one path, which ends the game for the scripts first and lets
 * go of the protocol afterwards. Timed work such as the ping and the arrow fade runs as dispatcher
 * events kept in members, so that it can be cancelled.
 */
#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/ScheduledEvent.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/Connection.h"
#include "framework/net/OutputMessage.h"

#include "client/things/ThingType.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/Container.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Position.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/session/Game.h"

#include <algorithm>

namespace {

constexpr uint8_t kPingOpcode = 0x1D;
// The ping as an extended opcode, for servers that take it that way (feature 25).
constexpr uint8_t kExtendedPingOpcode = 2;

constexpr Kzn::GameFeature kFeatureExtendedClientPing = static_cast<Kzn::GameFeature>(25);

// Both bounds are accepted. Version 0 passes the check too, and as a protocol version it is the
// unset state that a login refuses.
constexpr int kOldestVersion = 740;
constexpr int kNewestVersion = 1090;

// Scripts pass any number: it is judged whole, before it is narrowed to the int kept.
bool isSupportedVersion(int64_t version) { return version == 0 || (version >= kOldestVersion && version <= kNewestVersion); }

// Every supported client speaks these; scripts switch the others one by one.
constexpr std::pair<int, int> kClientFeatureRanges[] = {
    { 1, 15 },
    { 17, 18 },
    { 20, 24 },
    { 29, 29 },
    { 35, 36 },
    { 40, 47 },
    { 49, 59 },
    { 61, 64 },
    { 71, 71 },
};

} // namespace

// Runs both before a login and after a game, so it must cope with a session that never started. It
// leaves the protocol object and the character and world names alone; callers handle those.
void Game::resetGameState()
{
    setOnline(false);
    m_dead = false;
    setAccountType(0);
    g_gameConfig.setServerBeat(50);
    m_seq = 0;
    m_ping = -1;
    m_safeFight = true;
    m_fightMode = 1;
    m_chaseMode = 0;
    m_pvpMode = 0;
    m_followingCreature = nullptr;
    m_attackingCreature = nullptr;
    m_localPlayer = nullptr;
    // Equal counts are what let ping() send. An unanswered ping carried over from the last session
    // would hold back the first one of the next.
    m_pingsSent = 0;
    m_pingsAnswered = 0;
    m_unjustifiedPoints = {};
    m_skivane = false;

    // A script may close another container from its handler: walk a copy.
    for (const auto& [id, container] : std::map(m_containers)) {
        if (!container)
            continue;
        // Closed before its handler runs, so a script asking the container finds it closed
        // already. The local player is null by this point as well.
        container->setClosed(true);
        container->callScriptField("onClose", container->getOpenValue());
    }

    cancelEvent(m_pingEvent);
    cancelEvent(m_walkEvent);
    cancelEvent(m_checkConnectionEvent);
    // The session's own tickers end with it too: a refresh or a training round of the last game
    // would reach the scripts of the next.
    eventSearchLastId(false);
    eventDefTraining(false);

    m_containers.clear();
    m_vips.clear();
    setGMActions({});
    g_map.resetAwareRange();
}

// Needs a protocol version set and no protocol held. The reset has to come before the player is
// created, because it clears the local player.
void Game::loginWorld(const std::string& account, const std::string& password, const std::string& worldName, const std::string& worldHost,
    int worldPort, const std::string& characterName, const std::string& authenticatorToken, const std::string& sessionKey,
    uint16_t loginExtra)
{
    if (m_protocolGame || isOnline())
        throw stdext::exception("Unable to login into a world while already online or logging.");
    if (g_gameConfig.getProtocolVersion() == 0)
        throw stdext::exception("Must set a valid game protocol version before logging.");

    resetGameState();
    m_localPlayer = LocalPlayerPtr(new LocalPlayer);
    m_localPlayer->setName(characterName);
    m_protocolGame = ProtocolGame::create();
    m_protocolGame->login(
        account, password, worldHost, static_cast<uint16_t>(worldPort), characterName, authenticatorToken, sessionKey, loginExtra);
    m_characterName = characterName;
    m_worldName = worldName;
}

// While still logging in the game is not online, so the disconnect skips the game end and only
// drops the protocol.
void Game::cancelLogin()
{
    if (m_protocolGame)
        m_protocolGame->sendLogout();
    processDisconnect();
}

// The safe logout, then the session ends here without waiting for the server's close.
void Game::forceLogout()
{
    if (!isOnline())
        return;
    safeLogout();
    processDisconnect();
}

// Only sends the request: the session stays online until a disconnect is processed.
void Game::safeLogout()
{
    if (!isOnline())
        return;
    if (m_localPlayer && m_localPlayer->getKiBlastState() != 0)
        m_localPlayer->setKiBlastCircle(0);
    if (m_protocolGame)
        m_protocolGame->sendLogout();
}

bool Game::isLogging() const { return !isOnline() && m_protocolGame; }
bool Game::isDead() const { return m_dead; }
std::string Game::getCharacterName() const { return m_characterName; }
void Game::setInCutScene(bool inCutScene) { m_inCutScene = inCutScene; }
bool Game::isAttacking() const { return m_attackingCreature && !m_attackingCreature->isRemoved(); }
bool Game::isFollowing() const { return m_followingCreature && !m_followingCreature->isRemoved(); }
stdext::shared_object_ptr<ProtocolGame> Game::getProtocolGame() const { return m_protocolGame; }

// Gives the lowest free id: with 0, 1 and 3 open the answer is 2.
int Game::findEmptyContainerId() const
{
    int id = 0;
    while (getContainer(id))
        ++id;
    return id;
}

// The order matters to scripts: onGameEnd already sees the game offline, but can still read the
// player, the containers and the names, which are cleared only after it returns.
void Game::processGameEnd()
{
    setOnline(false);
    g_lua.callGlobalHandler("g_game", "onGameEnd");
    // A warning given to the scripts is taken back here, so each true they were sent is followed
    // by a false before the next session.
    if (m_connectionFailWarned) {
        g_lua.callGlobalHandler("g_game", "onConnectionFailing", false);
        m_connectionFailWarned = false;
    }
    resetGameState();
    m_worldName.clear();
    m_characterName.clear();
    m_remoteViewValue = 0;
    m_remoteView = false;
    // Cooldowns sit on the shared item types, which outlive the session, and would otherwise show
    // up in the next game.
    for (const ThingTypePtr& type : g_things.getThingTypes(Kzn::ThingCategoryItem)) {
        if (type && type->getCooldownDuration() > 0)
            type->setCooldownDuration(0);
    }
    g_map.cleanDynamicThings();
}

void Game::processDisconnect()
{
    if (isOnline())
        processGameEnd();
    if (m_protocolGame) {
        // Held while it disconnects: the protocol's own handlers may run inside.
        const ProtocolGamePtr protocol = m_protocolGame;
        protocol->disconnect();
        m_protocolGame = nullptr;
    }
}

// Lets the protocol go without ending the game: no handler is called from here and the session
// state stays as it is.
void Game::dropProtocol()
{
    if (m_protocolGame)
        m_protocolGame->abandon();
    m_protocolGame = nullptr;
}

// The caller must have checked that both the protocol and its connection exist. Times are in
// microseconds, so a gap of 2,500,000 gives 2500; a connection that is not connected gives -1,
// which isConnectionOk() compares like any other value.
int64_t Game::millisSinceLastRead() const
{
    const ConnectionPtr connection = m_protocolGame->getConnection();
    if (!connection->isConnected())
        return -1;
    const int64_t now = m_silenceClock ? m_silenceClock() : stdext::micros();
    return (now - static_cast<int64_t>(connection->getActivityTime())) / 1000;
}

bool Game::isConnectionOk() const
{
    if (!m_protocolGame)
        return false;
    if (!m_protocolGame->getConnection())
        return true;
    return millisSinceLastRead() < kConnectionSilenceLimitMs;
}

// Tells the scripts only when the state changes, not on each check; the flag remembers what they
// were last told.
void Game::connectionCheckTask()
{
    const bool ok = isConnectionOk();
    if (!ok && !m_connectionFailWarned) {
        m_connectionFailWarned = true;
        g_lua.callGlobalHandler("g_game", "onConnectionFailing", true);
    } else if (ok && m_connectionFailWarned) {
        m_connectionFailWarned = false;
        g_lua.callGlobalHandler("g_game", "onConnectionFailing", false);
    }
}

void Game::ping()
{
    if (!m_protocolGame || !m_protocolGame->isConnected())
        return;
    // One ping in flight at most: the next waits for this one's answer.
    if (m_pingsSent != m_pingsAnswered)
        return;
    if (getFeature(kFeatureExtendedClientPing)) {
        m_protocolGame->sendExtendedOpcode(kExtendedPingOpcode, "");
    } else {
        const OutputMessagePtr msg = OutputMessage::create();
        msg->addU8(kPingOpcode);
        m_protocolGame->send(msg);
    }
    ++m_pingsSent;
    m_pingTimer = g_clock.micros();
}

void Game::pingTask() { ping(); }

void Game::schedulePing()
{
    // Replaces a ping still waiting, so one timer runs at a time. The task does not schedule
    // itself again.
    cancelEvent(m_pingEvent);
    m_pingEvent = g_dispatcher.scheduleEvent([this] { pingTask(); }, m_pingDelay);
}

int Game::getPing() const
{
    if (m_ping < 0)
        return -1;
    // The wait since the timer was last set counts once it exceeds the stored ping: with 40 stored
    // and 300 ms gone, the result is 300.
    return static_cast<int>(std::max<int64_t>(m_ping, (g_clock.micros() - m_pingTimer) / 1000));
}

uint32_t Game::getMsOnline() const { return static_cast<uint32_t>(g_clock.timeSinceEpochMs() - m_gameStartTime); }

void Game::setProtocolVersion(int64_t wholeVersion)
{
    // Setting the current version again is allowed even while online. The comparison uses the
    // whole number, so 4294968336 is not taken for 1040, its low 32 bits.
    if (wholeVersion == g_gameConfig.getProtocolVersion())
        return;
    if (isOnline())
        throw stdext::exception("Unable to change protocol version while online");
    if (!isSupportedVersion(wholeVersion))
        throw stdext::exception("Protocol version " + std::to_string(wholeVersion) + " not supported");
    const int version = static_cast<int>(wholeVersion);
    g_gameConfig.setProtocolVersion(version);
    // Done after the new version is stored and before the scripts hear of it.
    Proto::buildMessageModesMap();
    g_lua.callGlobalHandler("g_game", "onProtocolVersionChange", version);
}

void Game::setClientVersion(int64_t wholeVersion)
{
    if (wholeVersion == g_gameConfig.getClientVersion())
        return;
    if (isOnline())
        throw stdext::exception("Unable to change client version while online");
    if (!isSupportedVersion(wholeVersion))
        throw stdext::exception("Client version " + std::to_string(wholeVersion) + " not supported");
    const int version = static_cast<int>(wholeVersion);
    // Features that scripts switched on before are dropped, so they must be set again after a
    // version change. The ranges include both ends and leave out 25, so the extended ping is not
    // enabled here.
    g_gameConfig.resetFeatures();
    for (const auto& [first, last] : kClientFeatureRanges) {
        for (int feature = first; feature <= last; ++feature)
            g_gameConfig.enableFeature(static_cast<Kzn::GameFeature>(feature));
    }
    g_gameConfig.setClientVersion(version);
    g_lua.callGlobalHandler("g_game", "onClientVersionChange", version);
}

void Game::setQuestArrow(const Position& pos)
{
    // A fade still running would go on dimming the new arrow and then remove it.
    cancelEvent(m_questArrowEvent);
    m_questArrow.x = pos.x;
    m_questArrow.y = pos.y;
    m_questArrow.z = pos.z;
    m_questArrow.alpha = 100;
}

void Game::clearQuestArrow()
{
    // A second call before the first step would start a second fade beside the first.
    if (m_questArrow.alpha != 100 || m_questArrowEvent)
        return;
    m_questArrowEvent = g_dispatcher.scheduleEvent([this] { clearQuestArrowTask(); }, kQuestArrowStepMs);
}

// Starting from 100, ten runs take the alpha down to 0 and the eleventh moves the arrow off the
// map. The end test looks for exactly 0, so the starting alpha must be a multiple of the step.
void Game::clearQuestArrowTask()
{
    if (m_questArrow.alpha != 0) {
        m_questArrow.alpha -= 10;
        m_questArrowEvent = g_dispatcher.scheduleEvent([this] { clearQuestArrowTask(); }, kQuestArrowStepMs);
        return;
    }
    m_questArrow.x = Position::kInvalidCoordinate;
    m_questArrow.y = Position::kInvalidCoordinate;
    m_questArrow.z = Position::kInvalidFloor;
    m_questArrowEvent = nullptr;
}

// An id the thing types do not hold answers the shared null type, which no marker may reach:
// every unknown item would draw as marked.
void Game::setMarkedQuestItems(const std::set<uint16_t>& ids)
{
    const auto mark = [](uint16_t id, bool marked) {
        const ThingTypePtr& type = g_things.getThingType(id, Kzn::ThingCategoryItem);
        if (type && type != g_things.getNullThingType())
            type->setQuestMarked(marked);
    };
    // Old marks go before new ones are set. Going from {5, 7} to {7, 9}, 7 is cleared and marked
    // again; in the reverse order it would end up unmarked.
    for (uint16_t id : m_markedQuestItems)
        mark(id, false);
    m_markedQuestItems = ids;
    for (uint16_t id : m_markedQuestItems)
        mark(id, true);
}
