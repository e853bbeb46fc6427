/*
 * Receives what the server message handlers report and makes it visible to a test: the entry
 * points keep values in static state, add lines to call logs, or pass their arguments to Lua
 * handlers on g_game. The state is split by subject into structs that live as long as the program,
 * and the getters answer from the same structs, so a handler reads back what an earlier one set. A
 * Scope object clears these structs and installs the receiver, then uninstalls it and clears them
 * again. Some values, such as the attacked creature and the level threshold, are kept in the base
 * session and are not part of that clearing.
 */
#include "FakeServerSession.h"

#include "framework/core/ScheduledEvent.h"
#include "framework/luaengine/LuaCallbacks.h"

#include "client/objects/Container.h"
#include "client/objects/Item.h"
#include "client/objects/Outfit.h"

#include <boost/system/error_code.hpp>

#include <algorithm>

namespace embr::test {

namespace {

    // Position's own text lives with the game objects, which not every test program links.
    std::string squareText(const Position& pos)
    {
        // Gives "100 200 7" for the square x 100, y 200, z 7.
        return std::to_string(pos.x) + ' ' + std::to_string(pos.y) + ' ' + std::to_string(int(pos.z));
    }

} // namespace

// Sets the creature that getAttackingCreature() returns. It leaves no entry among the attacks,
// which attack() fills.
void FakeServerSession::Events::setAttackingCreature(const stdext::shared_object_ptr<Creature>& creature)
{
    FakeSession::session().attacked = creature;
}
// Returns a copy of the map, so a caller may open or close containers while it walks through the
// result.
std::map<int, stdext::shared_object_ptr<Container>> FakeServerSession::Events::getContainers() const
{
    return FakeSession::openContainers();
}
void FakeServerSession::Events::clearContainers() { FakeSession::openContainers().clear(); }

bool FakeServerSession::Events::isInCutScene() const { return FakeServerSession::protocol().inCutScene; }
uint32_t FakeServerSession::Events::getRemoteViewValue() const { return FakeSession::session().remoteViewValue; }
void FakeServerSession::Events::setRemoteView(bool remoteView, uint32_t value)
{
    // The flag and the value are stored together, also when the view is switched off.
    // getRemoteViewValue() returns the last value whatever the flag says.
    FakeSession::session().remoteView = remoteView;
    FakeSession::session().remoteViewValue = value;
}
stdext::shared_object_ptr<Creature> FakeServerSession::Events::getFollowingCreature() const
{
    return FakeServerSession::protocol().following;
}
uint32_t FakeServerSession::Events::getSeq() const { return FakeServerSession::protocol().seq; }
// Only adds to the list of requested attacks, where repeats and null pointers are kept as they
// come. The attacked creature does not change.
void FakeServerSession::Events::attack(const stdext::shared_object_ptr<Creature>& creature)
{
    FakeServerSession::protocol().attacks.push_back(creature);
}
void FakeServerSession::Events::cancelFollow()
{
    // The creature is forgotten and the call counted even if none was being followed, so a test
    // can tell a needless cancel from none.
    FakeServerSession::protocol().following = nullptr;
    ++FakeServerSession::protocol().cancelFollows;
}
void FakeServerSession::Events::setDead(bool dead) { FakeServerSession::protocol().dead = dead; }
void FakeServerSession::Events::processGameStart() { ++FakeServerSession::protocol().gameStarts; }
void FakeServerSession::Events::processPendingGame(uint32_t playerId) { FakeServerSession::protocol().pendingGames.push_back(playerId); }
void FakeServerSession::Events::processPing() { ++FakeServerSession::protocol().pings; }
void FakeServerSession::Events::processPingBack() { ++FakeServerSession::protocol().pingBacks; }
void FakeServerSession::Events::processConnectionError(const boost::system::error_code& error)
{
    // Keeps the number alone. The error's category is lost, so equal numbers from different
    // categories look the same to a test.
    FakeServerSession::protocol().connectionErrors.push_back(error.value());
}
// Overwrites the expected choice, while eventDefTraining() below adds to a list and so keeps the
// order of starts and stops.
void FakeServerSession::Events::resetDefTraining(int expectedChoice) { FakeServerSession::protocol().defTrainingChoice = expectedChoice; }
void FakeServerSession::Events::eventDefTraining(bool start) { FakeServerSession::protocol().defTrainingEvents.push_back(start); }

// Talk, channels, texts and the local player's small messages.
namespace {

    // A position for the handlers' scripts: a table {x, y, z}, or nil for the invalid position.
    struct ScriptSquare {
        Position pos;
    };
    // Leaves exactly one value on the Lua stack, a table or nil, and returns that count. The
    // square 100, 200, 7 becomes a table with x = 100, y = 200 and z = 7.
    int toLua(const ScriptSquare& square)
    {
        if (!square.pos.isValid()) {
            g_lua.pushNil();
            return 1;
        }
        g_lua.createTable(0, 3);
        g_lua.pushInteger(square.pos.x);
        g_lua.setField("x");
        g_lua.pushInteger(square.pos.y);
        g_lua.setField("y");
        g_lua.pushInteger(square.pos.z);
        g_lua.setField("z");
        return 1;
    }

    // The call's text is built only for a test that reads it.
    template <class Text> void recordTalkCall(Text&& text)
    {
        // The argument is a function that builds the text, and it is called at once or not at all,
        // so the callers' lambdas may capture by reference. Calls made before the test sets
        // keepCalls are not recorded.
        if (FakeServerSession::talk().keepCalls)
            FakeServerSession::talk().calls.push_back(text());
    }

} // namespace

// Logs the call, if the test asked for that, and then runs the script handler with the same
// values. The position appears as three numbers in the log and as a table or nil in the script.
void FakeServerSession::Events::processTalk(
    const std::string& name, int level, int mode, std::string_view text, int channelId, const Position& pos)
{
    // A call with name Guard, level 8, mode 1, text "hi", channel 0 and square 100, 200, 7 is
    // logged as "processTalk Guard 8 1 hi 0 100 200 7".
    recordTalkCall([&] {
        return "processTalk " + name + ' ' + std::to_string(level) + ' ' + std::to_string(mode) + ' ' + std::string(text) + ' '
            + std::to_string(channelId) + ' ' + squareText(pos);
    });
    g_lua.callGlobalHandler("g_game", "onTalk", name, level, mode, text, channelId, ScriptSquare { pos });
}
void FakeServerSession::Events::processTextMessage(int mode, const std::string& text, uint32_t value)
{
    recordTalkCall([&] { return "processTextMessage " + std::to_string(mode) + ' ' + text + ' ' + std::to_string(value); });
    g_lua.callGlobalHandler("g_game", "onTextMessage", mode, text, value);
}
bool FakeServerSession::Events::getDisplayOtherDamage() const { return FakeServerSession::talk().displayOtherDamage; }
bool FakeServerSession::Events::getDisplayOtherHeal() const { return FakeServerSession::talk().displayOtherHeal; }
// Leaves a trace only in the talk log, so without keepCalls the change goes unseen. An empty slot
// arrives as a null item and is written as "none": slot 3 gives "processInventoryChange 3 none".
void FakeServerSession::Events::processInventoryChange(int slot, const stdext::shared_object_ptr<Item>& item)
{
    recordTalkCall([&] {
        return "processInventoryChange " + std::to_string(slot) + ' ' + (item ? std::to_string(item->getId()) : std::string("none"));
    });
}
// The modes are logged and not stored, with safeFight written as 1 or 0.
void FakeServerSession::Events::processFightModes(int fightMode, int chaseMode, bool safeFight, int pvpMode)
{
    recordTalkCall([&] {
        return "processFightModes " + std::to_string(fightMode) + ' ' + std::to_string(chaseMode) + ' ' + (safeFight ? "1" : "0") + ' '
            + std::to_string(pvpMode);
    });
}
int FakeServerSession::Events::getOpenPvpSituations() const { return FakeServerSession::talk().openPvpSituations; }
void FakeServerSession::Events::setOpenPvpSituations(int count) { FakeServerSession::talk().openPvpSituations = count; }
void FakeServerSession::Events::removeContainer(int id)
{
    recordTalkCall([&] { return "removeContainer " + std::to_string(id); });
    // Erasing an id that is not in the map does nothing, and the call is logged in that case too.
    FakeServerSession::openContainers().erase(id);
}

// The outfit window, the VIP list, chests and recorded sessions.
FakeServerSession::OutfitSide& FakeServerSession::outfitSide()
{
    // Created at the first call and kept until the program ends. Callers get a reference to the
    // one object, and resetServerSides() assigns to it in place, so such references stay valid.
    static OutfitSide state;
    return state;
}

void FakeServerSession::Events::processOpenOutfitWindow(
    const Outfit& current, const std::vector<OutfitChoice>& outfits, const std::vector<MountChoice>& mounts)
{
    // Writes three groups split by bars: the current outfit as id, head, body, legs, feet, addons
    // and mount, then the outfits, then the mounts. For example "processOpenOutfitWindow 128 1 2 3
    // 4 0 0 | 128:Citizen:3 | 5:Horse". Empty lists leave the bars in place, so the line then ends
    // in "| |".
    std::string call = "processOpenOutfitWindow " + std::to_string(current.getId()) + ' ' + std::to_string(current.getHead()) + ' '
        + std::to_string(current.getBody()) + ' ' + std::to_string(current.getLegs()) + ' ' + std::to_string(current.getFeet()) + ' '
        + std::to_string(current.getAddons()) + ' ' + std::to_string(current.getMount()) + " |";
    for (const auto& [lookType, name, addons] : outfits)
        call += ' ' + std::to_string(lookType) + ':' + name + ':' + std::to_string(addons);
    call += " |";
    for (const auto& [mountId, name] : mounts)
        call += ' ' + std::to_string(mountId) + ':' + name;
    FakeServerSession::outfitSide().calls.push_back(call);
}
void FakeServerSession::Events::processVipAdd(
    uint32_t id, const std::string& name, uint32_t status, const std::string& description, int iconId, bool notifyLogin)
{
    // The brackets show where the description starts and ends, even if it is empty or has spaces.
    // This log has no switch and takes every call.
    FakeServerSession::outfitSide().calls.push_back("processVipAdd " + std::to_string(id) + ' ' + name + ' ' + std::to_string(status) + " ["
        + description + "] " + std::to_string(iconId) + ' ' + (notifyLogin ? "true" : "false"));
}
void FakeServerSession::Events::processVipStateChange(uint32_t id, uint32_t status)
{
    FakeServerSession::outfitSide().calls.push_back("processVipStateChange " + std::to_string(id) + ' ' + std::to_string(status));
}
void FakeServerSession::Events::setOnline(bool online)
{
    // The last value answers isOnline(), and the list keeps each change in order, including a
    // repeated value.
    FakeServerSession::outfitSide().online = online;
    FakeServerSession::outfitSide().onlineChanges.push_back(online);
}

// The player's login, statistics, skills, party and cooldowns.
FakeServerSession::PlayerSide& FakeServerSession::playerSide()
{
    static PlayerSide state;
    return state;
}
void FakeServerSession::Events::setWorldPvPMode(int mode) { FakeServerSession::playerSide().worldPvPMode = mode; }
void FakeServerSession::Events::setAccountType(uint8_t type) { FakeServerSession::playerSide().accountType = type; }
// Kept on the base session's side and not with the account type and world mode, so
// resetServerSides() does not touch it.
void FakeServerSession::Events::setLevelThreshold(int threshold) { FakeSession::localSide().levelThreshold = threshold; }
void FakeServerSession::Events::setUnjustifiedPoints(const UnjustifiedPoints& points)
{
    auto& side = FakeServerSession::playerSide();
    // Stored and counted before the handler runs, so a script that asks for the points gets the
    // new ones. The handler receives kills and kills remaining for day, week and month, then the
    // skull time.
    side.unjustifiedPoints = points;
    ++side.unjustifiedPointsCalls;
    g_lua.callGlobalHandler("g_game", "onUnjustifiedPointsChange", int(points.killsDay), int(points.killsDayRemaining),
        int(points.killsWeek), int(points.killsWeekRemaining), int(points.killsMonth), int(points.killsMonthRemaining),
        int(points.skullTime));
}
void FakeServerSession::Events::setSkivane(bool on)
{
    // The handler runs for each call, without a comparison with the value before it.
    FakeServerSession::playerSide().skivaneCalls.push_back(on);
    g_lua.callGlobalHandler("g_game", "onSkivaneChange", on);
}

// Containers, loot, the stash, trade, shops and item information.
namespace {

    // Logs the entry point, container id, name and number of items, as in "processOpenContainer 3
    // Bag 5". The number is read from the container, so its items have to be set before this call.
    void recordItemCall(const std::string& entryPoint, const stdext::shared_object_ptr<Container>& container)
    {
        FakeServerSession::items().calls.push_back(entryPoint + ' ' + std::to_string(container->getId()) + ' ' + container->getName() + ' '
            + std::to_string(container->getItemsCount()));
    }

} // namespace

// Puts a new container under the id and tells the scripts. If the id was already open, the new
// container's onOpen gets the old one as its first argument, and the old one is closed afterwards.
// On a first opening that argument is null.
void FakeServerSession::Events::processOpenContainer(int containerId, const stdext::shared_object_ptr<Item>& containerItem,
    const std::string& name, int capacity, bool hasParent, const ItemList& items, bool isUnlocked, bool hasPages, int containerSize,
    int firstIndex, int openValue, bool isStash, bool isGuildStash)
{
    auto& open = FakeServerSession::openContainers();
    const auto found = open.find(containerId);
    // A copy of the pointer has to be taken before the map entry is overwritten below. The entry
    // found is the very one that changes, so reading it later would give the new container, and
    // the old one could be gone by then.
    const stdext::shared_object_ptr<Container> previous = found != open.end() ? found->second : nullptr;
    stdext::shared_object_ptr<Container> container(
        new Container(containerId, capacity, name, containerItem, hasParent, isUnlocked, hasPages, containerSize, firstIndex));
    open[containerId] = container;
    // Items and flags are set before onOpen runs, so the script sees a finished container.
    container->setItems(items);
    container->setStash(isStash);
    container->setGuildStash(isGuildStash);
    container->setOpenValue(openValue);
    recordItemCall("processOpenContainer", container);
    container->callScriptField("onOpen", previous, openValue);
    if (previous) {
        // Marked as closed first, so its onClose handler already finds it in that state. The
        // handler gets the open value of the old container, not the new one.
        previous->setClosed(true);
        previous->callScriptField("onClose", previous->getOpenValue());
    }
}
// Shows loot as a container named "Loot" that is exactly as large as its list. The script gets it
// through onLootMessage, and neither onOpen nor onClose is called.
void FakeServerSession::Events::processLootMessage(
    uint32_t lootValue, const stdext::shared_object_ptr<Item>& lootItem, const ItemList& items)
{
    const int count = static_cast<int>(items.size());
    // The id of the loot item serves as the container id, so lootItem must not be null. With item
    // id 2000 and four items, container 2000 has capacity and size 4, and a later message with the
    // same item id replaces it in the map.
    const int id = static_cast<int>(lootItem->getId());
    stdext::shared_object_ptr<Container> container(new Container(id, count, "Loot", lootItem, false, false, false, count, 0));
    container->setItems(items);
    FakeServerSession::openContainers()[id] = container;
    recordItemCall("processLootMessage", container);
    g_lua.callGlobalHandler("g_game", "onLootMessage", lootValue, container);
}

// The store, the tablet, dialogs, lists and windows.
namespace {

    // There are two lists: PartySearchList uses slot 0, and every other kind shares slot 1.
    SearchList& fakeSearchList(int kind) { return FakeServerSession::windows().searchLists[kind == ServerEvents::PartySearchList ? 0 : 1]; }

    std::string recordText(const ServerEvents::SearchRecord& record)
    {
        // Joins the fields with bars and ends with 1 for a fresh record or 0 for another, as in
        // "a|b|c|5|1".
        return record.name + '|' + record.key + '|' + record.detail + '|' + std::to_string(record.value) + '|' + (record.fresh ? "1" : "0");
    }

    // Records without a condition, unlike recordTalkCall(), so its callers' texts are built every
    // time.
    void recordCall(const std::string& call) { FakeServerSession::windows().calls.push_back(call); }

} // namespace

uint32_t FakeServerSession::Events::getSearchListLastId(int kind) const { return fakeSearchList(kind).getLastId(); }
void FakeServerSession::Events::setSearchListLastId(int kind, uint32_t id) { fakeSearchList(kind).setLastId(id); }
void FakeServerSession::Events::markSearchListStale(int kind)
{
    // Logged before the list is changed, as in the two functions below, so the log has the order
    // in which the calls came in.
    recordCall("markSearchListStale " + std::to_string(kind));
    fakeSearchList(kind).markStale();
}
void FakeServerSession::Events::updateSearchList(const SearchRecord& record, int kind)
{
    recordCall("updateSearchList " + std::to_string(kind) + ' ' + recordText(record));
    fakeSearchList(kind).update(record);
}
void FakeServerSession::Events::processPlayerSearchList(int kind)
{
    recordCall("processPlayerSearchList " + std::to_string(kind));
    // The argument is false for the party list and true for any other kind.
    fakeSearchList(kind).announce(kind != PartySearchList);
}
// Replaces the whole list; actions from an earlier call are not kept.
void FakeServerSession::Events::setGMActions(const std::vector<uint8_t>& actions) { FakeServerSession::windows().gmActions = actions; }
void FakeServerSession::Events::setDefWindowOpen(bool open) { FakeServerSession::windows().defWindowOpen = open; }
void FakeServerSession::Events::processEditText(
    uint32_t windowId, int itemId, int maxLength, const std::string& text, const std::string& writer, const std::string& date)
{
    // The log holds only the window id, as for the other windows below. To check the remaining
    // values, a test has to look at what the Lua handler receives.
    recordCall("processEditText " + std::to_string(windowId));
    g_lua.callGlobalHandler("g_game", "onEditText", windowId, itemId, maxLength, text, writer, date);
}
void FakeServerSession::Events::processNpcDialog(uint32_t dialogId, uint32_t value, const std::vector<std::string>& answers, bool firstFlag,
    uint32_t first, uint32_t second, bool secondFlag, const std::string& text)
{
    recordCall("processNpcDialog " + std::to_string(dialogId));
    // The order differs from the parameters: the text moves up to third place, before the answers.
    // Scripts depend on this order.
    g_lua.callGlobalHandler("g_game", "onNpcDialog", dialogId, value, text, answers, firstFlag, first, second, secondFlag);
}
void FakeServerSession::Events::processNpcSellWindow(uint32_t windowId, uint32_t value, const std::map<std::string, std::string>& pairs)
{
    recordCall("processNpcSellWindow " + std::to_string(windowId));
    // The pairs come from a map, so they are sorted by key and each key occurs once, whatever
    // order the server used.
    g_lua.callGlobalHandler("g_game", "onNpcSellWindow", windowId, value, pairs);
}
void FakeServerSession::Events::processModalDialog(uint32_t id, const std::vector<DialogEntry>& buttons, int fifth, int sixth,
    const std::vector<DialogEntry>& choices, int e, int x, int y, bool priority, const std::string& title, const std::string& message)
{
    recordCall("processModalDialog " + std::to_string(id));
    // Title and message come right after the id here, although they are the last two parameters.
    // Swapping them with the buttons would break the handler's signature.
    g_lua.callGlobalHandler("g_game", "onModalDialog", id, title, message, buttons, fifth, sixth, choices, e, x, y, priority);
}

std::vector<ServerEvents::SearchRecord> FakeServerSession::Events::getSearchList(int kind) const
{
    // The caller gets its own copy of the records, which later updates do not change.
    return fakeSearchList(kind).getRecords();
}
std::vector<uint8_t> FakeServerSession::Events::getGMActions() const { return FakeServerSession::windows().gmActions; }
bool FakeServerSession::Events::isDefWindowOpen() const { return FakeServerSession::windows().defWindowOpen; }
int FakeServerSession::Events::getWorldPvPMode() const { return FakeServerSession::playerSide().worldPvPMode; }
uint8_t FakeServerSession::Events::getAccountType() const { return FakeServerSession::playerSide().accountType; }
int FakeServerSession::Events::getLevelThreshold() const { return FakeSession::localSide().levelThreshold; }
UnjustifiedPoints FakeServerSession::Events::getUnjustifiedPoints() const { return FakeServerSession::playerSide().unjustifiedPoints; }
bool FakeServerSession::Events::isOnline() const { return FakeServerSession::outfitSide().online; }
stdext::shared_object_ptr<Creature> FakeServerSession::Events::getAttackingCreature() const { return FakeSession::session().attacked; }
stdext::shared_object_ptr<Container> FakeServerSession::Events::getContainer(int id) const
{
    const auto& open = FakeSession::openContainers();
    // Looks the id up with find(), since operator[] would add an empty entry for an unknown id,
    // and getContainers() would then show it. An unknown id gives null.
    const auto it = open.find(id);
    return it == open.end() ? nullptr : it->second;
}

FakeServerSession::FakeServerSession(int clientVersion, std::initializer_list<Kzn::GameFeature> features)
    : FakeSession(clientVersion, features)
{
}

// Clears what an earlier test left before events can arrive, so the first event meets fresh state.
FakeServerSession::Scope::Scope()
{
    resetServerSides();
    ServerEvents::install(&events());
}

FakeServerSession::Scope::~Scope()
{
    // The reverse of the constructor: the receiver is taken out first and the state cleared after,
    // so no event is written into state that was just cleared.
    ServerEvents::uninstall(&events());
    resetServerSides();
}

FakeServerSession::Events& FakeServerSession::events()
{
    // One object for the whole program, so install and uninstall in Scope are given the same
    // address.
    static Events fake;
    return fake;
}

FakeServerSession::ProtocolSide& FakeServerSession::protocol()
{
    static ProtocolSide state;
    return state;
}

FakeServerSession::WindowSide& FakeServerSession::windows()
{
    static WindowSide state;
    return state;
}

FakeServerSession::TalkSide& FakeServerSession::talk()
{
    static TalkSide state;
    return state;
}

FakeServerSession::ItemSide& FakeServerSession::items()
{
    static ItemSide state;
    return state;
}

// Sets the six structs back to their default values. This also lets go of the creatures held in
// the attack list and as the one being followed. A new struct of this kind has to be added here,
// or its values carry over into the next test.
void FakeServerSession::resetServerSides()
{
    protocol() = {};
    outfitSide() = {};
    playerSide() = {};
    windows() = {};
    talk() = {};
    items() = {};
}

} // namespace embr::test
