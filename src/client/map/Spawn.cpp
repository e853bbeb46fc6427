/*
 * Keeps creature types by place and puts a creature on the map for each place it accepts. Adding
 * checks the area before it touches the map or the table; removing goes by the table and leaves
 * the map alone for a place it doesn't know.
 */
#include "client/map/Spawn.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"

#include <cstdlib>

bool Spawn::contains(const Position& pos) const
{
    if (m_radius == kUnlimitedRadius)
        return true;
    // In 64 bits: coordinates of any two places and a radius of any size never overflow.
    const int64_t dx = std::llabs(static_cast<int64_t>(pos.x) - m_center.x);
    const int64_t dy = std::llabs(static_cast<int64_t>(pos.y) - m_center.y);
    // Both edges count: with center x 100 and radius 3, x from 97 to 103 is inside. A radius below
    // -1 holds no place.
    return dx <= m_radius && dy <= m_radius;
}

void Spawn::addCreature(const Position& placePos, const CreatureTypePtr& type)
{
    if (!type)
        return;
    if (!contains(placePos)) {
        g_logger.warning(stdext::format("cannot place creature at %s (spawn's center position: %s, spawn radius: %d) (increment radius)",
            placePos.toString(), m_center.toString(), m_radius));
        return;
    }
    g_map.addThing(type->cast(), placePos, kCreatureStackPos);
    m_creatures.emplace(placePos, type);
}

void Spawn::removeCreature(const Position& placePos)
{
    const auto it = m_creatures.find(placePos);
    if (it == m_creatures.end())
        return;
    g_map.removeThingByPos(placePos, kCreatureStackPos);
    m_creatures.erase(it);
}

std::vector<CreatureTypePtr> Spawn::getCreatures() const
{
    std::vector<CreatureTypePtr> types;
    types.reserve(m_creatures.size());
    for (const auto& [pos, type] : m_creatures)
        types.push_back(type);
    return types;
}
