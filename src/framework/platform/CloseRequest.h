#pragma once

// A close that a signal (SIGTERM, SIGINT, SIGHUP) asked for. The handler only records it; the
// main loop takes it and turns the first one into a close, and every later signal is ignored.
// A modal loop that runs instead of the main loop (a message box) ends as soon as a request is
// pending, which it can wait for by watching wakeFd, so that the program ends as it would
// without the box.
class CloseRequest {
public:
    // Installs the handler for the three signals; the default actions come back with restore.
    static void install();
    static void restoreDefaults();

    // The handler: async-signal-safe. Other signals are ignored.
    static void record(int signal);
    // A request that nobody took yet.
    static bool pending();
    // True once, for the first request.
    static bool take();

    // Readable after a request was recorded, -1 until install made it; a waiter that wakes on
    // it calls drainWake before it waits again.
    static int wakeFd();
    static void drainWake();
};
