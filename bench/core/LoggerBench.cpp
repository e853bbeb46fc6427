/*
 * Times the logger in two ways: info messages with a log file set, and warnings that reach a
 * callback through the global dispatcher's poll. Both benchmarks send std::cout into a string
 * while they run, and empty it and call clearServerLogs at intervals so that output does not pile
 * up over a long run. Both work on the one g_logger, so what they set on it outlasts the loop
 * until it is changed.
 */
#include "framework/core/Logger.h"

#include "framework/core/EventDispatcher.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Standard output goes to a string that is emptied now and then, so the benchmark measures
// the logger and not the terminal.
class QuietStdout {
public:
    QuietStdout()
        : m_previous(std::cout.rdbuf(m_sink.rdbuf()))
    {
    }
    ~QuietStdout() { std::cout.rdbuf(m_previous); }
    void drain() { m_sink.str({}); }

private:
    // Must stay declared before m_previous, whose initialiser already uses this stream's buffer:
    // members are built in declaration order.
    std::ostringstream m_sink;
    std::streambuf* m_previous;
};

const std::string kMessage = "creature 0x4000102a moved out of the visible area at (1032, 998, 7)";

void BM_LogToFile(benchmark::State& state)
{
    char path[] = "/tmp/embr-logbench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("cannot create the log file");
        return;
    }
    close(fd);
    QuietStdout quiet;
    g_logger.setLogFile(path);
    int64_t written = 0;
    for (auto _ : state) {
        g_logger.info(kMessage);
        if (++written % 4096 == 0) {
            quiet.drain();
            g_logger.clearServerLogs();
        }
    }
    g_logger.clearServerLogs();
    unlink(path);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogToFile);

// Each message posts one event for the script callback; the poll delivers them.
void BM_LogToScriptCallback(benchmark::State& state)
{
    const int batch = 1000;
    QuietStdout quiet;
    int64_t delivered = 0;
    g_logger.setOnLog([&delivered](Fw::LogLevel, const std::string& text, int64_t) { delivered += text.size(); });
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            g_logger.warning(kMessage);
        g_dispatcher.poll();
        quiet.drain();
        g_logger.clearServerLogs();
    }
    // The callback holds a reference to the local delivered, so it has to go before this function
    // returns.
    g_logger.setOnLog(nullptr);
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_LogToScriptCallback);

} // namespace
