#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace embr::test {

// The client program started the way a player starts it: from a work directory, with a home
// folder of the test's own and the test's X display. Its standard output and error are
// collected as they come; it is killed if it still runs when the object goes.
class ClientProcess {
public:
    struct Options {
        std::string program;
        std::string workDir;
        std::string home;
        // Unset for the child when empty.
        std::string xdgDataHome;
        // The X display, when not this process's.
        std::string display;
        std::vector<std::string> args;
        // Held to file permissions as any user is, even when the tests run as root: the
        // capabilities that override them are out of its reach from the start.
        bool heldToPermissions = false;
    };

    explicit ClientProcess(const Options& options);
    ~ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    void signal(int signal);
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // True once the process ended (and its output is read to the end).
    bool waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    bool exited();

    // The exit status, or -1 when it ended by a signal or has not ended.
    int exitStatus() const { return m_exitStatus; }
    int termSignal() const { return m_termSignal; }

    std::string output();
    std::string errors();

private:
    void readInto(int fd, std::string& text);

    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_exitStatus = -1;
    int m_termSignal = 0;
    std::mutex m_mutex;
    std::string m_output;
    std::string m_errors;
    std::thread m_outputReader;
    std::thread m_errorReader;
};

} // namespace embr::test
