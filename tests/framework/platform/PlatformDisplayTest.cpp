#include "framework/platform/ProcessWatch.h"

#include <gtest/gtest.h>
// GoogleTest before everything that brings Xlib along: its macros (None, Bool) break GoogleTest.
#include "framework/platform/Platform.h"

#include "support/X11TestSession.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <thread>
#include <unistd.h>

using namespace embr::test;

namespace {

// A window class no other test and no other program uses.
std::string uniqueClass(const std::string& what) { return "embr-test-" + what + "-" + std::to_string(getpid()); }

// The holder processes started with this class, found by their argument vector.
std::vector<pid_t> holders(const std::string& windowClass)
{
    const std::string argument = std::string(1, '\0') + windowClass + '\0';
    return processesWhere([&](const std::string& cmdline) { return cmdline.find(argument) != std::string::npos; });
}

class PlatformDisplayTest : public ::testing::Test {
protected:
    // The tests' own X server (the holders find it through DISPLAY, which it sets). An X server
    // resets when its last client leaves and refuses connections meanwhile; ending a holder must
    // not take the server away from the next lookup, so the suite stays connected.
    static void SetUpTestSuite()
    {
        if (X11TestSession::server().running())
            s_keeper = XOpenDisplay(nullptr);
    }
    static void TearDownTestSuite()
    {
        if (s_keeper)
            XCloseDisplay(s_keeper);
        s_keeper = nullptr;
    }

    void SetUp() override
    {
        if (!s_keeper)
            GTEST_FAIL() << "no X server of the tests' own: " << X11TestSession::server().error();
    }
    void TearDown() override
    {
        for (const std::string& windowClass : m_started)
            for (pid_t pid : holders(windowClass))
                kill(pid, SIGKILL);
    }

    void startHolder(const std::string& windowClass, std::vector<std::string> options = {})
    {
        options.insert(options.begin(), windowClass);
        m_started.push_back(windowClass);
        ASSERT_TRUE(g_platform.spawnProcess(EMBR_WINDOW_HOLDER, options));
        ASSERT_TRUE(waitUntil([&] { return g_platform.isProcessRunning(windowClass); }));
    }

    std::vector<std::string> m_started;
    static Display* s_keeper;
};

Display* PlatformDisplayTest::s_keeper = nullptr;

TEST_F(PlatformDisplayTest, FindsAndEndsAProcessByItsWindowClass)
{
    const std::string windowClass = uniqueClass("kill");
    EXPECT_FALSE(g_platform.isProcessRunning(windowClass));
    EXPECT_FALSE(g_platform.killProcess(windowClass));
    startHolder(windowClass);
    // The class, not the instance name, is what counts.
    EXPECT_FALSE(g_platform.isProcessRunning(windowClass + "-instance"));

    EXPECT_TRUE(g_platform.killProcess(windowClass));
    EXPECT_TRUE(waitUntil([&] { return !g_platform.isProcessRunning(windowClass); }));
    EXPECT_TRUE(waitUntil([&] { return holders(windowClass).empty(); }));
    EXPECT_FALSE(g_platform.killProcess(windowClass));
}

TEST_F(PlatformDisplayTest, EndsNothingAWindowDoesNotVouchFor)
{
    const std::string noPid = uniqueClass("nopid");
    const std::string foreign = uniqueClass("foreign");
    startHolder(noPid, { "--no-pid" });
    startHolder(foreign, { "--foreign-host" });
    EXPECT_FALSE(g_platform.killProcess(noPid));
    EXPECT_FALSE(g_platform.killProcess(foreign));
    EXPECT_TRUE(g_platform.isProcessRunning(noPid));
    EXPECT_TRUE(g_platform.isProcessRunning(foreign));
    EXPECT_EQ(holders(noPid).size(), 1u);
    EXPECT_EQ(holders(foreign).size(), 1u);
}

TEST_F(PlatformDisplayTest, AnEmptyClassFindsNothing)
{
    EXPECT_FALSE(g_platform.isProcessRunning(""));
    EXPECT_FALSE(g_platform.killProcess(""));
}

TEST(PlatformWithoutDisplay, FindsNothing)
{
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    setenv("DISPLAY", ":32767", 1);
    EXPECT_FALSE(g_platform.isProcessRunning("embr"));
    EXPECT_FALSE(g_platform.killProcess("embr"));
    if (old)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace
