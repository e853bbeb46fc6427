// The client's script API registered as at start-up, on a state holding the framework's, beside
// a floor that makes the same global tables and stores a plain C function under each of the same
// names.

#include "client/bindings/ClientLuaApi.h"

#include "framework/luaengine/LuaInterface.h"
#include "framework/bindings/FrameworkBindings.h"

#include "common/FloorRatio.h"
#include "common/RawRegistration.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <map>
#include <string>
#include <vector>

namespace {

// A global the registrar made: a function, or a table with its function fields.
struct Global {
    bool table = false;
    std::vector<std::string> names;
};
using Globals = std::map<std::string, Global>;

Globals globalsOf(lua_State* L)
{
    Globals globals;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            Global& global = globals[lua_tostring(L, -2)];
            global.table = lua_istable(L, -1);
            if (global.table) {
                lua_pushnil(L);
                while (lua_next(L, -2)) {
                    if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1))
                        global.names.emplace_back(lua_tostring(L, -2));
                    lua_pop(L, 1);
                }
            }
        }
        lua_pop(L, 1);
    }
    return globals;
}

// What the client's registrar adds to a state that holds the framework's API.
Globals clientGlobals()
{
    g_lua.init();
    registerFrameworkBindings();
    const Globals framework = globalsOf(g_lua.getLuaState());
    registerClientLuaApi();
    Globals client;
    for (auto& [name, global] : globalsOf(g_lua.getLuaState())) {
        if (!framework.count(name))
            client.emplace(name, std::move(global));
    }
    g_lua.clearStack();
    g_lua.terminate();
    return client;
}

void registerByHand(const Globals& globals)
{
    lua_State* L = g_lua.getLuaState();
    for (const auto& [name, global] : globals) {
        if (global.table)
            rawRegistration::setGlobalTable(L, name, global.names);
        else
            rawRegistration::setGlobalFunction(L, name);
    }
}

void BM_RegisterClientLuaApi(benchmark::State& state)
{
    const Globals globals = clientGlobals();
    size_t functions = 0;
    for (const auto& [name, global] : globals)
        functions += global.table ? global.names.size() : 1;
    // Opening the state, the framework's API and closing stay out of either half's time.
    auto onFrameworkState = [](auto&& registration) { return rawRegistration::timedOnFreshState(registerFrameworkBindings, registration); };
    FloorRatio ratio;
    for (auto _ : state)
        ratio.run([&] { return onFrameworkState([] { registerClientLuaApi(); }); },
            [&] { return onFrameworkState([&] { registerByHand(globals); }); });
    ratio.report(state, 1);
    state.counters["functions"] = static_cast<double>(functions);
    state.counters["globals"] = static_cast<double>(globals.size());
}

BENCHMARK(BM_RegisterClientLuaApi)->Unit(benchmark::kMicrosecond);

} // namespace
