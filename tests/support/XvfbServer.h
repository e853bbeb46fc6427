#pragma once

#include <string>

namespace embr::test {

// An X server of the test's own (Xvfb with Mesa's GLX), on a display number the server picks
// itself, made the process's DISPLAY for its lifetime unless it is an extra one. The window
// tests send real input through XTest, move the pointer and change the keyboard focus: on a
// server shared with other test programs running at the same time those would be taken by, or
// land on, their windows.
class XvfbServer {
public:
    enum class Role { ProcessDisplay, Extra };

    explicit XvfbServer(const std::string& screen = "1600x1200x24", Role role = Role::ProcessDisplay);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return m_pid > 0; }
    // ":N", or the reason the server did not start.
    const std::string& display() const { return m_display; }
    const std::string& error() const { return m_error; }

private:
    int m_pid = -1;
    std::string m_display;
    std::string m_error;
    std::string m_previousDisplay;
    bool m_hadDisplay = false;
    bool m_setDisplay = true;
};

} // namespace embr::test
