/*
 * Runs a program as a child process and gathers what it writes. The constructor makes two pipes,
 * forks and execs, then leaves a reader thread on each pipe; the threads append to the two texts
 * under the mutex that output() and errors() take for their copies. exited() reaps the child and
 * records how it ended, and the waiting methods poll it. A failed pipe or fork leaves the pid at
 * -1, which exited() reports as ended, while a failed chdir or exec shows as exit status 127.
 */
#include "ClientProcess.h"

#include "support/WaitUntil.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace embr::test {

ClientProcess::ClientProcess(const Options& options)
{
    int outputPipe[2];
    int errorPipe[2];
    // Close-on-exec drops the pipe descriptors at exec; the copies dup2 makes lack the flag, so
    // standard output and error stay open.
    if (::pipe2(outputPipe, O_CLOEXEC) != 0)
        return;
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        ::close(outputPipe[0]);
        ::close(outputPipe[1]);
        return;
    }

    std::vector<std::string> argv { options.program };
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    std::vector<char*> rawArgv;
    // The raw pointers refer into the strings of argv, which must not change or grow before the
    // exec.
    for (std::string& arg : argv)
        rawArgv.push_back(arg.data());
    rawArgv.push_back(nullptr);

    // The environment is made before the fork: a child of a threaded process may only make
    // async-signal-safe calls until it execs.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("HOME=", 0) != 0 && variable.rfind("XDG_DATA_HOME=", 0) != 0
            && (options.display.empty() || variable.rfind("DISPLAY=", 0) != 0))
            environment.push_back(variable);
    }
    if (!options.display.empty())
        environment.push_back("DISPLAY=" + options.display);
    environment.push_back("HOME=" + options.home);
    if (!options.xdgDataHome.empty())
        environment.push_back("XDG_DATA_HOME=" + options.xdgDataHome);
    std::vector<char*> rawEnvironment;
    for (std::string& variable : environment)
        rawEnvironment.push_back(variable.data());
    rawEnvironment.push_back(nullptr);

    m_pid = ::fork();
    if (m_pid == 0) {
        // Out of the bounding set, the program cannot gain them when it starts as root.
        if (options.heldToPermissions)
            for (int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
                ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
        ::dup2(outputPipe[1], STDOUT_FILENO);
        ::dup2(errorPipe[1], STDERR_FILENO);
        if (::chdir(options.workDir.c_str()) != 0)
            ::_exit(127);
        ::execve(rawArgv[0], rawArgv.data(), rawEnvironment.data());
        ::_exit(127);
    }
    ::close(outputPipe[1]);
    ::close(errorPipe[1]);
    if (m_pid < 0) {
        ::close(outputPipe[0]);
        ::close(errorPipe[0]);
        return;
    }
    // One thread per pipe: a pipe nobody drains fills up and blocks the child in its write.
    m_outputReader = std::thread([this, fd = outputPipe[0]] { readInto(fd, m_output); });
    m_errorReader = std::thread([this, fd = errorPipe[0]] { readInto(fd, m_errors); });
}

ClientProcess::~ClientProcess()
{
    if (m_pid > 0 && !exited()) {
        ::kill(m_pid, SIGKILL);
        waitForExit();
    }
    // Destroying a std::thread that is still joinable terminates the test program.
    if (m_outputReader.joinable())
        m_outputReader.join();
    if (m_errorReader.joinable())
        m_errorReader.join();
}

void ClientProcess::readInto(int fd, std::string& text)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::lock_guard lock(m_mutex);
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
}

void ClientProcess::signal(int signal)
{
    // Once reaped, the pid may belong to another process, so it gets no signal.
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, signal);
}

bool ClientProcess::exited()
{
    if (m_pid <= 0 || m_reaped)
        return true;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs. It hands out the status just once, so
    // m_reaped keeps later calls from asking again.
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
        return false;
    m_reaped = true;
    if (WIFEXITED(status))
        m_exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        m_termSignal = WTERMSIG(status);
    return true;
}

bool ClientProcess::waitForExit(std::chrono::milliseconds timeout)
{
    if (!waitUntil([this] { return exited(); }, timeout))
        return false;
    // The pipes close when the process is gone: the readers then have everything.
    if (m_outputReader.joinable())
        m_outputReader.join();
    if (m_errorReader.joinable())
        m_errorReader.join();
    return true;
}

bool ClientProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout)
{
    const auto seen = [&] { return output().find(text) != std::string::npos; };
    // The child can end with its last output still in the pipe; waitForExit() joins the readers,
    // so the final look sees all of it.
    if (waitUntil([&] { return seen() || exited(); }, timeout) && !seen())
        waitForExit();
    return seen();
}

std::string ClientProcess::output()
{
    std::lock_guard lock(m_mutex);
    return m_output;
}

std::string ClientProcess::errors()
{
    std::lock_guard lock(m_mutex);
    return m_errors;
}

} // namespace embr::test
