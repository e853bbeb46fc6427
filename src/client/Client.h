#pragma once

// The game layer's start and end, around the engine's: init right after the application's init
// (the Lua state, the window and graphics exist), terminate after the application's
// de-initialisation and before its terminate.
class Client {
public:
    // The registration of the game layer's script API, which lives above this layer: the
    // program hands it over before init, which runs it first.
    using ScriptApiRegistration = void (*)();
    static void setScriptApiRegistration(ScriptApiRegistration registration);

    static void init();
    static void terminate();
};
