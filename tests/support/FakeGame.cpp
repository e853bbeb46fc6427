/*
 * Answers the client's calls on the game session without a server. Getters read plain state, and
 * calls that would change or announce something are written down there, some of them also going on
 * to script handlers. That state is split into sides, function-local statics reached through
 * FakeGame, so a test and the Game methods work on the same objects. Where a call is both recorded
 * and handed to a script, the record comes first, so a handler can already see it. A FakeGame
 * scope clears the sides at its start and its end.
 */
#include "FakeGame.h"

#include "framework/core/ScheduledEvent.h"
#include "framework/luaengine/LuaCallbacks.h"

#include "client/Container.h"
#include "client/ProtocolGame.h"

#include <boost/system/error_code.hpp>

#include <algorithm>

// Version and features live in this object itself, which is why the scope resets them separately
// from the sides.
Game g_game;

// The session's own state stays at its defaults: the fake answers from its sides below.
Game::Game() = default;
Game::~Game() = default;

// Only stored: the tests choose their features one by one.
void Game::setClientVersion(int version) { m_clientVersion = version; }

// The client's start and end reset the session and let go of its protocol; the fake's sides
// keep what the test set until its scope ends.
void Game::resetGameState() { }
void Game::dropProtocol() { }

// An id with no open container gives null. The lookup uses find because operator[] would add an
// empty entry for each id asked about.
stdext::shared_object_ptr<Container> Game::getContainer(int id) const
{
    const auto& open = embr::test::FakeGame::openContainers();
    const auto it = open.find(id);
    return it == open.end() ? nullptr : it->second;
}

// Returned by value, so a caller can open or remove containers while walking the result.
std::map<int, stdext::shared_object_ptr<Container>> Game::getContainers() const { return embr::test::FakeGame::openContainers(); }

// Scripts hear no onClose here, and the containers are not marked closed; one that is still
// referenced elsewhere lives on unchanged.
void Game::clearContainers() { embr::test::FakeGame::openContainers().clear(); }

LocalPlayerPtr Game::getLocalPlayer() const { return embr::test::FakeGame::session().localPlayer; }

stdext::shared_object_ptr<Creature> Game::getAttackingCreature() const { return embr::test::FakeGame::session().attacked; }

// Null is a valid argument and leaves the session with no attacked creature.
void Game::setAttackingCreature(const stdext::shared_object_ptr<Creature>& creature)
{
    embr::test::FakeGame::session().attacked = creature;
}

std::string Game::getWorldName() const { return embr::test::FakeGame::session().worldName; }

// The local player's steps end unheard: the fake walks nothing.
void Game::processLocalPlayerWalkEnd(const LocalPlayer*) { }

// Clears the attack target alone. The followed creature is kept in the protocol side and changes
// through cancelFollow, so a test of both has to look at both sides.
void Game::cancelAttackAndFollow()
{
    embr::test::FakeGame::session().attacked = nullptr;
    ++embr::test::FakeGame::session().cancelAttackAndFollowCalls;
}

namespace {

// Position's own text lives with the game objects, which not every test program links.
std::string squareText(const Position& pos)
{
    // The square {100, 100, 7} becomes "100 100 7", the form that the talk and automap records
    // carry.
    return std::to_string(pos.x) + ' ' + std::to_string(pos.y) + ' ' + std::to_string(int(pos.z));
}

} // namespace

bool Game::canPerformGameAction() const { return embr::test::FakeGame::localSide().canPerformGameAction; }
Kzn::Direction Game::getLastWalkDir() const { return embr::test::FakeGame::localSide().lastWalkDir; }
// Route and starting square are kept as one entry per call, in call order, so a test can compare
// successive walks; the player's position does not change.
void Game::autoWalk(const std::vector<Kzn::Direction>& directions, const Position& start)
{
    embr::test::FakeGame::localSide().autoWalks.push_back({ directions, start });
}
void Game::stop() { ++embr::test::FakeGame::localSide().stops; }
int Game::getServerBeat() const { return embr::test::FakeGame::localSide().serverBeat; }
int Game::getLevelThreshold() const { return embr::test::FakeGame::localSide().levelThreshold; }
// Names must match exactly, including upper and lower case; with an empty list no monster is
// marked.
bool Game::isMarkedQuestMonster(const std::string& name) const
{
    const auto& names = embr::test::FakeGame::localSide().markedQuestMonsters;
    return std::find(names.begin(), names.end(), name) != names.end();
}
// Additions and removals share one list, told apart by the leading sign, so their order can be
// checked too. Icon 3 with the text Depot at {100, 100, 7} is recorded as "+100 100 7 3 Depot".
void Game::processAddAutomapFlag(const Position& pos, int icon, const std::string& description)
{
    embr::test::FakeGame::localSide().automapFlags.push_back("+" + squareText(pos) + " " + std::to_string(icon) + " " + description);
}
void Game::processRemoveAutomapFlag(const Position& pos, int icon, const std::string& description)
{
    embr::test::FakeGame::localSide().automapFlags.push_back("-" + squareText(pos) + " " + std::to_string(icon) + " " + description);
}

int Game::getProtocolVersion() const { return embr::test::FakeGame::protocol().protocolVersion; }
void Game::setProtocolVersion(int version) { embr::test::FakeGame::protocol().protocolVersion = version; }
std::string Game::getApplicationVersion() const { return embr::test::FakeGame::protocol().applicationVersion; }
void Game::setApplicationVersion(const std::string& version) { embr::test::FakeGame::protocol().applicationVersion = version; }
bool Game::isInCutScene() const { return embr::test::FakeGame::protocol().inCutScene; }
bool Game::isRemoteView() const { return embr::test::FakeGame::protocol().remoteView; }
uint32_t Game::getRemoteViewValue() const { return embr::test::FakeGame::protocol().remoteViewValue; }
// The value is stored whatever the flag says, so switching the view off with value 0 is what
// clears it.
void Game::setRemoteView(bool remoteView, uint32_t value)
{
    embr::test::FakeGame::protocol().remoteView = remoteView;
    embr::test::FakeGame::protocol().remoteViewValue = value;
}
stdext::shared_object_ptr<Creature> Game::getFollowingCreature() const { return embr::test::FakeGame::protocol().following; }
uint32_t Game::getSeq() const { return embr::test::FakeGame::protocol().seq; }
// Records the request and nothing more: getAttackingCreature keeps its answer until
// setAttackingCreature or cancelAttackAndFollow changes it. A null creature is recorded as an
// entry as well.
void Game::attack(const stdext::shared_object_ptr<Creature>& creature) { embr::test::FakeGame::protocol().attacks.push_back(creature); }
// The counter goes up even when nothing was being followed, so it counts calls and not ended
// follows.
void Game::cancelFollow()
{
    embr::test::FakeGame::protocol().following = nullptr;
    ++embr::test::FakeGame::protocol().cancelFollows;
}
void Game::setDead(bool dead) { embr::test::FakeGame::protocol().dead = dead; }
void Game::processGameStart() { ++embr::test::FakeGame::protocol().gameStarts; }
void Game::processPendingGame(uint32_t playerId) { embr::test::FakeGame::protocol().pendingGames.push_back(playerId); }
void Game::processPing() { ++embr::test::FakeGame::protocol().pings; }
void Game::processPingBack() { ++embr::test::FakeGame::protocol().pingBacks; }
// Only the number is kept, not the error's category, so equal numbers from different categories
// look the same to a test.
void Game::processConnectionError(const boost::system::error_code& error)
{
    embr::test::FakeGame::protocol().connectionErrors.push_back(error.value());
}
// The latest choice overwrites the one before, while eventDefTraining keeps each start and stop in
// order.
void Game::resetDefTraining(int expectedChoice) { embr::test::FakeGame::protocol().defTrainingChoice = expectedChoice; }
void Game::eventDefTraining(bool start) { embr::test::FakeGame::protocol().defTrainingEvents.push_back(start); }

Game::QuestArrow Game::getQuestArrow() const { return embr::test::FakeGame::mapView().questArrow; }
int Game::getLanguage() const { return embr::test::FakeGame::mapView().language; }

// Talk, channels, texts and the local player's small messages.
namespace {

// A position for the handlers' scripts: a table {x, y, z}, or nil for the invalid position.
struct ScriptSquare {
    Position pos;
};
// Returns how many values were pushed, which is one for nil as well as for a table, so the
// handler's argument count does not depend on the position.
int toLua(const ScriptSquare& square)
{
    if (!square.pos.isValid()) {
        g_lua.pushNil();
        return 1;
    }
    // Space is reserved for three named fields and no array part. Each setField takes the value
    // pushed just before it, so the pairs must stay together for the table alone to remain on the
    // stack.
    g_lua.createTable(0, 3);
    g_lua.pushInteger(square.pos.x);
    g_lua.setField("x");
    g_lua.pushInteger(square.pos.y);
    g_lua.setField("y");
    g_lua.pushInteger(square.pos.z);
    g_lua.setField("z");
    return 1;
}

void recordTalkCall(const std::string& call) { embr::test::FakeGame::talk().calls.push_back(call); }

} // namespace

// The record holds the position as numbers even when it is invalid, while the script gets nil for
// it. Ann, level 8, mode 1, saying hi on channel 0 at {100, 100, 7} gives "processTalk Ann 8 1 hi
// 0 100 100 7". Names and texts are not quoted, so compare the whole line instead of splitting it
// at spaces.
void Game::processTalk(const std::string& name, int level, int mode, const std::string& text, int channelId, const Position& pos)
{
    recordTalkCall("processTalk " + name + ' ' + std::to_string(level) + ' ' + std::to_string(mode) + ' ' + text + ' '
        + std::to_string(channelId) + ' ' + squareText(pos));
    g_lua.callGlobalHandler("g_game", "onTalk", name, level, mode, text, channelId, ScriptSquare { pos });
}
void Game::processTextMessage(int mode, const std::string& text, uint32_t value)
{
    recordTalkCall("processTextMessage " + std::to_string(mode) + ' ' + text + ' ' + std::to_string(value));
    g_lua.callGlobalHandler("g_game", "onTextMessage", mode, text, value);
}
bool Game::getDisplayOtherDamage() const { return embr::test::FakeGame::talk().displayOtherDamage; }
void Game::setDisplayOtherDamage(bool display) { embr::test::FakeGame::talk().displayOtherDamage = display; }
bool Game::getDisplayOtherHeal() const { return embr::test::FakeGame::talk().displayOtherHeal; }
void Game::setDisplayOtherHeal(bool display) { embr::test::FakeGame::talk().displayOtherHeal = display; }
// A null item is written as none: slot 3 without an item gives "processInventoryChange 3 none". No
// script handler is called, so the record is the only trace.
void Game::processInventoryChange(int slot, const stdext::shared_object_ptr<Item>& item)
{
    recordTalkCall("processInventoryChange " + std::to_string(slot) + ' ' + (item ? std::to_string(item->getId()) : std::string("none")));
}
void Game::processFightModes(int fightMode, int chaseMode, bool safeFight, int pvpMode)
{
    recordTalkCall("processFightModes " + std::to_string(fightMode) + ' ' + std::to_string(chaseMode) + ' ' + (safeFight ? "1" : "0") + ' '
        + std::to_string(pvpMode));
}
int Game::getOpenPvpSituations() const { return embr::test::FakeGame::talk().openPvpSituations; }
void Game::setOpenPvpSituations(int count) { embr::test::FakeGame::talk().openPvpSituations = count; }
// The call is recorded even when the id is not open, in which case erase does nothing. Scripts get
// no onClose from this path, unlike a container replaced in processOpenContainer.
void Game::removeContainer(int id)
{
    recordTalkCall("removeContainer " + std::to_string(id));
    embr::test::FakeGame::openContainers().erase(id);
}

// The outfit window, the VIP list, chests and recorded sessions.
embr::test::FakeGame::OutfitSide& embr::test::FakeGame::outfitSide()
{
    // Built on first use, so it is ready even for a caller that runs while other globals are still
    // being constructed. The other sides work the same way.
    static OutfitSide state;
    return state;
}

// The bars separate the current outfit, the outfit choices and the mounts, and both are written
// even for empty lists. Outfit 128 with colours 1 2 3 4, no addons and no mount, offered one
// outfit and no mounts, gives "processOpenOutfitWindow 128 1 2 3 4 0 0 | 129:Mage:3 |".
void Game::processOpenOutfitWindow(const Outfit& current, const std::vector<OutfitChoice>& outfits, const std::vector<MountChoice>& mounts)
{
    std::string call = "processOpenOutfitWindow " + std::to_string(current.getId()) + ' ' + std::to_string(current.getHead()) + ' '
        + std::to_string(current.getBody()) + ' ' + std::to_string(current.getLegs()) + ' ' + std::to_string(current.getFeet()) + ' '
        + std::to_string(current.getAddons()) + ' ' + std::to_string(current.getMount()) + " |";
    for (const auto& [lookType, name, addons] : outfits)
        call += ' ' + std::to_string(lookType) + ':' + name + ':' + std::to_string(addons);
    call += " |";
    for (const auto& [mountId, name] : mounts)
        call += ' ' + std::to_string(mountId) + ':' + name;
    embr::test::FakeGame::outfitSide().calls.push_back(call);
}
// The brackets keep an empty description visible: "processVipAdd 7 Ann 1 [] 0 true".
void Game::processVipAdd(
    uint32_t id, const std::string& name, uint32_t status, const std::string& description, int iconId, bool notifyLogin)
{
    embr::test::FakeGame::outfitSide().calls.push_back("processVipAdd " + std::to_string(id) + ' ' + name + ' ' + std::to_string(status)
        + " [" + description + "] " + std::to_string(iconId) + ' ' + (notifyLogin ? "true" : "false"));
}
void Game::processVipStateChange(uint32_t id, uint32_t status)
{
    embr::test::FakeGame::outfitSide().calls.push_back("processVipStateChange " + std::to_string(id) + ' ' + std::to_string(status));
}
bool Game::isOnline() const { return embr::test::FakeGame::outfitSide().online; }
// An entry is added per call, even when the value stays the same, so setting true twice leaves two
// entries.
void Game::setOnline(bool online)
{
    embr::test::FakeGame::outfitSide().online = online;
    embr::test::FakeGame::outfitSide().onlineChanges.push_back(online);
}

// The player's login, statistics, skills, party and cooldowns.
embr::test::FakeGame::PlayerSide& embr::test::FakeGame::playerSide()
{
    static PlayerSide state;
    return state;
}
// Stored in the local side because getServerBeat reads it there; setLevelThreshold does likewise
// for its getter. A test that sets these fields directly must use that side too.
void Game::setServerBeat(int beat) { embr::test::FakeGame::localSide().serverBeat = beat; }
int Game::getWorldPvPMode() const { return embr::test::FakeGame::playerSide().worldPvPMode; }
void Game::setWorldPvPMode(int mode) { embr::test::FakeGame::playerSide().worldPvPMode = mode; }
uint8_t Game::getAccountType() const { return embr::test::FakeGame::playerSide().accountType; }
void Game::setAccountType(uint8_t type) { embr::test::FakeGame::playerSide().accountType = type; }
void Game::setLevelThreshold(int threshold) { embr::test::FakeGame::localSide().levelThreshold = threshold; }
Game::UnjustifiedPoints Game::getUnjustifiedPoints() const { return embr::test::FakeGame::playerSide().unjustifiedPoints; }
// The points are stored before the handler runs, so a script that asks for them gets the new ones.
// The handler is called each time, even for unchanged points, and the casts give it plain integers
// whatever the width of the fields.
void Game::setUnjustifiedPoints(const UnjustifiedPoints& points)
{
    auto& side = embr::test::FakeGame::playerSide();
    side.unjustifiedPoints = points;
    ++side.unjustifiedPointsCalls;
    g_lua.callGlobalHandler("g_game", "onUnjustifiedPointsChange", int(points.killsDay), int(points.killsDayRemaining),
        int(points.killsWeek), int(points.killsWeekRemaining), int(points.killsMonth), int(points.killsMonthRemaining),
        int(points.skullTime));
}
// Each call is recorded and announced, including a repeat of the same value.
void Game::setSkivane(bool on)
{
    embr::test::FakeGame::playerSide().skivaneCalls.push_back(on);
    g_lua.callGlobalHandler("g_game", "onSkivaneChange", on);
}

// Containers, loot, the stash, trade, shops and item information.
namespace {

// The container must not be null. Its item count is read at this moment, so callers set the items
// first; container 2 named Bag with five items is recorded as "processOpenContainer 2 Bag 5".
void recordItemCall(const std::string& entryPoint, const stdext::shared_object_ptr<Container>& container)
{
    embr::test::FakeGame::items().calls.push_back(entryPoint + ' ' + std::to_string(container->getId()) + ' ' + container->getName() + ' '
        + std::to_string(container->getItemsCount()));
}

} // namespace

void Game::processOpenContainer(int containerId, const stdext::shared_object_ptr<Item>& containerItem, const std::string& name,
    int capacity, bool hasParent, const ItemList& items, bool isUnlocked, bool hasPages, int containerSize, int firstIndex, int openValue,
    bool isStash, bool isGuildStash)
{
    auto& open = embr::test::FakeGame::openContainers();
    const auto found = open.find(containerId);
    // This copy of the pointer keeps the replaced container alive after its place in the table is
    // overwritten, since it is still needed for onOpen and onClose.
    const stdext::shared_object_ptr<Container> previous = found != open.end() ? found->second : nullptr;
    stdext::shared_object_ptr<Container> container(
        new Container(containerId, capacity, name, containerItem, hasParent, isUnlocked, hasPages, containerSize, firstIndex));
    // The table is updated before any script runs, so an onOpen handler that looks up the id finds
    // the new container and not the old one.
    open[containerId] = container;
    container->setItems(items);
    container->setStash(isStash);
    container->setGuildStash(isGuildStash);
    container->setOpenValue(openValue);
    recordItemCall("processOpenContainer", container);
    // Scripts hear onOpen for the new container before onClose for the old one. The first argument
    // is null when the id was free, which lets a handler tell a fresh window from a replaced one.
    container->callScriptField("onOpen", previous, openValue);
    if (previous) {
        // Marked closed before the handler runs, so onClose already sees that state. The value
        // passed is the one the old container was opened with, not the new openValue.
        previous->setClosed(true);
        previous->callScriptField("onClose", previous->getOpenValue());
    }
}
// The loot item must not be null, as its id becomes the container's id. A second message with the
// same item id replaces the first container in the table without an onClose. Capacity and size
// both equal the number of items: three items give 3 and 3, starting at index 0.
void Game::processLootMessage(uint32_t lootValue, const stdext::shared_object_ptr<Item>& lootItem, const ItemList& items)
{
    const int count = static_cast<int>(items.size());
    const int id = static_cast<int>(lootItem->getId());
    stdext::shared_object_ptr<Container> container(new Container(id, count, "Loot", lootItem, false, false, false, count, 0));
    container->setItems(items);
    embr::test::FakeGame::openContainers()[id] = container;
    recordItemCall("processLootMessage", container);
    g_lua.callGlobalHandler("g_game", "onLootMessage", lootValue, container);
}

// The store, the tablet, dialogs, lists and windows.
namespace {

// Two lists serve all kinds: the party kind uses index 0 and any other value index 1.
SearchList& fakeSearchList(int kind) { return embr::test::FakeGame::windows().searchLists[kind == Game::PartySearchList ? 0 : 1]; }

// Bars separate the fields, so an empty one still shows: name Ann, key k1, no detail, value 5 and
// fresh set give "Ann|k1||5|1".
std::string recordText(const Game::SearchRecord& record)
{
    return record.name + '|' + record.key + '|' + record.detail + '|' + std::to_string(record.value) + '|' + (record.fresh ? "1" : "0");
}

void recordCall(const std::string& call) { embr::test::FakeGame::windows().calls.push_back(call); }

} // namespace

uint32_t Game::getSearchListLastId(int kind) const { return fakeSearchList(kind).getLastId(); }
void Game::setSearchListLastId(int kind, uint32_t id) { fakeSearchList(kind).setLastId(id); }
std::vector<Game::SearchRecord> Game::getSearchList(int kind) const { return fakeSearchList(kind).getRecords(); }
// The kind is recorded as passed, before fakeSearchList maps it to one of two lists, so the record
// tells apart kinds that share a list.
void Game::markSearchListStale(int kind)
{
    recordCall("markSearchListStale " + std::to_string(kind));
    fakeSearchList(kind).markStale();
}
void Game::updateSearchList(const SearchRecord& record, int kind)
{
    recordCall("updateSearchList " + std::to_string(kind) + ' ' + recordText(record));
    fakeSearchList(kind).update(record);
}
void Game::processPlayerSearchList(int kind)
{
    recordCall("processPlayerSearchList " + std::to_string(kind));
    fakeSearchList(kind).announce(kind != Game::PartySearchList);
}
std::vector<uint8_t> Game::getGMActions() const { return embr::test::FakeGame::windows().gmActions; }
void Game::setGMActions(const std::vector<uint8_t>& actions) { embr::test::FakeGame::windows().gmActions = actions; }
bool Game::isDefWindowOpen() const { return embr::test::FakeGame::windows().defWindowOpen; }
void Game::setDefWindowOpen(bool open) { embr::test::FakeGame::windows().defWindowOpen = open; }
// Only the window id is recorded; the remaining arguments can be checked through the onEditText
// handler. The dialog and sell window calls below keep their records just as short.
void Game::processEditText(
    uint32_t windowId, int itemId, int maxLength, const std::string& text, const std::string& writer, const std::string& date)
{
    recordCall("processEditText " + std::to_string(windowId));
    g_lua.callGlobalHandler("g_game", "onEditText", windowId, itemId, maxLength, text, writer, date);
}
// The order changes on the way to the script: text comes last here but third in onNpcDialog, ahead
// of the answers.
void Game::processNpcDialog(uint32_t dialogId, uint32_t value, const std::vector<std::string>& answers, bool firstFlag, uint32_t first,
    uint32_t second, bool secondFlag, const std::string& text)
{
    recordCall("processNpcDialog " + std::to_string(dialogId));
    g_lua.callGlobalHandler("g_game", "onNpcDialog", dialogId, value, text, answers, firstFlag, first, second, secondFlag);
}
void Game::processNpcSellWindow(uint32_t windowId, uint32_t value, const std::map<std::string, std::string>& pairs)
{
    recordCall("processNpcSellWindow " + std::to_string(windowId));
    g_lua.callGlobalHandler("g_game", "onNpcSellWindow", windowId, value, pairs);
}
// Title and message move up to follow the id in onModalDialog, and priority comes last. A
// handler's parameters must follow that order, not this signature.
void Game::processModalDialog(uint32_t id, const std::vector<DialogEntry>& buttons, int fifth, int sixth,
    const std::vector<DialogEntry>& choices, int e, int x, int y, bool priority, const std::string& title, const std::string& message)
{
    recordCall("processModalDialog " + std::to_string(id));
    g_lua.callGlobalHandler("g_game", "onModalDialog", id, title, message, buttons, fifth, sixth, choices, e, x, y, priority);
}

namespace embr::test {

// Features are enabled last, since resetFeatures would wipe them. Setting the version only stores
// a number here, so it switches no feature on and a test must list each one it needs.
FakeGame::FakeGame(int clientVersion, std::initializer_list<Kzn::GameFeature> features)
{
    g_game.resetFeatures();
    g_game.setClientVersion(clientVersion);
    resetSides();
    for (Kzn::GameFeature feature : features)
        g_game.enableFeature(feature);
}

// Scopes must not overlap: the end of an inner one would also clear the version, features and
// sides that an outer one set.
FakeGame::~FakeGame()
{
    g_game.resetFeatures();
    g_game.setClientVersion(0);
    resetSides();
}

// Null removes the entry, and removing an id that is not open does nothing. Neither path records a
// call or runs a script handler, so a test can arrange containers unnoticed.
void FakeGame::setContainer(int id, const stdext::shared_object_ptr<Container>& container)
{
    if (container)
        openContainers()[id] = container;
    else
        openContainers().erase(id);
}

std::map<int, stdext::shared_object_ptr<Container>>& FakeGame::openContainers()
{
    // The fake session's own table, emptied whenever a scope ends.
    static std::map<int, stdext::shared_object_ptr<Container>> containers;
    return containers;
}

FakeGame::Session& FakeGame::session()
{
    // A reference to a side stays valid for the rest of the program, because a reset assigns to
    // this object and does not replace it. References to elements inside its lists do not survive
    // a reset.
    static Session state;
    return state;
}

FakeGame::LocalSide& FakeGame::localSide()
{
    static LocalSide state;
    return state;
}

FakeGame::ProtocolSide& FakeGame::protocol()
{
    static ProtocolSide state;
    return state;
}

FakeGame::MapViewSide& FakeGame::mapView()
{
    static MapViewSide state;
    return state;
}

FakeGame::WindowSide& FakeGame::windows()
{
    static WindowSide state;
    return state;
}

FakeGame::TalkSide& FakeGame::talk()
{
    static TalkSide state;
    return state;
}

FakeGame::ItemSide& FakeGame::items()
{
    static ItemSide state;
    return state;
}

// A side added to FakeGame has to be reset here as well, or its state would leak from one test
// into the next. Assigning {} brings back the default values of the members and drops the
// references the side held to creatures and other shared objects.
void FakeGame::resetSides()
{
    openContainers().clear();
    session() = {};
    localSide() = {};
    mapView() = {};
    protocol() = {};
    outfitSide() = {};
    playerSide() = {};
    windows() = {};
    talk() = {};
    items() = {};
}

} // namespace embr::test
