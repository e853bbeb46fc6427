// What scripts find after registration: the global functions and every singleton table with
// exactly the functions it is given, on a real Lua state.
#include "framework/luaengine/LuaTestSupport.h"
#include "framework/bindings/FrameworkBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ScriptApiTablesTest = embr::test::LuaFixture;

// One expected table, tied to the functions it must hold. The names may stand in any order, since
// both sides are sorted before they are compared, but a name given twice fails the test, because a
// Lua table holds a key only once.
struct Owner {
    // Pasted as it is into Lua source, so it has to be the name of a global.
    const char* table;
    // The complete list: a function bound without being added here fails the test just as a
    // missing one does.
    std::vector<std::string> functions;
};

// In registration order; g_app's last nine are stored in a second step into the same table.
const Owner kSingletons[] = {
    { "g_platform",
        { "spawnProcess", "getProcessId", "isProcessRunning", "copyFile", "fileExists", "removeFile", "killProcess", "getTempPath",
            "openDir", "openUrl", "openFileDialog", "getCPUName", "getTotalSystemMemory", "getOSName", "getFileModificationTime" } },
    { "g_app",
        { "setName", "setCompactName", "setVersion", "isRunning", "isStopping", "getName", "getCompactName", "getVersion", "isOfficial",
            "isTest", "getBuildCompiler", "getBuildDate", "getBuildRevision", "getBuildCommit", "getBuildType", "getBuildArch", "getOs",
            "getStartupOptions", "exit", "isEncryptionEnabled", "setForegroundPaneMaxFps", "setBackgroundPaneMaxFps", "isOnInputEvent",
            "getForegroundPaneFps", "getBackgroundPaneFps", "getForegroundPaneMaxFps", "getBackgroundPaneMaxFps", "doScreenshot",
            "doMapScreenshot" } },
    { "g_crypt",
        { "genUUID", "setMachineUUID", "getMachineUUID", "encrypt", "decrypt", "sha1Encode", "md5Encode", "rsaGenerateKey",
            "rsaSetPublicKey", "rsaSetPrivateKey", "rsaCheckKey", "rsaGetSize", "inflateString", "deflateString" } },
    { "g_clock", { "micros", "millis", "seconds", "timeSinceEpochMs" } },
    { "g_configs", { "getSettings", "get", "loadSettings", "load", "unload", "create" } },
    { "g_logger",
        { "log", "fireOldMessages", "setLogFile", "setOnLog", "debug", "info", "warning", "error", "fatal", "getServerLogs",
            "clearServerLogs", "setMaxServerLogs", "getMaxServerLogs" } },
    { "g_modules",
        { "discoverModules", "autoLoadModules", "discoverModule", "ensureModuleLoaded", "unloadModules", "reloadModules", "getModule",
            "getModules" } },
    { "g_dispatcher", { "addEvent", "scheduleEvent", "cycleEvent" } },
    { "g_resources",
        { "addSearchPath", "setupUserWriteDir", "setWriteDir", "searchAndAddPackages", "removeSearchPath", "fileExists", "directoryExists",
            "getRealDir", "getWorkDir", "getUserDir", "getWriteDir", "getSearchPaths", "getRealPath", "listDirectoryFiles",
            "getDirectoryFiles", "readFileContents", "writeFileContents", "guessFilePath", "isFileType", "getFileTime", "makeDir",
            "deleteFile", "resolvePath", "addMachineFromMsg" } },
    { "g_window",
        { "move", "resize", "show", "showOnTop", "hide", "poll", "maximize", "restoreMouseCursor", "showMouse", "hideMouse", "setTitle",
            "setMouseCursor", "setMinimumSize", "setFullscreen", "setVerticalSync", "setIcon", "setClipboardText", "getDisplaySize",
            "getClipboardText", "getPlatformType", "getDisplayWidth", "getDisplayHeight", "getUnmaximizedSize", "getSize", "getWidth",
            "getHeight", "getUnmaximizedPos", "getPosition", "getX", "getY", "getMousePosition", "getKeyboardModifiers", "isKeyPressed",
            "isMouseButtonPressed", "isVisible", "isFullscreen", "isMaximized", "hasFocus" } },
    { "g_mouse", { "loadCursors", "addCursor", "pushCursor", "popCursor", "isCursorChanged", "isPressed" } },
    { "g_graphics",
        { "isPainterEngineAvailable", "selectPainterEngine", "canCacheBackbuffer", "canUseShaders", "shouldUseShaders",
            "setShouldUseShaders", "getPainterEngine", "getViewportSize", "getVendor", "getRenderer", "getVersion", "setViewportRect",
            "setFloorShadowing", "setEffectsOpacity", "setAdvancedShaders", "setStandardColorMinimap", "setBilinearFiltering" } },
    { "g_textures", { "preload", "clearCache", "liveReload" } },
    { "g_ui",
        { "clickWidget", "clearStyles", "importStyle", "getStyle", "getStyleClass", "loadUI", "displayUI", "createWidget",
            "createWidgetFromKSML", "getRootWidget", "getDraggingWidget", "getPressedWidget", "setDebugBoxesDrawing", "isDrawingDebugBoxes",
            "isMouseGrabbed", "isKeyboardGrabbed" } },
    { "g_fonts",
        { "clearFonts", "importFont", "importTTFFont", "fontExists", "setDefaultFont", "getDefaultFontName", "getGlyphSizes", "wrapText",
            "getTextWidth" } },
    { "g_particles", { "importParticle", "getEffectsTypes" } },
    { "g_proxy",
        { "addProxy", "addExtendedProxy", "removeProxy", "removeExtendedProxy", "clear", "setMaxActiveProxies", "getProxies",
            "getProxiesDebugInfo", "getPing" } },
    { "g_sounds", { "preload", "play", "getChannel", "stopAll", "enableAudio", "disableAudio", "setAudioEnabled", "isAudioEnabled" } },
};

// Plain globals that hang off no table. Only their presence is checked, so a further global
// function does not fail a test the way a further table entry does.
const std::vector<std::string> kGlobalFunctions = { "torect", "topoint", "tocolor", "tosize", "recttostring", "pointtostring",
    "colortostring", "sizetostring", "iptostring", "stringtoip", "listSubnetAddresses", "ucwords" };

// Builds the expected side of the comparison. The list is taken by value, so sorting it leaves the
// caller's order as written.
std::string sortedLines(std::vector<std::string> names)
{
    // Lua gives a table's fields in no fixed order, so both sides are sorted and have to sort
    // alike for the texts to match.
    std::sort(names.begin(), names.end());
    std::ostringstream out;
    // The last name ends in a newline too: { "load", "get" } becomes "get\nload\n". The Lua side
    // adds the same ending by hand.
    for (const std::string& name : names)
        out << name << "\n";
    return out.str();
}

// The names of a table's fields, one a line and sorted, with what is not a function marked.
constexpr const char* kListFields = R"(
    function listFields(t)
        local names = {}
        for name, value in pairs(t) do
            names[#names + 1] = type(value) == 'function' and name or (name .. ' (' .. type(value) .. ')')
        end
        table.sort(names)
        return names
    end)";

// Compares each table in both directions, so a missing function, an extra one and a field that is
// no function all fail. The names are joined into one text, which lets the failure message show
// the difference at once.
TEST_F(ScriptApiTablesTest, EverySingletonTableHoldsExactlyItsFunctions)
{
    registerFrameworkBindings();
    // Defines listFields as a global of this Lua state, where the expressions evaluated in the
    // loop can call it.
    run(kListFields);
    size_t total = 0;
    for (const Owner& owner : kSingletons) {
        // Adds the table's name to failure messages, since all the tables go through the same
        // checks.
        SCOPED_TRACE(owner.table);
        // Stops the test here if the table is absent, because pairs() on nil would raise a Lua
        // error in the next check.
        ASSERT_EQ(eval<std::string>(std::string("type(") + owner.table + ")"), "table");
        // The doubled backslash leaves \n for Lua to read as its own escape. table.concat puts
        // newlines between the names only, so one more is added to match sortedLines. A number
        // stored as x would come out as "x (number)" and match no expected name.
        EXPECT_EQ(
            eval<std::string>(std::string("table.concat(listFields(") + owner.table + "), '\\n') .. '\\n'"), sortedLines(owner.functions));
        // Sums the expected lists and not what Lua holds: 15 for g_platform, 44 once g_app's 29
        // are added, and so on.
        total += owner.functions.size();
    }
    // Guards the lists above against an accidental edit. Binding or dropping a function means
    // changing both its list and this number.
    EXPECT_EQ(total, 224u);
}

// Covers the names outside the singleton lists: globals that must be functions, and engine names
// that must stay undefined.
TEST_F(ScriptApiTablesTest, TheGlobalFunctionsAreThereAndNoSingletonIsMissing)
{
    registerFrameworkBindings();
    for (const std::string& name : kGlobalFunctions) {
        SCOPED_TRACE(name);
        // An undefined global reads as nil, so a missing function shows up as "nil" against
        // "function" and the loop goes on to the next name.
        EXPECT_EQ(eval<std::string>("type(" + name + ")"), "function");
    }
    // Names of the engine that no table is made for.
    for (const char* absent : { "g_game", "g_map", "g_things", "g_sprites" }) {
        SCOPED_TRACE(absent);
        // Fails as soon as one of these names gets a value of some kind, not only a table.
        EXPECT_EQ(eval<std::string>(std::string("type(") + absent + ")"), "nil");
    }
}

// Singleton functions are plain fields called with a dot, and the tables stay open for scripts to
// add fields of their own.
TEST_F(ScriptApiTablesTest, SingletonFunctionsTakeNoObjectAndHandlersCanJoinThem)
{
    registerFrameworkBindings();
    // Called with a dot, every value an argument: a colon call hands the table itself as the rate.
    EXPECT_EQ(eval<std::string>("g_app.getOs()"), "linux");
    EXPECT_NE(failure("g_app:setForegroundPaneMaxFps(30)").find("attempt to cast a 'table' lua value"), std::string::npos);
    // A handler stored by a module stays beside the bound functions; registration never reads it.
    run("function g_app.onRun() return 'ran' end");
    EXPECT_EQ(eval<std::string>("g_app.onRun()"), "ran");
    // A bound function still answers after the handler was stored, so adding a field did not
    // disturb the ones already there.
    EXPECT_EQ(eval<std::string>("g_app.getOs()"), "linux");
}

} // namespace
