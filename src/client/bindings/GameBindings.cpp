/*
 * Builds the script table g_game, through which Lua modules log in, walk, fight, trade, chat and
 * ask about the session. Every entry but one ties a Game member function to the address of the one
 * g_game object, so a script passes just the arguments and no receiver. The exception,
 * getQuestArrow, goes through a local function that cuts the session's value down to a position.
 * Arguments and results cross between Lua and C++ by the value conversions from the included cast
 * headers; the framework's header comes before the client's, as the latter builds on it.
 * Registration itself only fills the table; the Game functions run later, when scripts call them.
 */
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/net/InputMessage.h"

#include "client/objects/Container.h"
#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Outfit.h"
#include "client/objects/Position.h"
#include "client/objects/Thing.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ReplayTimelineEvent.h"
#include "client/session/Game.h"
#include "client/bindings/ClientBindingAreas.h"
#include "client/bindings/ClientValueCasts.h"

namespace {

// The session keeps the arrow with its opacity for the map view; scripts see only where it
// points, the invalid position (nil) when it points nowhere.
Position questArrow()
{
    // Held as a local copy, so the three coordinates below come from one reading of the arrow and
    // not from three separate calls.
    const Game::QuestArrow arrow = g_game.getQuestArrow();
    // Leaves out the opacity and returns a plain Position, for which a script conversion exists.
    // Only reading needs this detour: setQuestArrow and clearQuestArrow are bound to the session
    // directly, so a script can hand a position to the first and get one back from here.
    return Position(arrow.x, arrow.y, arrow.z);
}

} // namespace

// Registers the whole table in one pass. To add an entry, give the table name, the script name,
// the member pointer and the object, and make sure that each parameter and result type has a
// script conversion. The bare &Game::name form needs a name with a single overload, as a second
// one would leave the compiler unable to pick. Default arguments are not part of a member
// pointer's type, so the binding can't apply them. Scripts call by the string, so a C++ rename
// must leave it unchanged.
void registerGameTable()
{
    // Has to precede the entries, which are all stored under this same name; the string is
    // repeated in each call and must match exactly. The entries are given the object's address and
    // not a copy, so scripts act on the same live session as the C++ code, and g_game has to exist
    // for as long as scripts may call it. Some results are copies all the same: a VIP entry or a
    // replay event is written into a new Lua table, so a script that edits such a table changes
    // nothing in the session and has to use a call such as editVip.
    g_lua.declareSingleton("g_game");
    // g_game.loginAuth(login, password)
    g_lua.exposeSingletonMethod("g_game", "loginAuth", &Game::loginAuth, &g_game);
    // g_game.requestGameToken(login, password, server, characterName) -> uint32
    g_lua.exposeSingletonMethod("g_game", "requestGameToken", &Game::requestGameToken, &g_game);
    // g_game.loginWorld(account, password, worldName, worldHost, worldPort, characterName, authenticatorToken, sessionKey, loginExtra)
    g_lua.exposeSingletonMethod("g_game", "loginWorld", &Game::loginWorld, &g_game);
    // g_game.getReplayVersion(fileName) -> string
    g_lua.exposeSingletonMethod("g_game", "getReplayVersion", &Game::getReplayVersion, &g_game);
    // g_game.loginReplayMode(fileName)
    g_lua.exposeSingletonMethod("g_game", "loginReplayMode", &Game::loginReplayMode, &g_game);
    // g_game.getReplayTimelineEvent(index) -> { input, time, bytes }
    g_lua.exposeSingletonMethod("g_game", "getReplayTimelineEvent", &Game::getReplayTimelineEvent, &g_game);
    // g_game.getReplayTimelineSize() -> uint32
    g_lua.exposeSingletonMethod("g_game", "getReplayTimelineSize", &Game::getReplayTimelineSize, &g_game);
    // g_game.isReplay() -> bool
    g_lua.exposeSingletonMethod("g_game", "isReplay", &Game::isReplay, &g_game);
    // g_game.readReplayServerPacket(msg)
    g_lua.exposeSingletonMethod("g_game", "readReplayServerPacket", &Game::readReplayServerPacket, &g_game);
    // g_game.cancelLogin()
    g_lua.exposeSingletonMethod("g_game", "cancelLogin", &Game::cancelLogin, &g_game);
    // g_game.forceLogout()
    g_lua.exposeSingletonMethod("g_game", "forceLogout", &Game::forceLogout, &g_game);
    // g_game.safeLogout()
    g_lua.exposeSingletonMethod("g_game", "safeLogout", &Game::safeLogout, &g_game);
    // g_game.walk(direction, dash) -> bool
    g_lua.exposeSingletonMethod("g_game", "walk", &Game::walk, &g_game);
    // g_game.dashWalk(direction) -> bool
    g_lua.exposeSingletonMethod("g_game", "dashWalk", &Game::dashWalk, &g_game);
    // g_game.autoWalk(directions, start)
    g_lua.exposeSingletonMethod("g_game", "autoWalk", &Game::autoWalk, &g_game);
    // g_game.forceWalk(direction)
    g_lua.exposeSingletonMethod("g_game", "forceWalk", &Game::forceWalk, &g_game);
    // g_game.turn(direction)
    g_lua.exposeSingletonMethod("g_game", "turn", &Game::turn, &g_game);
    // g_game.stop()
    g_lua.exposeSingletonMethod("g_game", "stop", &Game::stop, &g_game);
    // g_game.look(thing)
    g_lua.exposeSingletonMethod("g_game", "look", &Game::look, &g_game);
    // g_game.lookItem(item)
    g_lua.exposeSingletonMethod("g_game", "lookItem", &Game::lookItem, &g_game);
    // g_game.move(source)
    g_lua.exposeSingletonMethod("g_game", "move", &Game::move, &g_game);
    // g_game.moveToParentContainer(thing, count)
    g_lua.exposeSingletonMethod("g_game", "moveToParentContainer", &Game::moveToParentContainer, &g_game);
    // g_game.rotate(thing)
    g_lua.exposeSingletonMethod("g_game", "rotate", &Game::rotate, &g_game);
    // g_game.setLock(container, thing, locked)
    g_lua.exposeSingletonMethod("g_game", "setLock", &Game::setLock, &g_game);
    // g_game.use(thing, text, extra)
    g_lua.exposeSingletonMethod("g_game", "use", &Game::use, &g_game);
    // g_game.useWith(item, target, text, extra)
    g_lua.exposeSingletonMethod("g_game", "useWith", &Game::useWith, &g_game);
    // g_game.useInventoryItem(itemId, text)
    g_lua.exposeSingletonMethod("g_game", "useInventoryItem", &Game::useInventoryItem, &g_game);
    // g_game.useInventoryItemWith(itemId, target, text, extra)
    g_lua.exposeSingletonMethod("g_game", "useInventoryItemWith", &Game::useInventoryItemWith, &g_game);
    // g_game.findItemInContainers(itemId, subType) -> Item or nil
    g_lua.exposeSingletonMethod("g_game", "findItemInContainers", &Game::findItemInContainers, &g_game);
    // g_game.countItemInContainers(itemId, subType) -> uint16
    g_lua.exposeSingletonMethod("g_game", "countItemInContainers", &Game::countItemInContainers, &g_game);
    // g_game.open(item, previous) -> int
    g_lua.exposeSingletonMethod("g_game", "open", &Game::open, &g_game);
    // g_game.openParent(container)
    g_lua.exposeSingletonMethod("g_game", "openParent", &Game::openParent, &g_game);
    // g_game.close(container)
    g_lua.exposeSingletonMethod("g_game", "close", &Game::close, &g_game);
    // g_game.refreshContainer(container)
    g_lua.exposeSingletonMethod("g_game", "refreshContainer", &Game::refreshContainer, &g_game);
    // g_game.attack(creature)
    g_lua.exposeSingletonMethod("g_game", "attack", &Game::attack, &g_game);
    // g_game.cancelAttack()
    g_lua.exposeSingletonMethod("g_game", "cancelAttack", &Game::cancelAttack, &g_game);
    // g_game.follow(creature)
    g_lua.exposeSingletonMethod("g_game", "follow", &Game::follow, &g_game);
    // g_game.cancelFollow()
    g_lua.exposeSingletonMethod("g_game", "cancelFollow", &Game::cancelFollow, &g_game);
    // g_game.cancelAttackAndFollow()
    g_lua.exposeSingletonMethod("g_game", "cancelAttackAndFollow", &Game::cancelAttackAndFollow, &g_game);
    // g_game.talk(text)
    g_lua.exposeSingletonMethod("g_game", "talk", &Game::talk, &g_game);
    // g_game.sendSpell(spellId, flag)
    g_lua.exposeSingletonMethod("g_game", "sendSpell", &Game::sendSpell, &g_game);
    // g_game.sendSpellWithParam(spellId, parameter, flag)
    g_lua.exposeSingletonMethod("g_game", "sendSpellWithParam", &Game::sendSpellWithParam, &g_game);
    // g_game.talkChannel(mode, channelId, text)
    g_lua.exposeSingletonMethod("g_game", "talkChannel", &Game::talkChannel, &g_game);
    // g_game.talkPrivate(mode, receiver, text)
    g_lua.exposeSingletonMethod("g_game", "talkPrivate", &Game::talkPrivate, &g_game);
    // g_game.openPrivateChannel(name)
    g_lua.exposeSingletonMethod("g_game", "openPrivateChannel", &Game::openPrivateChannel, &g_game);
    // g_game.requestChannels()
    g_lua.exposeSingletonMethod("g_game", "requestChannels", &Game::requestChannels, &g_game);
    // g_game.joinChannel(channelId)
    g_lua.exposeSingletonMethod("g_game", "joinChannel", &Game::joinChannel, &g_game);
    // g_game.leaveChannel(channelId)
    g_lua.exposeSingletonMethod("g_game", "leaveChannel", &Game::leaveChannel, &g_game);
    // g_game.answerNpcDialog(first, second, third, text)
    g_lua.exposeSingletonMethod("g_game", "answerNpcDialog", &Game::answerNpcDialog, &g_game);
    // g_game.openOwnChannel()
    g_lua.exposeSingletonMethod("g_game", "openOwnChannel", &Game::openOwnChannel, &g_game);
    // g_game.inviteToOwnChannel(name)
    g_lua.exposeSingletonMethod("g_game", "inviteToOwnChannel", &Game::inviteToOwnChannel, &g_game);
    // g_game.excludeFromOwnChannel(name)
    g_lua.exposeSingletonMethod("g_game", "excludeFromOwnChannel", &Game::excludeFromOwnChannel, &g_game);
    // g_game.partyInvite(creatureId)
    g_lua.exposeSingletonMethod("g_game", "partyInvite", &Game::partyInvite, &g_game);
    // g_game.partyJoin(creatureId)
    g_lua.exposeSingletonMethod("g_game", "partyJoin", &Game::partyJoin, &g_game);
    // g_game.partySearchLastId()
    g_lua.exposeSingletonMethod("g_game", "partySearchLastId", &Game::partySearchLastId, &g_game);
    // g_game.partySearchList(flag)
    g_lua.exposeSingletonMethod("g_game", "partySearchList", &Game::partySearchList, &g_game);
    // g_game.partySearchAskPlayer(flag, text)
    g_lua.exposeSingletonMethod("g_game", "partySearchAskPlayer", &Game::partySearchAskPlayer, &g_game);
    // g_game.partySearch(flag, text)
    g_lua.exposeSingletonMethod("g_game", "partySearch", &Game::partySearch, &g_game);
    // g_game.eventSearchLastId()
    g_lua.exposeSingletonMethod("g_game", "eventSearchLastId", &Game::eventSearchLastId, &g_game);
    // g_game.eventDefTraining(start)
    g_lua.exposeSingletonMethod("g_game", "eventDefTraining", &Game::eventDefTraining, &g_game);
    // g_game.acceptInvitation(first, second, value)
    g_lua.exposeSingletonMethod("g_game", "acceptInvitation", &Game::acceptInvitation, &g_game);
    // g_game.partyRevokeInvitation(creatureId)
    g_lua.exposeSingletonMethod("g_game", "partyRevokeInvitation", &Game::partyRevokeInvitation, &g_game);
    // g_game.partyPassLeadership(creatureId)
    g_lua.exposeSingletonMethod("g_game", "partyPassLeadership", &Game::partyPassLeadership, &g_game);
    // g_game.partyLeave()
    g_lua.exposeSingletonMethod("g_game", "partyLeave", &Game::partyLeave, &g_game);
    // g_game.partyShareExperience(active)
    g_lua.exposeSingletonMethod("g_game", "partyShareExperience", &Game::partyShareExperience, &g_game);
    // g_game.requestOutfit()
    g_lua.exposeSingletonMethod("g_game", "requestOutfit", &Game::requestOutfit, &g_game);
    // g_game.changeOutfit(outfit, flag)
    g_lua.exposeSingletonMethod("g_game", "changeOutfit", &Game::changeOutfit, &g_game);
    // g_game.changeSpellSkin(spell, skin)
    g_lua.exposeSingletonMethod("g_game", "changeSpellSkin", &Game::changeSpellSkin, &g_game);
    // g_game.changeTobbleSkin(skin)
    g_lua.exposeSingletonMethod("g_game", "changeTobbleSkin", &Game::changeTobbleSkin, &g_game);
    // g_game.changeGossamSkin(skin)
    g_lua.exposeSingletonMethod("g_game", "changeGossamSkin", &Game::changeGossamSkin, &g_game);
    // g_game.addVip(name)
    g_lua.exposeSingletonMethod("g_game", "addVip", &Game::addVip, &g_game);
    // g_game.removeVip(id)
    g_lua.exposeSingletonMethod("g_game", "removeVip", &Game::removeVip, &g_game);
    // g_game.editVip(id, description, iconId, notifyLogin)
    g_lua.exposeSingletonMethod("g_game", "editVip", &Game::editVip, &g_game);
    // g_game.setChaseMode(mode)
    g_lua.exposeSingletonMethod("g_game", "setChaseMode", &Game::setChaseMode, &g_game);
    // g_game.setFightMode(mode)
    g_lua.exposeSingletonMethod("g_game", "setFightMode", &Game::setFightMode, &g_game);
    // g_game.setPVPMode(mode)
    g_lua.exposeSingletonMethod("g_game", "setPVPMode", &Game::setPVPMode, &g_game);
    // g_game.setSafeFight(on)
    g_lua.exposeSingletonMethod("g_game", "setSafeFight", &Game::setSafeFight, &g_game);
    // g_game.getChaseMode() -> Kzn
    g_lua.exposeSingletonMethod("g_game", "getChaseMode", &Game::getChaseMode, &g_game);
    // g_game.getFightMode() -> Kzn
    g_lua.exposeSingletonMethod("g_game", "getFightMode", &Game::getFightMode, &g_game);
    // g_game.getPVPMode() -> Kzn
    g_lua.exposeSingletonMethod("g_game", "getPVPMode", &Game::getPVPMode, &g_game);
    // g_game.getUnjustifiedPoints() -> { killsDay, killsDayRemaining, ... skullTime }
    g_lua.exposeSingletonMethod("g_game", "getUnjustifiedPoints", &Game::getUnjustifiedPoints, &g_game);
    // g_game.getOpenPvpSituations() -> int
    g_lua.exposeSingletonMethod("g_game", "getOpenPvpSituations", &Game::getOpenPvpSituations, &g_game);
    // g_game.isSafeFight() -> bool
    g_lua.exposeSingletonMethod("g_game", "isSafeFight", &Game::isSafeFight, &g_game);
    // g_game.inspectNpcTrade(item)
    g_lua.exposeSingletonMethod("g_game", "inspectNpcTrade", &Game::inspectNpcTrade, &g_game);
    // g_game.buyItem(item, amount, ignoreCapacity, buyWithBackpack)
    g_lua.exposeSingletonMethod("g_game", "buyItem", &Game::buyItem, &g_game);
    // g_game.sellItem(item, amount, ignoreEquipped)
    g_lua.exposeSingletonMethod("g_game", "sellItem", &Game::sellItem, &g_game);
    // g_game.closeNpcTrade()
    g_lua.exposeSingletonMethod("g_game", "closeNpcTrade", &Game::closeNpcTrade, &g_game);
    // g_game.requestTrade(item, creature)
    g_lua.exposeSingletonMethod("g_game", "requestTrade", &Game::requestTrade, &g_game);
    // g_game.inspectTrade(counterOffer, index)
    g_lua.exposeSingletonMethod("g_game", "inspectTrade", &Game::inspectTrade, &g_game);
    // g_game.acceptTrade()
    g_lua.exposeSingletonMethod("g_game", "acceptTrade", &Game::acceptTrade, &g_game);
    // g_game.rejectTrade()
    g_lua.exposeSingletonMethod("g_game", "rejectTrade", &Game::rejectTrade, &g_game);
    // g_game.openRuleViolation(reporter)
    g_lua.exposeSingletonMethod("g_game", "openRuleViolation", &Game::openRuleViolation, &g_game);
    // g_game.closeRuleViolation(reporter)
    g_lua.exposeSingletonMethod("g_game", "closeRuleViolation", &Game::closeRuleViolation, &g_game);
    // g_game.cancelRuleViolation()
    g_lua.exposeSingletonMethod("g_game", "cancelRuleViolation", &Game::cancelRuleViolation, &g_game);
    // g_game.reportBug(comment)
    g_lua.exposeSingletonMethod("g_game", "reportBug", &Game::reportBug, &g_game);
    // g_game.reportRuleViolation(target, reason, action, comment, statement, statementId, ipBanishment)
    g_lua.exposeSingletonMethod("g_game", "reportRuleViolation", &Game::reportRuleViolation, &g_game);
    // g_game.debugReport(a, b, c, d)
    g_lua.exposeSingletonMethod("g_game", "debugReport", &Game::debugReport, &g_game);
    // g_game.editText(id, text)
    g_lua.exposeSingletonMethod("g_game", "editText", &Game::editText, &g_game);
    // g_game.editList(id, doorId, text)
    g_lua.exposeSingletonMethod("g_game", "editList", &Game::editList, &g_game);
    // g_game.requestQuestLog(value)
    g_lua.exposeSingletonMethod("g_game", "requestQuestLog", &Game::requestQuestLog, &g_game);
    // g_game.equipItem(item)
    g_lua.exposeSingletonMethod("g_game", "equipItem", &Game::equipItem, &g_game);
    // g_game.mount(mounted)
    g_lua.exposeSingletonMethod("g_game", "mount", &Game::mount, &g_game);
    // g_game.requestItemInfo(item, index)
    g_lua.exposeSingletonMethod("g_game", "requestItemInfo", &Game::requestItemInfo, &g_game);
    // g_game.ping()
    g_lua.exposeSingletonMethod("g_game", "ping", &Game::ping, &g_game);
    // g_game.setPingDelay(delay)
    g_lua.exposeSingletonMethod("g_game", "setPingDelay", &Game::setPingDelay, &g_game);
    // g_game.changeMapAwareRange(xrange, yrange)
    g_lua.exposeSingletonMethod("g_game", "changeMapAwareRange", &Game::changeMapAwareRange, &g_game);
    // g_game.canPerformGameAction() -> bool
    g_lua.exposeSingletonMethod("g_game", "canPerformGameAction", &Game::canPerformGameAction, &g_game);
    // g_game.getAccountType() -> uint8
    g_lua.exposeSingletonMethod("g_game", "getAccountType", &Game::getAccountType, &g_game);
    // g_game.isOnline() -> bool
    g_lua.exposeSingletonMethod("g_game", "isOnline", &Game::isOnline, &g_game);
    // g_game.isLogging() -> bool
    g_lua.exposeSingletonMethod("g_game", "isLogging", &Game::isLogging, &g_game);
    // g_game.isDead() -> bool
    g_lua.exposeSingletonMethod("g_game", "isDead", &Game::isDead, &g_game);
    // g_game.isAttacking() -> bool
    g_lua.exposeSingletonMethod("g_game", "isAttacking", &Game::isAttacking, &g_game);
    // g_game.isFollowing() -> bool
    g_lua.exposeSingletonMethod("g_game", "isFollowing", &Game::isFollowing, &g_game);
    // g_game.isConnectionOk() -> bool
    g_lua.exposeSingletonMethod("g_game", "isConnectionOk", &Game::isConnectionOk, &g_game);
    // g_game.isRemoteView() -> bool
    g_lua.exposeSingletonMethod("g_game", "isRemoteView", &Game::isRemoteView, &g_game);
    // g_game.getPing() -> int
    g_lua.exposeSingletonMethod("g_game", "getPing", &Game::getPing, &g_game);
    // g_game.getContainer(id) -> Container or nil
    g_lua.exposeSingletonMethod("g_game", "getContainer", &Game::getContainer, &g_game);
    // g_game.getContainers() -> { [id] = Container }
    g_lua.exposeSingletonMethod("g_game", "getContainers", &Game::getContainers, &g_game);
    // g_game.getVips() -> { [id] = { name, status, description, iconId, notifyLogin } }
    g_lua.exposeSingletonMethod("g_game", "getVips", &Game::getVips, &g_game);
    // g_game.getAttackingCreature() -> Creature or nil
    g_lua.exposeSingletonMethod("g_game", "getAttackingCreature", &Game::getAttackingCreature, &g_game);
    // g_game.getFollowingCreature() -> Creature or nil
    g_lua.exposeSingletonMethod("g_game", "getFollowingCreature", &Game::getFollowingCreature, &g_game);
    // g_game.getWorldPvPMode() -> Kzn
    g_lua.exposeSingletonMethod("g_game", "getWorldPvPMode", &Game::getWorldPvPMode, &g_game);
    // g_game.getServerBeat() -> int
    g_lua.exposeSingletonMethod("g_game", "getServerBeat", &Game::getServerBeat, &g_game);
    // g_game.getLocalPlayer() -> LocalPlayer or nil
    g_lua.exposeSingletonMethod("g_game", "getLocalPlayer", &Game::getLocalPlayer, &g_game);
    // g_game.getProtocolGame() -> ProtocolGame or nil
    g_lua.exposeSingletonMethod("g_game", "getProtocolGame", &Game::getProtocolGame, &g_game);
    // g_game.getProtocolVersion() -> int
    g_lua.exposeSingletonMethod("g_game", "getProtocolVersion", &Game::getProtocolVersion, &g_game);
    // g_game.setProtocolVersion(version)
    g_lua.exposeSingletonMethod("g_game", "setProtocolVersion", &Game::setProtocolVersion, &g_game);
    // g_game.getClientVersion() -> int
    g_lua.exposeSingletonMethod("g_game", "getClientVersion", &Game::getClientVersion, &g_game);
    // g_game.setClientVersion(version)
    g_lua.exposeSingletonMethod("g_game", "setClientVersion", &Game::setClientVersion, &g_game);
    // g_game.setCustomOs(os)
    g_lua.exposeSingletonMethod("g_game", "setCustomOs", &Game::setCustomOs, &g_game);
    // g_game.getOs() -> int
    g_lua.exposeSingletonMethod("g_game", "getOs", &Game::getOs, &g_game);
    // g_game.setClientSignature(signature)
    g_lua.exposeSingletonMethod("g_game", "setClientSignature", &Game::setClientSignature, &g_game);
    // g_game.getClientSignature() -> string
    g_lua.exposeSingletonMethod("g_game", "getClientSignature", &Game::getClientSignature, &g_game);
    // g_game.getCharacterName() -> string
    g_lua.exposeSingletonMethod("g_game", "getCharacterName", &Game::getCharacterName, &g_game);
    // g_game.getWorldName() -> string
    g_lua.exposeSingletonMethod("g_game", "getWorldName", &Game::getWorldName, &g_game);
    // g_game.getGMActions() -> vector of uint8
    g_lua.exposeSingletonMethod("g_game", "getGMActions", &Game::getGMActions, &g_game);
    // g_game.getFeature(feature) -> bool
    g_lua.exposeSingletonMethod("g_game", "getFeature", &Game::getFeature, &g_game);
    // g_game.setFeature(feature, true)
    g_lua.exposeSingletonMethod("g_game", "setFeature", &Game::setFeature, &g_game);
    // g_game.getLanguage() -> Kzn
    g_lua.exposeSingletonMethod("g_game", "getLanguage", &Game::getLanguage, &g_game);
    // g_game.setLanguage(language)
    g_lua.exposeSingletonMethod("g_game", "setLanguage", &Game::setLanguage, &g_game);
    // g_game.enableFeature(feature)
    g_lua.exposeSingletonMethod("g_game", "enableFeature", &Game::enableFeature, &g_game);
    // g_game.disableFeature(feature)
    g_lua.exposeSingletonMethod("g_game", "disableFeature", &Game::disableFeature, &g_game);
    // g_game.isGM() -> bool
    g_lua.exposeSingletonMethod("g_game", "isGM", &Game::isGM, &g_game);
    // g_game.answerModalDialog(dialogId, button, choice, value, text)
    g_lua.exposeSingletonMethod("g_game", "answerModalDialog", &Game::answerModalDialog, &g_game);
    // g_game.browseField(position)
    g_lua.exposeSingletonMethod("g_game", "browseField", &Game::browseField, &g_game);
    // g_game.seekInContainer(containerId, index)
    g_lua.exposeSingletonMethod("g_game", "seekInContainer", &Game::seekInContainer, &g_game);
    // g_game.getLastWalkDir() -> Kzn
    g_lua.exposeSingletonMethod("g_game", "getLastWalkDir", &Game::getLastWalkDir, &g_game);
    // g_game.buyStoreOffer(offerId, productType, name)
    g_lua.exposeSingletonMethod("g_game", "buyStoreOffer", &Game::buyStoreOffer, &g_game);
    // g_game.requestTransactionHistory(page, entriesPerPage)
    g_lua.exposeSingletonMethod("g_game", "requestTransactionHistory", &Game::requestTransactionHistory, &g_game);
    // g_game.requestStoreOffers(category)
    g_lua.exposeSingletonMethod("g_game", "requestStoreOffers", &Game::requestStoreOffers, &g_game);
    // g_game.openStore()
    g_lua.exposeSingletonMethod("g_game", "openStore", &Game::openStore, &g_game);
    // g_game.transferCoins(receiver, amount)
    g_lua.exposeSingletonMethod("g_game", "transferCoins", &Game::transferCoins, &g_game);
    // g_game.openTransactionHistory(entriesPerPage)
    g_lua.exposeSingletonMethod("g_game", "openTransactionHistory", &Game::openTransactionHistory, &g_game);
    // g_game.closeDefTrainingWindow(value)
    g_lua.exposeSingletonMethod("g_game", "closeDefTrainingWindow", &Game::closeDefTrainingWindow, &g_game);
    // g_game.isDefWindowOpen() -> bool
    g_lua.exposeSingletonMethod("g_game", "isDefWindowOpen", &Game::isDefWindowOpen, &g_game);
    // g_game.setDefWindowOpen(open)
    g_lua.exposeSingletonMethod("g_game", "setDefWindowOpen", &Game::setDefWindowOpen, &g_game);
    // g_game.defenseSkillRequest(value)
    g_lua.exposeSingletonMethod("g_game", "defenseSkillRequest", &Game::defenseSkillRequest, &g_game);
    // g_game.newTicketInfo(a, b, c, d)
    g_lua.exposeSingletonMethod("g_game", "newTicketInfo", &Game::newTicketInfo, &g_game);
    // g_game.newTicketMessageInfo(ticketId, a, b)
    g_lua.exposeSingletonMethod("g_game", "newTicketMessageInfo", &Game::newTicketMessageInfo, &g_game);
    // g_game.closeTicket(ticketId)
    g_lua.exposeSingletonMethod("g_game", "closeTicket", &Game::closeTicket, &g_game);
    // g_game.openTicket(ticketId)
    g_lua.exposeSingletonMethod("g_game", "openTicket", &Game::openTicket, &g_game);
    // g_game.markTicket(ticketId, mark)
    g_lua.exposeSingletonMethod("g_game", "markTicket", &Game::markTicket, &g_game);
    // g_game.ticketsListRequest(value)
    g_lua.exposeSingletonMethod("g_game", "ticketsListRequest", &Game::ticketsListRequest, &g_game);
    // g_game.messagesListRequest(ticketId)
    g_lua.exposeSingletonMethod("g_game", "messagesListRequest", &Game::messagesListRequest, &g_game);
    // g_game.getSkivane() -> bool
    g_lua.exposeSingletonMethod("g_game", "getSkivane", &Game::getSkivane, &g_game);
    // g_game.setSkivane(on)
    g_lua.exposeSingletonMethod("g_game", "setSkivane", &Game::setSkivane, &g_game);
    // g_game.removePlayerFromParty(playerId)
    g_lua.exposeSingletonMethod("g_game", "removePlayerFromParty", &Game::removePlayerFromParty, &g_game);
    // g_game.sendPartyHealingInfo(value)
    g_lua.exposeSingletonMethod("g_game", "sendPartyHealingInfo", &Game::sendPartyHealingInfo, &g_game);
    // g_game.requestNormalItemTooltip(item)
    g_lua.exposeSingletonMethod("g_game", "requestNormalItemTooltip", &Game::requestNormalItemTooltip, &g_game);
    // g_game.requestPlayerTradeItemTooltip(item, flag, value)
    g_lua.exposeSingletonMethod("g_game", "requestPlayerTradeItemTooltip", &Game::requestPlayerTradeItemTooltip, &g_game);
    // g_game.requestNpcTradeItemTooltip(item)
    g_lua.exposeSingletonMethod("g_game", "requestNpcTradeItemTooltip", &Game::requestNpcTradeItemTooltip, &g_game);
    // g_game.requestRawItemTooltip(item)
    g_lua.exposeSingletonMethod("g_game", "requestRawItemTooltip", &Game::requestRawItemTooltip, &g_game);
    // g_game.requestItemDamage(kind, item)
    g_lua.exposeSingletonMethod("g_game", "requestItemDamage", &Game::requestItemDamage, &g_game);
    // g_game.sendSmsCheckCode(code)
    g_lua.exposeSingletonMethod("g_game", "sendSmsCheckCode", &Game::sendSmsCheckCode, &g_game);
    // g_game.previewSpell(words, flag)
    g_lua.exposeSingletonMethod("g_game", "previewSpell", &Game::previewSpell, &g_game);
    // g_game.requestInGameShopPurchase(first, second)
    g_lua.exposeSingletonMethod("g_game", "requestInGameShopPurchase", &Game::requestInGameShopPurchase, &g_game);
    // g_game.requestInGameShopInfo()
    g_lua.exposeSingletonMethod("g_game", "requestInGameShopInfo", &Game::requestInGameShopInfo, &g_game);
    // g_game.sendTutorialLanguage(language)
    g_lua.exposeSingletonMethod("g_game", "sendTutorialLanguage", &Game::sendTutorialLanguage, &g_game);
    // g_game.eventSign(flag)
    g_lua.exposeSingletonMethod("g_game", "eventSign", &Game::eventSign, &g_game);
    // g_game.sendDynamicSpellLoading(text, first, second, list)
    g_lua.exposeSingletonMethod("g_game", "sendDynamicSpellLoading", &Game::sendDynamicSpellLoading, &g_game);
    // g_game.talkToNpc(creature)
    g_lua.exposeSingletonMethod("g_game", "talkToNpc", &Game::talkToNpc, &g_game);
    // g_game.cancelChanneling()
    g_lua.exposeSingletonMethod("g_game", "cancelChanneling", &Game::cancelChanneling, &g_game);
    // g_game.questChestReward(first, second)
    g_lua.exposeSingletonMethod("g_game", "questChestReward", &Game::questChestReward, &g_game);
    // g_game.playerFarewell()
    g_lua.exposeSingletonMethod("g_game", "playerFarewell", &Game::playerFarewell, &g_game);
    // g_game.requestMervikLog()
    g_lua.exposeSingletonMethod("g_game", "requestMervikLog", &Game::requestMervikLog, &g_game);
    // g_game.doSkivene(position)
    g_lua.exposeSingletonMethod("g_game", "doSkivene", &Game::doSkivene, &g_game);
    // g_game.setInCutScene(inCutScene)
    g_lua.exposeSingletonMethod("g_game", "setInCutScene", &Game::setInCutScene, &g_game);
    // g_game.isInCutScene() -> bool
    g_lua.exposeSingletonMethod("g_game", "isInCutScene", &Game::isInCutScene, &g_game);
    // g_game.findEmptyContainerId() -> int
    g_lua.exposeSingletonMethod("g_game", "findEmptyContainerId", &Game::findEmptyContainerId, &g_game);
    // g_game.setPartySize(size)
    g_lua.exposeSingletonMethod("g_game", "setPartySize", &Game::setPartySize, &g_game);
    // g_game.setQuestArrow(pos)
    g_lua.exposeSingletonMethod("g_game", "setQuestArrow", &Game::setQuestArrow, &g_game);
    // g_game.getQuestArrow() -> Position or nil
    luabinder::exposeTableFunction("g_game", "getQuestArrow", &questArrow);
    // g_game.clearQuestArrow()
    g_lua.exposeSingletonMethod("g_game", "clearQuestArrow", &Game::clearQuestArrow, &g_game);
    // g_game.setMarkedQuestItems(ids)
    g_lua.exposeSingletonMethod("g_game", "setMarkedQuestItems", &Game::setMarkedQuestItems, &g_game);
    // g_game.setMarkedQuestMonsters(names)
    g_lua.exposeSingletonMethod("g_game", "setMarkedQuestMonsters", &Game::setMarkedQuestMonsters, &g_game);
    // g_game.getMsOnline() -> uint32
    g_lua.exposeSingletonMethod("g_game", "getMsOnline", &Game::getMsOnline, &g_game);
    // g_game.setRightClickPickup(pickup)
    g_lua.exposeSingletonMethod("g_game", "setRightClickPickup", &Game::setRightClickPickup, &g_game);
    // g_game.setDisplayOtherDamage(display)
    g_lua.exposeSingletonMethod("g_game", "setDisplayOtherDamage", &Game::setDisplayOtherDamage, &g_game);
    // g_game.getDisplayOtherDamage() -> bool
    g_lua.exposeSingletonMethod("g_game", "getDisplayOtherDamage", &Game::getDisplayOtherDamage, &g_game);
    // g_game.setDisplayOtherHeal(display)
    g_lua.exposeSingletonMethod("g_game", "setDisplayOtherHeal", &Game::setDisplayOtherHeal, &g_game);
    // g_game.getDisplayOtherHeal() -> bool
    g_lua.exposeSingletonMethod("g_game", "getDisplayOtherHeal", &Game::getDisplayOtherHeal, &g_game);
}
