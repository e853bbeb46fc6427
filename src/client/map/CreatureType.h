#pragma once

#include "framework/luaengine/LuaObject.h"

#include "client/things/const.h"
#include "client/objects/Creature.h"
#include "client/objects/Outfit.h"

#include <cstdint>
#include <string>

class CreatureType;
using CreatureTypePtr = stdext::shared_object_ptr<CreatureType>;

// A monster or NPC a map editor or a script can place: its name and look, and how a spawn file
// last placed it (respawn time, facing, whether it is a monster).
class CreatureType : public LuaObject {
public:
    static constexpr uint8_t kRaceNpc = 0;
    static constexpr uint8_t kRaceMonster = 1;

    CreatureType() = default;
    explicit CreatureType(const std::string& name)
        : m_name(name)
    {
    }

    // Lower case with each word capitalised and no blanks around, in Latin-1: the form names
    // read from files take and lookups compare.
    static std::string normalizeName(std::string name);

    // Kept as given: a name a script sets is not normalised.
    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    void setOutfit(const Outfit& outfit) { m_outfit = outfit; }
    const Outfit& getOutfit() const { return m_outfit; }
    void setSpawnTime(int32_t spawnTime) { m_spawnTime = spawnTime; }
    int32_t getSpawnTime() const { return m_spawnTime; }
    void setDirection(Kzn::Direction direction) { m_direction = direction; }
    Kzn::Direction getDirection() const { return m_direction; }
    void setRace(uint8_t race) { m_race = race; }
    uint8_t getRace() const { return m_race; }

    // A plain creature that looks like this type, to stand on the map.
    CreaturePtr cast() const;

private:
    std::string m_name;
    Outfit m_outfit;
    int32_t m_spawnTime = 0;
    Kzn::Direction m_direction = Kzn::North;
    uint8_t m_race = kRaceNpc;
};
