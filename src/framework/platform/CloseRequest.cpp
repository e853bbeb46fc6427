#include "framework/platform/CloseRequest.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// What a signal handler may touch: lock-free atomics. 0 nothing asked, 1 a signal asked for a
// close, 2 the close was taken by the main loop (every later signal is ignored).
std::atomic<int> s_state { 0 };
static_assert(std::atomic<int>::is_always_lock_free);
// A pipe the handler writes a byte into: a signal delivered to any thread wakes a loop that
// polls the read end, where a flag alone would wait for its next time-out.
std::atomic<int> s_wakeRead { -1 };
std::atomic<int> s_wakeWrite { -1 };

constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };

void setAction(int signal, void (*handler)(int))
{
    struct sigaction action { };
    action.sa_handler = handler;
    // A signal must not make the main loop's blocking calls fail.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}
} // namespace

void CloseRequest::install()
{
    if (s_wakeRead.load() < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            s_wakeWrite.store(fds[1]);
            s_wakeRead.store(fds[0]);
        }
    }
    for (int signal : kSignals)
        setAction(signal, &CloseRequest::record);
}

void CloseRequest::restoreDefaults()
{
    for (int signal : kSignals)
        setAction(signal, SIG_DFL);
}

void CloseRequest::record(int signal)
{
    bool ours = false;
    for (int handled : kSignals)
        ours = ours || handled == signal;
    if (!ours)
        return;
    const int savedErrno = errno;
    int expected = 0;
    if (s_state.compare_exchange_strong(expected, 1)) {
        const int fd = s_wakeWrite.load();
        const char byte = 1;
        if (fd >= 0) [[maybe_unused]]
            const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

bool CloseRequest::pending() { return s_state.load() == 1; }

bool CloseRequest::take()
{
    int expected = 1;
    return s_state.compare_exchange_strong(expected, 2);
}

int CloseRequest::wakeFd() { return s_wakeRead.load(); }

void CloseRequest::drainWake()
{
    const int fd = s_wakeRead.load();
    char buffer[64];
    while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) { }
}
