// The world tables' calls from Lua, each beside its floor:
// - g_map.getTile(pos) on an existing square, beside a hand-written lua_CFunction that reads the
//   three fields, looks the square up and pushes it as a counted userdata;
// - g_creatures.getCreatureByName(name) among 50 loaded types, beside a hand-written
//   lua_CFunction making the same lookup and push;
// - g_map.getSpectators(pos, false) at the default aware range on a floor of grounds with 50
//   creatures, through the binding into a Lua table, beside a C++ loop over the same 26 x 22
//   squares collecting their creatures into a reserved vector.
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/map/CreatureManager.h"
#include "client/map/CreatureType.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/session/Game.h"
#include "client/ClientApiBenchScope.h"
#include "client/CreatureCrowd.h"

#include "common/FloorRatio.h"
#include "common/LuaFloor.h"
#include "common/LuaLoop.h"
#include "common/RawLuaClass.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>
#include <vector>

using namespace embr::bench;

namespace {

constexpr uint16_t kGround = 100;
constexpr int kCalls = 1000;
const Position kCentre(1000, 1000, 7);
// The floors' objects need no methods: they are only pushed.
const luaL_Reg kNoMethods[] = { { nullptr, nullptr } };

// The script API with one ground type read without the later sprite and animation features, an
// empty map around the centre, and no creature types left at the end.
ClientApiBenchSetup worldSetup()
{
    ClientApiBenchSetup setup;
    setup.lastItem = kGround;
    setup.records = { groundRecord(150) };
    setup.features = [] {
        g_game.setFeature(Kzn::GameSpritesU32, false);
        g_game.setFeature(Kzn::GameIdleAnimations, false);
        g_game.setFeature(Kzn::GameEnhancedAnimations, false);
    };
    setup.centre = kCentre;
    setup.teardown = [] { g_creatures.clear(); };
    return setup;
}

// The position table's fields as the floor reads them.
Position rawPosition(lua_State* L, int index)
{
    lua_getfield(L, index, "x");
    lua_getfield(L, index, "y");
    lua_getfield(L, index, "z");
    const Position pos(
        static_cast<int>(lua_tointeger(L, -3)), static_cast<int>(lua_tointeger(L, -2)), static_cast<uint8_t>(lua_tointeger(L, -1)));
    lua_pop(L, 3);
    return pos;
}

int rawGetTile(lua_State* L)
{
    const TilePtr& tile = g_map.getTile(rawPosition(L, 1));
    if (tile)
        RawLuaClass<Tile>::push(L, tile.get());
    else
        lua_pushnil(L);
    return 1;
}

int rawGetCreatureByName(lua_State* L)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    const CreatureTypePtr& type = g_creatures.getCreatureByName(std::string(text, length));
    if (type)
        RawLuaClass<CreatureType>::push(L, type.get());
    else
        lua_pushnil(L);
    return 1;
}

void BM_MapGetTile(benchmark::State& state)
{
    ClientApiBenchScope scope(worldSetup());
    if (!scope.loaded()) {
        state.SkipWithError("the generated thing data did not load");
        return;
    }
    g_map.addThing(Item::create(kGround), kCentre, -1);
    RawLuaClass<Tile>::declare(g_lua.getLuaState(), kNoMethods);
    exposeRawFunction("getTile", rawGetTile);
    setLuaGlobal("centre", kCentre);
    g_lua.evalExpression("g_map.getTile(centre) ~= nil and raw.getTile(centre) ~= nil");
    if (!g_lua.popAs<bool>()) {
        state.SkipWithError("the square is not found");
        return;
    }
    runLuaLoopsBeside(state, "local tile = g_map.getTile(centre)", "local tile = raw.getTile(centre)", kCalls);
}
BENCHMARK(BM_MapGetTile)->Unit(benchmark::kMicrosecond);

void BM_CreatureByName(benchmark::State& state)
{
    ClientApiBenchScope scope(worldSetup());
    if (!scope.loaded()) {
        state.SkipWithError("the generated thing data did not load");
        return;
    }
    // Fifty monsters; the one asked for is the last loaded, so the lookup passes them all.
    std::string list = "<monsters>";
    for (int i = 0; i < 50; ++i) {
        const std::string name = "beast " + std::to_string(i);
        list += "<monster file=\"" + name + "\"/>";
        scope.dir().write("monsters/" + name + ".xml",
            "<?xml version=\"1.0\"?>\n<monster name=\"" + name + "\"><look type=\"" + std::to_string(20 + i) + "\"/></monster>\n");
    }
    scope.dir().write("monsters/monsters.xml", list + "</monsters>");
    g_creatures.loadMonsters("/monsters/monsters.xml");
    if (g_creatures.getCreatures().size() != 50) {
        state.SkipWithError("the monsters did not load");
        return;
    }
    RawLuaClass<CreatureType>::declare(g_lua.getLuaState(), kNoMethods);
    exposeRawFunction("getCreatureByName", rawGetCreatureByName);
    runLuaLoopsBeside(state, "local t = g_creatures.getCreatureByName('Beast 49')", "local t = raw.getCreatureByName('Beast 49')", kCalls);
}
BENCHMARK(BM_CreatureByName)->Unit(benchmark::kMicrosecond);

void BM_SpectatorsFromLua(benchmark::State& state)
{
    ClientApiBenchScope scope(worldSetup());
    if (!scope.loaded()) {
        state.SkipWithError("the generated thing data did not load");
        return;
    }
    const AwareRange range = g_map.getAwareRange();
    for (int y = -range.top; y <= range.bottom; ++y)
        for (int x = -range.left; x <= range.right; ++x)
            g_map.addThing(Item::create(kGround), Position(kCentre.x + x, kCentre.y + y, kCentre.z), -1);
    const std::vector<CreaturePtr> creatures = embr::bench::placeCreatureCrowd(kCentre, range, 50);
    setLuaGlobal("centre", kCentre);
    g_lua.evalExpression("#g_map.getSpectators(centre, false)");
    if (g_lua.popAs<int>() != 50) {
        state.SkipWithError("the creatures are not all in range");
        return;
    }
    constexpr int kQueries = 20;
    const int ours = makeLuaLoop("local s = g_map.getSpectators(centre, false)", kQueries);
    CreatureVector found;
    found.reserve(64);
    auto floor = [&] {
        for (int q = 0; q < kQueries; ++q) {
            found.clear();
            for (int dy = -range.top; dy <= range.bottom; ++dy)
                for (int dx = -range.left; dx <= range.right; ++dx)
                    if (const TilePtr& tile = g_map.getTile(Position(kCentre.x + dx, kCentre.y + dy, kCentre.z)))
                        tile->appendCreaturesTopFirst(found);
            benchmark::DoNotOptimize(found.data());
        }
    };

    FloorRatio ratio("over_cpp_tile_loop");
    for (auto _ : state)
        ratio.run([&] { runLuaLoop(ours); }, floor);
    ratio.report(state, kQueries);
    state.counters["squares"] = double(range.horizontal() * range.vertical());
    g_lua.releaseRef(ours);
}
BENCHMARK(BM_SpectatorsFromLua)->Unit(benchmark::kMicrosecond);

} // namespace
