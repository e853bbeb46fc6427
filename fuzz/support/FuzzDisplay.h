#pragma once

// The engine's window and graphics on the X server of $DISPLAY, made once for the program as the
// client makes them at start-up (window first, then the painters), and left up until it ends.
// Without a display the target has nothing to draw with: it says so once on standard error and
// skips every input.
class FuzzDisplay {
public:
    // True when the window and the graphics are up; the target's name goes into the notice.
    static bool open(const char* target);
};
