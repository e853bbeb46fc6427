#pragma once

#include "framework/luaengine/LuaObject.h"

#include "client/objects/Position.h"
#include "client/map/CreatureType.h"
#include "client/map/Map.h"

#include <cstdint>
#include <map>
#include <vector>

class Spawn;
using SpawnPtr = stdext::shared_object_ptr<Spawn>;

// An area of the map around a center where creature types stand at given places. Each placed
// type shows as a plain creature on the map, at stack position 4 of its square.
class Spawn : public LuaObject {
public:
    // A radius with this value takes places anywhere.
    static constexpr int32_t kUnlimitedRadius = -1;
    static constexpr int kCreatureStackPos = 4;
    using CreatureTable = std::map<Position, CreatureTypePtr, Map::PositionOrder>;

    Spawn() = default;
    Spawn(const Position& center, int32_t radius)
        : m_center(center)
        , m_radius(radius)
    {
    }

    void setRadius(int32_t radius) { m_radius = radius; }
    int32_t getRadius() const { return m_radius; }
    void setCenterPos(const Position& center) { m_center = center; }
    const Position& getCenterPos() const { return m_center; }

    // Whether the square of the radius around the center holds pos; floors are not compared.
    bool contains(const Position& pos) const;
    // A place outside the area is refused with a warning; a place already taken keeps its type,
    // though a second creature still goes onto the map.
    void addCreature(const Position& placePos, const CreatureTypePtr& type);
    void removeCreature(const Position& placePos);
    std::vector<CreatureTypePtr> getCreatures() const;
    const CreatureTable& getCreatureTable() const { return m_creatures; }
    // Forgets the places; the creatures already on the map stay there.
    void clearCreatures() { m_creatures.clear(); }

private:
    Position m_center;
    int32_t m_radius = 0;
    CreatureTable m_creatures;
};
