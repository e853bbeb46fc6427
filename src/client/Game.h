#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/net/WebApi.h"

#include "client/const.h"

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

class Container;
class Creature;
class LocalPlayer;
class Position;
namespace boost::system {
class error_code;
}

// The game session as the layers below it see it: the feature set and the client version that
// select file and wire variants. The session defines g_game; tests define their own g_game of
// the same contract (tests/support/FakeGame), so nothing below the session needs its code.
class Game {
public:
    bool getFeature(Kzn::GameFeature feature) const { return feature < m_features.size() && m_features.test(feature); }
    void enableFeature(Kzn::GameFeature feature) { setFeature(feature, true); }
    void disableFeature(Kzn::GameFeature feature) { setFeature(feature, false); }
    void setFeature(Kzn::GameFeature feature, bool enabled)
    {
        if (feature < m_features.size())
            m_features.set(feature, enabled);
    }
    void resetFeatures() { m_features.reset(); }

    // The open container of that id, or none; the session keeps them.
    stdext::shared_object_ptr<Container> getContainer(int id) const;
    // Every open container by id; clearContainers forgets them all at once (remote viewing
    // closes them itself first).
    std::map<int, stdext::shared_object_ptr<Container>> getContainers() const;
    void clearContainers();

    // The player's own creature and the one it attacks; none until the session has them.
    stdext::shared_object_ptr<LocalPlayer> getLocalPlayer() const;
    stdext::shared_object_ptr<Creature> getAttackingCreature() const;
    // Replaces the attack target as the server names it.
    void setAttackingCreature(const stdext::shared_object_ptr<Creature>& creature);
    // Stops attacking and following; the session tells the server.
    void cancelAttackAndFollow();

    // What the local player asks of the session and hands it: whether it may act now, the last
    // step sent, the path of an automatic walk to send and the stop of a walk, the shortest step
    // the server allows, the level below which creatures show their difficulty, the monsters of
    // the marked quests and the automap flags of its saga markers.
    bool canPerformGameAction() const;
    Kzn::Direction getLastWalkDir() const;
    void autoWalk(const std::vector<Kzn::Direction>& directions, const Position& start);
    void stop();
    int getServerBeat() const;
    int getLevelThreshold() const;
    bool isMarkedQuestMonster(const std::string& name) const;
    void processAddAutomapFlag(const Position& pos, int icon, const std::string& description);
    void processRemoveAutomapFlag(const Position& pos, int icon, const std::string& description);

    int getClientVersion() const { return m_clientVersion; }
    void setClientVersion(int version) { m_clientVersion = version; }
    // The world the session plays on, which the map cache records; empty without a session.
    std::string getWorldName() const;

    // What the game protocol asks of the session and tells it.
    int getProtocolVersion() const;
    // Also builds the message-mode table anew.
    void setProtocolVersion(int version);
    // The operating-system code both login packets carry: 11 stands for Linux.
    uint16_t getOs() const { return 11; }
    // The program's version; its first three dot-separated numbers go into the game login packet.
    std::string getApplicationVersion() const;
    void setApplicationVersion(const std::string& version);
    // With feature 22 the first letter of every word is upper-cased (a-z and the bytes from 224).
    std::string formatCreatureName(const std::string& name) const
    {
        std::string formatted = name;
        if (!getFeature(static_cast<Kzn::GameFeature>(22)))
            return formatted;
        bool wordStart = true;
        for (char& c : formatted) {
            const auto byte = static_cast<unsigned char>(c);
            if (wordStart && ((byte >= 'a' && byte <= 'z') || byte >= 224))
                c = static_cast<char>(byte - 32);
            wordStart = byte == ' ';
        }
        return formatted;
    }
    bool isInCutScene() const;
    bool isRemoteView() const;
    uint32_t getRemoteViewValue() const;
    // Remote viewing starts with the value the server sends, or stops with value 0.
    void setRemoteView(bool remoteView, uint32_t value);
    stdext::shared_object_ptr<Creature> getFollowingCreature() const;
    // The attack/follow sequence number of the last request.
    uint32_t getSeq() const;
    void attack(const stdext::shared_object_ptr<Creature>& creature);
    void cancelFollow();
    void setDead(bool dead);
    void processGameStart();
    void processPendingGame(uint32_t playerId);
    void processPing();
    void processPingBack();
    void processConnectionError(const boost::system::error_code& error);
    // The defence-training state starts a new round expecting that choice (1 to 3).
    void resetDefTraining(int expectedChoice);
    void eventDefTraining(bool start);

    // What the map view shows of the session: the quest arrow (its target and an alpha from 0 to
    // 100) and the language of the floor text beside it (1 by default).
    struct QuestArrow {
        int32_t x = 65535;
        int32_t y = 65535;
        uint8_t z = 255;
        int alpha = 0;
    };
    QuestArrow getQuestArrow() const;
    int getLanguage() const;

    // Talk, channels, texts and the local player's small messages.
    // Speech and server texts reach scripts through these, each with the values given (an
    // invalid position as nil).
    void processTalk(const std::string& name, int level, int mode, const std::string& text, int channelId, const Position& pos);
    void processTextMessage(int mode, const std::string& text, uint32_t value);
    // Whether the numbers rising from damage and healing among other creatures are shown; both
    // start off.
    bool getDisplayOtherDamage() const;
    void setDisplayOtherDamage(bool display);
    bool getDisplayOtherHeal() const;
    void setDisplayOtherHeal(bool display);
    // A slot of the local player's inventory gets the item, or none.
    void processInventoryChange(int slot, const stdext::shared_object_ptr<class Item>& item);
    // Stores the four modes and raises their change callbacks.
    void processFightModes(int fightMode, int chaseMode, bool safeFight, int pvpMode);
    int getOpenPvpSituations() const;
    void setOpenPvpSituations(int count);
    // Forgets the open container of that id; whoever asks closes it.
    void removeContainer(int id);

    // The outfit window, the VIP list, chests and recorded sessions.
    // The outfit window: the current outfit, the outfits the player may choose as (look type, name,
    // addons) and the mounts as (id, name), in wire order.
    using OutfitChoice = std::tuple<int, std::string, int>;
    using MountChoice = std::tuple<int, std::string>;
    void processOpenOutfitWindow(
        const class Outfit& currentOutfit, const std::vector<OutfitChoice>& outfits, const std::vector<MountChoice>& mounts);
    // The session keeps the VIP list and tells the scripts of each entry and state change.
    void processVipAdd(uint32_t id, const std::string& name, uint32_t status, const std::string& description, int iconId, bool notifyLogin);
    void processVipStateChange(uint32_t id, uint32_t status);
    // The game has started and not ended; a replay sets it once its map is preloaded.
    bool isOnline() const;
    void setOnline(bool online);

    // The player's login, statistics, skills, party and cooldowns.
    // What the login tells the session (the shortest step, the world's PvP mode, the account type
    // and the level threshold), the kills the server counts against the player, and the Skivane
    // switch as the server reports it.
    struct UnjustifiedPoints {
        uint8_t killsDay = 0;
        uint8_t killsDayRemaining = 0;
        uint8_t killsWeek = 0;
        uint8_t killsWeekRemaining = 0;
        uint8_t killsMonth = 0;
        uint8_t killsMonthRemaining = 0;
        uint8_t skullTime = 0;
    };
    void setServerBeat(int beat);
    int getWorldPvPMode() const;
    void setWorldPvPMode(int mode);
    uint8_t getAccountType() const;
    void setAccountType(uint8_t type);
    void setLevelThreshold(int threshold);
    UnjustifiedPoints getUnjustifiedPoints() const;
    void setUnjustifiedPoints(const UnjustifiedPoints& points);
    void setSkivane(bool on);

    // Containers, loot, the stash, trade, shops and item information.

    // The store, the tablet, dialogs, lists and windows.
    // One entry of the party or the event search list; fresh while the latest list message named
    // it, the key telling entries apart.
    struct SearchRecord {
        std::string name;
        std::string key;
        std::string detail;
        uint16_t value = 0;
        bool fresh = true;
    };
    enum SearchListKind : int { PartySearchList = 0, EventSearchList = 1 };
    uint32_t getSearchListLastId(int kind) const;
    void setSearchListLastId(int kind, uint32_t id);
    std::vector<SearchRecord> getSearchList(int kind) const;
    // Every entry of the list stops being fresh; the next list message names those that stay.
    void markSearchListStale(int kind);
    // A record named "clear list" empties the list; another replaces the entries of its key or
    // is appended.
    void updateSearchList(const SearchRecord& record, int kind);
    void processPlayerSearchList(int kind);
    // The GM actions the server grants; the player is a GM while there is one.
    std::vector<uint8_t> getGMActions() const;
    void setGMActions(const std::vector<uint8_t>& actions);
    bool isDefWindowOpen() const;
    void setDefWindowOpen(bool open);
    void processEditText(uint32_t windowId, int itemId, int maxLength, const std::string& text, const std::string& writer,
        const std::string& date);
    void processNpcDialog(uint32_t dialogId, uint32_t value, const std::vector<std::string>& answers, bool firstFlag, uint32_t first,
        uint32_t second, bool secondFlag, const std::string& text);
    void processNpcSellWindow(uint32_t windowId, uint32_t value, const std::map<std::string, std::string>& pairs);
    // A button or a choice of a modal dialog: its id and its text.
    using DialogEntry = std::tuple<uint32_t, std::string>;
    void processModalDialog(uint32_t id, const std::vector<DialogEntry>& buttons, int fifth, int sixth,
        const std::vector<DialogEntry>& choices, int e, int x, int y, bool priority, const std::string& title, const std::string& message);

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

private:
    std::bitset<Kzn::LastGameFeature> m_features;
    int m_clientVersion = 0;

    // The web login and the game token: the last request id taken.
    int m_gameTokenRequestId = 0;
};

extern Game g_game;
