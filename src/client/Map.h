#pragma once

// The known world: sixteen floors of tile blocks, the creatures by id, missiles, texts and the
// aware range around the centre.
class Map
{
};
