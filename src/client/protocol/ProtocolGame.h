#pragma once

#include "framework/util/Color.h"
#include "framework/net/Protocol.h"

#include "client/objects/Creature.h"
#include "client/objects/Effect.h"
#include "client/objects/Item.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Outfit.h"
#include "client/objects/Position.h"
#include "client/objects/Thing.h"
#include "client/protocol/ReplayTimelineEvent.h"

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class ProtocolGame;
using ProtocolGamePtr = stdext::shared_object_ptr<ProtocolGame>;

// The client end of the game-server connection: the game login, the receive path that splits
// each deciphered message into opcode-tagged server messages, their readers and handlers, and
// one sender per client message. The handlers are spread by topic over ProtocolGameParse*.cpp,
// the senders are in ProtocolGameSend.cpp; each carries its wire layout beside it.
//
// A message that ends too early ends the rest of the received message; every other problem is
// logged and reading goes on.
class ProtocolGame : public Protocol {
public:
    ProtocolGame();
    ~ProtocolGame() override;
    static ProtocolGamePtr create();

    // Keeps the credentials only until the login packet is built, then connects.
    void login(const std::string& accountName, const std::string& accountPassword, const std::string& host, uint16_t port,
        const std::string& characterName, const std::string& authenticatorToken, const std::string& sessionKey, uint16_t loginExtra = 0);

    void onConnect() override;
    void onRecv(const InputMessagePtr& inputMessage) override;
    void onError(const boost::system::error_code& error) override;

    // Every server message of the message, each beginning with its opcode.
    void parseMessage(const InputMessagePtr& msg);

    // Readers shared by the handlers; each advances the read position.
    Position getPosition(const InputMessagePtr& msg);
    Outfit getOutfit(const InputMessagePtr& msg);
    ThingPtr getThing(const InputMessagePtr& msg);
    ThingPtr getMappedThing(const InputMessagePtr& msg);
    // marker 0: read it from the message.
    CreaturePtr getCreature(const InputMessagePtr& msg, int marker = 0);
    // id 0: read it from the message.
    ItemPtr getItem(const InputMessagePtr& msg, int id = 0, bool asLootItem = false);
    ThingPtr getStaticText(const InputMessagePtr& msg, int marker);
    void setMapDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height);
    int setFloorDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height, int offset, int skip);
    int setTileDescription(const InputMessagePtr& msg, Position position);

    // Senders (ProtocolGameSend.cpp).
    void sendLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom);
    void sendLogout();
    void sendExtendedOpcode(uint8_t opcode, const std::string& buffer);
    void sendAutoWalk(const std::vector<Kzn::Direction>& path);
    void sendMove(const Position& fromPos, int thingId, int stackPos, const Position& toPos, int count);
    void sendBuyItem(int itemId, int subType, uint32_t amount, uint8_t second, uint8_t third);
    void sendSellItem(int itemId, int subType, uint32_t amount, uint8_t second);
    void sendRequestTrade(const Position& pos, int thingId, int stackPos, uint32_t creatureId);
    void sendSetLock(uint8_t first, const Position& pos, int thingId, int stackPos, uint8_t third);
    void sendUseItem(
        const Position& position, int itemId, int stackPos, int index, uint8_t rightClickPickup, const std::string& text, uint8_t last);
    void sendUseItemWith(const Position& fromPos, int itemId, int fromStackPos, const Position& toPos, int toThingId, int toStackPos,
        uint8_t value, const std::string& text, uint8_t last);
    void sendUseOnCreature(const Position& pos, int thingId, uint32_t creatureId, uint8_t last);
    void sendEditList(uint32_t id, uint8_t doorId, const std::string& text);
    void sendLookItem(int itemId, int count);
    void sendSpellPreview(const std::string& words, uint8_t flag);
    void sendTalk(uint8_t mode, int channelId, const std::string& receiver, const std::string& message);
    void sendAnswerNpcDialog(uint32_t first, uint8_t second, uint32_t third, const std::string& text);
    void sendChangeFightModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode);
    void sendPartySearchList(uint8_t value);
    void sendChangeSpellSkin(uint16_t spell, uint32_t skin);
    void sendChangeTobbleSkin(uint32_t skin);
    void sendChangeGossamSkin(uint32_t skin);
    void sendDynamicSpellLoading(const std::string& name, uint32_t first, uint32_t second, const std::vector<std::string>& list);
    void sendRequestItemDamage(uint8_t kind, const Position& pos, int itemId, int stackPos);
    // type 0 normal (position of the item), 1 player trade, 2 NPC trade, 4 raw.
    void sendItemTooltipRequest(const ItemPtr& item, int type, int flag, int value);
    void sendAttack(uint32_t creatureId, uint32_t seq);
    void sendFollow(uint32_t creatureId, uint32_t seq);
    void sendCancelAttackAndFollow();
    void sendChangeOutfit(const Outfit& outfit, uint8_t value);
    void sendEditVip(uint32_t playerId, const std::string& description, uint32_t icon, uint8_t notify);
    void sendRuleViolationReport(const std::string& name, uint8_t reason, uint8_t action, const std::string& comment,
        const std::string& statement, uint16_t statementId, uint8_t ipBanishment);
    void sendRequestItemInfo(int itemId, uint8_t second, uint8_t third);
    void sendAnswerModalDialog(uint32_t dialogId, uint8_t button, uint32_t choice, uint16_t value, const std::string& text);
    void sendBuyStoreOffer(uint32_t offerId, uint8_t productType, const std::string& name);
    void sendRequestTransactionHistory(uint16_t page, uint32_t entriesPerPage);
    void sendNewTicket(const std::string& a, const std::string& b, const std::string& c, const std::string& d);
    void sendTicketMessage(uint32_t ticketId, uint8_t status, const std::string& a, const std::string& b);
    void sendMarkTicket(uint32_t ticketId, uint8_t mark);
    void sendTicketMessagesRequest(uint32_t ticketId);

    void addPosition(const OutputMessagePtr& msg, const Position& position);
    void addOutfit(const OutputMessagePtr& msg, const Outfit& outfit);
    // The light a texture effect gives its creature: white, or the effect's own colour.
    static Light textureEffectLight(uint16_t effectId);

    bool isMapKnown() const { return m_mapKnown; }
    bool isGameStartProcessed() const { return m_gameStartProcessed; }
    // Whether the server refused the login with a message (20).
    bool hasLoginError() const { return m_loginError; }
    void enableExtendedOpcodes(bool enabled) { m_extendedOpcodesEnabled = enabled; }
    bool isExtendedOpcodesEnabled() const { return m_extendedOpcodesEnabled; }
    void setReplayMode(bool replay) { m_replayMode = replay; }
    bool isReplayMode() const { return m_replayMode; }
    void setReplayPreloading(bool preloading) { m_replayPreloading = preloading; }
    bool isReplayPreloading() const { return m_replayPreloading; }
    // Let go without a disconnect (the client's shut-down): the connection's callbacks, which
    // hold this protocol, are dropped, so the protocol, its connection and its local player go
    // with their last outside reference even while a read still waits.
    void abandon();
    // Whether a password, an authenticator token or a session key is still held.
    bool holdsSecrets() const;
    // Taken from the session on connect; a replay or a test hands it in.
    void setLocalPlayer(const LocalPlayerPtr& player) { m_localPlayer = player; }
    const LocalPlayerPtr& getLocalPlayer() const { return m_localPlayer; }

private:
    using Handler = void (ProtocolGame::*)(const InputMessagePtr&);
    struct OpcodeTable;
    static const OpcodeTable& opcodeTable();

    // Session, map and creature messages handled inline (ProtocolGame.cpp,
    // ProtocolGameParseMap.cpp, ProtocolGameParseCreatures.cpp).
    void parsePendingGame(const InputMessagePtr& msg);
    void parseUpdateNeeded(const InputMessagePtr& msg);
    void parseLoginError(const InputMessagePtr& msg);
    void parseLoginAdvice(const InputMessagePtr& msg);
    void parseLoginWait(const InputMessagePtr& msg);
    void parseLoginToken(const InputMessagePtr& msg);
    void parsePingA(const InputMessagePtr& msg);
    void parsePingB(const InputMessagePtr& msg);
    void parsePing();
    void parsePingBack();
    void parseChallenge(const InputMessagePtr& msg);
    void parseDeath(const InputMessagePtr& msg);
    void parseDefTrainingStart(const InputMessagePtr& msg);
    void parseMapDescription(const InputMessagePtr& msg);
    void parseMapMoveNorth(const InputMessagePtr& msg);
    void parseMapMoveEast(const InputMessagePtr& msg);
    void parseMapMoveSouth(const InputMessagePtr& msg);
    void parseMapMoveWest(const InputMessagePtr& msg);
    void parseMapMove(const InputMessagePtr& msg, int dx, int dy);
    void parseUpdateTile(const InputMessagePtr& msg);
    void parseTileAddThing(const InputMessagePtr& msg);
    void parseTileTransformThing(const InputMessagePtr& msg);
    void parseTileRemoveThing(const InputMessagePtr& msg);
    void parseCreatureMove(const InputMessagePtr& msg);
    void parseMapShader(const InputMessagePtr& msg);
    void parseWorldLight(const InputMessagePtr& msg);
    void parseFloorChangeUp(const InputMessagePtr& msg);
    void parseCreatureBarrier(const InputMessagePtr& msg);
    void parseCreatureIcon(const InputMessagePtr& msg);
    void parseCreatureHealth(const InputMessagePtr& msg);
    void parseCreatureOutfit(const InputMessagePtr& msg);
    void parseCreatureHealthBar(const InputMessagePtr& msg);
    void parseCreatureName(const InputMessagePtr& msg);
    void parseCreatureEnergy(const InputMessagePtr& msg);
    void parseCancelTarget(const InputMessagePtr& msg);

    // Effects, missiles, rising texts and the combat-stack auras (ProtocolGameParseEffects.cpp).
    void parseMagicEffect(const InputMessagePtr& msg);
    void parseAnimatedText(const InputMessagePtr& msg);
    void parseDistanceMissile(const InputMessagePtr& msg);
    void parseCombatStacks(const InputMessagePtr& msg);
    // One property of a known creature each (ProtocolGameParseCreatureStates.cpp).
    void parseCreatureLight(const InputMessagePtr& msg);
    void parseCreatureSpeed(const InputMessagePtr& msg);
    void parseCreatureSkulls(const InputMessagePtr& msg);
    void parseCreatureShields(const InputMessagePtr& msg);
    void parseCreatureUnpass(const InputMessagePtr& msg);
    void parseCreaturePartyId(const InputMessagePtr& msg);
    void parsePlayerHelpers(const InputMessagePtr& msg);
    void parseCreaturePvpRank(const InputMessagePtr& msg);
    void parseCreatureMark(const InputMessagePtr& msg);
    void parseCreatureInPartyLevel(const InputMessagePtr& msg);
    void parseCreatureShader(const InputMessagePtr& msg);
    void parseCreaturePathMove(const InputMessagePtr& msg);
    void parseTrappers(const InputMessagePtr& msg);
    void parseCreatureValue(const InputMessagePtr& msg);
    // How a known creature looks and is marked (ProtocolGameParseCreatureLooks.cpp).
    void parseMovementStepsBar(const InputMessagePtr& msg);
    void parseAttackingCreature(const InputMessagePtr& msg);
    void parseCreatureDisconnected(const InputMessagePtr& msg);
    void parseCreatureColorShader(const InputMessagePtr& msg);
    void parseCreatureProgressBar(const InputMessagePtr& msg);
    void parseCreatureTextureEffect(const InputMessagePtr& msg);
    void parseCreaturesMark(const InputMessagePtr& msg);
    void parseCreatureNameFont(const InputMessagePtr& msg);
    void parseLevelTextLock(const InputMessagePtr& msg);
    // Extended opcode, aware range, remote viewing and floor change down
    // (ProtocolGameParseView.cpp).
    void parseExtendedOpcode(const InputMessagePtr& msg);
    void parseMapChangeAwareRange(const InputMessagePtr& msg);
    void parseRemoteViewing(const InputMessagePtr& msg);
    void parseFloorChangeDown(const InputMessagePtr& msg);

    // Talk, channels, texts and the local player's small messages.
    // Speech, channel lists and server texts with their rising numbers (ProtocolGameParseTalk.cpp).
    void parseTalk(const InputMessagePtr& msg);
    void parseChannelList(const InputMessagePtr& msg);
    void parseOpenChannel(const InputMessagePtr& msg);
    void parseTextMessage(const InputMessagePtr& msg);
    // The local player's small messages, its inventory, windows, channels, cooldowns, the
    // automap and the messages read only to be skipped (ProtocolGameParseLocalPlayer.cpp).
    void parseGossamState(const InputMessagePtr& msg);
    void parseBlessings(const InputMessagePtr& msg);
    void parsePvpSituation(const InputMessagePtr& msg);
    void parseCancelWalk(const InputMessagePtr& msg);
    void parseWalkWait(const InputMessagePtr& msg);
    void parseOpenPvpSituations(const InputMessagePtr& msg);
    void parsePlayerModes(const InputMessagePtr& msg);
    void parseAddInventoryItem(const InputMessagePtr& msg);
    void parseRemoveInventoryItem(const InputMessagePtr& msg);
    void parseCloseContainer(const InputMessagePtr& msg);
    void parseCloseNpcTrade(const InputMessagePtr& msg);
    void parseCloseTrade(const InputMessagePtr& msg);
    void parseOpenSupportWidget(const InputMessagePtr& msg);
    void parseOpenPvpRewardsWindow(const InputMessagePtr& msg);
    void parseSpawnedDbUpdate(const InputMessagePtr& msg);
    void parseTutorialHint(const InputMessagePtr& msg);
    void parseMervikLogOpen(const InputMessagePtr& msg);
    void parseOpenPrivateChannel(const InputMessagePtr& msg);
    void parseRuleViolationChannel(const InputMessagePtr& msg);
    void parseRuleViolationRemove(const InputMessagePtr& msg);
    void parseRuleViolationCancel(const InputMessagePtr& msg);
    void parseRuleViolationLock(const InputMessagePtr& msg);
    void parseOpenOwnPrivateChannel(const InputMessagePtr& msg);
    void parseCloseChannel(const InputMessagePtr& msg);
    void parseSpellGroupCooldown(const InputMessagePtr& msg);
    void parseMultiUseCooldown(const InputMessagePtr& msg);
    void parseVipLogout(const InputMessagePtr& msg);
    void parseAutomapFlag(const InputMessagePtr& msg);
    void skipValueAndFlag(const InputMessagePtr& msg);
    void skipValue(const InputMessagePtr& msg);
    void skipFlag(const InputMessagePtr& msg);
    void skipNamedValue(const InputMessagePtr& msg);
    void skipTriples(const InputMessagePtr& msg);

    // The outfit window, the VIP list, chests and recorded sessions.
    // The outfit window, the VIP list and the Mervik log (ProtocolGameParseOutfits.cpp); the
    // chest states (ProtocolGameParseChests.cpp).
    void parseOpenOutfitWindow(const InputMessagePtr& msg);
    void parseVipAdd(const InputMessagePtr& msg);
    void parseVipStateChange(const InputMessagePtr& msg);
    void parseMervikLog(const InputMessagePtr& msg);
    void parseChestStates(const InputMessagePtr& msg);
    void parseChestStateChange(const InputMessagePtr& msg);

public:
    // Recorded sessions (ProtocolGameReplay.cpp). loadReplay reads the file into the timeline,
    // preloads the world from its map and movement messages and marks the game online;
    // readReplayFile reads a plain recording, or an xz one when the name ends in ".lzma", and
    // decompressReplay such an xz stream. Each raises std::runtime_error on a file it cannot
    // read, the timeline then holding the records read before.
    void loadReplay(const std::string& path);
    void readReplayFile(const std::string& path);
    void decompressReplay(std::istream& stream);
    const std::vector<ReplayTimelineEvent>& getReplayTimeline() const { return m_replayTimeline; }
    // What the xz decoder may allocate and what the timeline may hold (records with their
    // bytes); tests set them lower.
    static constexpr uint64_t kReplayDecoderMemoryLimit = uint64_t(256) << 20;
    static constexpr uint64_t kReplayTimelineLimit = uint64_t(1) << 30;
    void setReplayLimits(uint64_t decoderMemory, uint64_t timelineBytes)
    {
        m_replayDecoderMemory = decoderMemory;
        m_replayTimelineCap = timelineBytes;
    }

private:
    // The player's login, statistics, skills, party and cooldowns.
    // The login, the entry into the game and what the server tells of the player's own character
    // (ProtocolGameParsePlayer.cpp); skills and bonuses (ProtocolGameParseSkills.cpp); the party
    // and the direction arrow (ProtocolGameParseParty.cpp); cooldowns, spells and techniques
    // (ProtocolGameParseCooldowns.cpp).
    void parseLogin(const InputMessagePtr& msg);
    void parseEnterGame(const InputMessagePtr& msg);
    void parsePlayerStats(const InputMessagePtr& msg);
    void parsePlayerInfo(const InputMessagePtr& msg);
    void parseUnjustifiedPoints(const InputMessagePtr& msg);
    void parseSagaMarkers(const InputMessagePtr& msg);
    void parseMaxDamageReceive(const InputMessagePtr& msg);
    void parseSwitchTileState(const InputMessagePtr& msg);
    void parsePlayerValue(const InputMessagePtr& msg);
    void parsePlayerSkills(const InputMessagePtr& msg);
    void parseBonusesSummary(const InputMessagePtr& msg);
    void parseJewelrySummary(const InputMessagePtr& msg);
    void parsePlayerOfPartyInfo(const InputMessagePtr& msg);
    void parseOperatePartyWindow(const InputMessagePtr& msg);
    void parsePartyAngleAndDistance(const InputMessagePtr& msg);
    void parseDirectionArrow(const InputMessagePtr& msg);
    void parseTeamFightEventStatus(const InputMessagePtr& msg);
    void parseSkivaneState(const InputMessagePtr& msg);
    void parseSkivaneCooldown(const InputMessagePtr& msg);
    void parseTechniqueInfo(const InputMessagePtr& msg);
    void parseCancelCooldown(const InputMessagePtr& msg);
    void parseEntitleTechnique(const InputMessagePtr& msg);
    void parseChangeSpellStack(const InputMessagePtr& msg);
    void parseSpellCooldown(const InputMessagePtr& msg);

    // Containers, loot, the stash, trade, shops and item information: the server's containers
    // and loot (ProtocolGameParseContainers.cpp), the stash and the guild stash
    // (ProtocolGameParseStash.cpp), NPC and player trade (ProtocolGameParseTrade.cpp), both shops
    // (ProtocolGameParseShops.cpp), item tooltips and item information
    // (ProtocolGameParseTooltips.cpp).
    void parseOpenContainer(const InputMessagePtr& msg);
    void parseContainerAddItem(const InputMessagePtr& msg);
    void parseContainerUpdateItem(const InputMessagePtr& msg);
    void parseContainerRemoveItem(const InputMessagePtr& msg);
    void parseAutoLootMessage(const InputMessagePtr& msg);
    void parseStash(const InputMessagePtr& msg);
    void parseGuildStash(const InputMessagePtr& msg);
    void parseStashOpen(const InputMessagePtr& msg);
    void parseGuildStashOpen(const InputMessagePtr& msg);
    void parseStashUpdateItem(const InputMessagePtr& msg);
    void parseStashRemoveItem(const InputMessagePtr& msg);
    void parseStashAddItem(const InputMessagePtr& msg);
    void parseGuildStashHistory(const InputMessagePtr& msg);
    void parseOpenNpcTrade(const InputMessagePtr& msg);
    void parsePlayerGoods(const InputMessagePtr& msg);
    void parseOwnTrade(const InputMessagePtr& msg);
    void parseCounterTrade(const InputMessagePtr& msg);
    void parseInGameShopOffer(const InputMessagePtr& msg);
    void parseInGameShopInfo(const InputMessagePtr& msg);
    void parseInGameShopPurchaseReturn(const InputMessagePtr& msg);
    void parseShopMessage(const InputMessagePtr& msg);
    void parseShopOffer(const InputMessagePtr& msg);
    void parseItemTooltip(const InputMessagePtr& msg);
    void parseItemInfo(const InputMessagePtr& msg);

    // The store, the tablet, dialogs, lists and windows.
    // The store's messages, read and dropped or logged (ProtocolGameParseStore.cpp); the tablet
    // and the lab shop (ProtocolGameParseTablet.cpp); editors, NPC dialogs, the combo queue and
    // the search lists (ProtocolGameParseDialogs.cpp); the windows the server opens
    // (ProtocolGameParseWindows.cpp).
    void parseCoinBalance(const InputMessagePtr& msg);
    void parseStoreOffers(const InputMessagePtr& msg);
    void parseStoreCategories(const InputMessagePtr& msg);
    void parseStorePurchaseComplete(const InputMessagePtr& msg);
    void parseStoreTransactionHistory(const InputMessagePtr& msg);
    void parseStoreError(const InputMessagePtr& msg);
    void parseTablet(const InputMessagePtr& msg);
    void parseVexlabShop(const InputMessagePtr& msg);
    void parseGMActions(const InputMessagePtr& msg);
    void parseEditText(const InputMessagePtr& msg);
    void parseEditList(const InputMessagePtr& msg);
    void parseNpcDialog(const InputMessagePtr& msg);
    void parseQuestChestItems(const InputMessagePtr& msg);
    void parseEventOffer(const InputMessagePtr& msg);
    void parseDynamicSpellLoading(const InputMessagePtr& msg);
    void parseCommonData(const InputMessagePtr& msg);
    void parseSpellChanneling(const InputMessagePtr& msg);
    void parseComboQueueResponse(const InputMessagePtr& msg);
    void parseSearchListIds(const InputMessagePtr& msg);
    void parsePlayerSearchList(const InputMessagePtr& msg);
    void parsePartySearchAskPlayer(const InputMessagePtr& msg);
    void parseWindows(const InputMessagePtr& msg);
    void parseOpenDefTrainingWindow(const InputMessagePtr& msg);
    void parseCloseDefTrainingWindow(const InputMessagePtr& msg);
    void parseTutorial(const InputMessagePtr& msg);
    // The windows of opcode 250 by their window id.
    void parseTobbleWindow(const InputMessagePtr& msg, uint32_t windowId);
    void parseDailyTasksWindow(const InputMessagePtr& msg, uint32_t windowId);
    void parseNpcSellWindow(const InputMessagePtr& msg, uint32_t windowId);
    void parseModalDialog(const InputMessagePtr& msg, uint32_t windowId);

public:
    // Where the combo queue's cooldown ends are measured from: the system clock in milliseconds
    // unless a test hands in its own; an empty one restores it.
    void setSystemClock(std::function<int64_t()> clock) { m_systemClock = std::move(clock); }

private:
    // The creature body after the id of markers 97 and 98.
    void readCreatureBody(const InputMessagePtr& msg, const CreaturePtr& creature, int marker);
    // The tile reader's stand-ins for items the local player has already dealt with.
    void substitute(const ThingPtr& thing) const;
    Position centralPositionOf(const InputMessagePtr& msg);
    void clearSecrets();

    bool m_extendedOpcodesEnabled = false;
    bool m_gameStartProcessed = false;
    bool m_loginError = false;
    bool m_mapKnown = false;
    bool m_replayMode = false;
    bool m_replayPreloading = false;
    bool m_firstRecv = true;
    // The login packet went out: the game login is no longer pending.
    bool m_loginSent = false;
    std::string m_accountName;
    std::string m_accountPassword;
    std::string m_authenticatorToken;
    std::string m_sessionKey;
    std::string m_characterName;
    uint16_t m_loginExtra = 0;
    LocalPlayerPtr m_localPlayer;
    // The auras of the combat stacks belong to one session: a new protocol starts without them.
    EffectPtr m_willOfFightAura;
    EffectPtr m_secondAura;
    // The combo queue's clock (setSystemClock).
    std::function<int64_t()> m_systemClock;
    // The last effect colour text and what it reads as: a burst's effects mostly share one, and
    // reading a colour goes through a text stream.
    std::string m_effectColorText;
    Color m_effectColor;

    // Shared by the container, loot, stash and trade handlers.
    std::vector<ItemPtr> readItems(const InputMessagePtr& msg, int count);
    std::vector<ItemPtr> readLootItems(const InputMessagePtr& msg, int count);
    ItemPtr getStashItem(const InputMessagePtr& msg);
    void openStash(const InputMessagePtr& msg, bool guildStash);
    // The handler of the sub-type byte that follows, by the stash it is for.
    void parseStashSubType(const InputMessagePtr& msg, bool guildStash);
    // The recorded session in file order, and the bounds of reading one.
    std::vector<ReplayTimelineEvent> m_replayTimeline;
    uint64_t m_replayDecoderMemory = kReplayDecoderMemoryLimit;
    uint64_t m_replayTimelineCap = kReplayTimelineLimit;
};
