#pragma once

#include <cstdint>
#include <string>

// The one watch, for the whole process, over the server's "There is not enough room." notice:
// the notice is passed on at most once in five seconds. The watch starts with the first text
// message the process handles, so the notice within five seconds of that one is dropped too.
// Times are whole seconds; their differences are taken as unsigned 32-bit values.
class TextMessageThrottle {
public:
    static constexpr uint32_t kIntervalSeconds = 5;
    static constexpr const char* kNotEnoughRoom = "There is not enough room.";

    // A text message is being handled at that second: the first one starts the watch.
    void start(uint32_t nowSeconds);
    // Whether a text may be passed on now; passing the notice restarts the watch.
    bool admit(const std::string& text, uint32_t nowSeconds);
    // Back to the state at process start (tests).
    void reset();

private:
    bool m_started = false;
    uint32_t m_lastPassed = 0;
};

extern TextMessageThrottle g_textMessageThrottle;
