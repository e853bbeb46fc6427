// The creature and tile tables from Lua on the real script API, each beside its floor, a
// hand-written lua_CFunction doing the same work on a userdata of a plain metatable:
// - creature:getName(), beside a method pushing the name;
// - tile:getThings() on a square of ten things, beside a method building the same list of ten
//   counted userdata;
// - creature:setOutfit(o) followed by creature:getOutfit(), beside methods reading the same table
//   fields into an outfit, calling the same setter, and pushing the same fields back;
// - localPlayer:getName(), found two class levels up (LocalPlayer, Player, Creature), beside the
//   same method stored in the floor's own table.
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Outfit.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/session/Game.h"
#include "client/ClientApiBenchScope.h"

#include "common/LuaFloor.h"
#include "common/RawLuaClass.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>
#include <utility>

using namespace embr::bench;

namespace {

constexpr uint16_t kGround = 100;
constexpr uint16_t kCommon = 101;
constexpr int kCalls = 1000;
const Position kSquare(1000, 1000, 7);

// The script API with two item types and one creature type, and the map around the square; the
// outfit's feature-dependent fields (addons, mount) are off, so both sides move the same seven.
ClientApiBenchSetup creatureSetup()
{
    ClientApiBenchSetup setup;
    setup.lastItem = kCommon;
    setup.creatures = 1;
    setup.records = { groundRecord(150), {}, {} };
    setup.centre = kSquare;
    return setup;
}

// Stores a floor object as a global.
template <class T> void setRawGlobal(const std::string& name, T* object)
{
    lua_State* L = g_lua.getLuaState();
    RawLuaClass<T>::push(L, object);
    lua_setglobal(L, name.c_str());
}

// Both sides at kCalls calls a loop, once the check has shown that they give the same.
void runBeside(benchmark::State& state, const std::string& ours, const std::string& floor, const std::string& check)
{
    runCheckedLuaLoopsBeside(state, ours, floor, check, kCalls);
}

// The floor of getName on a floor object of class T.
template <class T> int rawGetName(lua_State* L)
{
    const std::string& name = RawLuaClass<T>::self(L)->getName();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

void BM_CreatureGetName(benchmark::State& state)
{
    ClientApiBenchScope scope(creatureSetup());
    const CreaturePtr creature(new Creature);
    creature->setName("Rotworm Queen");
    static const luaL_Reg kMethods[] = { { "getName", rawGetName<Creature> }, { nullptr, nullptr } };
    RawLuaClass<Creature>::declare(g_lua.getLuaState(), kMethods);
    setLuaGlobal("creature", creature);
    setRawGlobal("raw", creature.get());
    runBeside(state, "local name = creature:getName()", "local name = raw:getName()",
        "creature:getName() == 'Rotworm Queen' and raw:getName() == 'Rotworm Queen'");
}
BENCHMARK(BM_CreatureGetName)->Unit(benchmark::kMicrosecond);

int rawGetThings(lua_State* L)
{
    const PackedList<ThingPtr>& things = RawLuaClass<Tile>::self(L)->things();
    lua_createtable(L, static_cast<int>(things.size()), 0);
    int index = 1;
    for (const ThingPtr& thing : things) {
        RawLuaClass<Thing>::push(L, thing.get());
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

void BM_TileGetThings(benchmark::State& state)
{
    ClientApiBenchScope scope(creatureSetup());
    if (!scope.loaded()) {
        state.SkipWithError("the generated thing data did not load");
        return;
    }
    const TilePtr& tile = g_map.createTile(kSquare);
    tile->addThing(Item::create(kGround), -1);
    for (int i = 0; i < 9; ++i)
        tile->addThing(Item::create(kCommon), -1);
    static const luaL_Reg kTileMethods[] = { { "getThings", rawGetThings }, { nullptr, nullptr } };
    static const luaL_Reg kNoMethods[] = { { nullptr, nullptr } };
    RawLuaClass<Tile>::declare(g_lua.getLuaState(), kTileMethods);
    RawLuaClass<Thing>::declare(g_lua.getLuaState(), kNoMethods);
    setLuaGlobal("tile", tile);
    setRawGlobal("raw", tile.get());
    runBeside(
        state, "local things = tile:getThings()", "local things = raw:getThings()", "#tile:getThings() == 10 and #raw:getThings() == 10");
}
BENCHMARK(BM_TileGetThings)->Unit(benchmark::kMicrosecond);

// The seven fields the binding's conversion moves while the addons and mount features are off.
constexpr const char* kOutfitFields[] = { "type", "auxType", "category", "head", "body", "legs", "feet" };

int rawField(lua_State* L, int index, const char* name)
{
    lua_getfield(L, index, name);
    const int value = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return value;
}

int rawSetOutfit(lua_State* L)
{
    Outfit outfit;
    outfit.setId(rawField(L, 2, "type"));
    outfit.setAuxId(rawField(L, 2, "auxType"));
    outfit.setCategory(static_cast<uint8_t>(rawField(L, 2, "category")));
    outfit.setHead(rawField(L, 2, "head"));
    outfit.setBody(rawField(L, 2, "body"));
    outfit.setLegs(rawField(L, 2, "legs"));
    outfit.setFeet(rawField(L, 2, "feet"));
    RawLuaClass<Creature>::self(L)->setOutfit(outfit, lua_toboolean(L, 3) != 0);
    return 0;
}

int rawGetOutfit(lua_State* L)
{
    const Outfit& outfit = RawLuaClass<Creature>::self(L)->getOutfit();
    const int values[] = { outfit.getId(), outfit.getAuxId(), outfit.getCategory(), outfit.getHead(), outfit.getBody(), outfit.getLegs(),
        outfit.getFeet() };
    lua_createtable(L, 0, 9);
    for (size_t i = 0; i < std::size(kOutfitFields); ++i) {
        lua_pushinteger(L, values[i]);
        lua_setfield(L, -2, kOutfitFields[i]);
    }
    return 1;
}

void BM_CreatureOutfitRoundTrip(benchmark::State& state)
{
    ClientApiBenchScope scope(creatureSetup());
    if (!scope.loaded()) {
        state.SkipWithError("the generated thing data did not load");
        return;
    }
    const CreaturePtr creature(new Creature);
    static const luaL_Reg kMethods[] = { { "setOutfit", rawSetOutfit }, { "getOutfit", rawGetOutfit }, { nullptr, nullptr } };
    RawLuaClass<Creature>::declare(g_lua.getLuaState(), kMethods);
    setLuaGlobal("creature", creature);
    setRawGlobal("raw", creature.get());
    g_lua.loadChunk("o = {type = 1, auxType = 0, category = 1, head = 10, body = 20, legs = 30, feet = 40}", "=bench");
    g_lua.protectedCall(0, 0);
    runBeside(state, "creature:setOutfit(o, false) local back = creature:getOutfit()",
        "raw:setOutfit(o, false) local back = raw:getOutfit()",
        "(function() creature:setOutfit(o, false) local a = creature:getOutfit() raw:setOutfit(o, false) "
        "local b = raw:getOutfit() return a.feet == 40 and b.feet == 40 and a.type == b.type end)()");
}
BENCHMARK(BM_CreatureOutfitRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_LocalPlayerGetNameTwoLevelsUp(benchmark::State& state)
{
    ClientApiBenchScope scope(creatureSetup());
    const LocalPlayerPtr player(new LocalPlayer);
    player->setName("Knight");
    static const luaL_Reg kMethods[] = { { "getName", rawGetName<LocalPlayer> }, { nullptr, nullptr } };
    RawLuaClass<LocalPlayer>::declare(g_lua.getLuaState(), kMethods);
    setLuaGlobal("player", player);
    setRawGlobal("raw", player.get());
    // The name is Creature's: neither LocalPlayer's nor Player's own table holds it.
    runBeside(state, "local name = player:getName()", "local name = raw:getName()",
        "rawget(LocalPlayer, 'getName') == nil and rawget(Player, 'getName') == nil and player:getName() == 'Knight' "
        "and raw:getName() == 'Knight'");
}
BENCHMARK(BM_LocalPlayerGetNameTwoLevelsUp)->Unit(benchmark::kMicrosecond);

} // namespace
