#pragma once

#include "client/Creature.h"
#include "client/Game.h"
#include "client/LocalPlayer.h"
#include "client/SearchList.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace embr::test {

// The test programs' g_game (defined beside this class): a scope that sets the client version
// and the features a test names and puts both back to "none" when it ends, so no test sees
// another's settings. It also stands in for the session's table of open containers.
class FakeGame {
public:
    explicit FakeGame(int clientVersion = 0, std::initializer_list<Kzn::GameFeature> features = {});
    ~FakeGame();
    FakeGame(const FakeGame&) = delete;
    FakeGame& operator=(const FakeGame&) = delete;

    void setClientVersion(int version) { g_game.setClientVersion(version); }
    void setFeature(Kzn::GameFeature feature, bool enabled) { g_game.setFeature(feature, enabled); }

    // What g_game.getContainer(id) answers until the scope ends; a null container closes it.
    void setContainer(int id, const stdext::shared_object_ptr<Container>& container);

    static std::map<int, stdext::shared_object_ptr<Container>>& openContainers();

    // What g_game.getLocalPlayer() and getAttackingCreature() answer until the scope ends; the
    // calls of g_game.cancelAttackAndFollow() are counted, and they clear the attacked creature.
    void setLocalPlayer(const LocalPlayerPtr& player) { session().localPlayer = player; }
    void setAttackingCreature(const stdext::shared_object_ptr<Creature>& creature) { session().attacked = creature; }
    int cancelAttackAndFollowCalls() const { return session().cancelAttackAndFollowCalls; }
    // What g_game.getWorldName() answers until the scope ends.
    void setWorldName(const std::string& name) { session().worldName = name; }

    struct Session {
        LocalPlayerPtr localPlayer;
        stdext::shared_object_ptr<Creature> attacked;
        int cancelAttackAndFollowCalls = 0;
        std::string worldName;
    };
    static Session& session();

    // What the local player asks of the session, settable, and what it handed over, recorded;
    // reset by every scope.
    struct LocalSide {
        bool canPerformGameAction = true;
        Kzn::Direction lastWalkDir = Kzn::InvalidDirection;
        struct AutoWalk {
            std::vector<Kzn::Direction> directions;
            Position start;
        };
        std::vector<AutoWalk> autoWalks;
        int stops = 0;
        int serverBeat = 50;
        int levelThreshold = 45;
        std::vector<std::string> markedQuestMonsters;
        // Each flag as "+" or "-", then "<position> <icon> <description>".
        std::vector<std::string> automapFlags;
    };
    static LocalSide& localSide();

    // What the game protocol told the session and what the session answers it, reset by every
    // scope.
    struct ProtocolSide {
        int protocolVersion = 0;
        std::string applicationVersion = "1.0";
        bool inCutScene = false;
        bool remoteView = false;
        uint32_t remoteViewValue = 0;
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

    // What the map view reads of the session: the quest arrow and the language, reset by every
    // scope.
    struct MapViewSide {
        Game::QuestArrow questArrow;
        int language = 1;
    };
    static MapViewSide& mapView();

    // Talk, channels, texts and the local player's small messages.
    // The session's display settings and open-PvP count as settable state, and what the
    // protocol handed over: each call "<entry point> <arguments>" (positions "x y z", an item
    // as its id or "none"); talk and texts also raise their Lua handlers as the session does.
    // Reset by every scope.
    struct TalkSide {
        bool displayOtherDamage = false;
        bool displayOtherHeal = false;
        int openPvpSituations = 0;
        std::vector<std::string> calls;
    };
    static TalkSide& talk();

    // The outfit window, the VIP list, chests and recorded sessions.
    // The outfit window and the VIP entry points as calls "<entry point> <arguments>" (an outfit
    // as "<type> <head> <body> <legs> <feet> <addons> <mount>", the choices as "<id>:<name>:<addons>"
    // and "<id>:<name>"), and the online flag with each of its changes in order; reset by every
    // scope.
    struct OutfitSide {
        std::vector<std::string> calls;
        bool online = false;
        std::vector<bool> onlineChanges;
    };
    static OutfitSide& outfitSide();

    // The player's login, statistics, skills, party and cooldowns.
    // What the login and the player's messages told the session, reset by every scope (the
    // server beat and the level threshold go to the local side, which answers them). The
    // unjustified points and the Skivane switch raise their Lua handlers on every call, without
    // the session's own conditions: "onUnjustifiedPointsChange" with the seven numbers and
    // "onSkivaneChange" with the flag.
    struct PlayerSide {
        int worldPvPMode = 1;
        uint8_t accountType = 0;
        Game::UnjustifiedPoints unjustifiedPoints;
        int unjustifiedPointsCalls = 0;
        std::vector<bool> skivaneCalls;
    };
    static PlayerSide& playerSide();

    // Containers, loot, the stash, trade, shops and item information.
    // The containers and the loot the protocol hands the session: both entry points build their
    // container into openContainers() and raise its callbacks as the session does; every call is
    // recorded as "<entry point> <id> <name> <item count>", reset by every scope.
    struct ItemSide {
        std::vector<std::string> calls;
    };
    static ItemSide& items();

    // The store, the tablet, dialogs, lists and windows.
    // The session's search lists, GM actions and defence-window flag as the protocol writes them,
    // and its dialog entry points, each of which raises its Lua handler as the session does;
    // every call is recorded as "<entry point> <arguments>" (search records as
    // "name|key|detail|value|fresh"), reset by every scope.
    struct WindowSide {
        SearchList searchLists[2];
        std::vector<uint8_t> gmActions;
        bool defWindowOpen = false;
        std::vector<std::string> calls;
    };
    static WindowSide& windows();

private:
    // Puts every recorded side back to its start; both ends of a scope call it.
    static void resetSides();
};

} // namespace embr::test
