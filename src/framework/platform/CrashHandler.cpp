/*
 * Turns a fatal signal or an uncaught exception into a text report, then lets the process die by
 * the signal. install stores the identity, executable path and thread that the later steps read,
 * and registers crashHandlerFilter for signals and terminateHandler for exceptions. Either one
 * claims the report through s_reportingThread before writeReport joins header and backtrace and
 * deliverReport sends the text out. The claim is never given back, so the abort that ends
 * terminateHandler passes through crashHandlerFilter without producing a second report.
 */
#include "framework/platform/CrashHandler.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/platform/PlatformWindow.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>

#ifndef EMBR_BUILD_TYPE
#define EMBR_BUILD_TYPE "unknown"
#endif
#ifndef EMBR_BUILD_REVISION
#define EMBR_BUILD_REVISION "0"
#endif
#ifndef EMBR_BUILD_BRANCH
#define EMBR_BUILD_BRANCH "unknown"
#endif

namespace {

struct ExceptionName {
    uint32_t code;
    const char* name;
};

constexpr ExceptionName kExceptionNames[] = {
    { 0x80000001, "Guard page" },
    { 0x80000002, "Datatype misalignment" },
    { 0x80000003, "Breakpoint" },
    { 0x80000004, "Single step" },
    { 0xC0000005, "Access violation" },
    { 0xC0000006, "In page error" },
    { 0xC0000008, "Invalid handle" },
    { 0xC000001D, "Illegal instruction" },
    { 0xC0000025, "Noncontinuable exception" },
    { 0xC0000026, "Invalid disposition" },
    { 0xC000008C, "Array bounds exceeded" },
    { 0xC000008D, "Float denormal operand" },
    { 0xC000008E, "Float divide by zero" },
    { 0xC000008F, "Float inexact result" },
    { 0xC0000090, "Float invalid operation" },
    { 0xC0000091, "Float overflow" },
    { 0xC0000092, "Float stack check" },
    { 0xC0000093, "Float underflow" },
    { 0xC0000094, "Integer divide by zero" },
    { 0xC0000095, "Integer overflow" },
    { 0xC0000096, "Privileged instruction" },
    { 0xC00000FD, "Stack overflow" },
};

constexpr int kCrashSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
// The handler's own frames count towards this limit too; on a deeper stack the outermost callers
// are the ones missing from the report.
constexpr int kMaxFrames = 128;
constexpr size_t kMaxSymbolLength = 254;
constexpr size_t kMaxModuleLength = 260;
// Room for the report code itself, backtrace, the symbol lookup and the demangler.
constexpr size_t kAlternateStackSize = 256 * 1024;
// A fault this close to the stack pointer is the stack running into its guard page.
constexpr uintptr_t kStackOverflowDistance = 64 * 1024;

CrashHandler::Identity s_identity;
std::string s_executablePath;
std::thread::id s_installThread;
// The thread writing a report; another crash waits for it to end the process, and a fault
// inside the report itself goes straight to the default action.
std::atomic<long> s_reportingThread { 0 };

// The kernel's thread id is never 0 for a running thread, which leaves 0 free to mean that nobody
// is reporting.
long currentThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// Only one thread writes a report. Gives false to the one that must not.
bool claimReport()
{
    long expected = 0;
    const long self = currentThreadId();
    // When the exchange fails it stores the current holder in expected. That tells the two losing
    // cases apart: another thread's id means wait, our own id means the report itself crashed.
    if (s_reportingThread.compare_exchange_strong(expected, self))
        return true;
    if (expected != self) {
        // The first thread ends the process once its report is out.
        for (;;)
            ::pause();
    }
    return false;
}

void resetAndRaise(int signal)
{
    // Without this reset the raised signal would enter crashHandlerFilter again instead of ending
    // the process.
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // Blocked while the handler runs: delivered, with the default action, once it returns.
    ::raise(signal);
}

// Shared by writeReport and formatReport so that both give the same header. It ends with the
// backtrace title, so the frame lines must follow directly.
std::string buildHeader(const CrashHandler::Report& report)
{
    const CrashHandler::Identity& id = report.identity;
    std::ostringstream out;
    out << "== application crashed\n";
    out << "app name: " << id.appName << "\n";
    out << "app version: " << id.appVersion << "\n";
    out << "build compiler: " << id.compiler << "\n";
    out << "build date: " << id.buildDate << "\n";
    out << "build type: " << id.buildType << "\n";
    out << "build revision: " << id.revision << " (" << id.branch << ")\n";
    out << "crash date: " << report.crashDate << "\n";
    out << stdext::format(
        "exception: %s (0x%08lx)\n", CrashHandler::exceptionName(report.exceptionCode), static_cast<unsigned long>(report.exceptionCode));
    out << stdext::format("exception address: 0x%08lx\n", static_cast<unsigned long>(report.exceptionAddress));
    out << "  backtrace:\n";
    return out.str();
}

// Appends one line per frame of the crashing thread, from the faulting instruction outwards.
// The unwinder starts inside this handler; the frames up to the faulting instruction (the
// handler and the signal trampoline) are left out when that instruction is found.
void buildStackTrace(uintptr_t faultAddress, std::ostream& out)
{
    void* addresses[kMaxFrames];
    const int count = ::backtrace(addresses, kMaxFrames);
    // Stays 0 when no frame matches the address, for example after a jump to a bad address that
    // the unwinder cannot follow; the whole trace is then written, handler frames included.
    int first = 0;
    for (int i = 0; i < count; ++i) {
        if (reinterpret_cast<uintptr_t>(addresses[i]) == faultAddress) {
            first = i;
            break;
        }
    }
    const std::vector<CrashHandler::Frame> frames = CrashHandler::describeFrames(addresses + first, count - first);
    for (size_t i = 0; i < frames.size(); ++i)
        out << CrashHandler::formatFrame(static_cast<int>(i), frames[i]);
}

// Leaves report.frames empty: the frames go straight from the live stack into the text, after the
// header and before the closing blank line that separates reports in the appended file.
void writeReport(uint32_t code, uintptr_t address)
{
    CrashHandler::Report report;
    report.identity = s_identity;
    report.crashDate = CrashHandler::formatCrashDate(std::time(nullptr));
    report.exceptionCode = code;
    report.exceptionAddress = address;
    std::ostringstream text;
    text << buildHeader(report);
    buildStackTrace(address, text);
    text << "\n";
    CrashHandler::deliverReport(text.str());
}

void crashHandlerFilter(int signal, siginfo_t* info, void* context)
{
    if (!claimReport()) {
        resetAndRaise(signal);
        return;
    }
    const auto* ucontext = static_cast<const ucontext_t*>(context);
    // The reported address is the instruction that was executing, not the memory it touched.
    // buildStackTrace also needs this value to find the first frame worth showing.
    const uintptr_t instruction = static_cast<uintptr_t>(ucontext->uc_mcontext.gregs[REG_RIP]);
    const uintptr_t stackPointer = static_cast<uintptr_t>(ucontext->uc_mcontext.gregs[REG_RSP]);
    const uintptr_t faultAddress = reinterpret_cast<uintptr_t>(info->si_addr);
    // The values are unsigned, so the smaller is subtracted from the larger; a plain difference
    // would wrap when the fault lies below the stack pointer. A fault 8 bytes below it gives 8 and
    // counts as a stack overflow, while a null access is normally far away and stays an access
    // violation.
    const uintptr_t distance = faultAddress > stackPointer ? faultAddress - stackPointer : stackPointer - faultAddress;
    const bool stackOverflow = signal == SIGSEGV && distance <= kStackOverflowDistance;

    const int savedErrno = errno;
    writeReport(CrashHandler::exceptionCode(signal, info->si_code, stackOverflow), instruction);
    errno = savedErrno;
    resetAndRaise(signal);
}

[[noreturn]] void terminateHandler()
{
    if (claimReport()) {
        void* caller[2];
        // Entry 0 lies in this function and entry 1 in its caller, the runtime's terminate code.
        // Passing entry 1 as the address makes the trace start there and leaves out the reporting
        // frames.
        const int count = ::backtrace(caller, 2);
        writeReport(CrashHandler::kUncaughtExceptionCode, count > 1 ? reinterpret_cast<uintptr_t>(caller[1]) : 0);
    }
    // The abort finds the report written and takes the default action.
    std::abort();
}

} // namespace

// The date is the day this source file was compiled, so a build that does not recompile it keeps
// the earlier date. The caller fills in appName and appVersion before handing the identity to
// install.
CrashHandler::Identity CrashHandler::Identity::ofThisBuild()
{
#if defined(__clang__)
    const char* const compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
    const char* const compiler = "gcc " __VERSION__;
#else
    const char* const compiler = "unknown";
#endif
    // Every member constructed, none assigned: GCC 12 at -O3 takes the assignment of a short
    // literal to a string for an overlapping copy and warns (-Wrestrict).
    return Identity { {}, {}, compiler, __DATE__, EMBR_BUILD_TYPE, EMBR_BUILD_REVISION, EMBR_BUILD_BRANCH };
}

void CrashHandler::install(const Identity& identity)
{
    static bool installed = false;
    // Stored before the check, so a later call still replaces the identity shown in reports while
    // the handlers, the path and the log thread stay as the first call set them.
    s_identity = identity;
    if (installed)
        return;
    installed = true;
    s_installThread = std::this_thread::get_id();

    char path[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the returned length. On
    // failure the path stays empty and describeFrames keeps the loader's name for the program.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    s_executablePath = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();

    // The first backtrace loads the unwinder library; that must not happen inside a crash.
    void* warmUp[1];
    ::backtrace(warmUp, 1);
    ::tzset();

    // Never unmapped, because the handler may need it until the process ends. sigaltstack applies
    // to the calling thread only. If the mapping fails, the handlers are still installed and run
    // on the ordinary stack.
    void* stack = ::mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack != MAP_FAILED) {
        stack_t alternate {};
        alternate.ss_sp = stack;
        alternate.ss_size = kAlternateStackSize;
        ::sigaltstack(&alternate, nullptr);
    }

    struct sigaction action { };
    action.sa_sigaction = crashHandlerFilter;
    // SA_SIGINFO supplies the fault address and registers that crashHandlerFilter reads;
    // SA_ONSTACK selects the alternate stack. With SA_NODEFER absent, the signal being handled
    // stays blocked until the handler returns, while a different crash signal can still arrive and
    // meet claimReport.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kCrashSignals)
        ::sigaction(signal, &action, nullptr);
    std::set_terminate(terminateHandler);
}

// The signal picks the family and signalCode, the si_code of the siginfo, picks the member: SIGFPE
// with FPE_INTDIV gives 0xC0000094, "Integer divide by zero". A code without a case, such as that
// of a SIGFPE sent by kill, falls to the general entry of its signal. stackOverflow matters for
// SIGSEGV alone.
uint32_t CrashHandler::exceptionCode(int signal, int signalCode, bool stackOverflow)
{
    switch (signal) {
    case SIGSEGV:
        return stackOverflow ? 0xC00000FD : 0xC0000005;
    case SIGBUS:
        return signalCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTSUB:
            return 0xC000008C;
        default:
            return 0xC0000090;
        }
    case SIGILL:
        return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGABRT:
        return kAbortCode;
    default:
        return 0;
    }
}

// A linear search is enough for a table this small. kAbortCode and kUncaughtExceptionCode end in
// the fallback name, so the number printed beside it is what identifies them.
std::string CrashHandler::exceptionName(uint32_t code)
{
    for (const ExceptionName& entry : kExceptionNames) {
        if (entry.code == code)
            return entry.name;
    }
    return "Unknown exception";
}

// Gives local time. localtime_r need not load the time zone itself, which is why install calls
// tzset beforehand. If the text did not fit the buffer, strftime would return 0 and the result
// would be empty.
std::string CrashHandler::formatCrashDate(std::time_t time)
{
    std::tm local {};
    ::localtime_r(&time, &local);
    char text[32];
    const size_t length = std::strftime(text, sizeof(text), "%b %d %Y %H:%M:%S", &local);
    return std::string(text, length);
}

// Index 0, module "/opt/app", symbol "run()", offset 0x1a and address 0x401a give "0:
// /opt/app(run()+0x1a) [0x000000000000401A]", indented by four spaces. Without a symbol the
// bracketed part is left out, since an offset would have nothing to refer to.
std::string CrashHandler::formatFrame(int index, const Frame& frame)
{
    const unsigned long address = static_cast<unsigned long>(frame.address);
    if (frame.symbol.empty())
        return stdext::format("    %d: %s [0x%016lX]\n", index, frame.module, address);
    return stdext::format(
        "    %d: %s(%s+%#0lx) [0x%016lX]\n", index, frame.module, frame.symbol, static_cast<unsigned long>(frame.offset), address);
}

// Lays out a Report whose frames are already filled in, reading nothing from the live stack, in
// the same layout that writeReport produces.
std::string CrashHandler::formatReport(const Report& report)
{
    std::string text = buildHeader(report);
    for (size_t i = 0; i < report.frames.size(); ++i)
        text += formatFrame(static_cast<int>(i), report.frames[i]);
    text += "\n";
    return text;
}

// Gives one Frame per address in the same order, so the indexes match the input; a count of 0 or
// less gives an empty list. An address outside every loaded module keeps "Unknown", no symbol and
// offset 0.
std::vector<CrashHandler::Frame> CrashHandler::describeFrames(void* const* addresses, int count)
{
    std::vector<Frame> frames;
    frames.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        Frame frame;
        frame.address = reinterpret_cast<uintptr_t>(addresses[i]);
        frame.module = "Unknown";
        Dl_info info {};
        if (::dladdr(addresses[i], &info) && info.dli_fname) {
            // The loader names the main program as it was started; libraries have full paths.
            frame.module = info.dli_fname[0] == '/' || s_executablePath.empty() ? info.dli_fname : s_executablePath;
            // dladdr finds a module without always finding a symbol: it knows only dynamic
            // symbols, so a static function may have none. Such a frame keeps its module and
            // address.
            if (info.dli_sname && info.dli_saddr) {
                int status = -1;
                // Fails with a non-zero status for names that are not mangled, such as C
                // functions, and the raw name is then used. The result is allocated with malloc,
                // so it is freed once frame.symbol has copied it; freeing null is harmless.
                char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                frame.symbol = status == 0 && demangled ? demangled : info.dli_sname;
                std::free(demangled);
                frame.offset = frame.address - reinterpret_cast<uintptr_t>(info.dli_saddr);
            }
        }
        if (frame.symbol.size() > kMaxSymbolLength)
            frame.symbol.resize(kMaxSymbolLength);
        if (frame.module.size() > kMaxModuleLength)
            frame.module.resize(kMaxModuleLength);
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Asks for the directory at the time of the call, so a change of directory after install moves the
// report. The buffer doubles while the path is too long for it; any other error, such as a deleted
// directory, falls back to a relative name.
std::string CrashHandler::reportPath()
{
    std::vector<char> buffer(PATH_MAX);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return "./crashreport.log";
        buffer.resize(buffer.size() * 2);
    }
    // Constructed rather than assigned, for the same GCC 12 warning as above.
    std::string directory(buffer.data());
    // Only the root directory already ends in a slash; the check keeps it from becoming
    // "//crashreport.log".
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    return directory + "crashreport.log";
}

void CrashHandler::deliverReport(const std::string& report)
{
    // The log writes on its own thread only; from any other the lines would wait in a queue
    // that no one runs any more, so they go straight to the console instead.
    const bool logThread = std::this_thread::get_id() == s_installThread;
    auto log = [&](Fw::LogLevel level, const std::string& message) {
        if (logThread) {
            g_logger.log(level, message);
        } else {
            const std::string line = (level == Fw::LogError ? "ERROR: " : "") + message + "\n";
            [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
        }
    };

    // Logged before the file is touched, so the report is still seen when the file cannot be
    // opened.
    log(Fw::LogInfo, report);

    const std::string path = reportPath();
    bool saved = false;
    // Appending keeps the reports of earlier crashes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        size_t written = 0;
        // write may take only part of the text, so the loop goes on from what was accepted. An
        // interrupted call is repeated; any other error, or a write of nothing, ends the loop and
        // leaves written short.
        while (written < report.size()) {
            const ssize_t n = ::write(fd, report.data() + written, report.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        // close comes first in the condition so that the descriptor is closed even after a short
        // write. Its result counts as well, because some file systems report a failed write only
        // there.
        saved = ::close(fd) == 0 && written == report.size();
    }
    if (saved)
        log(Fw::LogInfo, stdext::format("Crash report saved to file %s", path));
    else
        log(Fw::LogError, "Failed to save crash report!");

    g_window.displayMessageBox(
        "Application crashed", stdext::format("The application has crashed.\n\nA crash report has been written to:\n%s", path));
}
