// g_game's calls from Lua on the real session's script API, each beside its floor, a
// hand-written lua_CFunction doing the same work:
// - g_game.isOnline(), beside a function that pushes the session's flag;
// - g_game.getContainers() with ten open containers, beside a function that copies the same map
//   and pushes it as a table of counted userdata keyed by id.
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/Container.h"
#include "client/objects/Item.h"
#include "client/session/Game.h"
#include "client/ClientApiBenchScope.h"

#include "common/LuaFloor.h"
#include "common/RawLuaClass.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <map>
#include <string>

using namespace embr::bench;

namespace {

constexpr uint16_t kItem = 100;
constexpr int kCalls = 1000;
constexpr int kContainers = 10;

// The script API with one item type, and the containers the benchmark opens closed at the end.
ClientApiBenchSetup gameSetup()
{
    ClientApiBenchSetup setup;
    setup.lastItem = kItem;
    setup.records.emplace_back();
    setup.teardown = [] {
        g_game.clearContainers();
        g_game.setClientVersion(0);
    };
    return setup;
}

int rawIsOnline(lua_State* L)
{
    lua_pushboolean(L, g_game.isOnline());
    return 1;
}

int rawGetContainers(lua_State* L)
{
    const std::map<int, ContainerPtr> containers = g_game.getContainers();
    lua_createtable(L, 0, static_cast<int>(containers.size()));
    for (const auto& [id, container] : containers) {
        if (!container)
            continue;
        RawLuaClass<Container>::push(L, container.get());
        lua_rawseti(L, -2, id);
    }
    return 1;
}

void BM_GameIsOnline(benchmark::State& state)
{
    ClientApiBenchScope scope(gameSetup());
    exposeRawFunction("isOnline", rawIsOnline);
    runLuaLoopsBeside(state, "local online = g_game.isOnline()", "local online = raw.isOnline()", kCalls);
}
BENCHMARK(BM_GameIsOnline)->Unit(benchmark::kMicrosecond);

void BM_GameGetContainers(benchmark::State& state)
{
    ClientApiBenchScope scope(gameSetup());
    if (!scope.loaded()) {
        state.SkipWithError("the generated thing data did not load");
        return;
    }
    for (int id = 0; id < kContainers; ++id)
        g_game.processOpenContainer(id, Item::create(kItem), "bag", 8, false, { Item::create(kItem) }, true, false, 1, 0, 0, false, false);
    static const luaL_Reg kNoMethods[] = { { nullptr, nullptr } };
    RawLuaClass<Container>::declare(g_lua.getLuaState(), kNoMethods);
    exposeRawFunction("getContainers", rawGetContainers);
    g_lua.evalExpression("(function() local n = 0 for _ in pairs(g_game.getContainers()) do n = n + 1 end "
                         "for _ in pairs(raw.getContainers()) do n = n + 1 end return n end)()");
    if (g_lua.popAs<int>() != 2 * kContainers) {
        state.SkipWithError("the containers are not all open");
        return;
    }
    runLuaLoopsBeside(state, "local containers = g_game.getContainers()", "local containers = raw.getContainers()", kCalls);
    state.counters["containers"] = kContainers;
}
BENCHMARK(BM_GameGetContainers)->Unit(benchmark::kMicrosecond);

} // namespace
