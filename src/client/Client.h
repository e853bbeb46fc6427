#pragma once

// The game layer's start and end, around the engine's: init right after the application's init
// (the Lua state, the window and graphics exist), terminate after the application's
// de-initialisation and before its terminate.
class Client {
public:
    static void init();
    static void terminate();
};
