// What the player does to the world besides walking: each action asks whether an action is
// possible now (unless said otherwise) and sends one client message, through a writer of the
// protocol or built here field by field (opcode, then the fields, little-endian).
#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/OutputMessage.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Container.h"
#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Outfit.h"
#include "client/objects/Position.h"
#include "client/protocol/ProtocolGame.h"
#include "client/session/Game.h"

#include <algorithm>
#include <limits>

namespace {

using MsgPtr = OutputMessagePtr;

// Where an item used by id, away from the map, is said to be.
const Position kInventoryPosition(0xffff, 0, 0);
// The thing id a move names a creature by.
constexpr int kCreatureMoveId = 99;
// Below this protocol a creature is looked at by its square, from it on by its id.
constexpr int kLookByIdVersion = 961;
// Below this client version the shared experience carries a second, empty byte.
constexpr int kOneByteShareVersion = 910;
// The floor of a position that means "the parent container".
constexpr uint8_t kParentContainerFloor = 254;
// talk() hands this mode to talkChannel() together with channel 0; talkChannel() cuts it to one
// byte before it goes out.
constexpr int kSayMode = 1;

// These features are named by their numeric value through a cast. Where one is off, the method
// that depends on it sends nothing: seekInContainer(), browseField(), setPVPMode() and
// changeMapAwareRange() return silently, while mount() also logs an error.
constexpr Kzn::GameFeature kFeatureMounts = static_cast<Kzn::GameFeature>(12);
constexpr Kzn::GameFeature kFeatureMapAwareRange = static_cast<Kzn::GameFeature>(30);
constexpr Kzn::GameFeature kFeatureContainerPages = static_cast<Kzn::GameFeature>(40);
constexpr Kzn::GameFeature kFeaturePvpMode = static_cast<Kzn::GameFeature>(50);
constexpr Kzn::GameFeature kFeatureBrowseField = static_cast<Kzn::GameFeature>(58);

// The kinds the protocol's tooltip writer takes.
constexpr int kTooltipNormal = 0;
constexpr int kTooltipPlayerTrade = 1;
constexpr int kTooltipNpcTrade = 2;
// The numbering jumps from 2 to 4, so the kinds can't be turned into a consecutive count without
// changing what is sent.
constexpr int kTooltipRaw = 4;

// The ticket states a ticket message carries.
constexpr uint8_t kTicketMessage = 0;
// Closing and opening travel in the same message as a written reply, so closeTicket() and
// openTicket() fill its two text fields with empty strings.
constexpr uint8_t kTicketClose = 1;
constexpr uint8_t kTicketOpen = 2;

// The position a use message gives a thing: the invalid position goes out as the inventory's.
Position usePosition(const Thing& thing)
{
    // A thing on a valid square keeps its own position. One without a valid position goes out as
    // (65535, 0, 0), so the message still carries a well-formed place.
    const Position pos = thing.getPosition();
    return pos.isValid() ? pos : kInventoryPosition;
}

// Both helpers keep the low bits and never fail: u8(300) gives 44, u8(-1) gives 255 and u16(65536)
// gives 0. A caller for whom a wrapped number matters has to check the range first, as
// transferCoins() does.
uint8_t u8(int value) { return static_cast<uint8_t>(value); }
uint16_t u16(int value) { return static_cast<uint16_t>(value); }

} // namespace

// Creates one message, writes the opcode, lets the callback append the fields and sends the
// result. The callback runs before this method returns and is not kept, which is why callers can
// capture their parameters and locals by reference. The order of the add calls inside a callback
// is the order of the bytes on the wire, so it can't be rearranged freely.
void Game::sendAction(uint8_t opcode, const std::function<void(const OutputMessagePtr&)>& fields)
{
    // For methods that skip canPerformGameAction(), such as doSkivene() or eventSign(), this is
    // the one test for a connection. It comes before the callback runs, so a callback may use
    // m_protocolGame without testing it again.
    if (!m_protocolGame)
        return;
    const OutputMessagePtr msg = OutputMessage::create();
    msg->addU8(opcode);
    // Messages that are an opcode alone, like the one from requestChannels(), pass no callback.
    // Calling an empty std::function would throw std::bad_function_call.
    if (fields)
        fields(msg);
    m_protocolGame->send(msg);
}

// ---- things and containers ----

void Game::look(const ThingRef& thing)
{
    // Testing the thing here matters because the callbacks below dereference it without a further
    // check.
    if (!canPerformGameAction() || !thing)
        return;
    // The version and the kind of thing must both match. At protocol 961 a creature goes out as
    // its 32-bit id alone; at 960 the same creature falls through to the message below, which
    // describes a place on the map.
    if (thing->isCreature() && g_gameConfig.getProtocolVersion() >= kLookByIdVersion) {
        sendAction(0x8D, [&](const MsgPtr& msg) { msg->addU32(thing->getId()); });
        return;
    }
    // The square comes first, then the low 16 bits of the id, then one byte for the place in the
    // stack. rotate() writes the same three fields under another opcode.
    sendAction(0x8C, [&](const MsgPtr& msg) {
        m_protocolGame->addPosition(msg, thing->getPosition());
        msg->addU16(u16(static_cast<int>(thing->getId())));
        msg->addU8(u8(thing->getStackPos()));
    });
}

void Game::lookItem(const ItemRef& item)
{
    // This look needs a connection but doesn't ask canPerformGameAction(). The item is described
    // by id and count, without a position.
    if (!m_protocolGame || !item)
        return;
    m_protocolGame->sendLookItem(static_cast<int>(item->getId()), item->getCount());
}

void Game::move(const ThingRef& thing, const Position& destination, int count)
{
    // A move onto the position the thing already has is dropped here, so nothing reaches the
    // server for it.
    if (!canPerformGameAction() || !thing || thing->getPosition() == destination)
        return;
    // A creature's own id is not sent in a move; the source position and stack position beside
    // this number tell which one is meant.
    const int id = thing->isCreature() ? kCreatureMoveId : static_cast<int>(thing->getId());
    // The count is tested after it is cut to 16 bits, so a move never goes out with a count of
    // zero: 0 becomes 1, and 65536, which wraps to 0, becomes 1 as well. A count of 70000 goes out
    // as 4464.
    m_protocolGame->sendMove(thing->getPosition(), id, thing->getStackPos(), destination, u16(count) == 0 ? 1 : u16(count));
}

void Game::moveToParentContainer(const ThingRef& thing, int count)
{
    // A count of zero or less is refused here, before move() could raise a 0 to 1.
    if (!canPerformGameAction() || !thing || count <= 0)
        return;
    // The x and y of the thing are kept and the floor alone is replaced, so the target still
    // refers to the place the thing is in now. The rest is left to move(), which repeats the
    // checks and fills in the creature id where needed.
    const Position pos = thing->getPosition();
    move(thing, Position(pos.x, pos.y, kParentContainerFloor), count);
}

void Game::rotate(const ThingRef& thing)
{
    if (!canPerformGameAction() || !thing)
        return;
    sendAction(0x85, [&](const MsgPtr& msg) {
        m_protocolGame->addPosition(msg, thing->getPosition());
        msg->addU16(u16(static_cast<int>(thing->getId())));
        msg->addU8(u8(thing->getStackPos()));
    });
}

// The container window is named by the low byte of its id. The thing is named by position, id and
// stack position, with the inventory position standing in when it has no valid one.
void Game::setLock(const ContainerRef& container, const ThingRef& thing, bool locked)
{
    if (!canPerformGameAction() || !container || !thing)
        return;
    m_protocolGame->sendSetLock(
        u8(container->getId()), usePosition(*thing), static_cast<int>(thing->getId()), thing->getStackPos(), locked ? 1 : 0);
}

void Game::use(const ThingRef& thing, const std::string& text, bool extra)
{
    if (!canPerformGameAction() || !thing)
        return;
    // The free container id goes in the same argument in which open() passes the window it wants,
    // so a container used this way has a window number to open under. It is looked up anew on each
    // call.
    m_protocolGame->sendUseItem(usePosition(*thing), static_cast<int>(thing->getId()), thing->getStackPos(), findEmptyContainerId(),
        m_rightClickPickup ? 1 : 0, text, extra ? 1 : 0);
}

void Game::useInventoryItem(int itemId, const std::string& text)
{
    // The id has to be an index into the table of item types and 0 is refused: with 100 types, 1
    // to 99 pass. The test for zero or less stands before the cast, so a negative number is never
    // compared as a huge unsigned one.
    if (!canPerformGameAction() || itemId <= 0 || static_cast<size_t>(itemId) >= g_things.getThingTypes(Kzn::ThingCategoryItem).size())
        return;
    m_protocolGame->sendUseItem(kInventoryPosition, itemId, 0, 0, 0, text, 0);
}

// Only the item being used falls back to the inventory position. The target's position is sent as
// it is, followed by its id and stack position.
void Game::useWith(const ItemRef& item, const ThingRef& target, const std::string& text, bool extra)
{
    if (!canPerformGameAction() || !item || !target)
        return;
    m_protocolGame->sendUseItemWith(usePosition(*item), static_cast<int>(item->getId()), item->getStackPos(), target->getPosition(),
        static_cast<int>(target->getId()), target->getStackPos(), m_rightClickPickup ? 1 : 0, text, extra ? 1 : 0);
}

void Game::useInventoryItemWith(int itemId, const ThingRef& target, const std::string& text, bool extra)
{
    if (!canPerformGameAction() || !target)
        return;
    // A creature as target is named by its id alone, so the message needs no square or stack
    // position, and the text is not passed on. Other targets take the longer form below.
    if (target->isCreature()) {
        m_protocolGame->sendUseOnCreature(kInventoryPosition, itemId, target->getId(), extra ? 1 : 0);
        return;
    }
    m_protocolGame->sendUseItemWith(kInventoryPosition, itemId, 0, target->getPosition(), static_cast<int>(target->getId()),
        target->getStackPos(), 0, text, extra ? 1 : 0);
}

// Asks the server to open the item as a container and returns the container id it was asked to
// use, or -1 when nothing was sent. The result is given back right after sending, so it tells
// which window was requested, not that the window is already there.
int Game::open(const ItemRef& item, const ContainerRef& previous)
{
    if (!canPerformGameAction() || !item)
        return -1;
    // Passing the previous container reuses its id, so the new contents are requested for the same
    // window; without one, a free id is taken.
    const int index = previous ? previous->getId() : findEmptyContainerId();
    m_protocolGame->sendUseItem(item->getPosition(), static_cast<int>(item->getId()), item->getStackPos(), index, 0, "", 0);
    return index;
}

void Game::openParent(const ContainerRef& container)
{
    if (!canPerformGameAction() || !container)
        return;
    sendAction(0x88, [&](const MsgPtr& msg) { msg->addU8(u8(container->getId())); });
}

void Game::close(const ContainerRef& container)
{
    if (!canPerformGameAction() || !container)
        return;
    sendAction(0x87, [&](const MsgPtr& msg) { msg->addU8(u8(container->getId())); });
}

void Game::refreshContainer(const ContainerRef& container)
{
    if (!canPerformGameAction() || !container)
        return;
    sendAction(0xCA, [&](const MsgPtr& msg) { msg->addU8(u8(container->getId())); });
}

void Game::seekInContainer(int containerId, int index)
{
    // Without the paging feature the request is dropped without a log entry. The index goes out as
    // 16 bits and the container id as 8.
    if (!canPerformGameAction() || !getFeature(kFeatureContainerPages))
        return;
    sendAction(0xCC, [&](const MsgPtr& msg) {
        msg->addU8(u8(containerId));
        msg->addU16(u16(index));
    });
}

void Game::browseField(const Position& position)
{
    if (!canPerformGameAction() || !getFeature(kFeatureBrowseField))
        return;
    sendAction(0xCB, [&](const MsgPtr& msg) { m_protocolGame->addPosition(msg, position); });
}

void Game::equipItem(const ItemRef& item)
{
    if (!canPerformGameAction() || !item)
        return;
    sendAction(0x77, [&](const MsgPtr& msg) {
        // The id takes 16 bits and the count or subtype one byte, so a value of 256 there would go
        // out as 0.
        msg->addU16(u16(static_cast<int>(item->getId())));
        msg->addU8(u8(item->getCountOrSubType()));
    });
}

// Asks the containers in the order m_containers holds them and stops at the first hit, so with
// matches in several containers that order decides which item is returned. The result is null when
// none has it.
Game::ItemRef Game::findItemInContainers(uint32_t itemId, int subType) const
{
    for (const auto& [id, container] : m_containers) {
        // The map may hold an id whose container is null; without this test the call below would
        // dereference it.
        if (!container)
            continue;
        if (ItemRef item = container->findItemById(itemId, subType))
            return item;
    }
    return nullptr;
}

// A stack is found once per window, so two windows showing the same backpack count it twice;
// the scripts only compare the number with what they need. It stays at 65535 at most.
uint16_t Game::countItemInContainers(uint32_t itemId, int subType) const
{
    // The sum is kept in an int so that it can pass the 16-bit limit before it is capped: 65000
    // plus 1000 makes 66000, which std::min brings down to 65535. Added up in a uint16_t it would
    // wrap to 464.
    int total = 0;
    for (const auto& [id, container] : m_containers) {
        if (!container)
            continue;
        if (const ItemRef item = container->findItemById(itemId, subType))
            total = std::min(total + item->getCount(), static_cast<int>(std::numeric_limits<uint16_t>::max()));
    }
    return static_cast<uint16_t>(total);
}

// ---- modes ----

// The server takes the four modes together, whichever changed.
void Game::sendModes() { m_protocolGame->sendChangeFightModes(u8(m_fightMode), u8(m_chaseMode), m_safeFight, u8(m_pvpMode)); }

// Setting the mode already in force does nothing, which spares a message and also ends the
// recursion if a script's handler sets the same mode again.
void Game::setFightMode(int mode)
{
    if (!canPerformGameAction() || mode == m_fightMode)
        return;
    // The member has to change before sendModes(), which takes no argument and reads the modes
    // from the members. The script handler comes last, so it sees the new mode and runs after the
    // message was handed over.
    m_fightMode = mode;
    sendModes();
    g_lua.callGlobalHandler("g_game", "onFightModeChange", mode);
}

void Game::setChaseMode(int mode)
{
    if (!canPerformGameAction() || mode == m_chaseMode)
        return;
    // Stored, sent and announced in this order for the same reason as in setFightMode().
    m_chaseMode = mode;
    sendModes();
    g_lua.callGlobalHandler("g_game", "onChaseModeChange", mode);
}

void Game::setSafeFight(bool on)
{
    if (!canPerformGameAction() || on == m_safeFight)
        return;
    m_safeFight = on;
    sendModes();
    g_lua.callGlobalHandler("g_game", "onSafeFightChange", on);
}

void Game::setPVPMode(int mode)
{
    // The feature guards changing the mode, not sending it: sendModes() passes m_pvpMode along
    // whenever one of the other modes changes too.
    if (!canPerformGameAction() || !getFeature(kFeaturePvpMode) || mode == m_pvpMode)
        return;
    m_pvpMode = mode;
    sendModes();
    g_lua.callGlobalHandler("g_game", "onPVPModeChange", mode);
}

void Game::mount(bool mounted)
{
    if (!canPerformGameAction())
        return;
    // A call on a protocol without mounts is reported in the log, whereas a call made when no
    // action is possible returns silently above.
    if (!getFeature(kFeatureMounts)) {
        g_logger.error("ProtocolGame::sendMountStatus does not support the current protocol.");
        return;
    }
    sendAction(0xD4, [&](const MsgPtr& msg) { msg->addU8(mounted ? 1 : 0); });
}

// ---- talk, channels and NPCs ----

void Game::talk(const std::string& text) { talkChannel(kSayMode, 0, text); }

void Game::talkChannel(int mode, int channelId, const std::string& text)
{
    // Empty text is dropped before it reaches the server. The receiver is left empty, as the
    // channel id tells where the text goes.
    if (!canPerformGameAction() || text.empty())
        return;
    m_protocolGame->sendTalk(u8(mode), channelId, "", text);
}

void Game::talkPrivate(int mode, const std::string& receiver, const std::string& text)
{
    if (!canPerformGameAction() || receiver.empty() || text.empty())
        return;
    // The counterpart of talkChannel(): here the receiver's name addresses the message and the
    // channel id is 0.
    m_protocolGame->sendTalk(u8(mode), 0, receiver, text);
}

void Game::openPrivateChannel(const std::string& name)
{
    if (canPerformGameAction() && !name.empty())
        sendAction(0x9A, [&](const MsgPtr& msg) { msg->addString(name); });
}

void Game::requestChannels()
{
    if (canPerformGameAction())
        sendAction(0x97);
}

void Game::joinChannel(int channelId)
{
    // The channel id is cut to its low 16 bits; leaveChannel() does the same, so both name a
    // channel alike.
    if (canPerformGameAction())
        sendAction(0x98, [&](const MsgPtr& msg) { msg->addU16(u16(channelId)); });
}

void Game::leaveChannel(int channelId)
{
    if (canPerformGameAction())
        sendAction(0x99, [&](const MsgPtr& msg) { msg->addU16(u16(channelId)); });
}

void Game::openOwnChannel()
{
    if (canPerformGameAction())
        sendAction(0xAA);
}

void Game::inviteToOwnChannel(const std::string& name)
{
    if (canPerformGameAction() && !name.empty())
        sendAction(0xAB, [&](const MsgPtr& msg) { msg->addString(name); });
}

void Game::excludeFromOwnChannel(const std::string& name)
{
    if (canPerformGameAction() && !name.empty())
        sendAction(0xAC, [&](const MsgPtr& msg) { msg->addString(name); });
}

void Game::answerNpcDialog(uint32_t first, uint32_t second, int third, const std::string& text)
{
    // The second value keeps its low 8 bits, so 256 becomes 0. The third is reinterpreted as
    // unsigned, so -1 goes out as 4294967295. An empty text is allowed.
    if (canPerformGameAction())
        m_protocolGame->sendAnswerNpcDialog(first, static_cast<uint8_t>(second), static_cast<uint32_t>(third), text);
}

void Game::talkToNpc(const CreatureRef& creature)
{
    // The order of the tests matters: isNpc() may be asked only once the creature is known to
    // exist. A creature that is not an NPC sends nothing.
    if (!canPerformGameAction() || !creature || !creature->isNpc())
        return;
    sendAction(0x4C, [&](const MsgPtr& msg) { msg->addU32(creature->getId()); });
}

// ---- spells ----

void Game::sendSpell(uint8_t spellId, bool flag)
{
    // Spell id 0 is treated as no spell and sends nothing, here and in sendSpellWithParam().
    if (!canPerformGameAction() || spellId == 0)
        return;
    sendAction(0xAD, [&](const MsgPtr& msg) {
        msg->addU8(spellId);
        msg->addU8(flag ? 1 : 0);
    });
}

void Game::sendSpellWithParam(uint8_t spellId, const std::string& parameter, bool flag)
{
    if (!canPerformGameAction() || spellId == 0)
        return;
    // The parameter stands between the spell id and the flag, so this is not the layout of
    // sendSpell() with something appended. An empty parameter is still written as a string.
    sendAction(0xAE, [&](const MsgPtr& msg) {
        msg->addU8(spellId);
        msg->addString(parameter);
        msg->addU8(flag ? 1 : 0);
    });
}

void Game::previewSpell(const std::string& words, bool flag)
{
    if (canPerformGameAction() && !words.empty())
        m_protocolGame->sendSpellPreview(words, flag ? 1 : 0);
}

void Game::sendDynamicSpellLoading(const std::string& text, uint32_t first, uint32_t second, const std::vector<std::string>& list)
{
    if (canPerformGameAction())
        m_protocolGame->sendDynamicSpellLoading(text, first, second, list);
}

void Game::cancelChanneling()
{
    if (canPerformGameAction())
        sendAction(0x4F);
}

void Game::changeSpellSkin(uint16_t spell, uint32_t skin)
{
    // Changing a skin asks only for a connection, as changeTobbleSkin() and changeGossamSkin() do,
    // so it can also go out while canPerformGameAction() says no.
    if (m_protocolGame)
        m_protocolGame->sendChangeSpellSkin(spell, skin);
}

// ---- party and search ----

namespace {
// These four messages share one layout, a single 32-bit creature id, and differ in the opcode
// alone.
constexpr uint8_t kPartyInvite = 0xA3;
constexpr uint8_t kPartyJoin = 0xA4;
constexpr uint8_t kPartyRevoke = 0xA5;
constexpr uint8_t kPartyPassLeadership = 0xA6;
} // namespace

void Game::partyInvite(int creatureId)
{
    // The cast keeps all 32 bits, so a creature id above 2147483647 that arrived here as a
    // negative int goes out as the id it was: -1 becomes 4294967295. The other three party methods
    // that take a creature rely on this too.
    if (canPerformGameAction())
        sendAction(kPartyInvite, [&](const MsgPtr& msg) { msg->addU32(static_cast<uint32_t>(creatureId)); });
}

void Game::partyJoin(int creatureId)
{
    if (canPerformGameAction())
        sendAction(kPartyJoin, [&](const MsgPtr& msg) { msg->addU32(static_cast<uint32_t>(creatureId)); });
}

void Game::partyRevokeInvitation(int creatureId)
{
    if (canPerformGameAction())
        sendAction(kPartyRevoke, [&](const MsgPtr& msg) { msg->addU32(static_cast<uint32_t>(creatureId)); });
}

void Game::partyPassLeadership(int creatureId)
{
    if (canPerformGameAction())
        sendAction(kPartyPassLeadership, [&](const MsgPtr& msg) { msg->addU32(static_cast<uint32_t>(creatureId)); });
}

void Game::partyLeave()
{
    if (canPerformGameAction())
        sendAction(0xA7);
}

void Game::partyShareExperience(bool active)
{
    if (!canPerformGameAction())
        return;
    sendAction(0xA8, [&](const MsgPtr& msg) {
        msg->addU8(active ? 1 : 0);
        // The length of the message depends on the client version: 909 sends two bytes after the
        // opcode, 910 sends one. A byte too many or too few would not match the layout the server
        // reads.
        if (g_gameConfig.getClientVersion() < kOneByteShareVersion)
            msg->addU8(0);
    });
}

void Game::removePlayerFromParty(uint32_t playerId)
{
    if (canPerformGameAction())
        sendAction(0x37, [&](const MsgPtr& msg) { msg->addU32(playerId); });
}

void Game::sendPartyHealingInfo(uint32_t value)
{
    if (canPerformGameAction())
        sendAction(0x38, [&](const MsgPtr& msg) { msg->addU32(value); });
}

void Game::partySearch(bool flag, const std::string& text)
{
    if (!canPerformGameAction())
        return;
    // The text may be empty and is written all the same, so the message keeps its two fields.
    // partySearchAskPlayer() uses the same layout under its own opcode.
    sendAction(0x45, [&](const MsgPtr& msg) {
        msg->addU8(flag ? 1 : 0);
        msg->addString(text);
    });
}

void Game::partySearchAskPlayer(bool flag, const std::string& text)
{
    if (!canPerformGameAction())
        return;
    sendAction(0x48, [&](const MsgPtr& msg) {
        msg->addU8(flag ? 1 : 0);
        msg->addString(text);
    });
}

void Game::partySearchLastId()
{
    if (canPerformGameAction())
        sendAction(0x46);
}

void Game::partySearchList(bool flag)
{
    if (canPerformGameAction())
        m_protocolGame->sendPartySearchList(flag ? 1 : 0);
}

void Game::acceptInvitation(const std::string& first, const std::string& second, uint8_t value)
{
    if (!canPerformGameAction())
        return;
    sendAction(0x49, [&](const MsgPtr& msg) {
        msg->addString(first);
        msg->addString(second);
        msg->addU8(value);
    });
}

// ---- trade ----

void Game::inspectNpcTrade(const ItemRef& item)
{
    if (!canPerformGameAction() || !item)
        return;
    sendAction(0x79, [&](const MsgPtr& msg) {
        msg->addU16(u16(static_cast<int>(item->getId())));
        // The count has one byte in this message, so a stack of 300 would go out as 44.
        msg->addU8(u8(item->getCount()));
    });
}

void Game::buyItem(const ItemRef& item, int amount, bool ignoreCapacity, bool buyWithBackpack)
{
    if (!canPerformGameAction() || !item)
        return;
    // The amount travels as a 32-bit number of its own, apart from the item's count or subtype,
    // which belongs to the description of the item. sellItem() passes the subtype in that place
    // instead.
    m_protocolGame->sendBuyItem(static_cast<int>(item->getId()), item->getCountOrSubType(), static_cast<uint32_t>(amount),
        ignoreCapacity ? 1 : 0, buyWithBackpack ? 1 : 0);
}

void Game::sellItem(const ItemRef& item, int amount, bool ignoreEquipped)
{
    if (!canPerformGameAction() || !item)
        return;
    m_protocolGame->sendSellItem(
        static_cast<int>(item->getId()), item->getSubType(), static_cast<uint32_t>(amount), ignoreEquipped ? 1 : 0);
}

void Game::closeNpcTrade()
{
    if (canPerformGameAction())
        sendAction(0x7C);
}

void Game::requestTrade(const ItemRef& item, const CreatureRef& creature)
{
    if (!canPerformGameAction() || !item || !creature)
        return;
    // The offered item is named by where it lies, its id and its stack position, the partner by
    // creature id alone.
    m_protocolGame->sendRequestTrade(item->getPosition(), static_cast<int>(item->getId()), item->getStackPos(), creature->getId());
}

void Game::inspectTrade(bool counterOffer, int index)
{
    if (!canPerformGameAction())
        return;
    sendAction(0x7E, [&](const MsgPtr& msg) {
        // The first byte picks the side of the trade, 1 for the counter offer, and the second the
        // item's index on that side.
        msg->addU8(counterOffer ? 1 : 0);
        msg->addU8(u8(index));
    });
}

void Game::acceptTrade()
{
    if (canPerformGameAction())
        sendAction(0x7F);
}

void Game::rejectTrade()
{
    if (canPerformGameAction())
        sendAction(0x80);
}

// ---- outfits, lists, dialogs and windows ----

void Game::requestOutfit()
{
    if (canPerformGameAction())
        sendAction(0xD2);
}

void Game::changeOutfit(const Outfit& outfit, bool flag)
{
    if (canPerformGameAction())
        m_protocolGame->sendChangeOutfit(outfit, flag ? 1 : 0);
}

void Game::changeTobbleSkin(uint32_t skin)
{
    if (m_protocolGame)
        m_protocolGame->sendChangeTobbleSkin(skin);
}

void Game::changeGossamSkin(uint32_t skin)
{
    if (m_protocolGame)
        m_protocolGame->sendChangeGossamSkin(skin);
}

void Game::addVip(const std::string& name)
{
    if (canPerformGameAction() && !name.empty())
        sendAction(0xDC, [&](const MsgPtr& msg) { msg->addString(name); });
}

void Game::removeVip(int id)
{
    // The entry is erased inside the condition. Since || stops at the first true part, the list
    // stays untouched when no action is possible, and an id that was not in it sends nothing. The
    // local list is thus changed before the server hears of it.
    if (!canPerformGameAction() || !m_vips.erase(static_cast<uint32_t>(id)))
        return;
    sendAction(0xDD, [&](const MsgPtr& msg) { msg->addU32(static_cast<uint32_t>(id)); });
}

void Game::editVip(int id, const std::string& description, int iconId, bool notifyLogin)
{
    if (!canPerformGameAction())
        return;
    // find() is used because indexing the map would create an entry for an unknown id.
    const auto it = m_vips.find(static_cast<uint32_t>(id));
    if (it == m_vips.end())
        return;
    // The local entry is updated whether or not the server can store it. Without the feature
    // tested below, the change stays in this client's list and no message is sent.
    it->second.description = description;
    it->second.iconId = iconId;
    it->second.notifyLogin = notifyLogin;
    if (getFeature(static_cast<Kzn::GameFeature>(52)))
        m_protocolGame->sendEditVip(static_cast<uint32_t>(id), description, static_cast<uint32_t>(iconId), notifyLogin);
}

void Game::requestQuestLog(int value)
{
    if (canPerformGameAction())
        sendAction(0xF0, [&](const MsgPtr& msg) { msg->addU8(u8(value)); });
}

void Game::editText(uint32_t id, const std::string& text)
{
    if (!canPerformGameAction())
        return;
    sendAction(0x89, [&](const MsgPtr& msg) {
        msg->addU32(id);
        msg->addString(text);
    });
}

void Game::editList(uint32_t id, int doorId, const std::string& text)
{
    // The door id is cut to one byte, while the list id keeps its 32 bits.
    if (canPerformGameAction())
        m_protocolGame->sendEditList(id, u8(doorId), text);
}

void Game::requestItemInfo(const ItemRef& item, int index)
{
    if (!canPerformGameAction() || !item)
        return;
    m_protocolGame->sendRequestItemInfo(static_cast<int>(item->getId()), u8(item->getSubType()), u8(index));
}

void Game::answerModalDialog(uint32_t dialogId, int button, uint32_t choice, uint16_t value, const std::string& text)
{
    if (canPerformGameAction())
        m_protocolGame->sendAnswerModalDialog(dialogId, u8(button), choice, value, text);
}

void Game::requestNormalItemTooltip(const ItemRef& item)
{
    if (canPerformGameAction())
        m_protocolGame->sendItemTooltipRequest(item, kTooltipNormal, 0, 0);
}

void Game::requestPlayerTradeItemTooltip(const ItemRef& item, bool flag, int value)
{
    // Of the tooltip requests, this is the one that fills the last two arguments; the others pass
    // zeros there.
    if (canPerformGameAction())
        m_protocolGame->sendItemTooltipRequest(item, kTooltipPlayerTrade, flag ? 1 : 0, value);
}

void Game::requestNpcTradeItemTooltip(const ItemRef& item)
{
    if (canPerformGameAction())
        m_protocolGame->sendItemTooltipRequest(item, kTooltipNpcTrade, 0, 0);
}

void Game::requestRawItemTooltip(const ItemRef& item)
{
    if (canPerformGameAction())
        m_protocolGame->sendItemTooltipRequest(item, kTooltipRaw, 0, 0);
}

void Game::requestItemDamage(uint8_t kind, const ItemRef& item)
{
    if (!canPerformGameAction() || !item)
        return;
    // The item is identified by its place as well as its id, so the request concerns that one item
    // and not its type.
    m_protocolGame->sendRequestItemDamage(kind, item->getPosition(), static_cast<int>(item->getId()), item->getStackPos());
}

void Game::closeDefTrainingWindow(int value)
{
    if (canPerformGameAction())
        sendAction(0x34, [&](const MsgPtr& msg) { msg->addU16(u16(value)); });
}

void Game::defenseSkillRequest(uint16_t value)
{
    if (canPerformGameAction())
        sendAction(0x35, [&](const MsgPtr& msg) { msg->addU16(value); });
}

void Game::sendTutorialLanguage(uint8_t language)
{
    if (!canPerformGameAction())
        return;
    // The old language is read before the setter overwrites it, because the script callback
    // receives both the new and the old one.
    const uint8_t old = m_localPlayer->getTutorialLanguage();
    // Only a real change updates the player and calls the script, but the message below is sent
    // either way, so choosing the current language again still tells the server.
    if (old != language) {
        m_localPlayer->setTutorialLanguage(language);
        m_localPlayer->callScriptField("onTutorialLangChange", language, old);
    }
    sendAction(0x42, [&](const MsgPtr& msg) { msg->addU8(language); });
}

void Game::changeMapAwareRange(int xrange, int yrange)
{
    if (!canPerformGameAction() || !getFeature(kFeatureMapAwareRange))
        return;
    // Each range has one byte, so values from 0 to 255 arrive unchanged; 256 would go out as 0.
    sendAction(0x33, [&](const MsgPtr& msg) {
        msg->addU8(u8(xrange));
        msg->addU8(u8(yrange));
    });
}

void Game::doSkivene(const Position& position)
{
    // There is no check of the game state here. The callback can use m_protocolGame because
    // sendAction() returns before calling it when there is no connection.
    sendAction(0x52, [&](const MsgPtr& msg) { m_protocolGame->addPosition(msg, position); });
}

void Game::eventSign(bool flag)
{
    // The flag fills 16 bits here, unlike the one-byte flags of the other messages built in place;
    // writing one byte would shorten the message.
    sendAction(0x44, [&](const MsgPtr& msg) { msg->addU16(flag ? 1 : 0); });
}

void Game::questChestReward(uint16_t first, uint8_t second)
{
    sendAction(0x50, [&](const MsgPtr& msg) {
        msg->addU16(first);
        msg->addU8(second);
    });
}

// Neither of these two messages has fields, and both need just a connection.
void Game::playerFarewell() { sendAction(0x3F); }
void Game::requestMervikLog() { sendAction(0x51); }

// ---- reports, tickets and the store ----

void Game::openRuleViolation(const std::string& reporter)
{
    if (canPerformGameAction())
        sendAction(0x9B, [&](const MsgPtr& msg) { msg->addString(reporter); });
}

void Game::closeRuleViolation(const std::string& reporter)
{
    if (canPerformGameAction())
        sendAction(0x9C, [&](const MsgPtr& msg) { msg->addString(reporter); });
}

void Game::cancelRuleViolation()
{
    if (canPerformGameAction())
        sendAction(0x9D);
}

void Game::reportBug(const std::string& comment)
{
    if (canPerformGameAction())
        sendAction(0xE6, [&](const MsgPtr& msg) { msg->addString(comment); });
}

void Game::reportRuleViolation(const std::string& target, int reason, int action, const std::string& comment, const std::string& statement,
    int statementId, bool ipBanishment)
{
    // Reason and action are cut to 8 bits and the statement id to 16, while the texts are passed
    // on as given, empty or not.
    if (canPerformGameAction())
        m_protocolGame->sendRuleViolationReport(target, u8(reason), u8(action), comment, statement, u16(statementId), ipBanishment ? 1 : 0);
}

void Game::debugReport(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
{
    sendAction(0xE8, [&](const MsgPtr& msg) {
        // The loop runs over pointers because an initializer list of strings would copy all four.
        // The order of the list is the order of the fields.
        for (const std::string* text : { &a, &b, &c, &d })
            msg->addString(*text);
    });
}

void Game::sendSmsCheckCode(const std::string& code)
{
    if (canPerformGameAction())
        sendAction(0x1F, [&](const MsgPtr& msg) { msg->addString(code); });
}

void Game::newTicketInfo(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
{
    if (m_protocolGame)
        m_protocolGame->sendNewTicket(a, b, c, d);
}

void Game::newTicketMessageInfo(uint32_t ticketId, const std::string& a, const std::string& b)
{
    if (m_protocolGame)
        m_protocolGame->sendTicketMessage(ticketId, kTicketMessage, a, b);
}

void Game::closeTicket(uint32_t ticketId)
{
    if (m_protocolGame)
        m_protocolGame->sendTicketMessage(ticketId, kTicketClose, "", "");
}

void Game::openTicket(uint32_t ticketId)
{
    if (m_protocolGame)
        m_protocolGame->sendTicketMessage(ticketId, kTicketOpen, "", "");
}

void Game::markTicket(uint32_t ticketId, bool mark)
{
    if (m_protocolGame)
        m_protocolGame->sendMarkTicket(ticketId, mark ? 1 : 0);
}

void Game::ticketsListRequest(uint8_t value)
{
    sendAction(0x3D, [&](const MsgPtr& msg) {
        // The first byte is the same in every request of this kind; the caller's value is the
        // second.
        msg->addU8(3);
        msg->addU8(value);
    });
}

void Game::messagesListRequest(uint32_t ticketId)
{
    if (m_protocolGame)
        m_protocolGame->sendTicketMessagesRequest(ticketId);
}

void Game::requestInGameShopPurchase(uint16_t first, uint16_t second)
{
    if (!canPerformGameAction())
        return;
    sendAction(0x3C, [&](const MsgPtr& msg) {
        msg->addU16(first);
        msg->addU16(second);
    });
}

void Game::requestInGameShopInfo()
{
    if (canPerformGameAction())
        sendAction(0x4A);
}

void Game::buyStoreOffer(int offerId, int productType, const std::string& name)
{
    if (canPerformGameAction())
        m_protocolGame->sendBuyStoreOffer(static_cast<uint32_t>(offerId), u8(productType), name);
}

void Game::requestTransactionHistory(int page, int entriesPerPage)
{
    // The page keeps 16 bits and the number of entries 32. openTransactionHistory() sends its
    // number of entries as a single byte, so 300 passes here but goes out as 44 there.
    if (canPerformGameAction())
        m_protocolGame->sendRequestTransactionHistory(u16(page), static_cast<uint32_t>(entriesPerPage));
}

void Game::requestStoreOffers(const std::string& category)
{
    if (canPerformGameAction())
        sendAction(0xFB, [&](const MsgPtr& msg) { msg->addString(category); });
}

void Game::openStore()
{
    if (canPerformGameAction())
        sendAction(0xFA);
}

void Game::transferCoins(const std::string& receiver, int amount)
{
    if (!canPerformGameAction())
        return;
    // A wrapped amount would move another sum of money than the player asked for.
    if (amount < 0 || amount > std::numeric_limits<uint16_t>::max()) {
        // The amount is refused and not capped, so the player never transfers a sum other than the
        // one entered: unchecked, 65536 would wrap to 0 and 70000 to 4464. Both limits, 0 and
        // 65535, pass.
        g_logger.error(stdext::format("transferCoins: the amount %d is outside 0 to 65535", amount));
        return;
    }
    sendAction(0xEF, [&](const MsgPtr& msg) {
        msg->addString(receiver);
        msg->addU16(u16(amount));
    });
}

void Game::openTransactionHistory(int entriesPerPage)
{
    if (canPerformGameAction())
        sendAction(0xFD, [&](const MsgPtr& msg) { msg->addU8(u8(entriesPerPage)); });
}
