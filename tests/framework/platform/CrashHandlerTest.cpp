/*
 * Checks the crash handler on two levels. The functions that name exceptions, map signals and
 * format frames, dates and reports are called directly with fixed values, while real faults run in
 * forked children. crashInChild sets up the child's directory and output, installs the handler,
 * lets the fault happen and hands back the ending signal, the report file and the captured output.
 * The functions that crash have C linkage, so the backtrace shows their plain names.
 */
#include "framework/platform/CrashHandler.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <regex>
#include <signal.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace embr::test;

// What the children crash in. Kept out of line and visible to the symbol lookup (the test
// program exports its symbols), so the reports can be checked for their names. The faults are
// meant: in a sanitizer build, UBSan's null and division checks would stop the child with a
// finding of their own before the processor raises the signal the handler is there for.
extern "C" {
__attribute__((noinline, no_sanitize("null"))) void embrCrashByNullWrite()
{
    // Hidden from the optimiser, which turns a store through a known null pointer into a trap.
    volatile int* pointer = nullptr;
    asm volatile("" : "+r"(pointer));
    *pointer = 1;
}

// Called with 0, so that the division itself raises the signal.
__attribute__((noinline, no_sanitize("integer-divide-by-zero"))) int embrCrashByDivision(int divisor)
{
    // Hidden from the optimiser, which would otherwise know the outcome.
    asm volatile("" : "+r"(divisor));
    return 100 / divisor;
}

__attribute__((noinline)) int embrCrashByRecursion(int depth)
{
    // Volatile storage makes every level really use its 256 bytes, so the stack runs out after a
    // limited number of calls.
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    // Gives the recursion a way to end that the compiler has to respect. Counting up from 0, the
    // depth would need about 2^31 levels to turn negative, which at 256 bytes each is 512 GiB of
    // stack, so the overflow comes first.
    if (depth < 0)
        return 0;
    // Reading frame[0] after the call returns keeps this from being a tail call, which could be
    // turned into a loop that uses no further stack.
    return embrCrashByRecursion(depth + 1) + frame[0];
}
}

namespace {

CrashHandler::Identity testIdentity()
{
    // Compiler, build date and build type stay those of the real build; the four fields set below
    // are fixed, so the tests can look for exact lines.
    CrashHandler::Identity identity = CrashHandler::Identity::ofThisBuild();
    identity.appName = "Emberfall";
    identity.appVersion = "1.0";
    identity.revision = "4711";
    identity.branch = "main";
    return identity;
}

// The defaults also stand for a failed fork or wait. The signal number means something only when
// signalled is true, and the report stays empty if no regular file was written.
struct ChildResult {
    bool signalled = false;
    int signal = 0;
    std::string report;
    std::string output;
};

// Runs the crash in a child whose current directory is dir; its standard output and error go
// to "output.txt" there. No display: the notice then goes to standard error only.
ChildResult crashInChild(const TempDir& dir, const std::function<void()>& crash)
{
    ChildResult result;
    // The child is a copy of the test program, so the fault and the changes to directory,
    // descriptors and environment leave the parent untouched.
    const pid_t child = ::fork();
    if (child == 0) {
        // _exit skips the exit handlers and stdio buffers inherited from the parent. Codes 100 (no
        // directory) and 101 (the crash function returned) are normal exits, so signalled stays
        // false and the caller's check fails.
        if (::chdir(dir.path().c_str()) != 0)
            ::_exit(100);
        // The relative name works because the directory was changed first. Appending keeps the
        // output of an earlier child that ran in the same directory.
        const int out = ::open("output.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::unsetenv("DISPLAY");
        // A core file per crash would only slow the tests down.
        rlimit noCore { 0, 0 };
        ::setrlimit(RLIMIT_CORE, &noCore);
        // Installed after the directory change and the redirection, so the handler finds the
        // child's own surroundings from the start.
        CrashHandler::install(testIdentity());
        crash();
        ::_exit(101);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return result;
    // WTERMSIG has a meaning only for a child that a signal ended, hence the 0 otherwise.
    result.signalled = WIFSIGNALED(status);
    result.signal = result.signalled ? WTERMSIG(status) : 0;
    // Asks for a regular file, not just an existing name, because one test puts a directory there.
    if (std::filesystem::is_regular_file(dir.file("crashreport.log")))
        result.report = dir.read("crashreport.log");
    if (dir.exists("output.txt"))
        result.output = dir.read("output.txt");
    return result;
}

TEST(CrashHandlerTest, ExceptionNames)
{
    EXPECT_EQ(CrashHandler::exceptionName(0xC0000005), "Access violation");
    EXPECT_EQ(CrashHandler::exceptionName(0xC00000FD), "Stack overflow");
    EXPECT_EQ(CrashHandler::exceptionName(0x80000001), "Guard page");
    EXPECT_EQ(CrashHandler::exceptionName(0xC0000094), "Integer divide by zero");
    // The codes for uncaught exceptions and aborts have no name of their own and share the
    // fallback text with unknown values such as 0.
    EXPECT_EQ(CrashHandler::exceptionName(CrashHandler::kUncaughtExceptionCode), "Unknown exception");
    EXPECT_EQ(CrashHandler::exceptionName(CrashHandler::kAbortCode), "Unknown exception");
    EXPECT_EQ(CrashHandler::exceptionName(0), "Unknown exception");
}

TEST(CrashHandlerTest, SignalsMapToExceptionCodes)
{
    // One row per signal and si_code. The overflow flag is what the caller knows about the stack;
    // the second SIGSEGV row sets it and expects the stack overflow code in place of the access
    // violation.
    struct Case {
        int signal;
        int code;
        bool overflow;
        uint32_t expected;
    };
    const Case cases[] = {
        { SIGSEGV, SEGV_MAPERR, false, 0xC0000005 },
        { SIGSEGV, SEGV_ACCERR, true, 0xC00000FD },
        { SIGBUS, BUS_ADRALN, false, 0x80000002 },
        { SIGBUS, BUS_ADRERR, false, 0xC0000006 },
        { SIGFPE, FPE_INTDIV, false, 0xC0000094 },
        { SIGFPE, FPE_INTOVF, false, 0xC0000095 },
        { SIGFPE, FPE_FLTDIV, false, 0xC000008E },
        { SIGFPE, FPE_FLTOVF, false, 0xC0000091 },
        { SIGFPE, FPE_FLTUND, false, 0xC0000093 },
        { SIGFPE, FPE_FLTRES, false, 0xC000008F },
        { SIGFPE, FPE_FLTINV, false, 0xC0000090 },
        { SIGFPE, FPE_FLTSUB, false, 0xC000008C },
        { SIGILL, ILL_ILLOPC, false, 0xC000001D },
        { SIGILL, ILL_PRVOPC, false, 0xC0000096 },
        { SIGABRT, SI_TKILL, false, CrashHandler::kAbortCode },
    };
    // A failing row prints its signal and code, for example "8/1", since the loop gives no other
    // hint which one it was.
    for (const Case& c : cases)
        EXPECT_EQ(CrashHandler::exceptionCode(c.signal, c.code, c.overflow), c.expected) << c.signal << "/" << c.code;
}

TEST(CrashHandlerTest, FrameLines)
{
    // The offset is printed in lower-case hex with its prefix, the address in upper-case hex
    // filled up to 16 digits.
    CrashHandler::Frame frame { "/usr/lib/libx.so", "UIWidget::draw(Rect const&)", 0x1a, 0x7f12ab };
    EXPECT_EQ(CrashHandler::formatFrame(3, frame), "    3: /usr/lib/libx.so(UIWidget::draw(Rect const&)+0x1a) [0x00000000007F12AB]\n");
    // A symbol that starts exactly at the address: a plain 0, no prefix.
    frame.offset = 0;
    EXPECT_EQ(CrashHandler::formatFrame(0, frame), "    0: /usr/lib/libx.so(UIWidget::draw(Rect const&)+0) [0x00000000007F12AB]\n");
    // Without a symbol the whole parenthesised part is left out. The index is not padded: 12
    // follows the same four blanks as 3.
    CrashHandler::Frame bare { "Unknown", "", 0, 0xDEADBEEF };
    EXPECT_EQ(CrashHandler::formatFrame(12, bare), "    12: Unknown [0x00000000DEADBEEF]\n");
}

TEST(CrashHandlerTest, WholeReport)
{
    CrashHandler::Report report;
    report.identity = { "Emberfall", "1.0", "gcc 12.2.0", "Dec 17 2026", "RelWithDebInfo", "0", "master" };
    report.crashDate = "Dec 18 2026 10:11:12";
    report.exceptionCode = 0xC0000005;
    // Filled up to eight digits in the report, 0x00401000, unlike the sixteen of the backtrace
    // addresses.
    report.exceptionAddress = 0x401000;
    report.frames = { { "/opt/embr/Emberfall-opengl", "main", 0x10, 0x401010 }, { "Unknown", "", 0, 0x1234 } };
    // Compared as one string, so the order of the lines, their spacing and the closing empty line
    // are all fixed here.
    EXPECT_EQ(CrashHandler::formatReport(report),
        "== application crashed\n"
        "app name: Emberfall\n"
        "app version: 1.0\n"
        "build compiler: gcc 12.2.0\n"
        "build date: Dec 17 2026\n"
        "build type: RelWithDebInfo\n"
        "build revision: 0 (master)\n"
        "crash date: Dec 18 2026 10:11:12\n"
        "exception: Access violation (0xc0000005)\n"
        "exception address: 0x00401000\n"
        "  backtrace:\n"
        "    0: /opt/embr/Emberfall-opengl(main+0x10) [0x0000000000401010]\n"
        "    1: Unknown [0x0000000000001234]\n"
        "\n");
}

TEST(CrashHandlerTest, CrashDateIsLocalTime)
{
    const char* previous = std::getenv("TZ");
    // Copied at once, because changing TZ may invalidate the pointer that getenv returned; later
    // the pointer is only tested for null.
    const std::string saved = previous ? previous : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // 1767225600 is the start of 2026 in UTC. The remaining 97445 seconds are one day, 3 hours, 4
    // minutes and 5 seconds, which gives Jan 02 03:04:05.
    EXPECT_EQ(CrashHandler::formatCrashDate(1767323045), "Jan 02 2026 03:04:05");
    if (previous)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(CrashHandlerTest, FramesAreNamedByModuleAndSymbol)
{
    // The first address is the very start of a function, so its offset must be 0. Address 1 lies
    // in no loaded module and must still yield a frame.
    void* addresses[] = { reinterpret_cast<void*>(&embrCrashByNullWrite), reinterpret_cast<void*>(1) };
    const std::vector<CrashHandler::Frame> frames = CrashHandler::describeFrames(addresses, 2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].symbol, "embrCrashByNullWrite");
    EXPECT_EQ(frames[0].offset, 0u);
    EXPECT_NE(frames[0].module.find("crash_tests"), std::string::npos) << frames[0].module;
    EXPECT_EQ(frames[1].module, "Unknown");
    EXPECT_EQ(frames[1].symbol, "");

    // Demangled, as the report readers expect names.
    void* method[] = { reinterpret_cast<void*>(&CrashHandler::exceptionCode) };
    // This function has C++ linkage, so its symbol is mangled and comes out readable only after
    // demangling, parameter types included.
    EXPECT_EQ(CrashHandler::describeFrames(method, 1)[0].symbol, "CrashHandler::exceptionCode(int, int, bool)");
}

struct CrashCase {
    const char* name;
    std::function<void()> crash;
    int signal;
    const char* exceptionLine;
    // A function the backtrace must name; empty when the crash happens inside the library.
    const char* function;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

class CrashReportTest : public ::testing::TestWithParam<CrashCase> { };

TEST_P(CrashReportTest, ChildWritesTheReportAndDiesByItsSignal)
{
    const CrashCase& c = GetParam();
    TempDir dir;
    const ChildResult result = crashInChild(dir, c.crash);
    // Stops here with the child's output if no signal ended it, as the checks below would then say
    // little.
    ASSERT_TRUE(result.signalled) << result.output;
    // The handler may not swallow the fault: the parent must still see the original signal as the
    // cause of death.
    EXPECT_EQ(result.signal, c.signal);

    const std::string& report = result.report;
    ASSERT_FALSE(report.empty()) << result.output;
    // rfind with position 0 can match only at the very start, so this is a prefix check.
    EXPECT_EQ(report.rfind("== application crashed\napp name: Emberfall\napp version: 1.0\n", 0), 0u) << report;
    EXPECT_NE(report.find("build revision: 4711 (main)\n"), std::string::npos);
    EXPECT_NE(report.find(c.exceptionLine), std::string::npos) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("\ncrash date: [A-Z][a-z]{2} \\d{2} \\d{4} \\d{2}:\\d{2}:\\d{2}\n"))) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("\nexception address: 0x[0-9a-f]{8,}\n  backtrace:\n    0: "))) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("\n    1: [^\n]+ \\[0x[0-9A-F]{16}\\]\n"))) << report;
    // The last backtrace line ends in "]" and a newline, and one empty line follows to set off the
    // next report.
    EXPECT_EQ(report.substr(report.size() - 3), "]\n\n");
    // The plus sign directly after the name works for these functions because C symbols carry no
    // parameter list, as in "(embrCrashByDivision+0x".
    if (*c.function) {
        EXPECT_NE(report.find(std::string("(") + c.function + "+"), std::string::npos) << report;
    }

    // The log (standard output here) has the report and where it went; the notice goes to
    // standard error, as there is no display.
    EXPECT_NE(result.output.find(report.substr(0, report.size() - 1)), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Crash report saved to file " + dir.path() + "/crashreport.log"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Application crashed: The application has crashed.\n\nA crash report has been written to:\n" + dir.path()
                  + "/crashreport.log"),
        std::string::npos)
        << result.output;
}

// The uncaught exception is thrown in a thread of its own because GoogleTest may catch one that
// leaves the test body; leaving a thread function calls std::terminate instead. It ends in SIGABRT
// like the plain abort, so only the exception code tells the two apart. The last argument turns
// each case's name into the test's name, so names must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Faults, CrashReportTest,
    ::testing::Values(CrashCase { "NullWrite", [] { embrCrashByNullWrite(); }, SIGSEGV, "\nexception: Access violation (0xc0000005)\n",
                          "embrCrashByNullWrite" },
        CrashCase { "DivisionByZero", [] { embrCrashByDivision(0); }, SIGFPE, "\nexception: Integer divide by zero (0xc0000094)\n",
            "embrCrashByDivision" },
        CrashCase { "StackOverflow", [] { embrCrashByRecursion(0); }, SIGSEGV, "\nexception: Stack overflow (0xc00000fd)\n",
            "embrCrashByRecursion" },
        CrashCase { "IllegalInstruction", [] { __builtin_trap(); }, SIGILL, "\nexception: Illegal instruction (0xc000001d)\n", "" },
        CrashCase { "Abort", [] { std::abort(); }, SIGABRT, "\nexception: Unknown exception (0x40000015)\n", "" },
        CrashCase { "UncaughtException", [] { std::thread([] { throw std::runtime_error("nobody catches this"); }).join(); }, SIGABRT,
            "\nexception: Unknown exception (0xe06d7363)\n", "" },
        CrashCase { "OtherThread", [] { std::thread([] { embrCrashByNullWrite(); }).join(); }, SIGSEGV,
            "\nexception: Access violation (0xc0000005)\n", "embrCrashByNullWrite" }),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

TEST(CrashHandlerTest, ReportsOfTwoRunsFollowEachOther)
{
    TempDir dir;
    // The result is dropped on purpose: both children share the directory, so the second result
    // reads a file that holds both reports.
    crashInChild(dir, [] { embrCrashByNullWrite(); });
    const ChildResult second = crashInChild(dir, [] { embrCrashByDivision(0); });
    const std::string& report = second.report;
    const size_t first = report.find("== application crashed\n");
    // Searching from first + 1 steps past the first heading and finds the next one.
    const size_t next = report.find("== application crashed\n", first + 1);
    ASSERT_EQ(first, 0u);
    ASSERT_NE(next, std::string::npos);
    // The second heading splits the file, so the positions show that the older report comes first.
    EXPECT_LT(report.find("Access violation"), next);
    EXPECT_GT(report.find("Integer divide by zero"), next);
    // The two newlines before the second heading are the end of the last frame line and the empty
    // line that closes the first report.
    EXPECT_EQ(report.substr(next - 2, 2), "\n\n");
}

TEST(CrashHandlerTest, AReportThatCannotBeSavedIsStillAnnounced)
{
    TempDir dir;
    // A directory where the file should go: it cannot be opened for writing, not even by root.
    ASSERT_EQ(::mkdir(dir.file("crashreport.log").c_str(), 0755), 0);
    // With a directory in its place the report stays empty, so only the signal and the captured
    // output are checked.
    const ChildResult result = crashInChild(dir, [] { embrCrashByNullWrite(); });
    EXPECT_TRUE(result.signalled);
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_NE(result.output.find("ERROR: Failed to save crash report!"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Crash report saved"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("A crash report has been written to:\n" + dir.path() + "/crashreport.log"), std::string::npos)
        << result.output;
}

} // namespace
