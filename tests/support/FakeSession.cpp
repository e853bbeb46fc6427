/*
 * Keeps the state behind a fake session link in function-local statics, so the link, the tests and
 * the helpers all reach the same objects without an instance in hand. A test writes its answers
 * into the sides, the code under test reads them through SessionLink, and what that code reports
 * is appended to the same sides. Constructing a scope resets everything and installs the link;
 * destroying it does the reverse. Since the state is shared, a scope that ends inside another also
 * wipes the outer one's settings.
 */
#include "FakeSession.h"

#include "client/objects/Container.h"

#include <algorithm>

namespace embr::test {

namespace {

    // Position's own text lives with the game objects, which not every test program links.
    std::string squareText(const Position& pos)
    {
        // The square (100, 200, 7) becomes "100 200 7".
        return std::to_string(pos.x) + ' ' + std::to_string(pos.y) + ' ' + std::to_string(int(pos.z));
    }

    // The link the scope installs: every answer comes from the scope's sides, everything told is
    // recorded there.
    class FakeSessionLink final : public SessionLink {
    public:
        LocalPlayerPtr getLocalPlayer() const override { return FakeSession::session().localPlayer; }
        stdext::shared_object_ptr<Creature> getAttackingCreature() const override { return FakeSession::session().attacked; }
        void cancelAttackAndFollow() override
        {
            // The count rises even when nothing was being attacked, so it tells the number of
            // calls, not of attacks ended.
            FakeSession::session().attacked = nullptr;
            ++FakeSession::session().cancelAttackAndFollowCalls;
        }
        stdext::shared_object_ptr<Container> getContainer(int id) const override
        {
            // Looked up with find, since operator[] would add an empty entry for every id merely
            // asked about.
            const auto& open = FakeSession::openContainers();
            const auto it = open.find(id);
            return it == open.end() ? nullptr : it->second;
        }
        bool canPerformGameAction() const override { return FakeSession::localSide().canPerformGameAction; }
        Kzn::Direction getLastWalkDir() const override { return FakeSession::localSide().lastWalkDir; }
        void autoWalk(const std::vector<Kzn::Direction>& directions, const Position& start) override
        {
            FakeSession::localSide().autoWalks.push_back({ directions, start });
        }
        void stop() override { ++FakeSession::localSide().stops; }
        bool isRemoteView() const override { return FakeSession::session().remoteView; }
        int getLevelThreshold() const override { return FakeSession::localSide().levelThreshold; }
        bool isMarkedQuestMonster(const std::string& name) const override
        {
            const auto& names = FakeSession::localSide().markedQuestMonsters;
            // Whole names are compared, case included.
            return std::find(names.begin(), names.end(), name) != names.end();
        }
        void processAddAutomapFlag(const Position& pos, int icon, const std::string& description) override
        {
            // No space follows the sign: icon 3 at (100, 200, 7) described as "shop" is recorded
            // as "+100 200 7 3 shop".
            FakeSession::localSide().automapFlags.push_back("+" + squareText(pos) + " " + std::to_string(icon) + " " + description);
        }
        void processRemoveAutomapFlag(const Position& pos, int icon, const std::string& description) override
        {
            FakeSession::localSide().automapFlags.push_back("-" + squareText(pos) + " " + std::to_string(icon) + " " + description);
        }
        // The local player's steps end unheard: the fake walks nothing.
        void processLocalPlayerWalkEnd(const LocalPlayer*) override { }
        std::string getWorldName() const override { return FakeSession::session().worldName; }
        QuestArrow getQuestArrow() const override { return FakeSession::mapView().questArrow; }
    };

    FakeSessionLink& fakeLink()
    {
        // One static object, so that install and uninstall are handed the same address.
        static FakeSessionLink link;
        return link;
    }

} // namespace

FakeSession::FakeSession(int clientVersion, std::initializer_list<Kzn::GameFeature> features)
{
    resetConfig();
    g_gameConfig.setClientVersion(clientVersion);
    resetSides();
    for (Kzn::GameFeature feature : features)
        g_gameConfig.enableFeature(feature);
    // Installed last, so that the link is first reachable when the sides and the configuration are
    // already set.
    SessionLink::install(&fakeLink());
}

FakeSession::~FakeSession()
{
    // Taken out before the resets, the mirror of the constructor's order.
    SessionLink::uninstall(&fakeLink());
    resetConfig();
    resetSides();
}

void FakeSession::resetConfig() { g_gameConfig = GameConfig {}; }

void FakeSession::setContainer(int id, const stdext::shared_object_ptr<Container>& container)
{
    // A null container is erased rather than stored; erasing an id that isn't open does nothing.
    if (container)
        openContainers()[id] = container;
    else
        openContainers().erase(id);
}

std::map<int, stdext::shared_object_ptr<Container>>& FakeSession::openContainers()
{
    // The fake session's own table, emptied whenever a scope ends.
    static std::map<int, stdext::shared_object_ptr<Container>> containers;
    return containers;
}

FakeSession::Session& FakeSession::session()
{
    static Session state;
    return state;
}

FakeSession::LocalSide& FakeSession::localSide()
{
    static LocalSide state;
    return state;
}

FakeSession::MapViewSide& FakeSession::mapView()
{
    static MapViewSide state;
    return state;
}

void FakeSession::resetSides()
{
    // Clearing the table and assigning fresh values also drops the shared pointers held here, so
    // test objects don't live on in the statics.
    openContainers().clear();
    session() = {};
    localSide() = {};
    mapView() = {};
}

} // namespace embr::test
