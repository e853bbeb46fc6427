#include "client/Tile.h"
