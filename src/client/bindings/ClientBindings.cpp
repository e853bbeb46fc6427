#include "client/bindings/ClientBindings.h"

#include "framework/luaengine/LuaInterface.h"

void registerClientBindings()
{
    // The singletons exist from the start, so that modules can set their handlers on them
    // (g_game.onGameStart, ...) before the functions behind them are bound.
    for (const char* singleton :
        { "g_game", "g_map", "g_minimap", "g_things", "g_sprites", "g_creatures", "g_houses", "g_towns", "g_shaders" })
        g_lua.declareSingleton(singleton);
}
