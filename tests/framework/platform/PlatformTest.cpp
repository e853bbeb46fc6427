/*
 * Runs the global platform object against the real system: it starts programs, reads process and
 * directory data, handles files, and compares processor and memory data with what the kernel
 * reports. Started programs run on their own, so the tests poll with waitUntil for the files or
 * processes that prove an effect. ScopedEnv changes one environment variable and puts back what it
 * found. The desktop helper fixture uses it to place recording scripts in front of the installed
 * programs.
 */
#include "framework/platform/Platform.h"

#include "framework/platform/ProcessWatch.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <thread>
#include <unistd.h>

using namespace embr::test;
namespace fs = std::filesystem;

namespace {

// The ids of the running processes whose argument vector is exactly argv.
std::vector<pid_t> processesWithArgv(const std::vector<std::string>& argv)
{
    // A process's argument vector reads as its arguments with a null byte after each, so {
    // "sleep", "30.5" } becomes "sleep", null, "30.5", null. Comparing the whole text leaves out
    // processes that merely mention these words.
    std::string wanted;
    for (const std::string& arg : argv)
        wanted += arg + '\0';
    return processesWhere([&](const std::string& cmdline) { return cmdline == wanted; });
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // A null value removes the variable for the lifetime of the object.
    ScopedEnv(const char* name, const char* value)
        : m_name(name)
    {
        // The old text is copied before the change, which may invalidate the pointer from getenv.
        // An empty m_old means the variable was not set, which differs from being set to an empty
        // string.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

TEST(Platform, StartsProgramsWithTheirArgumentsVerbatim)
{
    // An absolute path and a bare name looked up on PATH both work. A program that cannot be
    // started must be reported to the caller, not just fail in the child.
    EXPECT_TRUE(g_platform.spawnProcess("/bin/true", {}));
    EXPECT_TRUE(g_platform.spawnProcess("true", {}));
    EXPECT_FALSE(g_platform.spawnProcess("/no/such/program", {}));
    EXPECT_FALSE(g_platform.spawnProcess("", {}));

    // Quotes, blanks and shell characters reach the program as they are: one argument each.
    TempDir dir;
    const std::string name = dir.file("a \"quoted\" name; $(echo no) 'x'");
    const std::string other = dir.file("second");
    ASSERT_TRUE(g_platform.spawnProcess("touch", { name, other }));
    EXPECT_TRUE(waitUntil([&] { return fs::exists(name) && fs::exists(other); }));
    // Exactly two entries: a name split at its blanks or run through a shell would have left other
    // files here.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(Platform, StartedProgramsRunOnTheirOwn)
{
    // The process id as the fraction makes the command line unique to this run: for id 4242 it is
    // "sleep 30.4242".
    const std::string seconds = "30." + std::to_string(getpid());
    ASSERT_TRUE(g_platform.spawnProcess("sleep", { seconds }));
    std::vector<pid_t> pids;
    // The lambda stores the ids it finds, so they are still at hand once the wait ends.
    ASSERT_TRUE(waitUntil([&] { return !(pids = processesWithArgv({ "sleep", seconds })).empty(); }));
    ASSERT_EQ(pids.size(), 1u);
    // In a session of its own, so the terminal's signals do not reach it through us.
    EXPECT_EQ(getsid(pids[0]), pids[0]);
    // The check that follows uses signal 0, which sends nothing and only asks whether the process
    // exists. It still succeeds for a zombie, so its failure shows that the process was reaped.
    ASSERT_EQ(kill(pids[0], SIGTERM), 0);
    // Reaped by us once it ends: it does not linger as a zombie.
    EXPECT_TRUE(waitUntil([&] { return kill(pids[0], 0) != 0; }));
}

TEST(Platform, ReportsTheProcessAndItsDirectories)
{
    EXPECT_EQ(g_platform.getProcessId(), getpid());
    {
        ScopedEnv tmp("TMPDIR", "/var/tmp");
        // The path ends in exactly one slash, whether or not TMPDIR brings its own.
        EXPECT_EQ(g_platform.getTempPath(), "/var/tmp/");
    }
    {
        ScopedEnv tmp("TMPDIR", "/var/tmp/");
        EXPECT_EQ(g_platform.getTempPath(), "/var/tmp/");
    }
    {
        ScopedEnv tmp("TMPDIR", nullptr);
        EXPECT_EQ(g_platform.getTempPath(), "/tmp/");
    }

    TempDir dir;
    // The current directory belongs to the whole process, so it is kept here and put back before
    // the results are checked.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const std::string current = g_platform.getCurrentDir();
    fs::current_path("/");
    const std::string rootDir = g_platform.getCurrentDir();
    fs::current_path(previous);
    // The system reports the current directory with symbolic links resolved, so the expected path
    // has to be resolved too.
    EXPECT_EQ(current, fs::canonical(dir.path()).string() + "/");
    // The root already ends in a slash and must not become "//".
    EXPECT_EQ(rootDir, "/");
}

TEST(Platform, WorksWithFiles)
{
    TempDir dir;
    dir.write("a.txt", "content");
    dir.write("folder/inner", "x");
    EXPECT_TRUE(g_platform.fileExists(dir.file("a.txt")));
    EXPECT_FALSE(g_platform.fileExists(dir.file("folder")));
    EXPECT_FALSE(g_platform.fileExists(dir.file("missing")));

    EXPECT_TRUE(g_platform.copyFile(dir.file("a.txt"), dir.file("b.txt")));
    EXPECT_EQ(dir.read("b.txt"), "content");
    // The target exists with other content, so the copy has to replace it.
    dir.write("c.txt", "old");
    EXPECT_TRUE(g_platform.copyFile(dir.file("a.txt"), dir.file("c.txt")));
    EXPECT_EQ(dir.read("c.txt"), "content");
    EXPECT_FALSE(g_platform.copyFile(dir.file("missing"), dir.file("d.txt")));

    EXPECT_TRUE(g_platform.removeFile(dir.file("b.txt")));
    EXPECT_FALSE(dir.exists("b.txt"));
    EXPECT_FALSE(g_platform.removeFile(dir.file("b.txt")));
    // removeFile must refuse a directory; the inner file shows that nothing below it was touched.
    EXPECT_FALSE(g_platform.removeFile(dir.file("folder")));
    EXPECT_TRUE(dir.exists("folder/inner"));
}

TEST(Platform, FileTimesCountHundredsOfNanosecondsSince1601)
{
    TempDir dir;
    dir.write("t.txt", "t");
    // 2000-01-01 00:00:00.5 UTC
    const timespec times[2] = { { 946684800, 500000000 }, { 946684800, 500000000 } };
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("t.txt").c_str(), times, 0), 0);
    // The first sum is the seconds from 1601 to 2000: 946684800 since 1970 plus 11644473600
    // between 1601 and 1970. Times ten million ticks per second, plus 5000000 for the half second,
    // this gives 125911584005000000.
    EXPECT_EQ(g_platform.getFileModificationTime(dir.file("t.txt")), (946684800LL + 11644473600LL) * 10000000LL + 5000000);
    EXPECT_EQ(g_platform.getFileModificationTime(dir.file("missing")), 0);
    EXPECT_EQ(g_platform.getFileModificationTime(""), 0);
}

TEST(Platform, DescribesTheSystem)
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string text((std::istreambuf_iterator<char>(cpuinfo)), std::istreambuf_iterator<char>());
    const std::string cpu = g_platform.getCPUName();
    // Not every processor's cpuinfo has a "model name" line, so the name is checked only where
    // there is one.
    if (text.find("model name") != std::string::npos) {
        EXPECT_FALSE(cpu.empty());
        // The newline right after the name means that no trailing text may be cut off.
        EXPECT_NE(text.find("model name\t: " + cpu + "\n"), std::string::npos);
    }
    struct sysinfo info { };
    ASSERT_EQ(sysinfo(&info), 0);
    // The kernel counts memory in units of mem_unit bytes, so the product is the size in bytes.
    EXPECT_EQ(g_platform.getTotalSystemMemory(), static_cast<double>(info.totalram) * info.mem_unit);
    const std::string os = g_platform.getOSName();
    EXPECT_FALSE(os.empty());
    EXPECT_EQ(os.find('"'), std::string::npos);
}

// The desktop's helpers (xdg-open, zenity) are replaced by scripts that record their arguments,
// put first on PATH.
class DesktopHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bin = m_dir.file("bin");
        fs::create_directories(m_bin);
        // The rest of PATH stays behind the scripts' directory, so other programs are still found.
        m_path = std::make_unique<ScopedEnv>("PATH", (m_bin + ":" + std::getenv("PATH")).c_str());
    }

    void makeHelper(const std::string& name, const std::string& body)
    {
        // Writing again under the same name replaces the script. The temporary stream closes at
        // the end of its statement, before the file can be run; Linux refuses to execute a file
        // that is still open for writing.
        const std::string file = m_bin + "/" + name;
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(file, fs::perms::owner_all);
    }

    // The recorder of xdg-open: one line per call. A started helper may not be visible as a
    // process yet, so first wait for the lines the test expects, then for every recorder still
    // running to finish, so that a call that should not have been made shows as well.
    void recordOpener() { makeHelper("xdg-open", "printf '%s|%s\\n' \"$#\" \"$1\" >> '" + m_dir.file("opened") + "'"); }
    // A file that does not exist yet gives no lines, so this can be polled before the first call
    // arrives.
    std::vector<std::string> readOpened()
    {
        std::vector<std::string> lines;
        std::ifstream in(m_dir.file("opened"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::vector<std::string> opened(size_t expected)
    {
        EXPECT_TRUE(waitUntil([&] { return readOpened().size() >= expected; }));
        // A running script has its own path in its command line, after the shell's, so searching
        // for that path finds it.
        EXPECT_TRUE(waitUntil([&] {
            return processesWhere([&](const std::string& cmdline) {
                return cmdline.find(m_bin + "/xdg-open") != std::string::npos;
            }).empty();
        }));
        // Read afresh, because recorders may have added lines after the first wait ended.
        return readOpened();
    }

    TempDir m_dir;
    std::string m_bin;
    std::unique_ptr<ScopedEnv> m_path;
};

TEST_F(DesktopHelperTest, OpensOnlyWebAddresses)
{
    recordOpener();
    const std::string accepted[][2] = {
        { "https://example.org/a?b=c", "https://example.org/a?b=c" },
        { "http://example.org", "http://example.org" },
        { "HTTPS://Example.org/x", "HTTPS://Example.org/x" },
        { "example.org/page", "http://example.org/page" },
        { "example.org:8080/page", "http://example.org:8080/page" },
        { "user@example.org", "http://user@example.org" },
    };
    const std::string refused[] = {
        "",
        "file:///etc/passwd",
        "ftp://example.org",
        "javascript:alert(1)",
        "mailto:a@example.org",
        "/home/user/run.sh?http://x",
        "http://",
        "https:///path",
        "http:example.org",
        "https://exa mple.org",
        "https://example.org/\n-x",
        "smb://host/share",
    };
    for (const std::string& url : refused)
        g_platform.openUrl(url);
    for (const auto& [url, address] : accepted)
        g_platform.openUrl(url);

    std::vector<std::string> lines = opened(std::size(accepted));
    std::vector<std::string> expected;
    for (const auto& [url, address] : accepted)
        expected.push_back("1|" + address);
    // The helpers run side by side and may write in any order, so both lists are sorted before the
    // comparison.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

TEST_F(DesktopHelperTest, OpensOnlyDirectories)
{
    recordOpener();
    m_dir.write("folder/file.txt", "x");
    EXPECT_TRUE(g_platform.openDir(m_dir.file("folder")));
    EXPECT_FALSE(g_platform.openDir(m_dir.file("folder/file.txt")));
    EXPECT_FALSE(g_platform.openDir(m_dir.file("missing")));
    EXPECT_FALSE(g_platform.openDir(""));
    // Four calls but a single line: only the existing directory may start the opener, with its
    // path as the one argument.
    EXPECT_EQ(opened(1), (std::vector<std::string> { "1|" + m_dir.file("folder") }));

    // With no opener installed nothing starts.
    m_path = std::make_unique<ScopedEnv>("PATH", m_dir.file("empty").c_str());
    EXPECT_FALSE(g_platform.openDir(m_dir.file("folder")));
}

TEST_F(DesktopHelperTest, FileDialogGivesTheChosenPath)
{
    makeHelper(
        "zenity", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + m_dir.file("args") + "'; done\nprintf '/home/user/my file.png\\n'");
    EXPECT_EQ(g_platform.openFileDialog({ "Images|*.png;*.apng", "*.txt" }), "/home/user/my file.png");
    std::ifstream in(m_dir.file("args"));
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);)
        args.push_back(line);
    // "Images|*.png;*.apng" is split into a name and its patterns, with blanks in place of
    // semicolons. A filter without a name, such as "*.txt", serves as its own name.
    EXPECT_EQ(
        args, (std::vector<std::string> { "--file-selection", "--file-filter=Images | *.png *.apng", "--file-filter=*.txt | *.txt" }));

    // Replaces the script with one that prints nothing and fails, which must give an empty path.
    makeHelper("zenity", "exit 1");
    EXPECT_EQ(g_platform.openFileDialog({}), "");
    m_path = std::make_unique<ScopedEnv>("PATH", m_dir.file("empty").c_str());
    EXPECT_EQ(g_platform.openFileDialog({}), "");
}

} // namespace
