#pragma once

#include "client/objects/Thing.h"

#include <cstdint>

// Takes the thing off the map after delay ms, through the map the creatures reach; the event
// holds the thing until then. A delay of 0 or less runs on the next dispatcher pass.
void scheduleMapRemoval(const ThingPtr& thing, int64_t delay);
