#include "framework/stdext/format.h"
#include "framework/core/ConfigManager.h"
#include "framework/core/GraphicalApplication.h"
#include "framework/core/Logger.h"
#include "framework/core/ModuleManager.h"
#include "framework/core/ResourceManager.h"
#include "framework/platform/CloseRequest.h"
#include "framework/platform/Platform.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/bindings/FrameworkBindings.h"

#include "client/session/Discord.h"
#include "client/Client.h"
#include "client/bindings/ClientLuaApi.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// The XDG data folder of the user, named after the compact name.
std::string writeDirectory()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // The base directory rules ignore a relative XDG_DATA_HOME.
    if (dataHome && dataHome[0] == '/')
        return std::string(dataHome) + "/" + g_app.getCompactName();
    return g_resources.getUserDir() + ".local/share/" + g_app.getCompactName();
}

void setupDirectories()
{
    g_resources.setWriteDir(writeDirectory(), true);

    // The work directory is the current one, when it holds "data"; it stays mounted behind the
    // data directory.
    const std::string workDir = g_platform.getCurrentDir();
    const bool mounted = g_resources.addSearchPath(workDir, true);
    if (!mounted || !(g_resources.directoryExists("/data") || g_resources.fileExists("/data"))) {
        if (mounted)
            g_resources.removeSearchPath(workDir);
        g_logger.fatal("Unable to open data directory.");
    }
    g_logger.debug(stdext::format("Found work dir at '%s'", workDir));
    g_resources.setWorkDir(workDir);

    if (!g_resources.addSearchPath(workDir + "data", true))
        g_logger.fatal("Unable to open data directory.");
}

void loadModules()
{
    g_modules.discoverModules();

    g_modules.autoLoadModules(99);
    g_modules.ensureModuleLoaded("corelib");
    g_modules.ensureModuleLoaded("gamelib");

    g_modules.autoLoadModules(499);
    g_modules.ensureModuleLoaded("client");

    g_modules.autoLoadModules(999);
    g_modules.ensureModuleLoaded("game_interface");

    g_modules.autoLoadModules(9999);
}
} // namespace

int main(int argc, char* argv[])
{
    // The log and the scripts' prints reach a pipe line by line, not when a buffer fills.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const std::vector<std::string> args(argv, argv + argc);

    g_app.setName("Emberfall");
    g_app.setCompactName("embr");
    g_app.setVersion("1.0");

    // Before the first box: a signal while it is up closes it, and the program ends as a close
    // ends it, with status 0, instead of being killed by the signal's default action.
    CloseRequest::install();
    if (g_platform.isProcessRunning(g_app.getCompactName())) {
        g_window.displayMessageBox("Client error", "Emberfall client is already running.\nYou can run only one EMBR client at once");
        return 0;
    }

    g_app.setScriptApiRegistration(&registerFrameworkBindings);
    g_app.init(args);
    Client::setScriptApiRegistration(&registerClientLuaApi);
    Client::init();

    setupDirectories();
    g_configs.loadSettings("/config.ekx");
    loadModules();

    Discord::init();
    g_app.setIterationHook(&Discord::update);
    g_app.run();

    g_window.hide();
    g_app.deinit();
    Discord::release();
    Client::terminate();
    g_app.terminate();
    return 0;
}
