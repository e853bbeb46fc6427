// The singleton tables' functions reaching the real engine objects: process, application,
// crypt, clock, logger, settings, modules, dispatcher, resources, fonts, particles and sound on
// its null backend.
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/GraphicalApplication.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaTestSupport.h"
#include "framework/sound/SoundManager.h"
#include "framework/bindings/FrameworkBindings.h"

#include "support/DispatcherScope.h"
#include "support/LogCapture.h"
#include "support/LuaVfsFixture.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <unistd.h>

namespace {

using embr::test::LogCapture;

using SingletonBindingsTest = embr::test::LuaFixture;

// The script runs inside the test program, so getpid() here and the bound function must name the
// same process.
TEST_F(SingletonBindingsTest, TheProcessIdIsTheSystemsAndExtraValuesAreDropped)
{
    registerFrameworkBindings();
    EXPECT_EQ(eval<int>("g_platform.getProcessId()"), static_cast<int>(getpid()));
    // Three surplus values of different types: they are dropped without being cast, or the table
    // would raise an error.
    EXPECT_EQ(eval<int>("g_platform.getProcessId('x', {}, 3)"), static_cast<int>(getpid()));
}

// Runs a real program and real file operations in a temporary directory, each result being the
// input of the next step.
TEST_F(SingletonBindingsTest, PlatformCallsTakeArgumentVectorsAndRealFiles)
{
    registerFrameworkBindings();
    embr::test::TempDir dir;
    // The path goes in as a Lua value and is not pasted into the source, so no character in it
    // needs escaping.
    g_lua.pushStdString(dir.path());
    g_lua.setGlobal("dir");
    // One argument, blanks and a semicolon included, reaches the program as it is: no shell.
    EXPECT_TRUE(eval<bool>("g_platform.spawnProcess('/usr/bin/touch', { dir .. '/a b; c' })"));
    // The spawned program runs beside the test, so its file may appear only after spawnProcess has
    // returned. Checking once without waiting would depend on timing.
    EXPECT_TRUE(embr::test::waitUntil([&] { return dir.exists("a b; c"); }));
    // The argument was not cut at the semicolon into a second name.
    EXPECT_FALSE(dir.exists("c"));
    EXPECT_TRUE(eval<bool>("g_platform.fileExists(dir .. '/a b; c')"));
    EXPECT_TRUE(eval<bool>("g_platform.copyFile(dir .. '/a b; c', dir .. '/copy')"));
    EXPECT_TRUE(dir.exists("copy"));
    EXPECT_TRUE(eval<bool>("g_platform.removeFile(dir .. '/copy')"));
    EXPECT_FALSE(eval<bool>("g_platform.fileExists(dir .. '/copy')"));
    // Read as a double, since a file time or a memory size can be larger than an int holds.
    EXPECT_GT(eval<double>("g_platform.getFileModificationTime(dir .. '/a b; c')"), 0);
    // The path ends in a slash, so a script can append a file name directly.
    EXPECT_EQ(eval<std::string>("g_platform.getTempPath():sub(-1)"), "/");
    EXPECT_GT(eval<double>("g_platform.getTotalSystemMemory()"), 0);
}

// The expected answers are those of a 64-bit Linux build, so running these tests on another
// platform means changing them.
TEST_F(SingletonBindingsTest, TheApplicationAnswersForThisBuildAndPlatform)
{
    registerFrameworkBindings();
    EXPECT_EQ(eval<std::string>("g_app.getOs()"), "linux");
    EXPECT_EQ(eval<std::string>("g_app.getBuildArch()"), "x86_64");
    // The expected build type is a macro, so the check follows the configuration being tested.
    EXPECT_EQ(eval<std::string>("g_app.getBuildType()"), EMBR_TEST_BUILD_TYPE);
    // The form of the compiler's __DATE__, which pads a day below 10 with a blank: "Jan  5 2031"
    // has two, hence " +". regex_match has to cover the whole text, so a time after the year would
    // fail.
    EXPECT_TRUE(std::regex_match(eval<std::string>("g_app.getBuildDate()"), std::regex("[A-Z][a-z]{2} +[0-9]{1,2} [0-9]{4}")))
        << eval<std::string>("g_app.getBuildDate()");
    // Compiler and revision differ from build to build, so they only have to be there.
    EXPECT_FALSE(eval<std::string>("g_app.getBuildCompiler()").empty());
    EXPECT_FALSE(eval<std::string>("g_app.getBuildRevision()").empty());
    EXPECT_TRUE(eval<bool>("g_app.isOfficial()"));
    EXPECT_FALSE(eval<bool>("g_app.isTest()"));
    EXPECT_TRUE(eval<bool>("g_app.isEncryptionEnabled()"));
    EXPECT_FALSE(eval<bool>("g_app.isOnInputEvent()"));
}

// setName is stored in the first registration step and setForegroundPaneMaxFps in the second.
// Using one of each shows that both steps reach the same g_app.
TEST_F(SingletonBindingsTest, TheApplicationsSettersReachItFromBothSteps)
{
    registerFrameworkBindings();
    // g_app is one object for the whole test program, so the values about to be changed are kept
    // for putting back.
    const std::string name = g_app.getName();
    const int foregroundMaxFps = g_app.getForegroundPaneMaxFps();
    run("g_app.setName('Renamed') g_app.setForegroundPaneMaxFps(42)");
    // Read from C++ and then from Lua, so a setter that changed only something on the script side
    // would fail.
    EXPECT_EQ(g_app.getName(), "Renamed");
    EXPECT_EQ(eval<std::string>("g_app.getName()"), "Renamed");
    EXPECT_EQ(eval<int>("g_app.getForegroundPaneMaxFps()"), 42);
    // Puts the shared object back for later tests. The checks above are EXPECT and not ASSERT, so
    // a failed one still gets here.
    g_app.setName(name);
    g_app.setForegroundPaneMaxFps(foregroundMaxFps);
}

// Compares digests with the known values for 'abc' and takes a text through encryption and back.
TEST_F(SingletonBindingsTest, CryptDigestsAndTheMachineKeyRoundTrip)
{
    registerFrameworkBindings();
    // The second argument asks for capital hex digits: false gives small letters here, true gives
    // capitals for MD5 below.
    EXPECT_EQ(eval<std::string>("g_crypt.sha1Encode('abc', false)"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(eval<std::string>("g_crypt.md5Encode('abc', true)"), "900150983CD24FB0D6963F7D28E17F72");
    // encrypt and decrypt always take this machine's key, whatever a script passes after the text.
    EXPECT_EQ(eval<std::string>("g_crypt.decrypt(g_crypt.encrypt('secret'), false)"), "secret");
    // Without this check, a pair of functions that both returned their input would pass the round
    // trip.
    EXPECT_NE(eval<std::string>("g_crypt.encrypt('secret')"), "secret");
    // The input is 'ab' 100 times, so 200 bytes; a text this repetitive must come out shorter.
    EXPECT_LT(eval<int>("#g_crypt.deflateString(string.rep('ab', 100), 9)"), 200);
    // Setting a key returns nothing, as the other setters.
    EXPECT_EQ(eval<int>("select('#', g_crypt.rsaSetPublicKey('3', '3'))"), 0);
}

// Scripts read the engine's own clock, so replacing it in a test moves script time too.
TEST_F(SingletonBindingsTest, TheClockIsTheEnginesClock)
{
    registerFrameworkBindings();
    // The start is given in microseconds: 5'000'000 is 5000 milliseconds or 5 seconds, the three
    // values read below.
    embr::test::ManualClock clock(5'000'000);
    EXPECT_EQ(eval<int64_t>("g_clock.millis()"), 5000);
    EXPECT_EQ(eval<int64_t>("g_clock.micros()"), 5'000'000);
    EXPECT_FLOAT_EQ(eval<float>("g_clock.seconds()"), 5.0f);
    // The step is in milliseconds: 5000 + 250 = 5250.
    clock.advance(250);
    EXPECT_EQ(eval<int64_t>("g_clock.millis()"), 5250);
    // Comes from the system's time and not from the manual clock, which stands at 5250. 1.6e12
    // milliseconds after the epoch falls in 2020, so a correctly set machine is past it.
    EXPECT_GT(eval<double>("g_clock.timeSinceEpochMs()"), 1.6e12);
}

// A level arrives as a plain number, and one that cannot be cast stops the call before a line is
// written.
TEST_F(SingletonBindingsTest, LogLevelsAreNumbersAndABadOneLogsNothing)
{
    registerFrameworkBindings();
    // Has to exist before the first log call, as the checks read the log from it.
    LogCapture out;
    run("g_logger.log(3, 'level three')");
    EXPECT_TRUE(out.contains("ERROR: level three")) << out.text();
    // nil reads as 0, the debug level, which the logger keeps quiet.
    EXPECT_NO_THROW(run("g_logger.log(nil, 'level zero')"));
    EXPECT_FALSE(out.contains("level zero")) << out.text();
    // A table and a text that is no number: neither can be cast to a level.
    for (const char* level : { "{}", "'high'" }) {
        SCOPED_TRACE(level);
        EXPECT_NE(failure(std::string("g_logger.log(") + level + ", 'refused')").find("attempt to cast"), std::string::npos);
    }
    EXPECT_FALSE(out.contains("refused")) << out.text();
    run("g_logger.warning('warned') g_logger.info('told')");
    EXPECT_TRUE(out.contains("WARNING: warned")) << out.text();
    EXPECT_TRUE(out.contains("told")) << out.text();
}

// Follows a message from the log call through the dispatcher to a Lua function that the logger
// holds.
TEST_F(SingletonBindingsTest, AScriptHearsTheLogThroughTheFunctionItHolds)
{
    // Needed because messages reach the handler through the dispatcher's poll. Declared first, it
    // is also destroyed last.
    embr::test::DispatcherScope dispatcher;
    registerFrameworkBindings();
    LogCapture out;
    // The function itself is handed over, not its name. Each call adds one text of level, message
    // and the type of the time, as the time's value cannot be known beforehand.
    run("heard = {} function onLog(level, message, time) heard[#heard + 1] = level .. ':' .. message .. ':' .. type(time) end "
        "g_logger.setOnLog(onLog)");
    run("g_logger.info('told') g_logger.error('failed')");
    // Delivered at the next poll, never inside the log call.
    EXPECT_EQ(eval<int>("#heard"), 0);
    // One poll delivers both waiting messages, in the order they were logged.
    g_dispatcher.poll();
    // g_logger is global and lasts beyond this test, so it must let go of a function that belongs
    // to this Lua state.
    g_logger.setOnLog({});
    EXPECT_EQ(eval<std::string>("heard[1]"), "1:told:number");
    // "3:ERROR: failed" is 15 characters long; cutting there leaves whatever follows the message
    // out of the comparison.
    EXPECT_EQ(eval<std::string>("heard[2]:sub(1, 15)"), "3:ERROR: failed");
}

// Lookups that find nothing must return a real nil: Lua's type() raises an error when it is given
// no value at all.
TEST_F(SingletonBindingsTest, NothingLoadedGivesNilsAndEmptyTables)
{
    registerFrameworkBindings();
    EXPECT_EQ(eval<std::string>("type(g_configs.getSettings())"), "nil");
    EXPECT_EQ(eval<std::string>("type(g_modules.getModule('absent'))"), "nil");
    EXPECT_EQ(eval<int>("#g_modules.getModules()"), 0);
    EXPECT_EQ(eval<std::string>("type(g_particles.getEffectsTypes())"), "table");
    // next() returns nil for an empty table. Unlike #, it also notices entries under names.
    EXPECT_EQ(eval<std::string>("tostring(next(g_particles.getEffectsTypes()))"), "nil");
    EXPECT_EQ(eval<std::string>("type(g_ui.getPressedWidget())"), "nil");
    EXPECT_FALSE(eval<bool>("g_fonts.fontExists('absent')"));
    {
        // Keeps what is logged during the lookup of the missing font inside this block. The width
        // is then 0 and no error is raised.
        LogCapture out;
        EXPECT_EQ(eval<int>("g_fonts.getTextWidth('absent', 'text')"), 0);
    }
    EXPECT_EQ(eval<std::string>("type(next(g_proxy.getProxies()))"), "nil");
}

// An added event runs at the next poll, a scheduled one only once its delay has passed on the
// clock.
TEST_F(SingletonBindingsTest, ScheduledFunctionsRunAndTheirEventsAnswer)
{
    embr::test::DispatcherScope dispatcher;
    // Time stands still unless the test advances it, so the delay of 100 cannot run out early on a
    // slow machine.
    embr::test::ManualClock clock;
    registerFrameworkBindings();
    run("ran = {} function first() ran[#ran + 1] = 'added' end function later() ran[#ran + 1] = 'scheduled' end "
        "added = g_dispatcher.addEvent(first, false) scheduled = g_dispatcher.scheduleEvent(later, 100)");
    // Both calls hand back an event object for the script to keep.
    EXPECT_EQ(eval<std::string>("type(added) .. ' ' .. type(scheduled)"), "userdata userdata");
    // Time has not moved, so only the added function runs.
    g_dispatcher.poll();
    EXPECT_EQ(eval<std::string>("table.concat(ran, ' ')"), "added");
    // Exactly the delay: an event is due when its time is reached, not only when it is past.
    clock.advance(100);
    g_dispatcher.poll();
    EXPECT_EQ(eval<std::string>("table.concat(ran, ' ')"), "added scheduled");
}

// Switches sound through both pairs of functions and reads the state back after each step.
TEST_F(SingletonBindingsTest, SoundOnTheNullBackendTurnsOnAndOff)
{
    registerFrameworkBindings();
    // Needs no sound hardware, so the test also runs on a machine without any.
    g_sounds.initWithoutDevice(2, 48000);
    EXPECT_TRUE(eval<bool>("g_sounds.isAudioEnabled()"));
    run("g_sounds.disableAudio()");
    EXPECT_FALSE(eval<bool>("g_sounds.isAudioEnabled()"));
    // Asks the manager directly as well, so the script's answer is not only compared with itself.
    EXPECT_FALSE(g_sounds.isAudioEnabled());
    run("g_sounds.enableAudio()");
    EXPECT_TRUE(eval<bool>("g_sounds.isAudioEnabled()"));
    run("g_sounds.setAudioEnabled(false)");
    EXPECT_FALSE(eval<bool>("g_sounds.isAudioEnabled()"));
    run("g_sounds.setAudioEnabled(true)");
    EXPECT_EQ(eval<std::string>("type(g_sounds.getChannel(1))"), "userdata");
    run("g_sounds.stopAll()");
    // The channel handed to the script is garbage by now. Collecting it first lets its reference
    // go before the manager shuts down.
    g_lua.collectGarbage();
    g_sounds.terminate();
    // The binding can still be called after the shutdown and reports sound as off.
    EXPECT_FALSE(eval<bool>("g_sounds.isAudioEnabled()"));
}

// Has the file system set up for these tests, and a suite name of its own.
class ResourceBindingsTest : public embr::test::LuaVfsFixture { };

// Takes one file through its life: absent, written, read, listed and deleted, with the answer
// checked at each stage.
TEST_F(ResourceBindingsTest, ScriptsReadAndWriteTheDataDirectoryThroughItsRules)
{
    registerFrameworkBindings();
    // Lua counts from 1, so [1] is the front of the C++ list.
    EXPECT_EQ(eval<std::string>("g_resources.getSearchPaths()[1]"), g_resources.getSearchPaths().front());
    EXPECT_EQ(eval<int>("#g_resources.getSearchPaths()"), static_cast<int>(g_resources.getSearchPaths().size()));
    EXPECT_FALSE(eval<bool>("g_resources.fileExists('/notes.txt')"));
    EXPECT_TRUE(eval<bool>("g_resources.writeFileContents('/notes.txt', 'line one')"));
    EXPECT_TRUE(eval<bool>("g_resources.fileExists('/notes.txt')"));
    EXPECT_EQ(eval<std::string>("g_resources.readFileContents('/notes.txt')"), "line one");
    EXPECT_TRUE(eval<bool>("g_resources.makeDir('/saved')"));
    EXPECT_TRUE(eval<bool>("g_resources.directoryExists('/saved')"));
    // Turns the list into a table keyed by name, so the check depends neither on the order nor on
    // other entries in the directory.
    run("names = {} for i, name in ipairs(g_resources.listDirectoryFiles('/')) do names[name] = i end");
    EXPECT_TRUE(eval<bool>("names['notes.txt'] ~= nil and names['saved'] ~= nil"));
    EXPECT_TRUE(eval<bool>("g_resources.deleteFile('/notes.txt')"));
    EXPECT_FALSE(eval<bool>("g_resources.fileExists('/notes.txt')"));
    // A read that fails is the script's error, with the manager's text.
    const std::string error = [this] {
        // Caught here rather than with EXPECT_THROW because the text of the error is checked as
        // well.
        try {
            run("g_resources.readFileContents('/absent.txt')");
        } catch (const LuaException& e) {
            return std::string(e.what());
        }
        // Reached only if the read did not fail. The text lacks the expected prefix, so the check
        // below fails and prints it.
        return std::string("no error");
    }();
    EXPECT_NE(error.find("C++ call failed: "), std::string::npos) << error;
}

} // namespace
