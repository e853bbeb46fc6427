#include "FakeGame.h"

#include "client/Container.h"

#include <algorithm>

Game g_game;

stdext::shared_object_ptr<Container> Game::getContainer(int id) const
{
    const auto& open = embr::test::FakeGame::openContainers();
    const auto it = open.find(id);
    return it == open.end() ? nullptr : it->second;
}

LocalPlayerPtr Game::getLocalPlayer() const { return embr::test::FakeGame::session().localPlayer; }

stdext::shared_object_ptr<Creature> Game::getAttackingCreature() const { return embr::test::FakeGame::session().attacked; }

std::string Game::getWorldName() const { return embr::test::FakeGame::session().worldName; }

void Game::cancelAttackAndFollow()
{
    embr::test::FakeGame::session().attacked = nullptr;
    ++embr::test::FakeGame::session().cancelAttackAndFollowCalls;
}

bool Game::canPerformGameAction() const { return embr::test::FakeGame::localSide().canPerformGameAction; }
Kzn::Direction Game::getLastWalkDir() const { return embr::test::FakeGame::localSide().lastWalkDir; }
void Game::autoWalk(const std::vector<Kzn::Direction>& directions, const Position& start)
{
    embr::test::FakeGame::localSide().autoWalks.push_back({ directions, start });
}
void Game::stop() { ++embr::test::FakeGame::localSide().stops; }
int Game::getServerBeat() const { return embr::test::FakeGame::localSide().serverBeat; }
int Game::getLevelThreshold() const { return embr::test::FakeGame::localSide().levelThreshold; }
bool Game::isMarkedQuestMonster(const std::string& name) const
{
    const auto& names = embr::test::FakeGame::localSide().markedQuestMonsters;
    return std::find(names.begin(), names.end(), name) != names.end();
}
void Game::processAddAutomapFlag(const Position& pos, int icon, const std::string& description)
{
    embr::test::FakeGame::localSide().automapFlags.push_back("+" + pos.toString() + " " + std::to_string(icon) + " " + description);
}
void Game::processRemoveAutomapFlag(const Position& pos, int icon, const std::string& description)
{
    embr::test::FakeGame::localSide().automapFlags.push_back("-" + pos.toString() + " " + std::to_string(icon) + " " + description);
}

Game::QuestArrow Game::getQuestArrow() const { return embr::test::FakeGame::mapView().questArrow; }
int Game::getLanguage() const { return embr::test::FakeGame::mapView().language; }

namespace embr::test {

FakeGame::FakeGame(int clientVersion, std::initializer_list<Kzn::GameFeature> features)
{
    g_game.resetFeatures();
    g_game.setClientVersion(clientVersion);
    openContainers().clear();
    session() = {};
    mapView() = {};
    localSide() = {};
    for (Kzn::GameFeature feature : features)
        g_game.enableFeature(feature);
}

FakeGame::~FakeGame()
{
    g_game.resetFeatures();
    g_game.setClientVersion(0);
    openContainers().clear();
    session() = {};
    mapView() = {};
    localSide() = {};
}

void FakeGame::setContainer(int id, const stdext::shared_object_ptr<Container>& container)
{
    if (container)
        openContainers()[id] = container;
    else
        openContainers().erase(id);
}

std::map<int, stdext::shared_object_ptr<Container>>& FakeGame::openContainers()
{
    // The fake session's own table, emptied whenever a scope ends.
    static std::map<int, stdext::shared_object_ptr<Container>> containers;
    return containers;
}

FakeGame::Session& FakeGame::session()
{
    static Session state;
    return state;
}

FakeGame::LocalSide& FakeGame::localSide()
{
    static LocalSide state;
    return state;
}

FakeGame::MapViewSide& FakeGame::mapView()
{
    static MapViewSide state;
    return state;
}

} // namespace embr::test
