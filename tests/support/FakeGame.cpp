#include "FakeGame.h"

#include "client/Container.h"

Game g_game;

stdext::shared_object_ptr<Container> Game::getContainer(int id) const
{
    const auto& open = embr::test::FakeGame::openContainers();
    const auto it = open.find(id);
    return it == open.end() ? nullptr : it->second;
}

stdext::shared_object_ptr<Creature> Game::getLocalPlayer() const { return embr::test::FakeGame::session().localPlayer; }

stdext::shared_object_ptr<Creature> Game::getAttackingCreature() const { return embr::test::FakeGame::session().attacked; }

std::string Game::getWorldName() const { return embr::test::FakeGame::session().worldName; }

void Game::cancelAttackAndFollow()
{
    embr::test::FakeGame::session().attacked = nullptr;
    ++embr::test::FakeGame::session().cancelAttackAndFollowCalls;
}

namespace embr::test {

FakeGame::FakeGame(int clientVersion, std::initializer_list<Kzn::GameFeature> features)
{
    g_game.resetFeatures();
    g_game.setClientVersion(clientVersion);
    openContainers().clear();
    session() = {};
    for (Kzn::GameFeature feature : features)
        g_game.enableFeature(feature);
}

FakeGame::~FakeGame()
{
    g_game.resetFeatures();
    g_game.setClientVersion(0);
    openContainers().clear();
    session() = {};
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

} // namespace embr::test
