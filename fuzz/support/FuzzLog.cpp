/*
 * Changes process-wide state, std::cout and g_logger, so one silence() holds for every later
 * input.
 */
#include "support/FuzzLog.h"

#include "framework/core/Logger.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

void FuzzLog::silence()
{
    // Without a buffer the stream goes bad and drops its output.
    std::cout.rdbuf(nullptr);
    g_logger.setFatalHandler([](const std::string& message) {
        std::fprintf(stderr, "fatal log message: %s\n", message.c_str());
        std::abort();
    });
}

void FuzzLog::forget() { g_logger.clearServerLogs(); }
