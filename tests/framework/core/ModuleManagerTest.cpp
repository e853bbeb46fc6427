// The module manager on a real Lua state: discovery, auto-load bands, modules that must load,
// unloading and reloading everything.
#include "framework/core/ModuleManager.h"

#include "support/LogCapture.h"
#include "support/LuaVfsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

// Adds a Lua-side event list to the virtual file system fixture, so that tests can compare the
// order of loads and unloads as one string.
class ModuleManagerTest : public LuaVfsFixture {
protected:
    void SetUp() override
    {
        // The base class creates the Lua state and the file system, so it must run before any
        // script.
        LuaVfsFixture::SetUp();
        run("events = {}\nfunction record(e) table.insert(events, e) end");
    }

    std::string events() { return eval<std::string>("table.concat(events, ' ')"); }

    // Writes a descriptor whose handlers record "load <name>" and "unload <name>". With no extra
    // lines the text starts with a newline, which leaves a blank line in the descriptor that the
    // parser has to accept.
    void recordingModule(const std::string& name, const std::string& lines = "")
    {
        descriptor(name, lines + "\n@onLoad: record('load " + name + "')\n@onUnload: record('unload " + name + "')");
    }

    // Keeps the manager's own order, which changes as modules are loaded.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const ModulePtr& m : g_modules.getModules())
            out.push_back(m->getName());
        return out;
    }
};

TEST_F(ModuleManagerTest, OnlyDescriptorsOneFolderBelowTheRootAreFound)
{
    descriptor("top");
    // Each file tests one rule: two folders deep, directly in the root and a wrong extension are
    // all passed over. "other.egx" in "second" is found, so the file need not be named after its
    // folder. The tab in "broken" makes parsing fail, which is logged without stopping the search.
    write("/deep/inner/deep.egx", "Module\n  name: deep\n");
    write("/root.egx", "Module\n  name: root\n");
    write("/top/notes.txt", "Module\n  name: notes\n");
    write("/second/other.egx", "Module\n  name: other\n");
    write("/broken/broken.egx", "Module\n\tname: broken\n");
    LogCapture log;
    g_modules.discoverModules();
    EXPECT_EQ(names(), (std::vector<std::string> { "other", "top" }));
    EXPECT_TRUE(log.contains("Unable to discover module from file '/broken/broken.egx': ")) << log.text();
}

TEST_F(ModuleManagerTest, AutoLoadGoesByPriorityBandsThenDiscoveryOrder)
{
    recordingModule("late", "autoload: true");
    recordingModule("middle", "autoload: true\nautoload-priority: 300");
    recordingModule("b_early", "autoload: true\nautoload-priority: 50");
    recordingModule("a_early", "autoload: true\nautoload-priority: 50");
    recordingModule("c_first", "autoload: true\nautoload-priority: -5");
    recordingModule("manual", "autoload-priority: 1");
    g_modules.discoverModules();

    // The argument is an upper bound, and each later call loads only what is not loaded yet. Both
    // modules of priority 50 come in the order a, b although b was written first. "late" gives no
    // priority and waits for the last call, so its default lies above 499.
    g_modules.autoLoadModules(99);
    EXPECT_EQ(events(), "load c_first load a_early load b_early");
    g_modules.autoLoadModules(499);
    EXPECT_EQ(events(), "load c_first load a_early load b_early load middle");
    g_modules.autoLoadModules(9999);
    EXPECT_EQ(events(), "load c_first load a_early load b_early load middle load late");
    EXPECT_FALSE(g_modules.getModule("manual")->isLoaded());
    // A loaded module moves to the front of the list, so the loaded ones stand in reverse load
    // order, with "manual" behind them.
    EXPECT_EQ(names(), (std::vector<std::string> { "late", "middle", "b_early", "a_early", "c_first", "manual" }));
}

TEST_F(ModuleManagerTest, AModuleDiscoveringAgainDuringAutoLoadDisturbsNothing)
{
    // Called from module scripts, this changes the manager's list in the middle of
    // autoLoadModules. The lambda's 0 is the number of values returned to Lua.
    g_lua.setGlobalFunction("rediscover", [](LuaInterface*) {
        g_modules.discoverModules();
        return 0;
    });
    recordingModule("a", "autoload: true\nautoload-priority: 1\nscripts: [main]");
    write("/a/main.emx", "rediscover(); rediscover()");
    recordingModule("b", "autoload: true\nautoload-priority: 2");
    recordingModule("c", "autoload: true\nautoload-priority: 3\nscripts: [main]");
    write("/c/main.emx", "rediscover()");
    recordingModule("d", "autoload: true\nautoload-priority: 4");
    g_modules.discoverModules();
    g_modules.autoLoadModules(9999);
    EXPECT_EQ(events(), "load a load b load c load d");
    // Repeated discovery must find the known modules again, not add them twice.
    EXPECT_EQ(g_modules.getModules().size(), 4u);
}

TEST_F(ModuleManagerTest, EnsureModuleLoadedLoadsWhatMustLoad)
{
    recordingModule("corelib");
    g_modules.discoverModules();
    EXPECT_TRUE(g_modules.ensureModuleLoaded("corelib"));
    EXPECT_EQ(events(), "load corelib");
    // A module that is already loaded counts as success, and its onLoad does not run a second
    // time.
    EXPECT_TRUE(g_modules.ensureModuleLoaded("corelib"));
    EXPECT_EQ(events(), "load corelib");
}

using ModuleManagerDeathTest = ModuleManagerTest;

TEST_F(ModuleManagerDeathTest, AModuleThatMustLoadEndsTheProgramWhenItCannot)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    descriptor("client", "@onLoad: error('no client')");
    g_modules.discoverModules();
    // Two causes end alike: "client" is found but its onLoad raises an error, while "gamelib" was
    // never discovered.
    EXPECT_EXIT(g_modules.ensureModuleLoaded("client"), ::testing::ExitedWithCode(255), "Unable to load 'client' module");
    EXPECT_EXIT(g_modules.ensureModuleLoaded("gamelib"), ::testing::ExitedWithCode(255), "Unable to load 'gamelib' module");
}

TEST_F(ModuleManagerTest, UnloadModulesReversesTheLoadOrder)
{
    recordingModule("a", "autoload: true\nautoload-priority: 1");
    recordingModule("b", "autoload: true\nautoload-priority: 2\ndependencies: [c]");
    recordingModule("c");
    g_modules.discoverModules();
    g_modules.autoLoadModules(9999);
    // "c" does not load automatically; it comes in as a dependency just before "b". Unloading in
    // exact reverse removes "b" while "c" is still there.
    ASSERT_EQ(events(), "load a load c load b");
    // record looks up the global at each call, so it goes on with the new table.
    run("events = {}");
    g_modules.unloadModules();
    EXPECT_EQ(events(), "unload b unload c unload a");
    for (const ModulePtr& m : g_modules.getModules())
        EXPECT_FALSE(m->isLoaded()) << m->getName();
}

TEST_F(ModuleManagerTest, ReloadModulesUnloadsDependentsFirstAndLoadsDependenciesFirst)
{
    recordingModule("app", "dependencies: [lib]");
    recordingModule("lib", "dependencies: [base]");
    recordingModule("base");
    recordingModule("pinned", "reloadable: false\ndependencies: [shared]");
    recordingModule("shared");
    recordingModule("idle");
    g_modules.discoverModules();
    // Loading "app" brings in "lib" and "base", and "pinned" brings in "shared"; only "idle" stays
    // out.
    ASSERT_TRUE(g_modules.getModule("app")->load());
    ASSERT_TRUE(g_modules.getModule("pinned")->load());
    run("events = {}");

    g_modules.reloadModules();
    // A module a non-reloadable one depends on stays loaded; what was not loaded stays so.
    EXPECT_EQ(events(), "unload app unload lib unload base load base load lib load app");
    // Five modules are loaded again or still, though the events name only three: "pinned" and
    // "shared" were never unloaded.
    for (const char* name : { "app", "lib", "base", "pinned", "shared" })
        EXPECT_TRUE(g_modules.getModule(name)->isLoaded()) << name;
    EXPECT_FALSE(g_modules.getModule("idle")->isLoaded());
}

} // namespace
