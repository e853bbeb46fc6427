#pragma once

#include <X11/Xlib.h>

// Xlib's default error handler ends the process, yet some requests may fail for reasons outside
// our control (a peer's window closed before we answer it, focus given to a window the server
// has not mapped yet). Our handler only counts the errors, per thread; a trap around a group of
// requests tells whether any of them failed.
class X11ErrorTrap {
public:
    // Process-wide and idempotent.
    static void install();

    // Waits for what was sent before, so that older errors are not blamed on the trapped calls.
    explicit X11ErrorTrap(Display* display);

    // Waits for the server to answer everything sent since the trap was set.
    bool failed();
    // The code of the last error caught on this thread (BadWindow, BadMatch, ...).
    static int lastErrorCode();

private:
    Display* m_display;
    unsigned m_startCount;
};
