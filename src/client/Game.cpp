#include "client/Game.h"

// Until the session arrives the program runs with every feature off and no client version:
// scripts switch both before they load any data file.
Game g_game;
