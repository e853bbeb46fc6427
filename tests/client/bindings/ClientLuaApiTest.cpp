#include "ClientLuaFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ClientLuaApiTest = embr::test::ClientLuaFixture;

// Modules set their handlers on the game layer's singletons as they load.
TEST_F(ClientLuaApiTest, ModulesFindTheGameSingletonsToHangHandlersOn)
{
    for (const char* singleton :
        { "g_game", "g_map", "g_minimap", "g_things", "g_sprites", "g_creatures", "g_houses", "g_towns", "g_shaders" }) {
        SCOPED_TRACE(singleton);
        EXPECT_NO_THROW(run(std::string("function ") + singleton + ".onTest() return 1 end"));
        EXPECT_EQ(eval<int>(std::string(singleton) + ".onTest()"), 1);
    }
}

} // namespace
