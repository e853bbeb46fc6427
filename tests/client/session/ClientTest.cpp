#include "client/Client.h"

#include "client/ShaderManager.h"
#include "client/ThingTypeManager.h"

#include "support/FakeGame.h"
#include "support/LuaVfsFixture.h"
#include "support/ThingDataWriter.h"

#include <gtest/gtest.h>

using namespace embr::test;

namespace {

class ClientTest : public LuaVfsFixture { };

// Without a GL context the shaders stay null; the thing-type tables exist for the scripts'
// loads, and shut-down releases every thing type the tables held.
TEST_F(ClientTest, StartUpMakesTheTablesAndShutDownReleasesThem)
{
    FakeGame game(860);
    Client::init();
    for (const PainterShaderProgramPtr& shader : g_shaders.getBuiltInShaders())
        EXPECT_FALSE(shader);
    ASSERT_TRUE(g_things.getNullThingType());
    EXPECT_EQ(g_things.getThingTypes(Kzn::ThingCategoryItem).size(), 1u);

    ThingDataWriter writer;
    writer.fillSimple(100, 0, 0, 0);
    write("/things.edpx", writer.bytes());
    ASSERT_TRUE(g_things.loadDat("/things"));
    ThingTypePtr item = g_things.getThingType(100, Kzn::ThingCategoryItem);

    Client::terminate();
    EXPECT_EQ(item->getUseCount(), 1);
    EXPECT_FALSE(g_things.getNullThingType());
    EXPECT_FALSE(g_things.getNullItemType());
}

} // namespace
