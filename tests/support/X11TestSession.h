#pragma once

#include <gtest/gtest.h>
// GoogleTest before everything that brings Xlib along: its macros (None, Bool) break GoogleTest.
#include "support/WaitUntil.h"
#include "support/XvfbServer.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace embr::test {

// The user's side of a window test: a connection of its own to the test's X server (or to
// another one, by its display name), through which it types and clicks with XTest, reads window
// properties and plays other clients.
class X11TestSession {
public:
    // Starts the server on first use; it lives as long as the test program.
    static XvfbServer& server();

    // Empty: the process's DISPLAY.
    explicit X11TestSession(const std::string& display = {});
    ~X11TestSession();
    X11TestSession(const X11TestSession&) = delete;
    X11TestSession& operator=(const X11TestSession&) = delete;

    Display* display() const { return m_display; }

    void key(KeySym keySym, bool press);
    void tap(KeySym keySym);
    void button(unsigned int button, bool press);
    void click(unsigned int button);
    // In root coordinates.
    void movePointer(int x, int y);

    std::string textProperty(Window window, const char* name);
    std::vector<Atom> atomProperty(Window window, const char* name);
    std::vector<long> cardinalProperty(Window window, const char* name);
    // The top-level windows whose WM_NAME is the title.
    std::vector<Window> windowsNamed(const std::string& title);
    void sendDeleteWindow(Window window);
    bool clipboardOwned();

private:
    // The raw items of a property of the given type (AnyPropertyType for any).
    std::string property(Window window, const char* name, Atom type, int& format, unsigned long& count);

    Display* m_display = nullptr;
};

// A test on the test program's own X server, with the user's connection ready; it fails,
// naming the reason, when the server could not be started.
class X11DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!X11TestSession::server().running())
            GTEST_FAIL() << "no X server of the test's own: " << X11TestSession::server().error();
        user = std::make_unique<X11TestSession>();
        ASSERT_NE(user->display(), nullptr);
    }
    void TearDown() override { user.reset(); }

    std::unique_ptr<X11TestSession> user;
};

// A program run to its end while step keeps being called: input goes to its standard input,
// its standard output comes back. A clipboard peer only answers while our window is polled.
struct ProcessResult {
    int status = -1;
    std::string output;
};
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input, const std::function<void()>& step,
    std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A program left running, with its standard input fed and closed; ended on destruction.
class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::string& input);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool started() const { return m_pid > 0; }

private:
    int m_pid = -1;
};

bool programExists(const std::string& name);

} // namespace embr::test
