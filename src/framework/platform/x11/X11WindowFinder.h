#pragma once

#include <optional>
#include <string>

// Looks for a program by the top-level window it shows on the default display, without Xlib in
// the caller's sight.
class X11WindowFinder {
public:
    struct TopLevelWindow {
        // _NET_WM_PID: the owner's own claim, empty when the window names no process.
        std::optional<long> pid;
        // WM_CLIENT_MACHINE, the host that pid belongs to; empty when the window does not say.
        std::optional<std::string> host;
    };

    // The first top-level window whose WM_CLASS class is name, on any screen of the default
    // display; empty when there is none, name is empty or no display answers.
    static std::optional<TopLevelWindow> findByClass(const std::string& name);
};
