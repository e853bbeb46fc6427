#include "client/Game.h"

#include "client/Container.h"
#include "client/Creature.h"
#include "client/LocalPlayer.h"
#include "client/ProtocolCodes.h"

// Until the session arrives the program runs with every feature off and no client version:
// scripts switch both before they load any data file.
Game g_game;

// No session opens containers yet.
stdext::shared_object_ptr<Container> Game::getContainer(int) const { return nullptr; }
std::map<int, stdext::shared_object_ptr<Container>> Game::getContainers() const { return {}; }
void Game::clearContainers() { }

// Nor has it a player of its own to attack or follow with.
stdext::shared_object_ptr<LocalPlayer> Game::getLocalPlayer() const { return nullptr; }
stdext::shared_object_ptr<Creature> Game::getAttackingCreature() const { return nullptr; }
void Game::setAttackingCreature(const stdext::shared_object_ptr<Creature>&) { }
void Game::cancelAttackAndFollow() { }

// Without a session there is no player to act, no step was sent and nothing is sent; the beat
// and the level threshold are those the login message would replace.
bool Game::canPerformGameAction() const { return false; }
Kzn::Direction Game::getLastWalkDir() const { return Kzn::InvalidDirection; }
void Game::autoWalk(const std::vector<Kzn::Direction>&, const Position&) { }
void Game::stop() { }
int Game::getServerBeat() const { return 50; }
int Game::getLevelThreshold() const { return 45; }
bool Game::isMarkedQuestMonster(const std::string&) const { return false; }
void Game::processAddAutomapFlag(const Position&, int, const std::string&) { }
void Game::processRemoveAutomapFlag(const Position&, int, const std::string&) { }
std::string Game::getWorldName() const { return {}; }

// The protocol's entry points: until the session arrives, the stand-in keeps only the protocol
// version with the message-mode table, and the program's version ("1.0" as start-up sets it).
namespace {
struct ProtocolState {
    int protocolVersion = 0;
    std::string applicationVersion = "1.0";
};
ProtocolState& protocolState()
{
    static ProtocolState state;
    return state;
}
}

int Game::getProtocolVersion() const { return protocolState().protocolVersion; }
void Game::setProtocolVersion(int version)
{
    protocolState().protocolVersion = version;
    Proto::buildMessageModesMap();
}
std::string Game::getApplicationVersion() const { return protocolState().applicationVersion; }
void Game::setApplicationVersion(const std::string& version) { protocolState().applicationVersion = version; }
bool Game::isInCutScene() const { return false; }
bool Game::isRemoteView() const { return false; }
uint32_t Game::getRemoteViewValue() const { return 0; }
void Game::setRemoteView(bool, uint32_t) { }
stdext::shared_object_ptr<Creature> Game::getFollowingCreature() const { return nullptr; }
uint32_t Game::getSeq() const { return 0; }
void Game::attack(const stdext::shared_object_ptr<Creature>&) { }
void Game::cancelFollow() { }
void Game::setDead(bool) { }
void Game::processGameStart() { }
void Game::processPendingGame(uint32_t) { }
void Game::processPing() { }
void Game::processPingBack() { }
void Game::processConnectionError(const boost::system::error_code&) { }
void Game::resetDefTraining(int) { }
void Game::eventDefTraining(bool) { }

// Nor a quest arrow to point with; the floor text is in the first language.
Game::QuestArrow Game::getQuestArrow() const { return {}; }
int Game::getLanguage() const { return 1; }

// Talk, channels, texts and the local player's small messages.
// The stand-in keeps the settings and counts the protocol reads back; speech, texts, the
// inventory and the modes wait for the session.
namespace {
struct TalkState {
    bool displayOtherDamage = false;
    bool displayOtherHeal = false;
    int openPvpSituations = 0;
};
TalkState& talkState()
{
    static TalkState state;
    return state;
}
}

void Game::processTalk(const std::string&, int, int, const std::string&, int, const Position&) { }
void Game::processTextMessage(int, const std::string&, uint32_t) { }
bool Game::getDisplayOtherDamage() const { return talkState().displayOtherDamage; }
void Game::setDisplayOtherDamage(bool display) { talkState().displayOtherDamage = display; }
bool Game::getDisplayOtherHeal() const { return talkState().displayOtherHeal; }
void Game::setDisplayOtherHeal(bool display) { talkState().displayOtherHeal = display; }
void Game::processInventoryChange(int, const stdext::shared_object_ptr<Item>&) { }
void Game::processFightModes(int, int, bool, int) { }
int Game::getOpenPvpSituations() const { return talkState().openPvpSituations; }
void Game::setOpenPvpSituations(int count) { talkState().openPvpSituations = count; }
void Game::removeContainer(int) { }

// The outfit window, the VIP list, chests and recorded sessions.
// Nor an outfit window or a VIP list to fill; the online flag is kept, which a replay sets.
namespace {
bool& onlineFlag()
{
    static bool online = false;
    return online;
}
}

void Game::processOpenOutfitWindow(const Outfit&, const std::vector<OutfitChoice>&, const std::vector<MountChoice>&) { }
void Game::processVipAdd(uint32_t, const std::string&, uint32_t, const std::string&, int, bool) { }
void Game::processVipStateChange(uint32_t, uint32_t) { }
bool Game::isOnline() const { return onlineFlag(); }
void Game::setOnline(bool online) { onlineFlag() = online; }

// The player's login, statistics, skills, party and cooldowns.
// The stand-in keeps what the login and the player's messages hand it; the beat and the level
// threshold it answers stay the defaults above until the session keeps them.
namespace {
struct PlayerState {
    int worldPvPMode = 1;
    uint8_t accountType = 0;
    Game::UnjustifiedPoints unjustifiedPoints;
};
PlayerState& playerState()
{
    static PlayerState state;
    return state;
}
}

void Game::setServerBeat(int) { }
int Game::getWorldPvPMode() const { return playerState().worldPvPMode; }
void Game::setWorldPvPMode(int mode) { playerState().worldPvPMode = mode; }
uint8_t Game::getAccountType() const { return playerState().accountType; }
void Game::setAccountType(uint8_t type) { playerState().accountType = type; }
void Game::setLevelThreshold(int) { }
Game::UnjustifiedPoints Game::getUnjustifiedPoints() const { return playerState().unjustifiedPoints; }
void Game::setUnjustifiedPoints(const UnjustifiedPoints& points) { playerState().unjustifiedPoints = points; }
void Game::setSkivane(bool) { }

// Containers, loot, the stash, trade, shops and item information.

// The store, the tablet, dialogs, lists and windows.
// The stand-in keeps the search lists' last ids, the GM actions and the defence-window flag; the
// lists and the windows wait for the session.
namespace {
struct WindowState {
    uint32_t searchListLastIds[2] = { 0, 0 };
    std::vector<uint8_t> gmActions;
    bool defWindowOpen = false;
};
WindowState& windowState()
{
    static WindowState state;
    return state;
}
int searchListIndex(int kind) { return kind == Game::PartySearchList ? 0 : 1; }
}

uint32_t Game::getSearchListLastId(int kind) const { return windowState().searchListLastIds[searchListIndex(kind)]; }
void Game::setSearchListLastId(int kind, uint32_t id) { windowState().searchListLastIds[searchListIndex(kind)] = id; }
std::vector<Game::SearchRecord> Game::getSearchList(int) const { return {}; }
void Game::markSearchListStale(int) { }
void Game::updateSearchList(const SearchRecord&, int) { }
void Game::processPlayerSearchList(int) { }
std::vector<uint8_t> Game::getGMActions() const { return windowState().gmActions; }
void Game::setGMActions(const std::vector<uint8_t>& actions) { windowState().gmActions = actions; }
bool Game::isDefWindowOpen() const { return windowState().defWindowOpen; }
void Game::setDefWindowOpen(bool open) { windowState().defWindowOpen = open; }
void Game::processEditText(uint32_t, int, int, const std::string&, const std::string&, const std::string&) { }
void Game::processNpcDialog(uint32_t, uint32_t, const std::vector<std::string>&, bool, uint32_t, uint32_t, bool, const std::string&) { }
void Game::processNpcSellWindow(uint32_t, uint32_t, const std::map<std::string, std::string>&) { }
void Game::processModalDialog(uint32_t, const std::vector<DialogEntry>&, int, int, const std::vector<DialogEntry>&, int, int, int, bool,
    const std::string&, const std::string&)
{
}
