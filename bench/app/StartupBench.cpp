// Start-up of the client on the packed sample data, from exec to its first frame on screen,
// beside a GLX program that opens a window and swaps once: both on an X server of the
// benchmark's own (Xvfb with Mesa's software OpenGL), each started afresh for every run, the
// first swap told by a preloaded probe. The ratio is the floor's time over ours.
#include "common/FloorRatio.h"
#include "support/TempDir.h"
#include "support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
    std::string path;
    std::string workDir;
};

// The environment of the benchmark with the given variables set over it.
class Environment {
public:
    explicit Environment(const std::vector<std::string>& overrides)
    {
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            bool replaced = false;
            for (const std::string& override : overrides)
                replaced = replaced || text.compare(0, override.find('=') + 1, override, 0, override.find('=') + 1) == 0;
            if (!replaced)
                m_entries.push_back(text);
        }
        m_entries.insert(m_entries.end(), overrides.begin(), overrides.end());
        for (std::string& entry : m_entries)
            m_pointers.push_back(entry.data());
        m_pointers.push_back(nullptr);
    }
    char** get() { return m_pointers.data(); }

private:
    std::vector<std::string> m_entries;
    std::vector<char*> m_pointers;
};

bool waitExit(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        // The child's end cannot be waited on with a time limit otherwise; it is short.
        usleep(2000);
    }
    return false;
}

// Exec to first swap of one run of the program, or the reason there was none. The program is
// then asked to end as a player's desktop would ask it and waited for, so that the next run
// starts on an X server without its window.
std::optional<FloorRatio::Duration> timeToFirstSwap(const Program& program, const std::string& home, std::string& error)
{
    int fds[2];
    if (pipe(fds) != 0) {
        error = std::string("no pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    Environment environment({ "LD_PRELOAD=" EMBR_FIRST_SWAP_PROBE, "EMBR_FIRST_SWAP_FD=" + std::to_string(fds[1]),
        "LIBGL_ALWAYS_SOFTWARE=1", "XDG_DATA_HOME=" + home, "HOME=" + home });
    char* argv[] = { const_cast<char*>(program.path.c_str()), nullptr };

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(program.workDir.c_str()) == 0)
            execve(argv[0], argv, environment.get());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        error = std::string("no fork: ") + std::strerror(errno);
        return std::nullopt;
    }

    pollfd waiting { fds[0], POLLIN, 0 };
    char byte = 0;
    const bool swapped = poll(&waiting, 1, 30000) == 1 && read(fds[0], &byte, 1) == 1;
    const Clock::time_point end = Clock::now();
    close(fds[0]);

    kill(pid, SIGTERM);
    if (!waitExit(pid, std::chrono::seconds(10))) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (!swapped) {
        error = program.path + " showed no frame within 30 s (or ended before it)";
        return std::nullopt;
    }
    return std::chrono::duration_cast<FloorRatio::Duration>(end - start);
}

void BM_StartupBesideGlxFloor(benchmark::State& state)
{
    embr::test::XvfbServer xvfb("1280x1024x24");
    if (!xvfb.running()) {
        state.SkipWithError(("no X server (Xvfb): " + xvfb.error()).c_str());
        return;
    }
    embr::test::TempDir home;
    const Program ours { EMBR_CLIENT_PROGRAM, EMBR_SAMPLE_WORK_DIR };
    const Program floor { EMBR_GLX_FLOOR, home.path() };

    FloorRatio ratio("ratio", FloorRatio::Timing::Wall);
    FloorRatio::Duration oursTotal {}, floorTotal {};
    std::string error;
    for (auto _ : state) {
        ratio.run(
            [&] {
                auto time = timeToFirstSwap(ours, home.path(), error);
                oursTotal += time.value_or(FloorRatio::Duration {});
                return time.value_or(FloorRatio::Duration {});
            },
            [&] {
                auto time = timeToFirstSwap(floor, home.path(), error);
                floorTotal += time.value_or(FloorRatio::Duration {});
                return time.value_or(FloorRatio::Duration {});
            });
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    ratio.report(state, 1);
    const double runs = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(oursTotal).count() / runs;
    state.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floorTotal).count() / runs;
}
// Every run starts two programs: a few of them are enough, and the time is what they wait for.
BENCHMARK(BM_StartupBesideGlxFloor)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
