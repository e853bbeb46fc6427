#include "framework/core/Application.h"

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/LuaTestSupport.h"
#include "framework/platform/CloseRequest.h"

#include "support/DispatcherScope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

class WindowlessApplication : public Application {
public:
    void run() override { }
};

class ApplicationTest : public embr::test::LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        run("closes, exits = 0, 0\n"
            "g_app = { onExit = function() exits = exits + 1 end }");
    }

    int eval(const std::string& expression) { return LuaFixture::eval<int>(expression); }

    embr::test::DispatcherScope dispatcher;
    WindowlessApplication app;
};

TEST_F(ApplicationTest, StartsWithItsDefaultIdentity)
{
    EXPECT_EQ(app.getName(), "application");
    EXPECT_EQ(app.getCompactName(), "app");
    EXPECT_EQ(app.getVersion(), "none");
    EXPECT_EQ(app.getStartupOptions(), "");
    EXPECT_FALSE(app.isRunning());
    EXPECT_FALSE(app.isStopping());
    EXPECT_FALSE(app.isTerminated());
}

TEST_F(ApplicationTest, CloseExitsUnlessTheHandlerKeepsTheProgramRunning)
{
    struct Case {
        const char* onClose;
        bool stops;
    };
    const Case cases[] = {
        { "nil", true },
        { "function() closes = closes + 1 return true end", false },
        { "function() closes = closes + 1 return false end", true },
        { "function() closes = closes + 1 end", true },
        { "function() closes = closes + 1 return 1 end", false },
        { "function() closes = closes + 1 error('broken') end", true },
        // Handlers in a table run until one returns true.
        { "{ function() closes = closes + 1 end, function() closes = closes + 1 return true end }", false },
    };
    for (const Case& c : cases) {
        WindowlessApplication fresh;
        run(std::string("closes, exits = 0, 0 g_app.onClose = ") + c.onClose);
        fresh.close();
        EXPECT_EQ(fresh.isStopping(), c.stops) << c.onClose;
        EXPECT_EQ(eval("exits"), c.stops ? 1 : 0) << c.onClose;
        EXPECT_EQ(g_lua.getTop(), 0) << c.onClose;
    }
}

TEST_F(ApplicationTest, SignalsBecomeOneCloseRequestOnTheMainThread)
{
    run("g_app.onClose = function() closes = closes + 1 return true end");

    Application::handleSignal(SIGUSR1);
    app.poll();
    app.poll();
    EXPECT_EQ(eval("closes"), 0);

    // The handler only records the request; the close runs inside a poll of the main loop.
    Application::handleSignal(SIGINT);
    EXPECT_EQ(eval("closes"), 0);
    app.poll();
    app.poll();
    EXPECT_EQ(eval("closes"), 1);

    // The handler kept the program running; later signals are not turned into more requests.
    Application::handleSignal(SIGINT);
    Application::handleSignal(SIGTERM);
    app.poll();
    app.poll();
    EXPECT_EQ(eval("closes"), 1);
    EXPECT_FALSE(app.isStopping());
}

TEST_F(ApplicationTest, ASignalsCloseGoesAheadOfALongQueueAndARefusedCloseLetsItRunAgain)
{
    run("g_app.onClose = function() closes = closes + 1 return true end");
    // In a process of its own: a process takes one signal's close only.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Each event takes a millisecond of work: the queue holds seconds of it.
            int ran = 0;
            const int queued = 3000;
            for (int i = 0; i < queued; ++i)
                g_dispatcher.addEvent([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ++ran;
                });
            g_dispatcher.addEvent([] { Application::handleSignal(SIGTERM); }, true);
            // The poll the signal came in stops after its share of the queue; the next one runs
            // the close first.
            const auto started = std::chrono::steady_clock::now();
            app.poll();
            const bool stopped = std::chrono::steady_clock::now() - started < std::chrono::seconds(1) && ran < queued / 4;
            // The scripts keep the program running: the queue runs on to its end as before.
            app.poll();
            const bool ranOn = eval("closes") == 1 && ran == queued && !app.isStopping();
            std::fprintf(stderr, "stopped %d ran on %d\n", stopped, ranOn);
            std::_Exit(stopped && ranOn ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "stopped 1 ran on 1");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(ApplicationTest, TerminateInterruptAndHangUpEachCloseTheProgram)
{
    run("g_app.onClose = function() closes = closes + 1 end");
    // Each signal in a fresh process (the test program started again for this test alone): only
    // the first request of a process becomes a close.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        EXPECT_EXIT(
            {
                CloseRequest::install();
                ::raise(signal);
                app.poll();
                app.poll();
                std::_Exit(eval("closes") * 10 + (app.isStopping() ? 1 : 0));
            },
            ::testing::ExitedWithCode(11), "")
            << ::sigabbrev_np(signal);
    }
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
