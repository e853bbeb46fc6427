#pragma once

#include "framework/const.h"
#include "framework/core/LogMessage.h"
#include "framework/core/declarations.h"

#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The program's one log: standard output, an optional file, a history for scripts, the
// server-log report and a script callback. Safe to call from any thread; messages from other
// threads are written on the main thread at its next poll.
//
// The callback gets its lines in batches: what is logged until the next poll waits in one list
// that one dispatcher event delivers, a line at a time and in order. At most
// kMaxWaitingOnLog lines wait; what comes beyond them is counted, and the callback is told
// the count in one line after the batch. A flood of lines (a server that makes every message
// fail) then costs each frame a bounded delivery instead of one event per line without end.
class Logger {
public:
    using OnLogCallback = std::function<void(Fw::LogLevel, const std::string&, int64_t)>;
    // Seams the script engine and the window fill in; empty until they exist.
    using CallStackProvider = std::function<std::string()>;
    using FatalHandler = std::function<void(const std::string&)>;

    static constexpr size_t kMaxHistory = 1000;
    static constexpr size_t kDefaultMaxServerLogs = 5000;
    static constexpr size_t kMaxWaitingOnLog = 1000;

    Logger();
    ~Logger();

    void log(Fw::LogLevel level, const std::string& message);
    void logWithTrace(Fw::LogLevel level, const std::string& message, std::string function);

    void debug(const std::string& what) { log(Fw::LogDebug, what); }
    void info(const std::string& what) { log(Fw::LogInfo, what); }
    void warning(const std::string& what) { log(Fw::LogWarning, what); }
    void error(const std::string& what) { log(Fw::LogError, what); }
    void fatal(const std::string& what) { log(Fw::LogFatal, what); }

    void fireOldMessages();
    void setLogFile(const std::string& file);
    void setOnLog(OnLogCallback onLog) { m_onLog = std::move(onLog); }

    std::string getServerLogs() const;
    void clearServerLogs() { m_serverLogs.clear(); }
    // The server-log list keeps the newest this many messages (at least one); older ones go.
    void setMaxServerLogs(size_t count);
    size_t getMaxServerLogs() const { return m_maxServerLogs; }

    // The description of the running Lua call stack, appended to warnings and worse.
    void setCallStackProvider(CallStackProvider provider);
    // The Lua traceback to put in front of a logWithTrace location; it gives the empty text
    // unless a script-bound native function is running.
    void setTracebackProvider(CallStackProvider provider);
    // Shows a fatal message to the user before the process ends; the default writes it to
    // standard error.
    void setFatalHandler(FatalHandler handler);

private:
    void writeLog(Fw::LogLevel level, const std::string& message, bool withCallStack);
    bool isMainThread() const { return std::this_thread::get_id() == m_mainThread; }

    void queueOnLog(const LogMessage& message);
    void deliverWaitingOnLog();

    const std::thread::id m_mainThread;
    std::deque<LogMessage> m_history;
    std::deque<LogMessage> m_serverLogs;
    size_t m_maxServerLogs = kDefaultMaxServerLogs;
    OnLogCallback m_onLog;
    std::ofstream m_outFile;
    std::recursive_mutex m_mutex;
    CallStackProvider m_callStackProvider;
    CallStackProvider m_tracebackProvider;
    FatalHandler m_fatalHandler;
    // Set by a fatal message; every later message is ignored while the process ends.
    bool m_ignoreLogs = false;
    // While the on-log callback runs, what it logs is not handed back to it: a failing callback
    // would otherwise feed itself its own failure lines without end.
    bool m_deliveringOnLog = false;
    void deliverOnLog(const OnLogCallback& onLog, const LogMessage& message);
    // Main thread only: the lines the next delivery hands to the callback, the event that will
    // deliver them (none, or one that ran or was dropped: the next line posts a new one) and
    // how many lines found the list full.
    std::vector<LogMessage> m_waitingOnLog;
    EventPtr m_onLogDelivery;
    size_t m_droppedOnLog = 0;
};

extern Logger g_logger;
