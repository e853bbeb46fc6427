#pragma once

// A square of the map: its things in stack order, its effects and the creatures walking onto it.
class Tile
{
};
