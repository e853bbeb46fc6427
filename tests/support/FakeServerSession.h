#pragma once

#include "client/protocol/SearchList.h"
#include "client/protocol/ServerEvents.h"

#include "FakeSession.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace embr::test {

// The game protocol's tests' scope: a fake session (see FakeSession) that also hears what the
// server tells the session, installed as the protocol's ServerEvents while the scope lasts. What
// the protocol told it is recorded in the sides below; what it answers is settable there. Every
// side is reset at both ends of the scope.
class FakeServerSession : public FakeSession {
public:
    explicit FakeServerSession(int clientVersion = 0, std::initializer_list<Kzn::GameFeature> features = {});

    // The server half alone, for a fixture that already holds a FakeSession: installs the fake
    // ServerEvents and resets the sides below at both of its ends.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // The fake's own view of what it was told, for the tests to read back as they would ask the
    // session: the GM actions, the search lists, the defence window, the login's facts and the
    // online flag.
    class Events;
    static Events& events();

    // What the game protocol told the session and what the session answers it.
    struct ProtocolSide {
        bool inCutScene = false;
        stdext::shared_object_ptr<Creature> following;
        uint32_t seq = 0;
        bool dead = false;
        int gameStarts = 0;
        std::vector<uint32_t> pendingGames;
        int pings = 0;
        int pingBacks = 0;
        std::vector<int> connectionErrors;
        std::vector<stdext::shared_object_ptr<Creature>> attacks;
        int cancelFollows = 0;
        int defTrainingChoice = 0;
        std::vector<bool> defTrainingEvents;
    };
    static ProtocolSide& protocol();

    // Talk, channels, texts and the local player's small messages.
    // The session's display settings and open-PvP count as settable state, and what the
    // protocol handed over: each call "<entry point> <arguments>" (positions "x y z", an item
    // as its id or "none"); talk and texts also raise their Lua handlers as the session does.
    struct TalkSide {
        bool displayOtherDamage = false;
        bool displayOtherHeal = false;
        int openPvpSituations = 0;
        std::vector<std::string> calls;
        // Off for benchmarks, whose messages the game hands on without writing them down.
        bool keepCalls = true;
    };
    static TalkSide& talk();

    // The outfit window and the VIP entry points as calls "<entry point> <arguments>" (an outfit
    // as "<type> <head> <body> <legs> <feet> <addons> <mount>", the choices as "<id>:<name>:<addons>"
    // and "<id>:<name>"), and the online flag with each of its changes in order.
    struct OutfitSide {
        std::vector<std::string> calls;
        bool online = false;
        std::vector<bool> onlineChanges;
    };
    static OutfitSide& outfitSide();

    // What the login and the player's messages told the session (the level threshold goes to the
    // local side, which answers it; the server beat to g_gameConfig). The unjustified points and
    // the Skivane switch raise their Lua handlers on every call, without the session's own
    // conditions: "onUnjustifiedPointsChange" with the seven numbers and "onSkivaneChange" with
    // the flag.
    struct PlayerSide {
        int worldPvPMode = 1;
        uint8_t accountType = 0;
        UnjustifiedPoints unjustifiedPoints;
        int unjustifiedPointsCalls = 0;
        std::vector<bool> skivaneCalls;
    };
    static PlayerSide& playerSide();

    // The containers and the loot the protocol hands the session: both entry points build their
    // container into openContainers() and raise its callbacks as the session does; every call is
    // recorded as "<entry point> <id> <name> <item count>".
    struct ItemSide {
        std::vector<std::string> calls;
    };
    static ItemSide& items();

    // The session's search lists, GM actions and defence-window flag as the protocol writes them,
    // and its dialog entry points, each of which raises its Lua handler as the session does;
    // every call is recorded as "<entry point> <arguments>" (search records as
    // "name|key|detail|value|fresh").
    struct WindowSide {
        SearchList searchLists[2];
        std::vector<uint8_t> gmActions;
        bool defWindowOpen = false;
        std::vector<std::string> calls;
    };
    static WindowSide& windows();

private:
    static void resetServerSides();
    Scope m_serverScope;
};

// The ServerEvents the scope installs, with the readers the tests use beside the interface's.
class FakeServerSession::Events final : public ServerEvents {
public:
    void processPendingGame(uint32_t playerId) override;
    void processGameStart() override;
    void processPing() override;
    void processPingBack() override;
    void processConnectionError(const boost::system::error_code& error) override;
    void setOnline(bool online) override;
    void setDead(bool dead) override;
    void setWorldPvPMode(int mode) override;
    void setAccountType(uint8_t type) override;
    void setLevelThreshold(int threshold) override;
    void setUnjustifiedPoints(const UnjustifiedPoints& points) override;
    void setSkivane(bool on) override;
    void setAttackingCreature(const stdext::shared_object_ptr<Creature>& creature) override;
    stdext::shared_object_ptr<Creature> getFollowingCreature() const override;
    void attack(const stdext::shared_object_ptr<Creature>& creature) override;
    void cancelFollow() override;
    uint32_t getSeq() const override;
    bool isInCutScene() const override;
    uint32_t getRemoteViewValue() const override;
    void setRemoteView(bool remoteView, uint32_t value) override;
    void processTalk(const std::string& name, int level, int mode, std::string_view text, int channelId, const Position& pos) override;
    void processTextMessage(int mode, const std::string& text, uint32_t value) override;
    bool getDisplayOtherDamage() const override;
    bool getDisplayOtherHeal() const override;
    void processInventoryChange(int slot, const stdext::shared_object_ptr<Item>& item) override;
    void processFightModes(int fightMode, int chaseMode, bool safeFight, int pvpMode) override;
    int getOpenPvpSituations() const override;
    void setOpenPvpSituations(int count) override;
    void processOpenOutfitWindow(
        const Outfit& currentOutfit, const std::vector<OutfitChoice>& outfits, const std::vector<MountChoice>& mounts) override;
    void processVipAdd(
        uint32_t id, const std::string& name, uint32_t status, const std::string& description, int iconId, bool notifyLogin) override;
    void processVipStateChange(uint32_t id, uint32_t status) override;
    void processOpenContainer(int containerId, const stdext::shared_object_ptr<Item>& containerItem, const std::string& name, int capacity,
        bool hasParent, const ItemList& items, bool isUnlocked, bool hasPages, int containerSize, int firstIndex, int openValue,
        bool isStash, bool isGuildStash) override;
    void processLootMessage(uint32_t lootValue, const stdext::shared_object_ptr<Item>& lootItem, const ItemList& items) override;
    std::map<int, stdext::shared_object_ptr<Container>> getContainers() const override;
    void removeContainer(int id) override;
    void clearContainers() override;
    uint32_t getSearchListLastId(int kind) const override;
    void setSearchListLastId(int kind, uint32_t id) override;
    void markSearchListStale(int kind) override;
    void updateSearchList(const SearchRecord& record, int kind) override;
    void processPlayerSearchList(int kind) override;
    void setGMActions(const std::vector<uint8_t>& actions) override;
    void setDefWindowOpen(bool open) override;
    void resetDefTraining(int expectedChoice) override;
    void eventDefTraining(bool start) override;
    void processEditText(
        uint32_t windowId, int itemId, int maxLength, const std::string& text, const std::string& writer, const std::string& date) override;
    void processNpcDialog(uint32_t dialogId, uint32_t value, const std::vector<std::string>& answers, bool firstFlag, uint32_t first,
        uint32_t second, bool secondFlag, const std::string& text) override;
    void processNpcSellWindow(uint32_t windowId, uint32_t value, const std::map<std::string, std::string>& pairs) override;
    void processModalDialog(uint32_t id, const std::vector<DialogEntry>& buttons, int fifth, int sixth,
        const std::vector<DialogEntry>& choices, int e, int x, int y, bool priority, const std::string& title,
        const std::string& message) override;

    // Readers of what was told.
    std::vector<SearchRecord> getSearchList(int kind) const;
    std::vector<uint8_t> getGMActions() const;
    bool isGM() const { return !getGMActions().empty(); }
    bool isDefWindowOpen() const;
    int getWorldPvPMode() const;
    uint8_t getAccountType() const;
    int getLevelThreshold() const;
    UnjustifiedPoints getUnjustifiedPoints() const;
    bool isOnline() const;
    stdext::shared_object_ptr<Creature> getAttackingCreature() const;
    stdext::shared_object_ptr<Container> getContainer(int id) const;
};

} // namespace embr::test
