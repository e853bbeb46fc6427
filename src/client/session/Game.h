#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/stdext/text.h"
#include "framework/core/declarations.h"
#include "framework/net/WebApi.h"

#include "client/things/GameConfig.h"
#include "client/things/const.h"
#include "client/objects/SessionLink.h"
#include "client/objects/UnjustifiedPoints.h"
#include "client/protocol/SearchList.h"
#include "client/protocol/ServerEvents.h"

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

class Container;
class Creature;
class LocalPlayer;
class Position;
class ProtocolGame;
namespace boost::system {
class error_code;
}

// The game session: from the request to enter a world to the end of that session it keeps the
// local player, the protocol, the open containers, the modes and the ping bookkeeping, sets the
// game's configuration (g_gameConfig), and raises the session's events on the scripts' table
// g_game. The libraries below see it only as what they declare: the game objects' and the map's
// SessionLink and the protocol's ServerEvents, which g_game installs while it exists. Main
// thread only.
class Game : public SessionLink, public ServerEvents {
public:
    Game();
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The game's configuration is g_gameConfig's; these are the session's script-facing doors to it.
    bool getFeature(Kzn::GameFeature feature) const { return g_gameConfig.getFeature(feature); }
    void enableFeature(Kzn::GameFeature feature) { g_gameConfig.enableFeature(feature); }
    void disableFeature(Kzn::GameFeature feature) { g_gameConfig.disableFeature(feature); }
    void setFeature(Kzn::GameFeature feature, bool enabled) { g_gameConfig.setFeature(feature, enabled); }
    void resetFeatures() { g_gameConfig.resetFeatures(); }
    static size_t checkedFeature(int feature) { return GameConfig::checkedFeature(feature); }

    // The open container of that id, or none. A lookup of an id that is not open leaves a null
    // entry behind, which getContainers lists and every loop over them skips.
    stdext::shared_object_ptr<Container> getContainer(int id) const override;
    // Every open container by id; clearContainers forgets them all at once (remote viewing
    // closes them itself first).
    std::map<int, stdext::shared_object_ptr<Container>> getContainers() const override;
    void clearContainers() override;
    // The smallest id from 0 up whose lookup gives no container.
    int findEmptyContainerId() const;

    // The player's own creature and the one it attacks; none until the session has them.
    stdext::shared_object_ptr<LocalPlayer> getLocalPlayer() const override;
    stdext::shared_object_ptr<Creature> getAttackingCreature() const override;
    // Replaces the attack target as the server names it and raises
    // "onAttackingCreatureChange"(new, old); the target already attacked changes nothing.
    void setAttackingCreature(const stdext::shared_object_ptr<Creature>& creature) override;
    // Stops attacking and following; the session tells the server.
    void cancelAttackAndFollow() override;
    // The target is set and still on the map.
    bool isAttacking() const;
    bool isFollowing() const;
    stdext::shared_object_ptr<ProtocolGame> getProtocolGame() const;

    // What the local player asks of the session and hands it: whether it may act now (online,
    // out of cut scenes, a living local player, not dead, the protocol connected), the last
    // step sent, the path of an automatic walk to send and the stop of a walk, the shortest step
    // the server allows, the level below which creatures show their difficulty, the monsters of
    // the marked quests and the automap flags of its saga markers.
    bool canPerformGameAction() const override;
    Kzn::Direction getLastWalkDir() const override;
    void autoWalk(const std::vector<Kzn::Direction>& directions, const Position& start) override;
    void stop() override;
    int getServerBeat() const;
    int getLevelThreshold() const override;
    bool isMarkedQuestMonster(const std::string& name) const override;
    void processAddAutomapFlag(const Position& pos, int icon, const std::string& description) override;
    void processRemoveAutomapFlag(const Position& pos, int icon, const std::string& description) override;
    // The player's step is over (its last walk update, the server's answer to a pre-walk, or a
    // stop): a held key that waits on it walks now.
    void processLocalPlayerWalkEnd(const LocalPlayer* player) override;

    // 0 or 740 to 1090; a change while online throws, as does a version out of range. The client
    // version also replaces the feature set with the one every supported client shares.
    int getClientVersion() const { return g_gameConfig.getClientVersion(); }
    void setClientVersion(int64_t version);
    // The world and the character of the session; empty without one.
    std::string getWorldName() const override;
    std::string getCharacterName() const;

    // What the game protocol asks of the session and tells it.
    int getProtocolVersion() const;
    // Also builds the message-mode table anew.
    void setProtocolVersion(int64_t version);
    // The operating-system code both login packets carry (see GameConfig).
    uint16_t getOs() const { return g_gameConfig.getOs(); }
    void setCustomOs(int os) { g_gameConfig.setCustomOs(os); }
    // The program's version; its first three dot-separated numbers go into the game login packet.
    std::string getApplicationVersion() const;
    void setApplicationVersion(const std::string& version);
    std::string formatCreatureName(const std::string& name) const { return g_gameConfig.formatCreatureName(name); }
    bool isInCutScene() const override;
    void setInCutScene(bool inCutScene);
    bool isRemoteView() const override;
    uint32_t getRemoteViewValue() const override;
    // Remote viewing starts with the value the server sends, or stops with value 0.
    void setRemoteView(bool remoteView, uint32_t value) override;
    stdext::shared_object_ptr<Creature> getFollowingCreature() const override;
    // The attack/follow sequence number of the last request.
    uint32_t getSeq() const override;
    void attack(const stdext::shared_object_ptr<Creature>& creature) override;
    void cancelFollow() override;
    bool isDead() const;
    void setDead(bool dead) override;
    // The server assigns the player id: the session answers with the enter-game message.
    void processPendingGame(uint32_t playerId) override;
    // Online: the modes go out, the ping chain and the connection watch start.
    void processGameStart() override;
    // The server pings: "onPing", then the answer with the cached clock's low 32 bits of ms.
    void processPing() override;
    // The answer to our ping: measured when it matches the one in flight; the next goes out
    // after the ping delay.
    void processPingBack() override;
    // Anything but the server's clean close raises "onConnectionError"; then the session ends.
    void processConnectionError(const boost::system::error_code& error) override;
    // The defence-training state starts a new round expecting that choice (1 to 3).
    void resetDefTraining(int expectedChoice) override;
    // True (re)starts the 35 ms ticker that raises "onOpenDefTrainingWindow"(kind, three values)
    // until the round finishes; false stops it and starts a new round of a random kind.
    void eventDefTraining(bool start) override;
    // True (re)starts asking the server for the party search's last id every 3000 ms; false stops.
    void eventSearchLastId(bool start);

    // What the map view shows of the session: the quest arrow (its target and an alpha from 0 to
    // 100) and the language of the floor text beside it (1 by default).
    QuestArrow getQuestArrow() const override;
    int getLanguage() const;
    void setLanguage(int language) { g_gameConfig.setLanguage(language); }
    // Points the arrow at the square at full opacity, ending a fade under way.
    void setQuestArrow(const Position& pos);
    // From full opacity only: fades out in ten steps of 50 ms, then the arrow points nowhere.
    void clearQuestArrow();
    // The quest marker of the item types of the ids: cleared on the old set, set on the new.
    void setMarkedQuestItems(const std::set<uint16_t>& ids);
    std::set<uint16_t> getMarkedQuestItems() const { return m_markedQuestItems; }
    void setMarkedQuestMonsters(const std::set<std::string>& names) { m_markedQuestMonsters = names; }

    // The session's course. loginWorld checks first (nothing changes when it throws), then resets
    // the session, makes the local player and the protocol and connects; cancelLogin sends the
    // logout while there is a protocol and ends the session; forceLogout does both while online;
    // safeLogout only asks the server, which closes the connection.
    void loginWorld(const std::string& account, const std::string& password, const std::string& worldName, const std::string& worldHost,
        int worldPort, const std::string& characterName, const std::string& authenticatorToken, const std::string& sessionKey,
        uint16_t loginExtra = 0);
    void cancelLogin();
    void forceLogout();
    void safeLogout();
    // Not online yet, with a protocol: between loginWorld and the game's start.
    bool isLogging() const;
    // False without a protocol, or after 5 s without data on its connection.
    bool isConnectionOk() const;
    // Sends a ping unless one is still in flight.
    void ping();
    // -1 before the first answer; then never less than the time since the last ping left.
    int getPing() const;
    void setPingDelay(int delay) { m_pingDelay = delay; }
    // Wall-clock milliseconds since the game started, cut to 32 bits.
    uint32_t getMsOnline() const;
    // The state a new session starts from (names, versions, features and the protocol stay).
    void resetGameState();
    // The game's end: "onGameEnd", the warning taken back, the session reset and the map's
    // creatures gone.
    void processGameEnd();
    // Ends the game when online, then disconnects and drops the protocol.
    void processDisconnect();
    // Client shut-down: the protocol goes without a disconnect.
    void dropProtocol();

    // The modes the game starts with and sends at its start.
    int getFightMode() const { return m_fightMode; }
    int getChaseMode() const { return m_chaseMode; }
    int getPVPMode() const { return m_pvpMode; }
    bool isSafeFight() const { return m_safeFight; }
    int getPingDelay() const { return m_pingDelay; }

    // Small state of the scripts.
    void setPartySize(uint16_t size) { m_partySize = size; }
    uint16_t getPartySize() const { return m_partySize; }
    void setClientSignature(const std::string& signature) { m_clientSignature = signature; }
    std::string getClientSignature() const { return m_clientSignature; }
    void setRightClickPickup(bool pickup) { m_rightClickPickup = pickup; }
    bool getRightClickPickup() const { return m_rightClickPickup; }
    bool getSkivane() const { return m_skivane; }
    bool isGM() const { return !getGMActions().empty(); }
    int64_t getGameStartTime() const { return m_gameStartTime; }

    // Tests: the monotonic microseconds that a connection's silence is measured against (the
    // connection's own clock, stdext::micros, when empty).
    using MicrosSource = std::function<int64_t()>;
    void setSilenceClock(MicrosSource source) { m_silenceClock = std::move(source); }

    // Talk, channels, texts and the local player's small messages.
    // Speech and server texts reach scripts through these, each with the values given (an
    // invalid position as nil).
    void processTalk(const std::string& name, int level, int mode, std::string_view text, int channelId, const Position& pos) override;
    void processTextMessage(int mode, const std::string& text, uint32_t value) override;
    // Whether the numbers rising from damage and healing among other creatures are shown; both
    // start off.
    bool getDisplayOtherDamage() const override;
    void setDisplayOtherDamage(bool display);
    bool getDisplayOtherHeal() const override;
    void setDisplayOtherHeal(bool display);
    // A slot of the local player's inventory gets the item, or none.
    void processInventoryChange(int slot, const stdext::shared_object_ptr<class Item>& item) override;
    // Stores the four modes and raises their change callbacks.
    void processFightModes(int fightMode, int chaseMode, bool safeFight, int pvpMode) override;
    int getOpenPvpSituations() const override;
    void setOpenPvpSituations(int count) override;
    // Forgets the open container of that id; whoever asks closes it.
    void removeContainer(int id) override;

    // The outfit window, the VIP list, chests and recorded sessions.
    // The outfit window: the current outfit, the outfits the player may choose as (look type, name,
    // addons) and the mounts as (id, name), in wire order. The scripts get a creature of their own
    // wearing the current outfit and, with feature 12, one showing the mount, both facing south
    // and on no map: "onOpenOutfitWindow"(creature, outfits, mount creature or nil, mounts).
    void processOpenOutfitWindow(
        const class Outfit& currentOutfit, const std::vector<OutfitChoice>& outfits, const std::vector<MountChoice>& mounts) override;
    // The session keeps the VIP list and tells the scripts of each entry and state change.
    void processVipAdd(
        uint32_t id, const std::string& name, uint32_t status, const std::string& description, int iconId, bool notifyLogin) override;
    void processVipStateChange(uint32_t id, uint32_t status) override;
    // One entry of the VIP list as the server last described it.
    struct Vip {
        std::string name;
        uint32_t status = 0;
        std::string description;
        int iconId = 0;
        bool notifyLogin = false;
    };
    std::map<uint32_t, Vip> getVips() const { return m_vips; }
    // The game has started and not ended; a replay sets it once its map is preloaded.
    bool isOnline() const;
    void setOnline(bool online) override;

    // The player's login, statistics, skills, party and cooldowns.
    // What the login tells the session (the shortest step, the world's PvP mode, the account type
    // and the level threshold), the kills the server counts against the player, and the Skivane
    // switch as the server reports it.
    using UnjustifiedPoints = ::UnjustifiedPoints;
    void setServerBeat(int beat);
    int getWorldPvPMode() const;
    void setWorldPvPMode(int mode) override;
    uint8_t getAccountType() const;
    void setAccountType(uint8_t type) override;
    void setLevelThreshold(int threshold) override;
    UnjustifiedPoints getUnjustifiedPoints() const;
    // Only while an action is possible and with feature 68; points equal to the stored ones
    // change nothing, others are stored and raise "onUnjustifiedPointsChange"(points table).
    void setUnjustifiedPoints(const UnjustifiedPoints& points) override;
    // The server reports the switch and scripts ask for it through the same call: a value equal
    // to the stored one raises "onSkivaneChange"(on), another is stored and sent. Without a
    // protocol or a local player nothing happens.
    void setSkivane(bool on) override;

    // Containers, loot, the stash, trade, shops and item information.
    // Puts a container of these values and items under the id: a container already open under
    // it is replaced, the new one's "onOpen"(replaced or nil, open value) is raised first and
    // then the replaced one's "onClose".
    void processOpenContainer(int containerId, const stdext::shared_object_ptr<class Item>& containerItem, const std::string& name,
        int capacity, bool hasParent, const ItemList& items, bool isUnlocked, bool hasPages, int containerSize, int firstIndex,
        int openValue, bool isStash, bool isGuildStash) override;
    // Shows the items as a container named "Loot" under the loot item's id and raises
    // "onLootMessage"(loot value, that container).
    void processLootMessage(uint32_t lootValue, const stdext::shared_object_ptr<class Item>& lootItem, const ItemList& items) override;

    // The store, the tablet, dialogs, lists and windows.
    // One entry of the party or the event search list. The scripts name the lists by a flag, true
    // for the event list.
    uint32_t getSearchListLastId(int kind) const override;
    void setSearchListLastId(int kind, uint32_t id) override;
    std::vector<SearchRecord> getSearchList(int kind) const;
    // Every entry of the list stops being fresh; the next list message names those that stay.
    void markSearchListStale(int kind) override;
    // A record named "clear list" empties the list; another replaces the entries of its key or
    // is appended.
    void updateSearchList(const SearchRecord& record, int kind) override;
    void processPlayerSearchList(int kind) override;
    // The GM actions the server grants; the player is a GM while there is one.
    std::vector<uint8_t> getGMActions() const;
    void setGMActions(const std::vector<uint8_t>& actions) override;
    bool isDefWindowOpen() const;
    void setDefWindowOpen(bool open) override;
    void processEditText(
        uint32_t windowId, int itemId, int maxLength, const std::string& text, const std::string& writer, const std::string& date) override;
    void processNpcDialog(uint32_t dialogId, uint32_t value, const std::vector<std::string>& answers, bool firstFlag, uint32_t first,
        uint32_t second, bool secondFlag, const std::string& text) override;
    void processNpcSellWindow(uint32_t windowId, uint32_t value, const std::map<std::string, std::string>& pairs) override;
    // A button or a choice of a modal dialog: its id and its text.
    void processModalDialog(uint32_t id, const std::vector<DialogEntry>& buttons, int fifth, int sixth,
        const std::vector<DialogEntry>& choices, int e, int x, int y, bool priority, const std::string& title,
        const std::string& message) override;

    // The web login and the game token.
    // Both run on the task thread over the web API; what they bring back is posted to the main
    // thread, where the callbacks are raised. The results carry neither the password nor the
    // access token, and the workers wipe their copies once their requests are done; nothing here
    // logs a login, a password, a token or an answer.
    struct WebLoginResult {
        // (id, name, server), in the order of the service's list.
        std::vector<std::tuple<uint64_t, std::string, std::string>> characters;
        // Premium, warnings and the error message; login, password and access token are empty.
        WebApi::LoginRecord account;
        // (host, port, priority), in the order of the service's list.
        std::vector<std::tuple<std::string, uint16_t, int>> proxies;
    };
    struct GameTokenTask {
        std::string login;
        std::string password;
        std::string server;
        std::string characterName;
        int requestId = 0;
    };
    struct GameTokenResult {
        int requestId = 0;
        std::string token;
        std::string message;
        int httpStatus = 0;
    };
    // Where a worker hands its result; the bound methods post it to the main thread.
    using WebLoginPost = std::function<void(WebLoginResult&&)>;
    using GameTokenPost = std::function<void(GameTokenResult&&)>;

    // Outcome later: onWebCharacterList then onWebProxyList, or onWebAuthError, or nothing.
    void loginAuth(const std::string& login, const std::string& password);
    // The request's id (1 for the first); the outcome arrives later as onGameToken with it.
    uint32_t requestGameToken(
        const std::string& login, const std::string& password, const std::string& server, const std::string& characterName);
    // The workers' bodies: they touch nothing of g_game, only their own data and the web API.
    static void runWebLogin(const std::string& login, const std::string& password, const WebLoginPost& post);
    static void runGameTokenRequest(const GameTokenTask& task, const GameTokenPost& post);
    void processWebLoginResult(const WebLoginResult& result);
    void processGameToken(const GameTokenResult& result);

    // Player actions and walking.
    // Nearly every action first asks canPerformGameAction and does nothing when it says no; the
    // few that do not still need a protocol, and without one send nothing. Things, items and
    // creatures may be null: an action that needs one then does nothing. Directions that are not
    // one of the eight steps are sent by none of them.
    using ThingRef = stdext::shared_object_ptr<class Thing>;
    using ItemRef = stdext::shared_object_ptr<class Item>;
    using CreatureRef = stdext::shared_object_ptr<Creature>;
    using ContainerRef = stdext::shared_object_ptr<Container>;
    // One step ahead of the server when the destination allows it (see GameWalk.cpp); true when a
    // step went out. A refused step is tried again when the running step or the walk lock ends.
    bool walk(Kzn::Direction direction, bool dash = false);
    bool dashWalk(Kzn::Direction direction) { return walk(direction, true); }
    void forceWalk(Kzn::Direction direction);
    void turn(Kzn::Direction direction);
    void setFollowingCreature(const CreatureRef& creature);
    void follow(const CreatureRef& creature);
    void cancelAttack();
    void look(const ThingRef& thing);
    void lookItem(const ItemRef& item);
    void move(const ThingRef& thing, const Position& destination, int count);
    void moveToParentContainer(const ThingRef& thing, int count);
    void rotate(const ThingRef& thing);
    void setLock(const ContainerRef& container, const ThingRef& thing, bool locked);
    void use(const ThingRef& thing, const std::string& text = "", bool extra = false);
    void useInventoryItem(int itemId, const std::string& text = "");
    void useWith(const ItemRef& item, const ThingRef& target, const std::string& text = "", bool extra = false);
    void useInventoryItemWith(int itemId, const ThingRef& target, const std::string& text = "", bool extra = false);
    // The container index asked for (the previous window's, else the first free one), or -1.
    int open(const ItemRef& item, const ContainerRef& previous);
    void openParent(const ContainerRef& container);
    void close(const ContainerRef& container);
    void refreshContainer(const ContainerRef& container);
    void seekInContainer(int containerId, int index);
    void browseField(const Position& position);
    void equipItem(const ItemRef& item);
    // The first match walking the open containers by ascending id; none when there is none.
    ItemRef findItemInContainers(uint32_t itemId, int subType) const;
    // The counts of the first match of each open container, summed (at most 65535).
    uint16_t countItemInContainers(uint32_t itemId, int subType) const;
    void setFightMode(int mode);
    void setChaseMode(int mode);
    void setSafeFight(bool on);
    void setPVPMode(int mode);
    void mount(bool mounted);
    void talk(const std::string& text);
    void talkChannel(int mode, int channelId, const std::string& text);
    void talkPrivate(int mode, const std::string& receiver, const std::string& text);
    void openPrivateChannel(const std::string& name);
    void requestChannels();
    void joinChannel(int channelId);
    void leaveChannel(int channelId);
    void openOwnChannel();
    void inviteToOwnChannel(const std::string& name);
    void excludeFromOwnChannel(const std::string& name);
    void answerNpcDialog(uint32_t first, uint32_t second, int third, const std::string& text);
    void talkToNpc(const CreatureRef& creature);
    void sendSpell(uint8_t spellId, bool flag);
    void sendSpellWithParam(uint8_t spellId, const std::string& parameter, bool flag);
    void previewSpell(const std::string& words, bool flag);
    void sendDynamicSpellLoading(const std::string& text, uint32_t first, uint32_t second, const std::vector<std::string>& list);
    void cancelChanneling();
    void changeSpellSkin(uint16_t spell, uint32_t skin);
    void partyInvite(int creatureId);
    void partyJoin(int creatureId);
    void partyRevokeInvitation(int creatureId);
    void partyPassLeadership(int creatureId);
    void partyLeave();
    void partyShareExperience(bool active);
    void removePlayerFromParty(uint32_t playerId);
    void sendPartyHealingInfo(uint32_t value);
    void partySearch(bool flag, const std::string& text);
    void partySearchAskPlayer(bool flag, const std::string& text);
    void partySearchLastId();
    void partySearchList(bool flag);
    void acceptInvitation(const std::string& first, const std::string& second, uint8_t value);
    void inspectNpcTrade(const ItemRef& item);
    void buyItem(const ItemRef& item, int amount, bool ignoreCapacity, bool buyWithBackpack);
    void sellItem(const ItemRef& item, int amount, bool ignoreEquipped);
    void closeNpcTrade();
    void requestTrade(const ItemRef& item, const CreatureRef& creature);
    void inspectTrade(bool counterOffer, int index);
    void acceptTrade();
    void rejectTrade();
    void requestOutfit();
    void changeOutfit(const class Outfit& outfit, bool flag);
    void changeTobbleSkin(uint32_t skin);
    void changeGossamSkin(uint32_t skin);
    void addVip(const std::string& name);
    // Only for an id of the VIP list: removeVip drops it and tells the server; editVip keeps the
    // new description, icon and notification and, with feature 52, sends them.
    void removeVip(int id);
    void editVip(int id, const std::string& description, int iconId, bool notifyLogin);
    void requestQuestLog(int value);
    void editText(uint32_t id, const std::string& text);
    void editList(uint32_t id, int doorId, const std::string& text);
    void requestItemInfo(const ItemRef& item, int index);
    void answerModalDialog(uint32_t dialogId, int button, uint32_t choice, uint16_t value, const std::string& text);
    void requestNormalItemTooltip(const ItemRef& item);
    void requestPlayerTradeItemTooltip(const ItemRef& item, bool flag, int value);
    void requestNpcTradeItemTooltip(const ItemRef& item);
    void requestRawItemTooltip(const ItemRef& item);
    void requestItemDamage(uint8_t kind, const ItemRef& item);
    void closeDefTrainingWindow(int value);
    void defenseSkillRequest(uint16_t value);
    void sendTutorialLanguage(uint8_t language);
    void changeMapAwareRange(int xrange, int yrange);
    void doSkivene(const Position& position);
    void eventSign(bool flag);
    void questChestReward(uint16_t first, uint8_t second);
    void playerFarewell();
    void requestMervikLog();
    void openRuleViolation(const std::string& reporter);
    void closeRuleViolation(const std::string& reporter);
    void cancelRuleViolation();
    void reportBug(const std::string& comment);
    void reportRuleViolation(const std::string& target, int reason, int action, const std::string& comment, const std::string& statement,
        int statementId, bool ipBanishment);
    void debugReport(const std::string& a, const std::string& b, const std::string& c, const std::string& d);
    void sendSmsCheckCode(const std::string& code);
    void newTicketInfo(const std::string& a, const std::string& b, const std::string& c, const std::string& d);
    void newTicketMessageInfo(uint32_t ticketId, const std::string& a, const std::string& b);
    void closeTicket(uint32_t ticketId);
    void openTicket(uint32_t ticketId);
    void markTicket(uint32_t ticketId, bool mark);
    void ticketsListRequest(uint8_t value);
    void messagesListRequest(uint32_t ticketId);
    void requestInGameShopPurchase(uint16_t first, uint16_t second);
    void requestInGameShopInfo();
    void buyStoreOffer(int offerId, int productType, const std::string& name);
    void requestTransactionHistory(int page, int entriesPerPage);
    void requestStoreOffers(const std::string& category);
    void openStore();
    // The amount travels as 16 bits: one outside 0 to 65535 is refused with a logged error.
    void transferCoins(const std::string& receiver, int amount);
    void openTransactionHistory(int entriesPerPage);

    // Replay playback.
    // The version a recording names in its metadata: "none" when it names none (or has no
    // metadata), "JSON error" when the metadata is not JSON. Throws when the file cannot be opened
    // (its path is the operating system's), when a plain recording's payload is cut short, and
    // when the xz decoder fails or would need more memory than its limit (256 MiB unless set).
    std::string getReplayVersion(const std::string& fileName) const;
    static constexpr uint64_t kReplayDecoderMemoryLimit = uint64_t(256) << 20;
    void setReplayDecoderMemoryLimit(uint64_t bytes);
    // Checks first, then resets the session, makes the local player "REPLAY" and a protocol that
    // reads the recording and starts the game from it: nothing is sent, neither the ping nor the
    // connection watch runs. A recording that cannot be read throws and leaves the session offline.
    void loginReplayMode(const std::string& fileName);
    bool isReplay() const;
    // The protocol's timeline; 0 and an empty record without a protocol or past the end.
    uint32_t getReplayTimelineSize() const;
    struct ReplayTimelineEvent getReplayTimelineEvent(uint32_t index) const;
    // A recorded server message through the protocol's parser, when there is a protocol.
    void readReplayServerPacket(const stdext::shared_object_ptr<class InputMessage>& msg);

private:
    static constexpr int kConnectionSilenceLimitMs = 5000;
    static constexpr int kConnectionCheckMs = 1000;
    static constexpr int kQuestArrowStepMs = 50;

    // Cancels the event, if any, and lets it go.
    static void cancelEvent(ScheduledEventPtr& event);
    static void cancelEvent(EventPtr& event);
    void pingTask();
    void connectionCheckTask();
    void clearQuestArrowTask();
    void schedulePing();
    int64_t millisSinceLastRead() const;

    // In the order the session's table of state gives them; the destructor lets them go in the
    // reverse order, the local player last.
    uint16_t m_partySize = 0;
    stdext::shared_object_ptr<LocalPlayer> m_localPlayer;
    stdext::shared_object_ptr<Creature> m_attackingCreature;
    stdext::shared_object_ptr<Creature> m_followingCreature;
    stdext::shared_object_ptr<ProtocolGame> m_protocolGame;
    mutable std::map<int, stdext::shared_object_ptr<Container>> m_containers;
    // Let go before the containers at exit.
    std::map<uint32_t, Vip> m_vips;
    bool m_remoteView = false;
    uint32_t m_remoteViewValue = 0;
    bool m_inCutScene = false;
    bool m_dead = false;
    bool m_rightClickPickup = false;
    int m_levelThreshold = 45;
    int64_t m_ping = -1;
    uint32_t m_pingsSent = 0;
    uint32_t m_pingsAnswered = 0;
    int64_t m_pingTimer = 0;
    uint32_t m_seq = 0;
    int m_pingDelay = 1000;
    int m_fightMode = 2;
    int m_chaseMode = 0;
    int m_pvpMode = 0;
    Kzn::Direction m_lastWalkDir = Kzn::North;
    bool m_safeFight = true;
    std::string m_characterName;
    std::string m_worldName;
    ScheduledEventPtr m_pingEvent;
    ScheduledEventPtr m_walkEvent;
    ScheduledEventPtr m_checkConnectionEvent;
    ScheduledEventPtr m_searchRefreshEvent;
    ScheduledEventPtr m_defTrainingEvent;
    ScheduledEventPtr m_questArrowEvent;
    bool m_connectionFailWarned = false;
    std::string m_clientSignature;
    bool m_skivane = false;
    int64_t m_gameStartTime = 0;
    std::set<uint16_t> m_markedQuestItems;
    std::set<std::string> m_markedQuestMonsters;
    QuestArrow m_questArrow { 65535, 65535, 255, 100 };
    MicrosSource m_silenceClock;

    // The web login and the game token: the last request id taken.
    int m_gameTokenRequestId = 0;

    // Player actions and walking: the walk's own state, with the direction of a retry that waits
    // for the running step to end and the retry it posts when the step has ended.
    Kzn::Direction m_walkRetryDirection = Kzn::InvalidDirection;
    EventPtr m_walkEndRetry;
    void scheduleWalkRetry(Kzn::Direction direction);
    void cancelWalkEvent();
    // The attack/follow sequence: the target's id from protocol 963 on (kept for none), else one more.
    void advanceSequence(const CreatureRef& target);
    // Sends what the writer puts into a message of that opcode, when there is a protocol.
    void sendModes();
    void sendAction(uint8_t opcode, const std::function<void(const stdext::shared_object_ptr<class OutputMessage>&)>& fields = {});

    // Replay playback: the playback's own state.
    uint64_t m_replayDecoderMemoryLimit = kReplayDecoderMemoryLimit;

    // The state the server events keep beside the fields above. The reset clears the online flag,
    // the unjustified points, the account type and the GM actions and leaves the rest.
    struct DefTraining {
        int ticks = 0;
        int kind = 1;
        int first = 3;
        int second = 1;
        int third = 0;
        int finished = 0;
    };
    void defTrainingTick();
    SearchList& searchList(int kind);
    const SearchList& searchList(int kind) const;
    SearchList m_searchLists[2];
    DefTraining m_defTraining;
    bool m_defWindowOpen = false;
    bool m_online = false;
    bool m_displayOtherDamage = false;
    bool m_displayOtherHeal = false;
    int m_worldPvPMode = 1;
    UnjustifiedPoints m_unjustifiedPoints;
    int m_openPvpSituations = 0;
    uint8_t m_accountType = 0;
    std::vector<uint8_t> m_gmActions;
};

extern Game g_game;
