/*
 * Checks the framework's bindings from the script side: each test registers them on a Lua state,
 * runs snippets that reach the engine singletons as globals, and compares what comes back with the
 * C++ objects or the captured log.
 */
#include "framework/bindings/FrameworkBindings.h"

#include "framework/core/GraphicalApplication.h"
#include "framework/luaengine/LuaTestSupport.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using embr::test::LogCapture;
using FrameworkBindingsTest = embr::test::LuaFixture;

TEST_F(FrameworkBindingsTest, ModulesFindTheEngineSingletonsToHangHandlersOn)
{
    registerFrameworkBindings();
    for (const char* singleton : { "g_app", "g_logger", "g_window", "g_ui", "g_sounds", "g_proxy" }) {
        SCOPED_TRACE(singleton);
        // Defining a function on a nil global is a Lua error, so this line fails for a singleton
        // that was not registered or cannot take new fields.
        EXPECT_NO_THROW(run(std::string("function ") + singleton + ".onTest() return 2 end"));
        EXPECT_EQ(eval<int>(std::string(singleton) + ".onTest()"), 2);
    }
}

TEST_F(FrameworkBindingsTest, TheApplicationsIdentityReachesScripts)
{
    registerFrameworkBindings();
    EXPECT_EQ(eval<std::string>("g_app.getName()"), g_app.getName());
    EXPECT_EQ(eval<std::string>("g_app.getCompactName()"), g_app.getCompactName());
    EXPECT_EQ(eval<std::string>("g_app.getVersion()"), g_app.getVersion());
    EXPECT_EQ(eval<std::string>("g_app.getOs()"), "linux");
}

TEST_F(FrameworkBindingsTest, ScriptsLogAtTheLevelTheyName)
{
    registerFrameworkBindings();
    LogCapture out;
    run("g_logger.warning('low on mana')");
    run("g_logger.error('no target')");
    // This form picks the level by number, and only the text is checked, not a prefix.
    run("g_logger.log(1, 'told')");
    EXPECT_TRUE(out.contains("WARNING: low on mana")) << out.text();
    EXPECT_TRUE(out.contains("ERROR: no target")) << out.text();
    EXPECT_TRUE(out.contains("told")) << out.text();
}

} // namespace
