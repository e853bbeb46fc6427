#include "framework/core/Logger.h"

#include "framework/stdext/base64.h"
#include "framework/stdext/format.h"
#include "framework/core/Event.h"
#include "framework/core/EventDispatcher.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <iterator>
#include <utility>

Logger g_logger;

namespace {
struct LevelText {
    const char* prefix;
    const char* reportWord;
};

// Indexed by Fw::LogLevel.
constexpr std::array<LevelText, 5> kLevels = { {
    { "", "OTHER" },
    { "", "INFO" },
    { "WARNING: ", "OTHER" },
    { "ERROR: ", "ERROR" },
    { "FATAL ERROR: ", "FATAL" },
} };

// Scripts can pass any number as a level; one outside the table is written as an error.
Fw::LogLevel checkedLevel(Fw::LogLevel level) { return (level >= Fw::LogDebug && level <= Fw::LogFatal) ? level : Fw::LogError; }
}

Logger::Logger()
    : m_mainThread(std::this_thread::get_id())
    , m_fatalHandler([](const std::string& message) { std::cerr << message << std::endl; })
{
}

Logger::~Logger() = default;

void Logger::log(Fw::LogLevel level, const std::string& message)
{
    if (isMainThread())
        writeLog(level, message, true);
    else
        g_dispatcher.addEventFromThread([this, level, message] { writeLog(level, message, false); });
}

void Logger::writeLog(Fw::LogLevel level, const std::string& message, bool withCallStack)
{
    std::lock_guard lock(m_mutex);
    level = checkedLevel(level);
    if (m_ignoreLogs || level == Fw::LogDebug)
        return;

    std::string text = kLevels[level].prefix + message;
    if (withCallStack && level >= Fw::LogWarning && m_callStackProvider) {
        const std::string callStack = m_callStackProvider();
        if (!callStack.empty())
            text += "\nLua Call Stack:\n" + callStack;
    }

    std::cout << text << std::endl;
    if (m_outFile.is_open() && m_outFile.good())
        m_outFile << text << std::endl;

    const int64_t now = std::time(nullptr);
    const LogMessage written { level, text, now };
    m_history.push_back(written);
    if (m_history.size() > kMaxHistory)
        m_history.pop_front();
    m_serverLogs.push_back(written);
    if (m_serverLogs.size() > m_maxServerLogs)
        m_serverLogs.pop_front();

    if (m_onLog && !m_deliveringOnLog)
        queueOnLog(written);

    if (level == Fw::LogFatal) {
        m_ignoreLogs = true;
        if (m_fatalHandler)
            m_fatalHandler(message);
        std::cout.flush();
        std::cerr.flush();
        // Static destructors would run with this mutex held and the task thread alive.
        std::_Exit(255);
    }
}

void Logger::logWithTrace(Fw::LogLevel level, const std::string& message, std::string function)
{
    std::lock_guard lock(m_mutex);

    // Only the bare name is kept: "void Foo::bar(int) const" becomes "Foo::bar".
    if (auto paren = function.find('('); paren != std::string::npos)
        function.resize(paren);
    if (auto space = function.rfind(' '); space != std::string::npos)
        function.erase(0, space + 1);

    std::string text = message;
    if (!function.empty()) {
        if (isMainThread() && m_tracebackProvider)
            text += m_tracebackProvider();
        text += "\nat:\n\t[C++]: " + function;
    }
    log(level, text);
}

void Logger::fireOldMessages()
{
    std::lock_guard lock(m_mutex);
    if (!m_onLog)
        return;
    // A copy, because the callback may log and so grow the history it is walking.
    const std::deque<LogMessage> history = m_history;
    const OnLogCallback onLog = m_onLog;
    for (const LogMessage& message : history)
        deliverOnLog(onLog, message);
}

void Logger::queueOnLog(const LogMessage& message)
{
    // A delivery the dispatcher dropped unrun (its reset) took the lines waiting for it along.
    if (m_onLogDelivery && m_onLogDelivery->isCanceled()) {
        m_waitingOnLog.clear();
        m_droppedOnLog = 0;
        m_onLogDelivery = nullptr;
    }
    if (m_waitingOnLog.size() < kMaxWaitingOnLog)
        m_waitingOnLog.push_back(message);
    else
        ++m_droppedOnLog;
    // Delivered at the next poll, never inside the log call, so a callback that logs or touches
    // widgets cannot re-enter the code that is logging.
    if (!m_onLogDelivery || m_onLogDelivery->isExecuted())
        m_onLogDelivery = g_dispatcher.addEvent([this] { deliverWaitingOnLog(); });
}

void Logger::deliverWaitingOnLog()
{
    // Lines logged from here on wait for the next delivery, which their logging posts.
    m_onLogDelivery = nullptr;
    std::vector<LogMessage> batch;
    batch.swap(m_waitingOnLog);
    const size_t dropped = std::exchange(m_droppedOnLog, 0);
    if (dropped > 0) {
        const std::string note = stdext::format("%d log lines dropped", static_cast<int>(dropped));
        batch.push_back({ Fw::LogWarning, kLevels[Fw::LogWarning].prefix + note, std::time(nullptr) });
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        // Each line goes to the callback that is set when its turn comes: one may replace or
        // remove itself.
        const OnLogCallback onLog = m_onLog;
        if (!onLog)
            break;
        if (g_dispatcher.interrupted()) {
            // The program is asked to end: the rest waits, first in line, for a later poll.
            m_waitingOnLog.insert(m_waitingOnLog.begin(), std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(i)),
                std::make_move_iterator(batch.end()));
            if (!m_onLogDelivery)
                m_onLogDelivery = g_dispatcher.addEvent([this] { deliverWaitingOnLog(); });
            break;
        }
        deliverOnLog(onLog, batch[i]);
    }
    // Given back for the next batch: its room is already there.
    batch.clear();
    if (m_waitingOnLog.empty())
        m_waitingOnLog.swap(batch);
}

void Logger::deliverOnLog(const OnLogCallback& onLog, const LogMessage& message)
{
    struct Delivering {
        bool& flag;
        const bool previous = flag;
        explicit Delivering(bool& f)
            : flag(f)
        {
            flag = true;
        }
        ~Delivering() { flag = previous; }
    } delivering(m_deliveringOnLog);
    onLog(message.level, message.message, message.when);
}

void Logger::setLogFile(const std::string& file)
{
    std::lock_guard lock(m_mutex);
    if (m_outFile.is_open())
        m_outFile.close();
    m_outFile.clear();
    // The name is a UTF-8 path as the file system takes it.
    m_outFile.open(file, std::ios::out | std::ios::app);
    if (m_outFile.is_open() && m_outFile.good()) {
        m_outFile.flush();
    } else {
        m_outFile.close();
        error(stdext::format("Unable to save log to '%s'", file));
    }
}

std::string Logger::getServerLogs() const
{
    std::string report;
    if (!m_serverLogs.empty())
        report = stdext::format("%llu ", static_cast<unsigned long long>(m_serverLogs.front().when));
    for (const LogMessage& message : m_serverLogs) {
        report += kLevels[message.level].reportWord;
        report += ' ';
        report += message.message;
        report += '\n';
    }
    return stdext::base64_encode(report);
}

void Logger::setMaxServerLogs(size_t count)
{
    m_maxServerLogs = std::max<size_t>(count, 1);
    while (m_serverLogs.size() > m_maxServerLogs)
        m_serverLogs.pop_front();
}

void Logger::setCallStackProvider(CallStackProvider provider)
{
    std::lock_guard lock(m_mutex);
    m_callStackProvider = std::move(provider);
}

void Logger::setTracebackProvider(CallStackProvider provider)
{
    std::lock_guard lock(m_mutex);
    m_tracebackProvider = std::move(provider);
}

void Logger::setFatalHandler(FatalHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_fatalHandler = std::move(handler);
}
