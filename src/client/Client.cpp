#include "Client.h"

#include "framework/luaengine/LuaInterface.h"

namespace {
// The client's script API as far as it exists: the singletons, so that modules can set their
// handlers on them (g_game.onGameStart, ...) before the functions behind them are bound.
void registerClientLuaApi()
{
    for (const char* singleton : { "g_game", "g_map", "g_minimap", "g_things", "g_sprites", "g_creatures", "g_houses", "g_towns",
             "g_shaders" })
        g_lua.declareSingleton(singleton);
}
} // namespace

void Client::init()
{
    registerClientLuaApi();
}

void Client::terminate() { }
