#pragma once

#include "framework/const.h"

#include <cstdint>
#include <string>

// One written message as the history and the server-log list keep it.
struct LogMessage {
    Fw::LogLevel level;
    std::string message; // with its level prefix and, when one was added, the Lua call stack
    int64_t when; // seconds since 1970-01-01 UTC
};
