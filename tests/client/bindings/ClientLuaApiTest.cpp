#include "client/bindings/ClientLuaApi.h"

#include "framework/luaengine/LuaTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ClientLuaApiTest = embr::test::LuaFixture;

// Modules set their handlers on the game layer's singletons as they load, long before the
// functions behind them are bound.
TEST_F(ClientLuaApiTest, ModulesFindTheGameSingletonsToHangHandlersOn)
{
    registerClientLuaApi();
    for (const char* singleton :
        { "g_game", "g_map", "g_minimap", "g_things", "g_sprites", "g_creatures", "g_houses", "g_towns", "g_shaders" }) {
        SCOPED_TRACE(singleton);
        EXPECT_NO_THROW(run(std::string("function ") + singleton + ".onTest() return 1 end"));
        EXPECT_EQ(eval<int>(std::string(singleton) + ".onTest()"), 1);
    }
}

} // namespace
