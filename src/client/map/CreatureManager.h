#pragma once

#include "client/objects/Position.h"
#include "client/map/CreatureType.h"
#include "client/map/Map.h"
#include "client/map/Spawn.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The creature types a map editor or a script places (monsters and NPCs read from their XML
// files) and the spawns of the loaded map with their spawns XML file. The lookups answer one
// empty type when they find nothing, until terminate releases it.
class CreatureManager {
public:
    using SpawnTable = std::map<Position, SpawnPtr, Map::PositionOrder>;

    CreatureManager();

    // The spawns and types go, and the empty type with them.
    void terminate();

    // The list names one creature file per element, relative to the list's own folder.
    void loadMonsters(const std::string& file);
    void loadSingleCreature(const std::string& file);
    void loadNpcs(const std::string& folder);
    // Once per run: the spawns refer to the loaded types by name.
    void loadSpawns(const std::string& file);
    // Written through the resource manager, into its write directory.
    void saveSpawns(const std::string& file);

    bool isLoaded() const { return m_loaded; }
    bool isSpawnLoaded() const { return m_spawnLoaded; }
    const std::vector<CreatureTypePtr>& getCreatures() const { return m_creatures; }
    void clear() { m_creatures.clear(); }

    const CreatureTypePtr& getCreatureByName(const std::string& name) const;
    const CreatureTypePtr& getCreatureByLook(int lookType) const;

    SpawnPtr getSpawn(const Position& center) const;
    SpawnPtr getSpawnForPlacePos(const Position& pos) const;
    SpawnPtr addSpawn(const Position& center, int32_t radius);
    void deleteSpawn(const SpawnPtr& spawn);
    std::vector<SpawnPtr> getSpawns() const;
    // The spawns-loaded flag stays: a cleared map does not let its spawns load twice.
    void clearSpawns();

private:
    void loadCreatureBuffer(const std::string& buffer);

    std::vector<CreatureTypePtr> m_creatures;
    SpawnTable m_spawns;
    bool m_loaded = false;
    bool m_spawnLoaded = false;
    CreatureTypePtr m_nullCreature;
};

extern CreatureManager g_creatures;
