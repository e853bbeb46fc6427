// Scripts loaded through the resource manager: enciphered fixtures in a temporary search path.
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaTestSupport.h"

#include "support/TempDir.h"
#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace embr::test;

namespace {

// The directory member lives as long as the fixture object, so it outlasts TearDown and is still
// there when the file system closes.
class LuaScriptLoadingTest : public LuaFixture {
protected:
    void SetUp() override
    {
        // The data directory is mounted before the Lua state starts, and TearDown goes the other
        // way round, so the file system is open for the whole life of the state.
        openVfs();
        // A fatal assertion in a helper only leaves that helper; the wrapper makes SetUp return as
        // well, and the test body is then not run.
        ASSERT_NO_FATAL_FAILURE(mountDataDir(m_dir));
        LuaFixture::SetUp();
    }

    void TearDown() override
    {
        LuaFixture::TearDown();
        closeVfs();
    }

    // Writes an enciphered script, as the data directory holds them.
    void script(const std::string& path, const std::string& text) { writeEnciphered(path, text); }

    TempDir m_dir;
};

TEST_F(LuaScriptLoadingTest, ScriptsAreStoredEncipheredAndReadDeciphered)
{
    script("/plain.emx", "value = 'deciphered'");
    // This read goes to the file on disk without the resource manager, so it sees the stored
    // bytes. The evaluation at the end proves that the file was not merely empty.
    EXPECT_EQ(m_dir.read("plain.emx").find("deciphered"), std::string::npos);
    g_lua.loadScriptFile("/plain");
    g_lua.protectedCall(0, 0);
    EXPECT_EQ(eval<std::string>("value"), "deciphered");
}

TEST_F(LuaScriptLoadingTest, RelativeNamesFollowTheRunningScript)
{
    // The two util scripts return different texts, so the result tells which directory a relative
    // name was resolved against.
    script("/modules/game/util.emx", "return 'game util'");
    script("/util.emx", "return 'root util'");
    script("/lib/x.emx", "return 'lib x'");
    // Covers a relative name without and with the extension, an absolute name, and loadfile, whose
    // returned function is called by the extra parentheses.
    script("/modules/game/main.emx",
        "a = dofile('util')\n"
        "b = dofile('util.emx')\n"
        "c = dofile('/lib/x')\n"
        "d = loadfile('util')()");
    g_lua.loadScriptFile("/modules/game/main.emx");
    g_lua.protectedCall(0, 0);
    EXPECT_EQ(eval<std::string>("a .. '|' .. b .. '|' .. c .. '|' .. d"), "game util|game util|lib x|game util");

    // With no script running a relative name starts at the root.
    g_lua.loadScriptFile("util");
    // The count of results is asserted before the pop, which needs a value on the stack.
    ASSERT_EQ(g_lua.protectedCall(0, 1), 1);
    EXPECT_EQ(g_lua.popStdString(), "root util");
}

TEST_F(LuaScriptLoadingTest, DofileReturnsEveryResultAndPassesErrorsOn)
{
    script("/three.emx", "return 1, 2, 3");
    script("/fails.emx", "error('inside the script')");
    // select('#') counts all results, so a dofile cut to one value would give 1 instead of 3. Each
    // pcall keeps its error inside the chunk, so run itself succeeds.
    run("n = select('#', dofile('/three'))\n"
        "ok, err = pcall(dofile, '/fails')\n"
        "okMissing, errMissing = pcall(dofile, '/missing')");
    EXPECT_EQ(eval<int>("n"), 3);
    EXPECT_FALSE(eval<bool>("ok"));
    EXPECT_NE(eval<std::string>("err").find("/fails.emx:1: inside the script"), std::string::npos);
    EXPECT_FALSE(eval<bool>("okMissing"));
    // The script asked for '/missing'; the message names the path with the extension already
    // added.
    EXPECT_NE(eval<std::string>("errMissing").find("/missing.emx"), std::string::npos) << eval<std::string>("errMissing");
}

TEST_F(LuaScriptLoadingTest, LoadfileRaisesOnASyntaxError)
{
    script("/broken.emx", "x = = 1");
    LogCapture log;
    run("ok, err = pcall(loadfile, '/broken')");
    EXPECT_FALSE(eval<bool>("ok"));
    const std::string err = eval<std::string>("err");
    // The chunk name is the full script path, and the 1 after it is the line of the stray '='.
    EXPECT_TRUE(err.starts_with("LUA ERROR: /broken.emx:1:")) << err;

    // Natively the same failure is the exception.
    EXPECT_THROW(g_lua.loadScriptFile("/broken"), LuaException);
    EXPECT_THROW(g_lua.loadScriptFile("/missing"), stdext::exception);
}

TEST_F(LuaScriptLoadingTest, RequireSearchesTheResourceManager)
{
    script("/modules/m/helper.emx", "return { name = 'helper' }");
    // The helper lies beside this script and not at the root, so require finds it only by starting
    // from the running script's directory.
    script("/modules/m/init.emx", "helperName = require('helper').name");
    g_lua.loadScriptFile("/modules/m/init");
    g_lua.protectedCall(0, 0);
    EXPECT_EQ(eval<std::string>("helperName"), "helper");

    run("ok, err = pcall(require, 'nowhere')");
    EXPECT_FALSE(eval<bool>("ok"));
    const std::string err = eval<std::string>("err");
    EXPECT_NE(err.find("module 'nowhere' not found"), std::string::npos) << err;
    // The chunk that run executes is no script file, so the name resolves at the root. Each failed
    // search adds its own line, begun by a newline and a tab, to the message of require.
    EXPECT_NE(err.find("\n\tunable to open file '/nowhere.emx'"), std::string::npos) << err;
}

TEST_F(LuaScriptLoadingTest, DofilesRunsTheMatchingScriptsOfADirectory)
{
    // Only a_test and c_test fit both conditions: b lacks the '_test' part, and d_test has another
    // extension. Each script appends its letter, so order records what ran and when.
    script("/modules/x/a_test.emx", "order = (order or '') .. 'a'");
    script("/modules/x/b.emx", "order = (order or '') .. 'b'");
    script("/modules/x/sub/c_test.emx", "order = (order or '') .. 'c'");
    script("/modules/x/sub/d_test.txt", "order = (order or '') .. 'd'");

    // The expected order is the listing's, with the subdirectory at its place.
    std::string expected;
    for (const std::string& name : g_resources.listDirectoryFiles("/modules/x")) {
        if (name == "a_test.emx")
            expected += "a";
        else if (name == "sub")
            expected += "c";
    }
    run("dofiles('/modules/x', true, '_test')");
    EXPECT_EQ(eval<std::string>("order"), expected);

    // Without the further arguments neither the filter nor the subdirectory applies: a and b both
    // run, c does not. Only the length is checked, as the order of the two follows the listing.
    run("order = ''\ndofiles('/modules/x')");
    EXPECT_EQ(eval<std::string>("order").size(), 2u);
}

TEST_F(LuaScriptLoadingTest, DofilesStopsAtAScriptThatDoesNotLoad)
{
    script("/d/1.emx", "x = = 1");
    script("/d/2.emx", "ran = true");
    LogCapture log;
    run("ok, err = pcall(dofiles, '/d')");
    EXPECT_FALSE(eval<bool>("ok"));
    // The load error reaches pcall with the script's path in it, so a caller can tell which file
    // of the directory stopped the run.
    EXPECT_NE(eval<std::string>("err").find("LUA ERROR: /d/"), std::string::npos);
}

TEST_F(LuaScriptLoadingTest, ResourcePathsOfARunningScriptAreRelativeToIt)
{
    g_resources.makeDir("/modules/r");
    g_resources.writeFileContents("/modules/r/data.txt", "payload");
    // A native function takes its argument off the stack, pushes its result and returns the number
    // of results.
    g_lua.setGlobalFunction("readRelative", [](LuaInterface* lua) -> int {
        const std::string name = lua->popStdString();
        lua->pushStdString(g_resources.readFileContents(name));
        return 1;
    });
    script("/modules/r/main.emx", "content = readRelative('data.txt')");
    g_lua.loadScriptFile("/modules/r/main");
    g_lua.protectedCall(0, 0);
    EXPECT_EQ(eval<std::string>("content"), "payload");

    // Another thread never reads the Lua state: there relative names start at the root.
    g_lua.setGlobalFunction("resolveElsewhere", [](LuaInterface* lua) -> int {
        const std::string name = lua->popStdString();
        std::string resolved;
        // The immediate join ends the thread before resolved is read and before the captured
        // locals go out of scope.
        std::thread([&] { resolved = g_resources.resolvePath(name); }).join();
        lua->pushStdString(resolved);
        return 1;
    });
    script("/modules/r/other.emx", "elsewhere = resolveElsewhere('data.txt') here = resolveHere('data.txt')");
    // Registering this after the script was written is fine, since Lua looks up a global when the
    // script runs; it must only precede the call below.
    g_lua.setGlobalFunction("resolveHere", [](LuaInterface* lua) -> int {
        lua->pushStdString(g_resources.resolvePath(lua->popStdString()));
        return 1;
    });
    g_lua.loadScriptFile("/modules/r/other");
    g_lua.protectedCall(0, 0);
    EXPECT_EQ(eval<std::string>("elsewhere"), "/data.txt");
    EXPECT_EQ(eval<std::string>("here"), "/modules/r/data.txt");
}

} // namespace
