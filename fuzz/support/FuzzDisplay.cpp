#include "support/FuzzDisplay.h"

#include "framework/platform/PlatformWindow.h"
#include "framework/graphics/Graphics.h"

#include "support/FuzzLog.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

enum class State { Unknown, Up, Absent };

State bringUp(const char* target)
{
    const char* name = std::getenv("DISPLAY");
    // The window would end the program with a fatal message; this tells why it is skipped.
    Display* probe = name && *name ? XOpenDisplay(nullptr) : nullptr;
    if (!probe) {
        std::fprintf(stderr, "%s: no X display (DISPLAY=%s): every input is skipped; tools/fuzz.sh starts an X server for it\n", target,
            name ? name : "");
        return State::Absent;
    }
    XCloseDisplay(probe);
    // The window and the graphics report what they found.
    FuzzLog::silence();
    g_window.init();
    g_graphics.init();
    return State::Up;
}

} // namespace

bool FuzzDisplay::open(const char* target)
{
    static const State state = bringUp(target);
    return state == State::Up;
}
