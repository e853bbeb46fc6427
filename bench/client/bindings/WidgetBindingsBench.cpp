// The map widget's members from Lua on the real script API, each beside its floor:
// - map:getZoom(), a member without arguments answering a number, beside a hand-written
//   lua_CFunction on a hand-made userdata of the same widget;
// - map:getPosition({x, y}), a point read from a table and a position pushed as a new table,
//   beside a hand-written lua_CFunction reading the two fields and building the same table.
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/ui/UIManager.h"

#include "client/objects/Position.h"
#include "client/widgets/UIMap.h"
#include "client/ClientApiBenchScope.h"

#include "common/LuaFloor.h"
#include "common/RawLuaClass.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

using namespace embr::bench;

namespace {

constexpr int kCalls = 1000;

void runLua(const std::string& code)
{
    g_lua.loadChunk(code, "=bench");
    g_lua.protectedCall(0, 0);
}

// A Lua state with the framework's and the client's script API as at start-up, g_ui's root, and a
// map widget of 738 x 610 pixels around (100, 100, 7) as the global "map" and, in a userdata of
// the floor's own, as "rawMap".
class MapWidgetBenchScope {
public:
    MapWidgetBenchScope()
    {
        openClientLuaApi();
        g_ui.init();
        m_map = UIMapPtr(new UIMap);
        m_map->setRect(Rect(0, 0, 738, 610));
        g_dispatcher.poll();
        m_map->setCameraPosition(Position(100, 100, 7));
        g_lua.pushLuaObject(m_map);
        g_lua.setGlobal("map");

        static const luaL_Reg kMethods[] = { { "getZoom", rawGetZoom }, { "getPosition", rawGetPosition }, { nullptr, nullptr } };
        lua_State* L = g_lua.getLuaState();
        RawLuaClass<UIMap>::declare(L, kMethods);
        RawLuaClass<UIMap>::push(L, m_map.get());
        lua_setglobal(L, "rawMap");
    }
    ~MapWidgetBenchScope()
    {
        m_map->destroy();
        m_map = nullptr;
        g_lua.clearStack();
        runLua("map = nil rawMap = nil collectgarbage() collectgarbage()");
        g_ui.terminate();
        g_dispatcher.poll();
        g_lua.terminate();
    }
    MapWidgetBenchScope(const MapWidgetBenchScope&) = delete;
    MapWidgetBenchScope& operator=(const MapWidgetBenchScope&) = delete;

private:
    static int rawGetZoom(lua_State* L)
    {
        lua_pushinteger(L, RawLuaClass<UIMap>::self(L)->getZoom());
        return 1;
    }

    static int rawGetPosition(lua_State* L)
    {
        lua_getfield(L, 2, "x");
        lua_getfield(L, 2, "y");
        const Point point(static_cast<int>(lua_tointeger(L, -2)), static_cast<int>(lua_tointeger(L, -1)));
        lua_pop(L, 2);
        const Position pos = RawLuaClass<UIMap>::self(L)->getPosition(point);
        if (!pos.isValid()) {
            lua_pushnil(L);
            return 1;
        }
        lua_createtable(L, 0, 3);
        lua_pushinteger(L, pos.x);
        lua_setfield(L, -2, "x");
        lua_pushinteger(L, pos.y);
        lua_setfield(L, -2, "y");
        lua_pushinteger(L, pos.z);
        lua_setfield(L, -2, "z");
        return 1;
    }

    UIMapPtr m_map;
};

void BM_MapWidgetGetZoom(benchmark::State& state)
{
    MapWidgetBenchScope scope;
    runCheckedLuaLoopsBeside(state, "local z = map:getZoom()", "local z = rawMap:getZoom()", "map:getZoom() == rawMap:getZoom()", kCalls);
}
BENCHMARK(BM_MapWidgetGetZoom)->Unit(benchmark::kMicrosecond);

void BM_MapWidgetGetPosition(benchmark::State& state)
{
    MapWidgetBenchScope scope;
    runLua("point = {x = 369, y = 305}");
    runCheckedLuaLoopsBeside(state, "local p = map:getPosition(point)", "local p = rawMap:getPosition(point)",
        "map:getPosition(point).x == rawMap:getPosition(point).x and map:getPosition(point).y == 100", kCalls);
}
BENCHMARK(BM_MapWidgetGetPosition)->Unit(benchmark::kMicrosecond);

} // namespace
