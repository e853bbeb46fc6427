// The spawns XML is named by the map file and comes from the data directory, which anyone can
// replace. Any text must load or fail through the loader's error line over three known creature
// types, placing only what lies inside its spawn's square; what loaded saves and loads back into
// the same spawns, placement for placement.
//
// Input: the XML text. The types are the monsters Rat (look 21) and Marsh Beetle (item look
// 3031) and the NPC Sam (look 128).
#include "framework/core/EventDispatcher.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Creature.h"
#include "client/map/CreatureManager.h"
#include "client/map/Map.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

using Placement = std::tuple<int, int, int, std::string, int, int, int>;
using SpawnShot = std::tuple<int, int, int, int, std::vector<Placement>>;

std::vector<SpawnShot> snapshot(const CreatureManager& creatures)
{
    std::vector<SpawnShot> shot;
    for (const SpawnPtr& spawn : creatures.getSpawns()) {
        const Position& center = spawn->getCenterPos();
        std::vector<Placement> placements;
        for (const auto& [pos, type] : spawn->getCreatureTable()) {
            check(spawn->contains(pos));
            placements.emplace_back(
                pos.x, pos.y, pos.z, type->getName(), type->getRace(), static_cast<int>(type->getDirection()), type->getSpawnTime());
        }
        shot.emplace_back(center.x, center.y, center.z, spawn->getRadius(), std::move(placements));
    }
    return shot;
}

// A manager of its own with the three types: the program's g_creatures takes spawns once per run.
void loadTypes(CreatureManager& creatures)
{
    creatures.loadMonsters("/monsters/monsters.xml");
    check(creatures.getCreatures().size() == 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzWorkspace workspace;
    static const bool written = [] {
        // The placed creatures announce themselves to their script class.
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Creature, Thing>();
        // No thing data: every look is the null thing type, as for ids the data does not hold.
        g_things.init();
        check(g_resources.makeDir("/monsters"));
        workspace.writePlain(
            "/monsters/monsters.xml", "<monsters><monster file=\"rat\"/><monster file=\"beetle\"/><npc file=\"sam\"/></monsters>");
        workspace.writePlain("/monsters/rat.xml", "<monster name=\"rat\"><look type=\"21\" head=\"1\" body=\"2\"/></monster>");
        workspace.writePlain("/monsters/beetle.xml", "<monster name=\"MARSH beetle\"><look typeex=\"3031\"/></monster>");
        workspace.writePlain("/monsters/sam.xml", "<npc name=\"Sam\"><look type=\"128\" addons=\"3\"/></npc>");
        return true;
    }();
    (void)written;
    workspace.writePlain("/spawns.xml", std::string(reinterpret_cast<const char*>(data), size));

    std::vector<SpawnShot> first;
    bool loaded = false;
    {
        CreatureManager creatures;
        loadTypes(creatures);
        creatures.loadSpawns("/spawns.xml");
        first = snapshot(creatures);
        loaded = creatures.isSpawnLoaded();
        if (loaded)
            creatures.saveSpawns("/copy.xml");
        creatures.terminate();
    }
    g_map.clean();
    if (loaded) {
        CreatureManager copy;
        loadTypes(copy);
        copy.loadSpawns("/copy.xml");
        check(copy.isSpawnLoaded());
        check(snapshot(copy) == first);
        copy.terminate();
        g_map.clean();
    }

    // The placed creatures announce themselves through the dispatcher and their script objects.
    g_dispatcher.poll();
    g_lua.collectGarbage();
    FuzzLog::forget();
    return 0;
}
