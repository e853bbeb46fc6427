#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// When the process dies of a fault (bad memory access, illegal instruction, arithmetic trap,
// abort, an exception nobody caught) this writes a plain-text crash report with the program's
// identity, the fault and the crashing thread's backtrace: to the log, appended to
// "crashreport.log" in the current directory, and names the file in a message box. Then the
// signal takes its default action, so the process still ends by it (and dumps core where that
// is enabled).
//
// The report keeps the exception codes and names that the report readers know: each signal is
// mapped to the code of the matching processor exception ("Access violation", 0xc0000005, for
// a segmentation fault).
class CrashHandler {
public:
    struct Identity {
        std::string appName;
        std::string appVersion;
        std::string compiler;
        std::string buildDate;
        std::string buildType;
        std::string revision;
        std::string branch;

        // The compiler, date and configuration of this build; name and version empty.
        static Identity ofThisBuild();
    };

    struct Frame {
        // Full path of the executable or library, "Unknown" when no module holds the address.
        std::string module;
        // Empty when the address has no symbol.
        std::string symbol;
        uintptr_t offset = 0;
        uintptr_t address = 0;
    };

    struct Report {
        Identity identity;
        std::string crashDate;
        uint32_t exceptionCode = 0;
        uintptr_t exceptionAddress = 0;
        std::vector<Frame> frames;
    };

    // Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (on an alternate
    // stack, so a stack overflow can be reported) and the terminate handler. Once per process;
    // the thread that installs is taken as the one whose messages the log can write at once.
    static void install(const Identity& identity);

    // Codes of uncaught native exceptions and of an abort, which the name table does not hold.
    static constexpr uint32_t kUncaughtExceptionCode = 0xE06D7363;
    static constexpr uint32_t kAbortCode = 0x40000015;

    static uint32_t exceptionCode(int signal, int signalCode, bool stackOverflow);
    static std::string exceptionName(uint32_t code);
    static std::string formatCrashDate(std::time_t time);
    static std::string formatFrame(int index, const Frame& frame);
    static std::string formatReport(const Report& report);
    // Module and symbol of each address, innermost first.
    static std::vector<Frame> describeFrames(void* const* addresses, int count);
    // The report file in the current directory.
    static std::string reportPath();
    // Log, file and message box.
    static void deliverReport(const std::string& report);
};
