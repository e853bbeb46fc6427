/*
 * Puts the application object within reach of Lua as the table g_app. The work is split in two
 * steps that share this one table: the first declares it and adds the members of Application, the
 * second adds those of GraphicalApplication. Both steps pass the address of the same global
 * object, so a script sees one application and not two layers. registerFrameworkBindings calls the
 * steps in that order, with the core tables and core classes registered in between.
 */
#include "framework/core/GraphicalApplication.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/bindings/BindingAreas.h"

// Has to run before registerGraphicalApplicationBindings, which stores into g_app without
// declaring it. Each binding joins a script name, given as text, to a C++ member. The compiler
// checks the member but not the text: renaming a C++ method leaves scripts untouched, while a
// changed string breaks the scripts that call the old name.
void registerApplicationBindings()
{
    // The table must exist before the first function is stored, and the name here has to match the
    // first argument of each call below. Arguments and results follow the signature of the member,
    // so a changed parameter list in Application also changes what scripts have to pass.
    g_lua.declareSingleton("g_app");
    // g_app.setName(name)
    g_lua.exposeSingletonMethod("g_app", "setName", &Application::setName, &g_app);
    // g_app.setCompactName(name)
    g_lua.exposeSingletonMethod("g_app", "setCompactName", &Application::setCompactName, &g_app);
    // g_app.setVersion(version)
    g_lua.exposeSingletonMethod("g_app", "setVersion", &Application::setVersion, &g_app);
    // g_app.isRunning() -> bool
    g_lua.exposeSingletonMethod("g_app", "isRunning", &Application::isRunning, &g_app);
    // g_app.isStopping() -> bool
    g_lua.exposeSingletonMethod("g_app", "isStopping", &Application::isStopping, &g_app);
    // g_app.getName() -> text
    g_lua.exposeSingletonMethod("g_app", "getName", &Application::getName, &g_app);
    // g_app.getCompactName() -> text
    g_lua.exposeSingletonMethod("g_app", "getCompactName", &Application::getCompactName, &g_app);
    // g_app.getVersion() -> text
    g_lua.exposeSingletonMethod("g_app", "getVersion", &Application::getVersion, &g_app);
    // g_app.isOfficial() -> true
    g_lua.exposeSingletonMethod("g_app", "isOfficial", &Application::isOfficial, &g_app);
    // g_app.isTest() -> false
    g_lua.exposeSingletonMethod("g_app", "isTest", &Application::isTest, &g_app);
    // g_app.getBuildCompiler() -> text
    g_lua.exposeSingletonMethod("g_app", "getBuildCompiler", &Application::getBuildCompiler, &g_app);
    // g_app.getBuildDate() -> "Mon D YYYY"
    g_lua.exposeSingletonMethod("g_app", "getBuildDate", &Application::getBuildDate, &g_app);
    // g_app.getBuildRevision() -> text
    g_lua.exposeSingletonMethod("g_app", "getBuildRevision", &Application::getBuildRevision, &g_app);
    // g_app.getBuildCommit() -> text
    g_lua.exposeSingletonMethod("g_app", "getBuildCommit", &Application::getBuildCommit, &g_app);
    // g_app.getBuildType() -> the build type
    g_lua.exposeSingletonMethod("g_app", "getBuildType", &Application::getBuildType, &g_app);
    // g_app.getBuildArch() -> "x86_64"
    g_lua.exposeSingletonMethod("g_app", "getBuildArch", &Application::getBuildArch, &g_app);
    // g_app.getOs() -> "linux"
    g_lua.exposeSingletonMethod("g_app", "getOs", &Application::getOs, &g_app);
    // g_app.getStartupOptions() -> text
    g_lua.exposeSingletonMethod("g_app", "getStartupOptions", &Application::getStartupOptions, &g_app);
    // g_app.exit()
    g_lua.exposeSingletonMethod("g_app", "exit", &Application::exit, &g_app);
    // g_app.isEncryptionEnabled() -> true
    g_lua.exposeSingletonMethod("g_app", "isEncryptionEnabled", &Application::isEncryptionEnabled, &g_app);
}

// Stored in the table of the first step: a second declaration would drop what that one holds.
void registerGraphicalApplicationBindings()
{
    // g_app.setForegroundPaneMaxFps(fps)
    g_lua.exposeSingletonMethod("g_app", "setForegroundPaneMaxFps", &GraphicalApplication::setForegroundPaneMaxFps, &g_app);
    // g_app.setBackgroundPaneMaxFps(fps)
    g_lua.exposeSingletonMethod("g_app", "setBackgroundPaneMaxFps", &GraphicalApplication::setBackgroundPaneMaxFps, &g_app);
    // g_app.isOnInputEvent() -> bool
    g_lua.exposeSingletonMethod("g_app", "isOnInputEvent", &GraphicalApplication::isOnInputEvent, &g_app);
    // g_app.getForegroundPaneFps() -> fps
    g_lua.exposeSingletonMethod("g_app", "getForegroundPaneFps", &GraphicalApplication::getForegroundPaneFps, &g_app);
    // g_app.getBackgroundPaneFps() -> fps
    g_lua.exposeSingletonMethod("g_app", "getBackgroundPaneFps", &GraphicalApplication::getBackgroundPaneFps, &g_app);
    // g_app.getForegroundPaneMaxFps() -> fps
    g_lua.exposeSingletonMethod("g_app", "getForegroundPaneMaxFps", &GraphicalApplication::getForegroundPaneMaxFps, &g_app);
    // g_app.getBackgroundPaneMaxFps() -> fps
    g_lua.exposeSingletonMethod("g_app", "getBackgroundPaneMaxFps", &GraphicalApplication::getBackgroundPaneMaxFps, &g_app);
    // g_app.doScreenshot(file)
    g_lua.exposeSingletonMethod("g_app", "doScreenshot", &GraphicalApplication::doScreenshot, &g_app);
    // g_app.doMapScreenshot(file)
    g_lua.exposeSingletonMethod("g_app", "doMapScreenshot", &GraphicalApplication::doMapScreenshot, &g_app);
}
