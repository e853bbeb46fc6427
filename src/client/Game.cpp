#include "client/Game.h"

#include "client/Container.h"
#include "client/Creature.h"

// Until the session arrives the program runs with every feature off and no client version:
// scripts switch both before they load any data file.
Game g_game;

// No session opens containers yet.
stdext::shared_object_ptr<Container> Game::getContainer(int) const { return nullptr; }

// Nor has it a player of its own to attack or follow with.
stdext::shared_object_ptr<Creature> Game::getLocalPlayer() const { return nullptr; }
stdext::shared_object_ptr<Creature> Game::getAttackingCreature() const { return nullptr; }
void Game::cancelAttackAndFollow() { }
std::string Game::getWorldName() const { return {}; }
