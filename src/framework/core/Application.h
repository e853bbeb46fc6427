#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The program's life cycle without a window: identity, start-up options, the engine's services
// brought up and torn down in a fixed order, and the poll that runs the main thread's work.
// The one instance is g_app, a GraphicalApplication.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // args: the program path first, then the command-line arguments.
    virtual void init(const std::vector<std::string>& args);
    virtual void deinit();
    virtual void terminate();
    virtual void run() = 0;
    virtual void poll();
    virtual void exit();
    virtual void close();

    void setName(const std::string& name) { m_name = name; }
    void setCompactName(const std::string& compactName) { m_compactName = compactName; }
    void setVersion(const std::string& version) { m_version = version; }
    // What scripts see of the engine, declared by init right after the Lua state opens. The
    // script API stands above the application (it binds the application too), so the program
    // hands it in.
    void setScriptApiRegistration(std::function<void()> registration) { m_registerScriptApi = std::move(registration); }

    const std::string& getName() const { return m_name; }
    const std::string& getCompactName() const { return m_compactName; }
    const std::string& getVersion() const { return m_version; }
    const std::string& getStartupOptions() const { return m_startupOptions; }

    bool isRunning() const { return m_running; }
    bool isStopping() const { return m_stopping; }
    bool isTerminated() const { return m_terminated; }

    std::string getOs() const { return "linux"; }
    bool isOfficial() const { return true; }
    bool isTest() const { return false; }
    bool isEncryptionEnabled() const { return true; }
    std::string getBuildCompiler() const;
    std::string getBuildDate() const;
    std::string getBuildRevision() const;
    std::string getBuildCommit() const;
    std::string getBuildType() const;
    std::string getBuildArch() const { return "x86_64"; }

    // The SIGTERM, SIGINT and SIGHUP handler. It only records the request; the next poll on the
    // main thread turns the first one into a close at the front of the event list (which saves
    // the settings on the way out), and every later signal is ignored. A message box that is up
    // meanwhile closes, and a poll running a long queue stops after the event at hand.
    static void handleSignal(int signal);

protected:
    // Application::terminate is these two: a subclass with services of its own to stop after
    // the base ones calls setTerminated last.
    void terminateServices();
    void setTerminated();
    // Posts the close that a signal asked for, once.
    void takeSignalledClose();
    // The dispatcher's poll, timed for the share a poll gets while a signal's close is on its way.
    void pollDispatcher();

    std::string m_name = "application";
    std::string m_compactName = "app";
    std::string m_version = "none";
    std::string m_startupOptions;
    bool m_running = false;
    bool m_stopping = false;
    bool m_terminated = false;
    // A signal's close is on its way: the dispatcher's polls stop after each event meanwhile.
    // A script that refuses the close ends it.
    bool m_closingOnSignal = false;
    // Meanwhile a poll of the dispatcher runs its events for this long at most, then stops after
    // the event at hand.
    static constexpr std::chrono::milliseconds kSignalPollShare { 50 };
    std::chrono::steady_clock::time_point m_pollStart;
    std::function<void()> m_registerScriptApi;
};
