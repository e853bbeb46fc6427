/*
 * Shows real message boxes on an X display and closes them as a user, a frame or a signal would.
 * Since showing a box blocks, it runs on a second thread or in a forked child, while the test
 * finds its window by title through the fixture's own connection and acts on it. Children report
 * through their exit status, so what happened inside them is judged by that number alone. The line
 * layout of the text is tested separately, without a display.
 */
#include <gtest/gtest.h>
// GoogleTest before everything that brings Xlib along: its macros (None, Bool) break GoogleTest.
#include "framework/core/Logger.h"
#include "framework/platform/CloseRequest.h"
#include "framework/platform/Platform.h"
#include "framework/platform/x11/X11MessageBox.h"
#include "framework/platform/x11/X11Window.h"

#include "support/StderrCapture.h"
#include "support/X11TestSession.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace embr::test;

namespace {

TEST(X11MessageBoxLayoutTest, LinesAreCutWrappedAndLimited)
{
    struct Case {
        std::string message;
        size_t columns;
        size_t lines;
        std::vector<std::string> expected;
    };
    // Lines break at the last blank that fits: "words at the" is exactly 12 columns and stays
    // whole. A word longer than the line is cut hard, a carriage return is dropped, and an empty
    // message still gives one line. The "..." counts towards the limit, so with 3 lines just two
    // of the five remain.
    const Case cases[] = {
        { "one line", 20, 10, { "one line" } },
        { "first\nsecond\r\n\nlast", 20, 10, { "first", "second", "", "last" } },
        { "wrap these words at the blanks", 12, 10, { "wrap these", "words at the", "blanks" } },
        { "abcdefghijklmnop", 5, 10, { "abcde", "fghij", "klmno", "p" } },
        { "1\n2\n3\n4\n5", 20, 3, { "1", "2", "..." } },
        { "", 20, 10, { "" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(X11MessageBox::layoutLines(c.message, c.columns, c.lines), c.expected) << c.message;
}

class X11MessageBoxTest : public X11DisplayTest {
protected:
    // The box's window once it is shown and holds the keyboard focus.
    Window waitForBox(const std::string& title)
    {
        Window box = 0;
        waitUntil([&] {
            const std::vector<Window> found = user->windowsNamed(title);
            if (found.empty())
                return false;
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(user->display(), &focus, &revert);
            box = found.front();
            return focus == box;
        });
        // Stays 0 when no window with the title has appeared by the end of the wait.
        return box;
    }

    static bool finishes(std::future<bool>& result) { return result.wait_for(std::chrono::seconds(10)) == std::future_status::ready; }

    // The exit status of the child once it ended by itself; it is killed when it does not.
    static int exitStatusOf(pid_t child)
    {
        int status = 0;
        // WNOHANG makes each check return at once, so the wait can run out when the child hangs.
        const bool ended = waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // The child was killed and then reaped, so none is left behind; -1 cannot be mistaken
            // for an exit status.
            return -1;
        }
        // Death by a signal is given as 128 plus its number, 143 for SIGTERM, which keeps it apart
        // from the codes 0 to 2 of exitAfterTheBox().
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// What a program does with a close request that came while its box was up: it takes it, as
// its main loop would (0), or finds none (1).
[[noreturn]] void exitAfterTheBox(bool shown) { ::_exit(!shown ? 2 : CloseRequest::take() ? 0 : 1); }

TEST_F(X11MessageBoxTest, ShowsTitleAndTextAndClosesOnEnter)
{
    // std::launch::async forces a thread of its own. A deferred call would not start until the
    // result was asked for, and no box would appear.
    auto result = std::async(std::launch::async, [] {
        return X11MessageBox::show("Client error", "Emberfall client is already running.\nYou can run only one EMBR client at once");
    });
    const Window box = waitForBox("Client error");
    ASSERT_NE(box, 0u);
    EXPECT_EQ(user->textProperty(box, "_NET_WM_NAME"), "Client error");
    XClassHint hint {};
    ASSERT_TRUE(XGetClassHint(user->display(), box, &hint));
    EXPECT_STRNE(hint.res_class, "embr");
    XFree(hint.res_class);
    XFree(hint.res_name);
    // A box is not the game window: the single-instance check does not take it for one.
    EXPECT_FALSE(g_platform.isProcessRunning("embr"));

    user->tap(XK_Return);
    ASSERT_TRUE(finishes(result));
    EXPECT_TRUE(result.get());
    EXPECT_TRUE(user->windowsNamed("Client error").empty());
}

TEST_F(X11MessageBoxTest, ClosesOnTheOkButtonAndTheCloseButton)
{
    auto clicked = std::async(std::launch::async, [] { return X11MessageBox::show("Click", "Press OK"); });
    const Window box = waitForBox("Click");
    ASSERT_NE(box, 0u);
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    // The place to click is worked out from the real size of the box. A box of 300 x 120 at (0, 0)
    // gives (150, 91), where 13 is half the height of the button.
    ASSERT_TRUE(XGetGeometry(user->display(), box, &root, &x, &y, &width, &height, &border, &depth));
    // The button sits centred at the bottom: 80 x 26 pixels, 16 from the lower edge.
    user->movePointer(x + static_cast<int>(width) / 2, y + static_cast<int>(height) - 16 - 13);
    user->click(1);
    ASSERT_TRUE(finishes(clicked));

    auto closed = std::async(std::launch::async, [] { return X11MessageBox::show("Close", "Use the frame"); });
    const Window second = waitForBox("Close");
    ASSERT_NE(second, 0u);
    user->sendDeleteWindow(second);
    ASSERT_TRUE(finishes(closed));
}

TEST_F(X11MessageBoxTest, WindowBoxesAlsoWriteToStandardError)
{
    StderrCapture captured;
    // The window is never initialised, so this also shows that displayMessageBox() works without
    // init().
    X11Window window;
    auto result = std::async(std::launch::async, [&window] { window.displayMessageBox("Application crashed", "Report written"); });
    ASSERT_NE(waitForBox("Application crashed"), 0u);
    user->tap(XK_Escape);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(captured.contains("Application crashed: Report written")) << captured.text();
}

TEST_F(X11MessageBoxTest, WithoutADisplayThereIsNoBox)
{
    // Copied into a string because setenv() may invalidate the pointer that getenv() returned, and
    // the value is needed to restore the variable.
    const std::string display = std::getenv("DISPLAY");
    ::setenv("DISPLAY", ":99999", 1);
    EXPECT_FALSE(X11MessageBox::show("Nobody", "sees this"));
    ::setenv("DISPLAY", display.c_str(), 1);
}

TEST_F(X11MessageBoxTest, AFatalMessageShowsTheBoxOverTheWindowAndEndsWith255)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        X11Window window;
        window.init();
        // Must not return. If it did, the _exit(0) after it would give 0 and not the expected 255.
        g_logger.fatal("Unable to open data directory.");
        ::_exit(0);
    }
    const Window box = waitForBox("FATAL ERROR");
    EXPECT_NE(box, 0u);
    Window owner = 0;
    if (box) {
        // The box has to name the game window as its owner; the class "embr" on that owner proves
        // it is the right one.
        EXPECT_TRUE(XGetTransientForHint(user->display(), box, &owner));
        XClassHint hint {};
        ASSERT_TRUE(XGetClassHint(user->display(), owner, &hint));
        EXPECT_STREQ(hint.res_class, "embr");
        XFree(hint.res_class);
        XFree(hint.res_name);
        user->tap(XK_Return);
    } else {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
}

TEST_F(X11MessageBoxTest, ASignalClosesTheBoxAndLeavesTheCloseToTheProgram)
{
    struct Case {
        int signal;
        // The signal reaches another thread, which only the wake pipe tells the box about.
        bool otherThread;
    };
    const Case cases[] = { { SIGTERM, false }, { SIGINT, false }, { SIGHUP, false }, { SIGTERM, true } };
    for (const Case& c : cases) {
        const std::string title = std::string("Signal ") + ::sigabbrev_np(c.signal) + (c.otherThread ? " elsewhere" : "");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CloseRequest::install();
            if (c.otherThread) {
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, c.signal);
                // A signal sent to the process goes to a thread that does not block it. Blocking
                // it here, before the thread starts, and unblocking it there makes sure the helper
                // thread receives it and not the one showing the box.
                pthread_sigmask(SIG_BLOCK, &set, nullptr);
                // The set is captured by value because the detached thread can outlive the block
                // that declares it.
                std::thread([set] {
                    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
                    for (;;)
                        ::pause();
                }).detach();
            }
            exitAfterTheBox(X11MessageBox::show(title, "Waiting for OK"));
        }
        ASSERT_NE(waitForBox(title), 0u) << title;
        ::kill(child, c.signal);
        // 0 needs two things: show() returned true although nobody pressed OK, and the close
        // request was still there for CloseRequest::take() afterwards.
        EXPECT_EQ(exitStatusOf(child), 0) << title;
        EXPECT_TRUE(user->windowsNamed(title).empty()) << title;
    }
}

TEST_F(X11MessageBoxTest, ABoxAfterACloseRequestDoesNotWait)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CloseRequest::install();
        ::raise(SIGTERM);
        exitAfterTheBox(X11MessageBox::show("Too late", "Nobody will click this"));
    }
    // Nobody closes this box, so a show() that waited would run into the time limit and give -1.
    EXPECT_EQ(exitStatusOf(child), 0);
}

} // namespace
