#include "framework/platform/Platform.h"

#include "framework/stdext/file_time.h"
#include "framework/platform/x11/X11WindowFinder.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

Platform g_platform;

namespace {

// posix_spawn attributes shared by every program we start: it begins in a session of its own
// (like a program started from the desktop, it outlives us and our terminal's signals), with no
// blocked signals and default handlers, whatever this process has set up for itself.
class SpawnAttributes {
public:
    SpawnAttributes()
    {
        posix_spawnattr_init(&m_attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&m_attr, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : { SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGCHLD, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM })
            sigaddset(&defaults, sig);
        posix_spawnattr_setsigdefault(&m_attr, &defaults);
        posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attr); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &m_attr; }

private:
    posix_spawnattr_t m_attr;
};

std::vector<char*> makeArgv(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts a program found through PATH (or by its path when it holds a "/"). Programs that run on
// their own are reaped by a detached waiter so that none of them lingers as a zombie.
std::optional<pid_t> spawn(
    const std::string& program, const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions = nullptr)
{
    if (program.empty())
        return std::nullopt;
    SpawnAttributes attributes;
    std::vector<char*> argv = makeArgv(program, args);
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), actions, attributes.get(), argv.data(), environ) != 0)
        return std::nullopt;
    return pid;
}

void reapInBackground(pid_t pid)
{
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) == -1 && errno == EINTR) { }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child still runs, it only stays a zombie until we exit.
    }
}

bool startDetached(const std::string& program, const std::vector<std::string>& args)
{
    std::optional<pid_t> pid = spawn(program, args);
    if (!pid)
        return false;
    reapInBackground(*pid);
    return true;
}

std::string withTrailingSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// _NET_WM_PID names a process of the host in WM_CLIENT_MACHINE; a window shown here by a
// program on another host must not lead us to a local process that happens to have that id.
bool runsOnThisHost(const std::optional<std::string>& machine)
{
    if (!machine)
        return true;
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) != 0)
        return false;
    return *machine == host;
}

bool ownedByUs(pid_t pid)
{
    struct stat st { };
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0)
        return false;
    return st.st_uid == getuid();
}

// The value of a KEY=value line of os-release, with its shell-style quoting removed.
std::string unquoteOsReleaseValue(const std::string& raw)
{
    if (raw.size() < 2 || (raw.front() != '"' && raw.front() != '\''))
        return raw;
    char quote = raw.front();
    std::string value;
    for (size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
        if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size())
            ++i;
        value += raw[i];
    }
    return value;
}

bool hasControlCharacters(const std::string& text)
{
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f)
            return true;
    return false;
}

// The address to hand to the desktop, or nothing when it must not be opened. An address that
// begins with a scheme keeps it, and the scheme must be http or https; any other text is taken
// as an http address ("host:8080/path" begins with a port, not a scheme). Either way it must name
// a host, so a local path never reaches the opener.
std::optional<std::string> webAddress(const std::string& url)
{
    if (url.empty() || hasControlCharacters(url))
        return std::nullopt;

    bool hasScheme = false;
    const size_t colon = url.find(':');
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0]))) {
        hasScheme = true;
        for (size_t i = 1; i < colon && hasScheme; ++i) {
            const unsigned char c = url[i];
            hasScheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
        }
        const size_t portEnd = url.find_first_not_of("0123456789", colon + 1);
        const bool isPort = portEnd != colon + 1 && (portEnd == std::string::npos || std::strchr("/?#", url[portEnd]));
        if (isPort)
            hasScheme = false;
    }

    std::string address = url;
    size_t hostStart = 0;
    if (hasScheme) {
        std::string scheme = url.substr(0, colon);
        for (char& c : scheme)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((scheme != "http" && scheme != "https") || url.compare(colon, 3, "://") != 0)
            return std::nullopt;
        hostStart = colon + 3;
    } else {
        address = "http://" + url;
        hostStart = 7;
    }
    const size_t hostEnd = address.find_first_of("/?#", hostStart);
    const std::string authority = address.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    const size_t at = authority.rfind('@');
    const std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    if (host.empty() || host.front() == ':')
        return std::nullopt;
    return address;
}

// zenity wants "name | pattern pattern"; Windows-style filters separate patterns with ";".
std::string zenityFilter(const std::string& filter)
{
    std::string name = filter;
    std::string patterns = filter;
    size_t bar = filter.find('|');
    if (bar != std::string::npos) {
        name = filter.substr(0, bar);
        size_t next = filter.find('|', bar + 1);
        patterns = filter.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
    }
    for (char& c : patterns)
        if (c == ';')
            c = ' ';
    return "--file-filter=" + name + " | " + patterns;
}

} // namespace

bool Platform::spawnProcess(const std::string& process, const std::vector<std::string>& args) { return startDetached(process, args); }

int Platform::getProcessId() { return static_cast<int>(getpid()); }

bool Platform::isProcessRunning(const std::string& name) { return X11WindowFinder::findByClass(name).has_value(); }

bool Platform::killProcess(const std::string& name)
{
    std::optional<X11WindowFinder::TopLevelWindow> found = X11WindowFinder::findByClass(name);
    if (!found || !found->pid || *found->pid <= 0 || !runsOnThisHost(found->host))
        return false;
    pid_t pid = static_cast<pid_t>(*found->pid);
    // A window's pid property is the owner's own claim: end nothing that is not ours.
    if (!ownedByUs(pid))
        return false;
    // The immediate, unconditional end that the caller asks for; the exit code cannot be chosen
    // here, the process ends by SIGKILL.
    return ::kill(pid, SIGKILL) == 0;
}

std::string Platform::getTempPath()
{
    const char* tmp = std::getenv("TMPDIR");
    if (!tmp || !*tmp)
        return "/tmp/";
    return withTrailingSlash(tmp);
}

std::string Platform::getCurrentDir()
{
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            buffer.resize(std::strlen(buffer.c_str()));
            return withTrailingSlash(buffer);
        }
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool Platform::fileExists(const std::string& file)
{
    struct stat st { };
    return ::stat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool Platform::copyFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec) && !ec;
}

bool Platform::removeFile(const std::string& file)
{
    struct stat st { };
    if (::lstat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(file.c_str()) == 0;
}

int64_t Platform::getFileModificationTime(const std::string& file) { return stdext::file_modification_time(file); }

bool Platform::openDir(const std::string& path)
{
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // An absolute path cannot be mistaken for an option of the opener.
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(path, ec).string();
    if (ec)
        return false;
    return startDetached("xdg-open", { absolute });
}

void Platform::openUrl(const std::string& url)
{
    if (std::optional<std::string> address = webAddress(url))
        startDetached("xdg-open", { *address });
}

std::string Platform::openFileDialog(const std::vector<std::string>& filters)
{
    std::vector<std::string> args { "--file-selection" };
    for (const std::string& filter : filters)
        args.push_back(zenityFilter(filter));

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::optional<pid_t> pid = spawn("zenity", args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (!pid) {
        ::close(fds[0]);
        return {};
    }

    std::string output;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], chunk, sizeof(chunk));
        if (n > 0)
            output.append(chunk, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);

    int status = 0;
    while (::waitpid(*pid, &status, 0) == -1 && errno == EINTR) { }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

std::string Platform::getCPUName()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) != 0)
            continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            return {};
        size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

double Platform::getTotalSystemMemory()
{
    struct sysinfo info { };
    if (::sysinfo(&info) != 0)
        return 0;
    return static_cast<double>(info.totalram) * static_cast<double>(info.mem_unit);
}

std::string Platform::getOSName()
{
    for (const char* file : { "/etc/os-release", "/usr/lib/os-release" }) {
        std::ifstream release(file);
        std::string line;
        while (std::getline(release, line)) {
            if (line.rfind("PRETTY_NAME=", 0) == 0) {
                std::string name = unquoteOsReleaseValue(line.substr(12));
                if (!name.empty())
                    return name;
            }
        }
    }
    struct utsname uts { };
    if (::uname(&uts) != 0)
        return {};
    return std::string(uts.sysname) + " " + uts.release;
}
