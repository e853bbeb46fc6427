/*
 * Polls Xlib's queue with a caller's predicate until an event matches or a steady-clock deadline
 * passes, sleeping on the connection in between.
 */
#include "framework/platform/x11/X11EventWait.h"

#include <algorithm>
#include <chrono>
#include <poll.h>

namespace {
// Runs inside XCheckIfEvent, so a match must not call Xlib itself.
Bool matches(Display*, XEvent* event, XPointer arg) { return (*reinterpret_cast<const X11EventWait::Match*>(arg))(*event) ? True : False; }
} // namespace

bool X11EventWait::waitFor(Display* display, const Match& match, XEvent& event, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (XCheckIfEvent(display, &event, matches, reinterpret_cast<XPointer>(const_cast<Match*>(&match))))
            return true;
        // Rounds down to whole milliseconds, so less than one left counts as passed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        // XCheckIfEvent has read everything that had arrived: wait for the connection to bring more.
        pollfd fd { ConnectionNumber(display), POLLIN, 0 };
        ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
}
