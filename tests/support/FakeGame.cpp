#include "FakeGame.h"

Game g_game;

namespace embr::test {

FakeGame::FakeGame(int clientVersion, std::initializer_list<Kzn::GameFeature> features)
{
    g_game.resetFeatures();
    g_game.setClientVersion(clientVersion);
    for (Kzn::GameFeature feature : features)
        g_game.enableFeature(feature);
}

FakeGame::~FakeGame()
{
    g_game.resetFeatures();
    g_game.setClientVersion(0);
}

} // namespace embr::test
