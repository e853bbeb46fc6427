#include "framework/core/Application.h"

#include "framework/stdext/format.h"
#include "framework/core/AsyncDispatcher.h"
#include "framework/core/ConfigManager.h"
#include "framework/core/DataFileKeys.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/ModuleManager.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/platform/CloseRequest.h"
#include "framework/platform/CrashHandler.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/proxy/ProxyManager.h"
#include "framework/net/Connection.h"

#include <chrono>
#include <functional>
#include <locale>
#include <utility>

Application::Application() = default;

// The dispatcher outlives every application: it must not ask one that is gone.
Application::~Application() { g_dispatcher.setInterruptCheck(nullptr); }

void Application::init(const std::vector<std::string>& args)
{
    CloseRequest::install();

    CrashHandler::Identity identity = CrashHandler::Identity::ofThisBuild();
    identity.appName = m_name;
    identity.appVersion = m_version;
    CrashHandler::install(identity);

    std::locale::global(std::locale());

    g_asyncDispatcher.init();

    std::string startupOptions;
    for (size_t i = 1; i < args.size(); ++i)
        startupOptions += " " + args[i];
    if (!startupOptions.empty())
        g_logger.info(stdext::format("Startup options: %s", startupOptions));
    m_startupOptions = startupOptions;

    g_configs.init();
    g_configs.setMessageBox([](const std::string& title, const std::string& text) { g_window.displayMessageBox(title, text); });

    g_resources.init(args.empty() ? nullptr : args.front().c_str());
    DataFileKeys::install();

    g_lua.init();
    if (m_registerScriptApi)
        m_registerScriptApi();

    g_proxy.init();
}

void Application::deinit()
{
    g_lua.callGlobalHandler("g_app", "onTerminate");

    // At the front of the event list, so it runs in the poll below: after the modules' unload
    // code, which may still change settings.
    g_dispatcher.addEvent([] { g_configs.terminate(); }, true);

    g_modules.unloadModules();
    g_modules.clear();

    g_proxy.terminate();

    poll();
    g_lua.collectGarbage();
    poll();

    g_asyncDispatcher.terminate();
    g_dispatcher.shutdown();
}

void Application::terminateServices()
{
    Connection::terminate();
    g_resources.terminate();
    g_lua.terminate();
}

void Application::terminate()
{
    terminateServices();
    setTerminated();
}

void Application::setTerminated()
{
    m_terminated = true;
    g_dispatcher.setInterruptCheck(nullptr);
    CloseRequest::restoreDefaults();
}

void Application::poll()
{
    takeSignalledClose();
    Connection::poll();
    pollDispatcher();
    Connection::poll();
}

void Application::pollDispatcher()
{
    m_pollStart = std::chrono::steady_clock::now();
    // From the signal until the close it asks for has run (and, when the scripts let it, for
    // the rest of the way out), no queue of events stands in its way: a poll that has run its
    // share stops. A short queue still runs to its end. Set by the application that polls, which
    // is the one a signal closes.
    g_dispatcher.setInterruptCheck([this] {
        return (CloseRequest::pending() || m_closingOnSignal) && std::chrono::steady_clock::now() - m_pollStart >= kSignalPollShare;
    });
    g_dispatcher.poll();
}

void Application::exit()
{
    g_lua.callGlobalHandler("g_app", "onExit");
    m_stopping = true;
}

void Application::close()
{
    const int results = g_lua.callGlobalHandler<int>("g_app", "onClose");
    bool keepRunning = false;
    if (results > 0) {
        keepRunning = g_lua.toBoolean(-results);
        g_lua.pop(results);
    }
    if (keepRunning)
        m_closingOnSignal = false;
    else
        exit();
}

void Application::handleSignal(int signal) { CloseRequest::record(signal); }

void Application::takeSignalledClose()
{
    if (!CloseRequest::take())
        return;
    if (m_stopping || m_terminated)
        return;
    m_closingOnSignal = true;
    // Ahead of whatever is queued: the queue may be long.
    g_dispatcher.addEvent([this] { close(); }, true);
}

// The crash report's identity of the build is the one scripts see.
std::string Application::getBuildCompiler() const { return CrashHandler::Identity::ofThisBuild().compiler; }
std::string Application::getBuildDate() const { return CrashHandler::Identity::ofThisBuild().buildDate; }
std::string Application::getBuildRevision() const { return CrashHandler::Identity::ofThisBuild().revision; }
std::string Application::getBuildCommit() const { return CrashHandler::Identity::ofThisBuild().revision; }
std::string Application::getBuildType() const { return CrashHandler::Identity::ofThisBuild().buildType; }
