#pragma once

// The rich presence shown by the desktop's chat program. This platform's build has no presence
// service: init finds none, so the presence stays off and update and release have nothing to do.
class Discord {
public:
    // Once, before the main loop.
    static void init();
    // At the top of every main-loop iteration.
    static void update();
    // At shut-down, before the game layer terminates.
    static void release();
};
