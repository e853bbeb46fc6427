#pragma once

// What a fuzz program does with the engine's log. The lines go nowhere: writing them would take
// most of the run. The history kept for the server report is dropped after every input, or a long
// run would grow by one entry per logged error. A fatal message aborts, so that libFuzzer keeps
// the input that led to it (the logger would end the process quietly).
class FuzzLog {
public:
    // Once, before the first input.
    static void silence();
    // After every input.
    static void forget();
};
