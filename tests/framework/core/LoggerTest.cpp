/*
 * Checks what g_logger does with a message on each of its ways out: standard output, the log file,
 * the on-log callback, the replayable history and the Base64 server report. The logger and the
 * dispatcher are globals shared by the tests, so the fixture resets the logger's hooks around each
 * one and reads the output through a LogCapture. Output is written during the log call on the main
 * thread, while the callback gets its lines from a dispatcher event, so tests must poll before
 * they look at what it received. Messages from other threads wait for a poll even to be written.
 * The fatal tests run in a child process, because they end the program.
 */
#include "framework/core/Logger.h"

#include "framework/util/Crypt.h"
#include "framework/core/EventDispatcher.h"

#include "support/DispatcherScope.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using embr::test::LogCapture;
using embr::test::TempDir;

namespace {

// One delivery to the callback, with the prefixed text; the time is on the same scale as
// std::time, in seconds.
struct Received {
    Fw::LogLevel level;
    std::string text;
    int64_t when;
};

// A clean dispatcher and a logger without callback or seams on both sides of every test.
class LoggerTest : public ::testing::Test {
protected:
    LoggerTest() { clean(); }
    // The callback set by record() holds this fixture's address, so it must be gone before
    // "received" is destroyed. The destructor's body runs before the members are torn down.
    ~LoggerTest() override { clean(); }

    // The size of the server log ring and the log file are not put back here, so a test that
    // changes the size has to restore it itself.
    static void clean()
    {
        g_logger.setOnLog(nullptr);
        g_logger.setCallStackProvider(nullptr);
        g_logger.setTracebackProvider(nullptr);
        g_logger.clearServerLogs();
    }

    // Tests choose the moment of this call: what was logged before it and already polled is not
    // delivered, only replayed by fireOldMessages.
    void record()
    {
        g_logger.setOnLog([this](Fw::LogLevel level, const std::string& text, int64_t when) { received.push_back({ level, text, when }); });
    }

    // The logger hands the report out as Base64; decoding gives lines that can be compared.
    std::string serverReport() { return g_crypt.base64Decode(g_logger.getServerLogs()); }

    // Members are destroyed in reverse order, so the dispatcher's scope, declared first, outlives
    // the capture and the received lines.
    embr::test::DispatcherScope scope;
    LogCapture out;
    std::vector<Received> received;
};

} // namespace

struct PrefixCase {
    Fw::LogLevel level;
    const char* line;
};

// GoogleTest finds this by overload to describe the parameter; without it the struct would be
// shown as raw bytes. The cast to int also prints levels that have no enumerator.
void PrintTo(const PrefixCase& c, std::ostream* os) { *os << "level " << int(c.level); }

class LoggerPrefixTest : public LoggerTest, public ::testing::WithParamInterface<PrefixCase> { };

TEST_P(LoggerPrefixTest, WritesTheLevelPrefixToStandardOutput)
{
    g_logger.log(GetParam().level, "the message");
    EXPECT_EQ(out.text(), std::string(GetParam().line) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Levels, LoggerPrefixTest,
    ::testing::Values(PrefixCase { Fw::LogInfo, "the message" }, PrefixCase { Fw::LogWarning, "WARNING: the message" },
        PrefixCase { Fw::LogError, "ERROR: the message" },
        // Scripts may pass any number; outside the table is an error.
        PrefixCase { static_cast<Fw::LogLevel>(9), "ERROR: the message" },
        PrefixCase { static_cast<Fw::LogLevel>(-1), "ERROR: the message" }));

TEST_F(LoggerTest, HelpersUseTheirLevels)
{
    // The callback receives the level itself, so the helpers can be checked without relying on the
    // prefixes.
    record();
    g_logger.info("i");
    g_logger.warning("w");
    g_logger.error("e");
    g_dispatcher.poll();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].level, Fw::LogInfo);
    EXPECT_EQ(received[1].level, Fw::LogWarning);
    EXPECT_EQ(received[2].level, Fw::LogError);
}

TEST_F(LoggerTest, DebugMessagesReachNoOutput)
{
    TempDir dir;
    g_logger.setLogFile(dir.file("debug.log"));
    record();
    g_logger.debug("hidden");
    g_dispatcher.poll();
    // All four ways out are checked in turn: standard output, the file, the callback after a poll,
    // and the server report.
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(dir.read("debug.log"), "");
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(g_logger.getServerLogs(), "");
    g_logger.setLogFile(dir.file("other.log"));
}

TEST_F(LoggerTest, OnLogCallbackRunsAtTheNextPollNotInsideTheLogCall)
{
    record();
    // The clock is read before and after, and the message's time must lie between the two. An
    // exact comparison would fail whenever a second ticks over.
    const int64_t before = std::time(nullptr);
    g_logger.warning("low on memory");
    EXPECT_TRUE(received.empty());
    g_dispatcher.poll();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].level, Fw::LogWarning);
    EXPECT_EQ(received[0].text, "WARNING: low on memory");
    EXPECT_GE(received[0].when, before);
    EXPECT_LE(received[0].when, std::time(nullptr));
}

TEST_F(LoggerTest, OnLogCallbackRemovedBeforeThePollIsNotCalled)
{
    record();
    g_logger.info("gone");
    // The line is already waiting for delivery at this point. Removing the callback has to reach
    // such lines too, since what it captured may no longer exist at the poll.
    g_logger.setOnLog(nullptr);
    g_dispatcher.poll();
    EXPECT_TRUE(received.empty());
}

TEST_F(LoggerTest, HistoryKeepsTheLast1000AndFireOldMessagesReplaysThemDirectly)
{
    // The loop runs from 0 to 1000 inclusive, which is 1001 messages: one more than the history
    // holds, so "message 0" falls out.
    for (int i = 0; i <= 1000; ++i)
        g_logger.info("message " + std::to_string(i));
    record();
    // No poll follows: the replay calls the callback inside fireOldMessages, without a dispatcher
    // event.
    g_logger.fireOldMessages();
    ASSERT_EQ(received.size(), 1000u);
    EXPECT_EQ(received.front().text, "message 1");
    EXPECT_EQ(received.back().text, "message 1000");
}

TEST_F(LoggerTest, FireOldMessagesCallbackMayLog)
{
    g_logger.info("old");
    bool logged = false;
    // Logging from the callback adds to the history while it is being replayed, which the replay
    // must survive. The flag limits this to one nested message.
    g_logger.setOnLog([&](Fw::LogLevel, const std::string& text, int64_t) {
        if (text == "old" && !logged) {
            logged = true;
            g_logger.info("logged from the callback after " + text);
        }
    });
    g_logger.fireOldMessages();
    EXPECT_TRUE(out.contains("logged from the callback after old"));
}

TEST_F(LoggerTest, ServerLogsGrowPastTheHistoryUntilCleared)
{
    // 1200 lies above the history's 1000, so a report cut to the history's length would show here.
    // Each message ends in one newline, and the comparison below adds 1 for each.
    for (int i = 0; i < 1200; ++i)
        g_logger.info("x");
    const std::string report = serverReport();
    size_t lines = 0;
    for (char c : report)
        lines += c == '\n';
    EXPECT_EQ(lines, 1200u);

    g_logger.clearServerLogs();
    EXPECT_EQ(g_logger.getServerLogs(), "") << "the Base64 form of the empty text";
}

TEST_F(LoggerTest, ServerReportStartsWithTheOldestTimeAndNamesTheLevels)
{
    const int64_t before = std::time(nullptr);
    g_logger.info("a");
    g_logger.warning("b");
    g_logger.error("c");
    const std::string report = serverReport();

    // The report opens with the time of its oldest message and a space. Everything after that
    // space is compared as a whole, which shows that later lines carry no time. Each line has a
    // level name and then the text with its own prefix, as in "ERROR ERROR: c".
    const size_t space = report.find(' ');
    ASSERT_NE(space, std::string::npos);
    const int64_t oldest = std::stoll(report.substr(0, space));
    EXPECT_GE(oldest, before);
    EXPECT_LE(oldest, std::time(nullptr));
    EXPECT_EQ(report.substr(space + 1), "INFO a\nOTHER WARNING: b\nERROR ERROR: c\n");
}

TEST_F(LoggerTest, WarningsOnTheMainThreadCarryTheLuaCallStack)
{
    // The stack text ends in a newline and the logger adds another, hence the blank line at the
    // end. The info line shows that the provider's text is attached only from warnings upwards.
    g_logger.setCallStackProvider([] { return std::string("  [0] init.emx:3 -- main [Lua]\n"); });
    g_logger.info("plain");
    g_logger.warning("careful");
    EXPECT_EQ(out.text(), "plain\nWARNING: careful\nLua Call Stack:\n  [0] init.emx:3 -- main [Lua]\n\n");

    out.clear();
    // An empty stack also drops the "Lua Call Stack:" heading.
    g_logger.setCallStackProvider([] { return std::string(); });
    g_logger.error("no script running");
    EXPECT_EQ(out.text(), "ERROR: no script running\n");
}

TEST_F(LoggerTest, MessagesFromAnotherThreadAreWrittenByTheMainThreadWithoutCallStack)
{
    g_logger.setCallStackProvider([] { return std::string("stack"); });
    record();
    // The join makes sure that the message has been handed over before the checks, so the empty
    // output means that it is waiting, not late.
    std::thread([] { g_logger.warning("from the task thread"); }).join();
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(serverReport(), "");

    g_dispatcher.poll();
    EXPECT_EQ(out.text(), "WARNING: from the task thread\n");
    // The line is written during the first poll, so its callback gets one more poll to run in. A
    // count of 1 over both shows that it is delivered once.
    g_dispatcher.poll();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].text, "WARNING: from the task thread");
}

struct TraceCase {
    const char* function;
    const char* expected;
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << '"' << c.function << '"'; }

class LoggerTraceTest : public LoggerTest, public ::testing::WithParamInterface<TraceCase> { };

// The signature is cut at the parameter list and reduced to its last word: "void
// Game::walk(Kzn::Direction)" becomes "Game::walk". The cut at "(" has to come first, or the
// trailing "const" of the second case would be taken for the name. An empty name leaves out the
// whole "at:" block.
TEST_P(LoggerTraceTest, LogWithTraceNamesTheBareFunction)
{
    g_logger.logWithTrace(Fw::LogError, "failed", GetParam().function);
    EXPECT_EQ(out.text(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, LoggerTraceTest,
    ::testing::Values(TraceCase { "void Game::walk(Kzn::Direction)", "ERROR: failed\nat:\n\t[C++]: Game::walk\n" },
        TraceCase { "bool ProtocolGame::parse(const InputMessagePtr&) const", "ERROR: failed\nat:\n\t[C++]: ProtocolGame::parse\n" },
        TraceCase { "static int __cdecl lua_call", "ERROR: failed\nat:\n\t[C++]: lua_call\n" },
        TraceCase { "plainName", "ERROR: failed\nat:\n\t[C++]: plainName\n" }, TraceCase { "", "ERROR: failed\n" }));

TEST_F(LoggerTest, LogWithTracePutsTheScriptTracebackBeforeTheLocation)
{
    // The provider's text starts with a newline and ends without one; the logger adds the break
    // before "at:".
    g_logger.setTracebackProvider([] { return std::string("\nstack traceback:\n\t[C]: in function 'walk'"); });
    g_logger.logWithTrace(Fw::LogWarning, "bad direction", "void Game::walk(int)");
    EXPECT_EQ(out.text(), "WARNING: bad direction\nstack traceback:\n\t[C]: in function 'walk'\nat:\n\t[C++]: Game::walk\n");
}

TEST_F(LoggerTest, LogFileIsAppendedToAndItsUtf8NameIsUsedAsGiven)
{
    TempDir dir;
    // The bytes c3 a9 are one accented letter in UTF-8. Neither "t" nor "." is a hex digit, so
    // each escape ends where it should.
    const std::string name = "journal-\xc3\xa9t\xc3\xa9.log";
    dir.write(name, "earlier run\n");
    g_logger.setLogFile(dir.file(name));
    g_logger.info("first");
    g_logger.error("second");
    g_logger.debug("dropped");
    // The file is read while the logger still has it open, so each line must have reached it by
    // the time the log call returns.
    EXPECT_EQ(dir.read(name), "earlier run\nfirst\nERROR: second\n");

    g_logger.setLogFile(dir.file("next.log"));
    g_logger.info("third");
    EXPECT_EQ(dir.read(name), "earlier run\nfirst\nERROR: second\n");
    EXPECT_EQ(dir.read("next.log"), "third\n");
}

TEST_F(LoggerTest, LogFileThatCannotBeOpenedIsReportedAndLoggingGoesOn)
{
    TempDir dir;
    // The folders do not exist and the logger does not create them, so opening fails. The failure
    // is reported as an ordinary error line.
    const std::string bad = dir.file("missing/dir/client.log");
    g_logger.setLogFile(bad);
    EXPECT_EQ(out.text(), "ERROR: Unable to save log to '" + bad + "'\n");
    g_logger.info("still here");
    EXPECT_TRUE(out.contains("still here"));
}

TEST(LoggerDeathTest, FatalShowsTheBareMessageAndEndsWithStatus255)
{
    // The threadsafe style starts the test program anew for the child instead of only forking it,
    // which matters where threads are in use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(g_logger.fatal("Unable to open data directory."), ::testing::ExitedWithCode(255), "^Unable to open data directory.\n$");
}

TEST(LoggerDeathTest, FatalGoesThroughTheFatalHandlerAndIgnoresLaterMessages)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_logger.setFatalHandler([](const std::string& message) {
                // The capture sits inside the handler: its empty text, shown as "[]", proves that
                // an error logged while fatal is under way is discarded.
                LogCapture late;
                g_logger.error("logged while the box is shown");
                std::fputs(("box: " + message + "[" + late.text() + "]\n").c_str(), stderr);
            });
            g_logger.fatal("out of memory");
        },
        ::testing::ExitedWithCode(255), "^box: out of memory\\[\\]\n$");
}

// On a worker thread fatal returns, so "still alive" is printed first. The main thread's poll then
// prints the message and ends the process, which is why "not reached" is missing from the expected
// text.
TEST(LoggerDeathTest, FatalFromAnotherThreadEndsTheProcessAtTheNextPoll)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::thread([] { g_logger.fatal("worker gave up"); }).join();
            std::fputs("still alive\n", stderr);
            g_dispatcher.poll();
            std::fputs("not reached\n", stderr);
        },
        ::testing::ExitedWithCode(255), "^still alive\nworker gave up\n$");
}

TEST_F(LoggerTest, LinesOfAPollReachTheCallbackInOrderThroughOneEvent)
{
    std::vector<std::string> seen;
    g_logger.setOnLog([&](Fw::LogLevel, const std::string& text, int64_t) { seen.push_back(text); });
    g_logger.info("one");
    g_logger.info("two");
    // An event queued between the lines: one event per line would deliver "three" after it.
    g_dispatcher.addEvent([&] { seen.push_back("event"); });
    g_logger.info("three");
    g_dispatcher.poll();
    EXPECT_EQ(seen, (std::vector<std::string> { "one", "two", "three", "event" }));

    // The first batch is closed once delivered, so the next line has to queue an event of its own
    // or it would never arrive.
    seen.clear();
    g_logger.info("four");
    g_dispatcher.poll();
    EXPECT_EQ(seen, (std::vector<std::string> { "four" })) << "the next poll's lines come in a batch of their own";
}

TEST_F(LoggerTest, LinesBeyondTheWaitingCapAreCountedInOneLineAfterTheBatch)
{
    record();
    const size_t extra = 37;
    // The first kMaxWaitingOnLog lines are kept and the 37 after them are dropped. With the
    // summary line the callback receives the cap plus one.
    for (size_t i = 0; i < Logger::kMaxWaitingOnLog + extra; ++i)
        g_logger.error("flood " + std::to_string(i));
    g_dispatcher.poll();
    ASSERT_EQ(received.size(), Logger::kMaxWaitingOnLog + 1);
    EXPECT_EQ(received.front().text, "ERROR: flood 0");
    EXPECT_EQ(received[Logger::kMaxWaitingOnLog - 1].text, "ERROR: flood " + std::to_string(Logger::kMaxWaitingOnLog - 1));
    EXPECT_EQ(received.back().level, Fw::LogWarning);
    EXPECT_EQ(received.back().text, "WARNING: 37 log lines dropped");
    // Only the callback was spared them: the output and the history have every line.
    EXPECT_TRUE(out.contains("ERROR: flood " + std::to_string(Logger::kMaxWaitingOnLog + extra - 1) + "\n"));
    // The summary goes to the callback alone and is not part of the log.
    EXPECT_FALSE(out.contains("log lines dropped"));

    // The count of dropped lines starts again after the summary, so the next batch brings no
    // second one.
    received.clear();
    g_logger.info("calm again");
    g_dispatcher.poll();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].text, "calm again");
}

TEST_F(LoggerTest, WhatTheCallbackLogsIsWrittenButNotHandedBackToIt)
{
    std::vector<std::string> seen;
    g_logger.setOnLog([&](Fw::LogLevel, const std::string& text, int64_t) {
        seen.push_back(text);
        g_logger.error("callback failed on " + text);
    });
    g_logger.info("a");
    g_logger.info("b");
    // Several polls give a feedback loop the chance to show: if the callback's own errors came
    // back to it, each poll would add entries to "seen".
    for (int i = 0; i < 3; ++i)
        g_dispatcher.poll();
    EXPECT_EQ(seen, (std::vector<std::string> { "a", "b" }));
    EXPECT_TRUE(out.contains("ERROR: callback failed on a\nERROR: callback failed on b\n"));
}

TEST_F(LoggerTest, LinesWaitingForADeliveryTheDispatcherDroppedGoWithIt)
{
    record();
    g_logger.info("before the reset");
    // The reset throws away the queued delivery. The logger must notice, or it would go on waiting
    // for that event and never queue another; the waiting line is lost with the event.
    g_dispatcher.reset();
    g_logger.info("after the reset");
    g_dispatcher.poll();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].text, "after the reset");
}

TEST_F(LoggerTest, ABatchStopsWhenTheDispatcherIsInterruptedAndTheRestComesLaterInOrder)
{
    bool stop = false;
    std::vector<std::string> seen;
    g_logger.setOnLog([&](Fw::LogLevel, const std::string& text, int64_t) {
        seen.push_back(text);
        // Set anew for each line, so it is true only right after the second. The batch has to look
        // at the interrupt check between lines to stop there.
        stop = seen.size() == 2;
    });
    g_dispatcher.setInterruptCheck([&] { return stop; });
    for (const char* line : { "1", "2", "3", "4" })
        g_logger.info(line);
    g_dispatcher.poll();
    EXPECT_EQ(seen, (std::vector<std::string> { "1", "2" }));
    stop = false;
    // Logged while "3" and "4" are still waiting, so it must line up behind them.
    g_logger.info("5");
    g_dispatcher.poll();
    EXPECT_EQ(seen, (std::vector<std::string> { "1", "2", "3", "4", "5" }));
    // The check refers to the local "stop" and must not outlive this function.
    g_dispatcher.setInterruptCheck(nullptr);
}

TEST_F(LoggerTest, TheServerLogsAreARingOfTheNewestMessages)
{
    EXPECT_EQ(g_logger.getMaxServerLogs(), Logger::kDefaultMaxServerLogs);
    // One message more than the ring holds, so that m0 is pushed out.
    for (size_t i = 0; i <= Logger::kDefaultMaxServerLogs; ++i)
        g_logger.info("m" + std::to_string(i));
    std::string report = serverReport();
    EXPECT_EQ(static_cast<size_t>(std::count(report.begin(), report.end(), '\n')), Logger::kDefaultMaxServerLogs);
    // The leading space matches only the first line, which follows the time; later lines begin
    // with the level name. Finding m1 this way shows that it is the oldest entry left.
    EXPECT_NE(report.find(" INFO m1\n"), std::string::npos);
    EXPECT_EQ(report.find(" INFO m0\n"), std::string::npos);

    // A smaller ring drops the oldest at once; none is no ring.
    g_logger.setMaxServerLogs(2);
    report = serverReport();
    EXPECT_EQ(report.substr(report.find(' ') + 1),
        "INFO m" + std::to_string(Logger::kDefaultMaxServerLogs - 1) + "\nINFO m" + std::to_string(Logger::kDefaultMaxServerLogs) + "\n");
    g_logger.setMaxServerLogs(0);
    // A size of 0 is raised to 1, so the newest message is kept.
    EXPECT_EQ(g_logger.getMaxServerLogs(), 1u);
    g_logger.info("last");
    report = serverReport();
    EXPECT_EQ(report.substr(report.find(' ') + 1), "INFO last\n");

    // The history the scripts replay keeps its own thousand.
    g_logger.setMaxServerLogs(Logger::kDefaultMaxServerLogs);
    // Shrinking the ring to one entry has not touched the history, so the replay still brings its
    // full count.
    record();
    g_logger.fireOldMessages();
    EXPECT_EQ(received.size(), Logger::kMaxHistory);
}
