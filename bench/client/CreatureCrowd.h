#pragma once

#include "client/objects/Creature.h"
#include "client/objects/Position.h"
#include "client/map/Map.h"

#include <cstdint>
#include <vector>

namespace embr::bench {

// Creatures spread over the aware range around the centre, on its floor, each known to the map.
inline std::vector<CreaturePtr> placeCreatureCrowd(const Position& centre, const AwareRange& range, int count)
{
    std::vector<CreaturePtr> creatures;
    for (int i = 0; i < count; ++i) {
        const CreaturePtr creature(new Creature);
        creature->setId(uint32_t(0x10000000 + i));
        g_map.addCreature(creature);
        g_map.addThing(creature,
            Position(centre.x - range.left + (i * 7) % range.horizontal(), centre.y - range.top + (i * 5) % range.vertical(), centre.z),
            -1);
        creatures.push_back(creature);
    }
    return creatures;
}

} // namespace embr::bench
