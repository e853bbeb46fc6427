#pragma once

#include <X11/Xlib.h>

#include <functional>

// Waits for one particular event and takes it out of the queue, leaving every other event where
// it is for the window's own pump: how a request that the server or another client answers with
// an event (a map, a selection) is awaited without losing the input that arrives meanwhile.
class X11EventWait {
public:
    using Match = std::function<bool(const XEvent&)>;

    // False when the timeout passed first.
    static bool waitFor(Display* display, const Match& match, XEvent& event, int timeoutMs);
};
