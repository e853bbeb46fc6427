#pragma once

#include "client/things/GameConfig.h"
#include "client/objects/Creature.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Position.h"
#include "client/objects/SessionLink.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace embr::test {

// A scope for the tests of the libraries below the session: it sets the client version and the
// features a test names in g_gameConfig and installs a fake session link that answers from the
// sides below; when it ends the configuration goes back to its start, the link to the idle one
// and every side to its defaults, so no test sees another's settings.
class FakeSession {
public:
    explicit FakeSession(int clientVersion = 0, std::initializer_list<Kzn::GameFeature> features = {});
    ~FakeSession();
    FakeSession(const FakeSession&) = delete;
    FakeSession& operator=(const FakeSession&) = delete;

    void setClientVersion(int version) { g_gameConfig.setClientVersion(version); }
    void setFeature(Kzn::GameFeature feature, bool enabled) { g_gameConfig.setFeature(feature, enabled); }

    // What the link's getContainer(id) answers until the scope ends; a null container closes it.
    void setContainer(int id, const stdext::shared_object_ptr<Container>& container);

    static std::map<int, stdext::shared_object_ptr<Container>>& openContainers();

    // What getLocalPlayer() and getAttackingCreature() answer until the scope ends; the calls of
    // cancelAttackAndFollow() are counted, and they clear the attacked creature. Remote viewing
    // as the link answers it (and the fake server session sets it).
    void setLocalPlayer(const LocalPlayerPtr& player) { session().localPlayer = player; }
    void setAttackingCreature(const stdext::shared_object_ptr<Creature>& creature) { session().attacked = creature; }
    int cancelAttackAndFollowCalls() const { return session().cancelAttackAndFollowCalls; }
    // What getWorldName() answers until the scope ends.
    void setWorldName(const std::string& name) { session().worldName = name; }

    struct Session {
        LocalPlayerPtr localPlayer;
        stdext::shared_object_ptr<Creature> attacked;
        int cancelAttackAndFollowCalls = 0;
        std::string worldName;
        bool remoteView = false;
        uint32_t remoteViewValue = 0;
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
        int levelThreshold = 45;
        std::vector<std::string> markedQuestMonsters;
        // Each flag as "+" or "-", then "<position> <icon> <description>".
        std::vector<std::string> automapFlags;
    };
    static LocalSide& localSide();

    // What the map view reads of the session: the quest arrow, reset by every scope (the
    // language is g_gameConfig's).
    struct MapViewSide {
        SessionLink::QuestArrow questArrow;
    };
    static MapViewSide& mapView();

protected:
    // Puts every side of this scope back to its start; both ends of a scope call it.
    static void resetSides();

private:
    static void resetConfig();
};

} // namespace embr::test
