/*
 * Forks an Xvfb process, learns through a pipe which display number it took, and points DISPLAY at
 * it when the role asks for that. The constructor blocks until the number arrives, the pipe closes
 * or twenty seconds pass; a failure leaves m_pid at -1 and a reason in m_error. The destructor
 * stops the child, then restores the DISPLAY saved at construction, so overlapping servers that
 * set it must be destroyed in reverse order.
 */
#include "XvfbServer.h"

#include "support/WaitUntil.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace embr::test {

XvfbServer::XvfbServer(const std::string& screen, Role role)
    : m_setDisplay(role == Role::ProcessDisplay)
{
    if (const char* previous = std::getenv("DISPLAY")) {
        m_hadDisplay = true;
        m_previousDisplay = previous;
    }

    std::vector<std::string> args { "Xvfb", "-displayfd", "3", "-screen", "0", screen, "+extension", "GLX", "+extension", "XTEST",
        "-nolisten", "tcp", "-noreset" };
    // argv points into the strings of args, so args must not change before the exec.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_error = "pipe failed";
        return;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        m_error = "fork failed";
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0) {
        // The display number comes back through the pipe once the server accepts clients.
        // Only what is async-signal-safe between fork and exec.
        if (fds[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(fds[1], 3);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        ::execvp("Xvfb", argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    m_pid = pid;

    std::string number;
    bool closed = false;
    waitUntil([&] { return closed || (!number.empty() && number.back() == '\n'); },
        [&] {
            pollfd fd { fds[0], POLLIN, 0 };
            if (::poll(&fd, 1, 0) <= 0)
                return;
            char buffer[16];
            // The parent has closed its own write end, so a read of zero means the child is gone
            // and the wait can end early.
            const ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
            if (n <= 0)
                closed = true;
            else
                number.append(buffer, static_cast<size_t>(n));
        },
        std::chrono::seconds(20));
    ::close(fds[0]);
    if (number.empty() || number.back() != '\n') {
        m_error = "Xvfb did not start (is it installed?)";
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return;
    }
    // Drops the newline that marked the number as complete: "99\n" gives ":99".
    number.pop_back();
    m_display = ":" + number;
    if (m_setDisplay)
        ::setenv("DISPLAY", m_display.c_str(), 1);
}

XvfbServer::~XvfbServer()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (!m_setDisplay)
        return;
    if (m_hadDisplay)
        ::setenv("DISPLAY", m_previousDisplay.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

} // namespace embr::test
