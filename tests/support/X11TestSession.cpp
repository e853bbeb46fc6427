/*
 * Plays the user and other clients in window tests. X11TestSession sends synthetic input and reads
 * window state over its own X connection, flushing each input request so that it reaches the
 * server at once. runProcess() and BackgroundProcess start helper programs through
 * spawnWithPipes(), which hands them the parent's pipe ends to use and close. runProcess()
 * alternates between the caller's step and the pipes in one thread, so a program that waits for a
 * window served by that thread can still finish.
 */
#include "X11TestSession.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace embr::test {

XvfbServer& X11TestSession::server()
{
    static XvfbServer instance;
    return instance;
}

// A failed connection leaves m_display null without throwing, so callers check display() before
// they use the other methods.
X11TestSession::X11TestSession(const std::string& display)
    : m_display(XOpenDisplay(display.empty() ? nullptr : display.c_str()))
{
}

X11TestSession::~X11TestSession()
{
    if (m_display)
        XCloseDisplay(m_display);
}

void X11TestSession::key(KeySym keySym, bool press)
{
    // XTest works with keycodes, which say nothing of modifiers: for a capital letter the caller
    // presses Shift through key() as well.
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keySym), press ? True : False, CurrentTime);
    XFlush(m_display);
}

void X11TestSession::tap(KeySym keySym)
{
    key(keySym, true);
    key(keySym, false);
}

void X11TestSession::button(unsigned int button, bool press)
{
    XTestFakeButtonEvent(m_display, button, press ? True : False, CurrentTime);
    XFlush(m_display);
}

void X11TestSession::click(unsigned int which)
{
    button(which, true);
    button(which, false);
}

void X11TestSession::movePointer(int x, int y)
{
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
    XFlush(m_display);
}

// A missing property, or one of another type than asked for, gives a count of 0 and no bytes, so
// the typed readers return empty results.
std::string X11TestSession::property(Window window, const char* name, Atom type, int& format, unsigned long& count)
{
    Atom actualType = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    format = 0;
    count = 0;
    // The length is counted in 32-bit units: 1 << 22 of them allow 16 MiB in a single request.
    if (XGetWindowProperty(m_display, window, XInternAtom(m_display, name, False), 0, 1 << 22, False, type, &actualType, &format, &count,
            &remaining, &data)
            == Success
        && data) {
        // Items of format 32 come as C longs.
        const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
        // Where long has 8 bytes, three items of format 32 give 3 * 8 = 24 bytes, and three of
        // format 8 give 3.
        bytes.assign(reinterpret_cast<const char*>(data), count * unit);
        XFree(data);
    }
    return bytes;
}

std::string X11TestSession::textProperty(Window window, const char* name)
{
    int format = 0;
    unsigned long count = 0;
    const std::string bytes = property(window, name, AnyPropertyType, format, count);
    return format == 8 ? bytes : std::string();
}

std::vector<Atom> X11TestSession::atomProperty(Window window, const char* name)
{
    int format = 0;
    unsigned long count = 0;
    const std::string bytes = property(window, name, XA_ATOM, format, count);
    // Atom has the size of a long, which is how property() keeps items of format 32.
    const Atom* atoms = reinterpret_cast<const Atom*>(bytes.data());
    return std::vector<Atom>(atoms, atoms + count);
}

std::vector<long> X11TestSession::cardinalProperty(Window window, const char* name)
{
    int format = 0;
    unsigned long count = 0;
    const std::string bytes = property(window, name, XA_CARDINAL, format, count);
    const long* values = reinterpret_cast<const long*>(bytes.data());
    return std::vector<long>(values, values + count);
}

bool X11TestSession::clipboardOwned() { return XGetSelectionOwner(m_display, XInternAtom(m_display, "CLIPBOARD", False)) != None; }

// Looks only at direct children of the root, so a window that a window manager has put inside a
// frame is not found.
std::vector<Window> X11TestSession::windowsNamed(const std::string& title)
{
    std::vector<Window> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        char* name = nullptr;
        if (XFetchName(m_display, children[i], &name) && name) {
            if (title == name)
                found.push_back(children[i]);
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

void X11TestSession::sendDeleteWindow(Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XFlush(m_display);
}

namespace {
    pid_t spawnWithPipes(const std::vector<std::string>& args, int& stdinFd, int* stdoutFd)
    {
        int in[2], out[2];
        // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its
        // own input open and never see its end. The copies made by dup2 on 0 and 1 do not inherit
        // the flag.
        if (::pipe2(in, O_CLOEXEC) != 0)
            return -1;
        if (stdoutFd && ::pipe2(out, O_CLOEXEC) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        if (stdoutFd)
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // xclip talks about what it waits for.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        stdinFd = in[1];
        // The parent gives up its copy of the write end, or reading the output would never reach
        // its end.
        if (stdoutFd) {
            ::close(out[1]);
            *stdoutFd = out[0];
        }
        return pid;
    }
} // namespace

ProcessResult runProcess(
    const std::vector<std::string>& argv, const std::string& input, const std::function<void()>& step, std::chrono::milliseconds timeout)
{
    ProcessResult result;
    int stdinFd = -1, stdoutFd = -1;
    const pid_t pid = spawnWithPipes(argv, stdinFd, &stdoutFd);
    if (pid <= 0)
        return result;
    ::fcntl(stdinFd, F_SETFL, O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);
    // With SIGPIPE ignored, writing to a program that has exited returns an error instead of
    // ending the test program. The setting stays in force for the whole process.
    size_t written = 0;
    if (input.empty()) {
        ::close(stdinFd);
        stdinFd = -1;
    }
    bool outputOpen = true;
    // The program has ended once its output is closed and it can be reaped.
    const auto ended = [&] {
        int status = 0;
        // Reaping waits for the output to close, so bytes still in the pipe when the program exits
        // are not lost.
        if (outputOpen || ::waitpid(pid, &status, WNOHANG) != pid)
            return false;
        // A program ended by a signal gives -1, as does one that never started or ran out of time.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    };
    // Each round pumps the caller's step, feeds what input the pipe takes and reads what output
    // there is.
    const auto exchange = [&] {
        if (step)
            step();
        if (stdinFd >= 0) {
            const ssize_t n = ::write(stdinFd, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            // A full pipe gives EAGAIN, and the rest waits for the next round. Any other error
            // ends the feeding. Closing is what shows the program the end of its input.
            if (written == input.size() || (n < 0 && errno != EAGAIN)) {
                ::close(stdinFd);
                stdinFd = -1;
            }
        }
        pollfd fd { stdoutFd, POLLIN, 0 };
        // Waiting at most 2 ms keeps step() coming round. A closed pipe also wakes poll, and the
        // read of 0 bytes then marks the output as ended.
        if (outputOpen && ::poll(&fd, 1, 2) > 0) {
            char buffer[65536];
            const ssize_t n = ::read(stdoutFd, buffer, sizeof(buffer));
            if (n > 0)
                result.output.append(buffer, static_cast<size_t>(n));
            else
                outputOpen = false;
        }
    };
    // On timeout the program is killed and reaped, and the caller gets the output read so far.
    if (!waitUntil(ended, exchange, timeout)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (stdinFd >= 0)
        ::close(stdinFd);
    ::close(stdoutFd);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::string& input)
{
    int stdinFd = -1;
    m_pid = spawnWithPipes(argv, stdinFd, nullptr);
    if (stdinFd >= 0) {
        ::signal(SIGPIPE, SIG_IGN);
        size_t written = 0;
        // These writes block, unlike those in runProcess(): input larger than the pipe holds keeps
        // the constructor here until the program reads it or closes its end.
        while (written < input.size()) {
            const ssize_t n = ::write(stdinFd, input.data() + written, input.size() - written);
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        ::close(stdinFd);
    }
}

BackgroundProcess::~BackgroundProcess()
{
    // Without this check a failed start would pass -1 to kill, which signals every process the
    // user may signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool programExists(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The bound includes the size so that a trailing colon is handled: "/usr/bin:" leaves start at
    // 9, the length, where the empty last entry is skipped and the loop ends.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

} // namespace embr::test
