/*
 * Takes AsyncDispatcher through its life: work queued before init, tasks run in order on a worker
 * thread, tasks that throw, and work dropped by terminate. Tasks given to dispatch return nothing
 * to the caller, while schedule returns a future that ends with a value, the task's exception or a
 * broken promise. Where timing matters, a Gate parks the worker inside a task, so whatever is
 * queued behind it stays pending until the test calls open.
 */
#include "framework/core/AsyncDispatcher.h"

#include "framework/core/EventDispatcher.h"

#include "support/DispatcherScope.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using embr::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// A wait of zero length only asks for the state and never blocks.
template <class T> bool isReady(const std::future<T>& future) { return future.wait_for(0s) == std::future_status::ready; }

// Readiness is asserted first, because get on a future that nobody completes would hang the test.
// The assertion returns from this helper only, not from the calling test.
template <class T> void expectBrokenPromise(std::future<T>& future)
{
    ASSERT_TRUE(isReady(future));
    try {
        future.get();
        ADD_FAILURE() << "a dropped task delivered a value";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::future_errc::broken_promise);
    }
}

// Holds the worker inside a task until the test opens it.
class Gate {
public:
    // The closure keeps a pointer to the Gate, so the Gate must outlive the task. The two flags
    // tell a task that has begun from one that ran to its end.
    std::function<void()> task()
    {
        return [this] {
            m_entered = true;
            m_open.wait();
            m_finished = true;
        };
    }
    // A promise takes one value only, so a second open on the same Gate would throw.
    void open() { m_release.set_value(); }
    bool entered() const { return m_entered; }
    bool finished() const { return m_finished; }

private:
    std::promise<void> m_release;
    // This is initialised from m_release and so must stay declared after it.
    std::shared_future<void> m_open = m_release.get_future().share();
    std::atomic<bool> m_entered { false };
    std::atomic<bool> m_finished { false };
};

} // namespace

TEST(AsyncDispatcherTest, TasksQueuedBeforeInitRunInOrderOnceItStarts)
{
    AsyncDispatcher dispatcher;
    std::mutex mutex;
    std::vector<int> order;
    // The index is captured by value, since the loop variable is gone by the time the worker runs
    // the task.
    for (int i = 0; i < 5; ++i)
        dispatcher.dispatch([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
        });
    // This is queued behind the five pushes, so once its future delivers, they have all run.
    auto last = dispatcher.schedule([] { return 5; });
    EXPECT_FALSE(isReady(last));

    dispatcher.init();
    EXPECT_EQ(last.get(), 5);
    EXPECT_NE(std::this_thread::get_id(), dispatcher.schedule([] { return std::this_thread::get_id(); }).get());
    dispatcher.terminate();
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4 }));
}

TEST(AsyncDispatcherTest, FutureIsReadyOnlyAfterItsTaskRan)
{
    AsyncDispatcher dispatcher;
    dispatcher.init();
    Gate gate;
    dispatcher.dispatch(gate.task());
    auto text = dispatcher.schedule([] { return std::string("done"); });
    auto nothing = dispatcher.schedule([] {});

    // Without this wait the two checks below would prove little, as the worker might not have
    // started on the queue yet.
    ASSERT_TRUE(waitUntil([&] { return gate.entered(); }));
    EXPECT_FALSE(isReady(text));
    EXPECT_FALSE(isReady(nothing));
    gate.open();
    EXPECT_EQ(text.get(), "done");
    nothing.get();
    dispatcher.terminate();
}

TEST(AsyncDispatcherTest, ScheduledTaskHandsItsExceptionToTheFuture)
{
    AsyncDispatcher dispatcher;
    dispatcher.init();
    auto failed = dispatcher.schedule([]() -> int { throw std::invalid_argument("bad sound file"); });
    try {
        failed.get();
        ADD_FAILURE() << "the exception was lost";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "bad sound file");
    }
    EXPECT_EQ(dispatcher.schedule([] { return 7; }).get(), 7) << "the worker survives";
    dispatcher.terminate();
}

TEST(AsyncDispatcherTest, DispatchedTaskThatThrowsIsLoggedOnTheMainThread)
{
    embr::test::DispatcherScope scope;
    embr::test::LogCapture log;
    AsyncDispatcher dispatcher;
    dispatcher.init();
    dispatcher.dispatch([] { throw std::runtime_error("disk full"); });
    dispatcher.dispatch([] { throw 42; });
    // The answer also shows that both throwing tasks, queued earlier, are over.
    EXPECT_EQ(dispatcher.schedule([] { return 1; }).get(), 1) << "the worker survives";
    dispatcher.terminate();

    EXPECT_FALSE(log.contains("disk full")) << "written on the main thread, at its next poll";
    // The worker only hands its messages to the main dispatcher; this poll writes them.
    g_dispatcher.poll();
    EXPECT_TRUE(log.contains("ERROR: async task failed: disk full")) << log.text();
    EXPECT_TRUE(log.contains("ERROR: async task failed with an unknown exception")) << log.text();
}

TEST(AsyncDispatcherTest, TerminateWaitsForTheRunningTaskAndDropsTheRest)
{
    AsyncDispatcher dispatcher;
    dispatcher.init();
    Gate gate;
    std::atomic<bool> laterRan { false };
    dispatcher.dispatch(gate.task());
    dispatcher.dispatch([&] { laterRan = true; });
    auto dropped = dispatcher.schedule([] { return 1; });
    ASSERT_TRUE(waitUntil([&] { return gate.entered(); }));

    // terminate blocks while the gate is shut, and only this thread opens it, so calling it here
    // directly would deadlock.
    std::thread terminator([&] { dispatcher.terminate(); });
    // Once terminate has begun, new work is refused at once: its future breaks on the spot.
    ASSERT_TRUE(waitUntil([&] {
        // A probe accepted before terminate begins stays pending behind the gate, so a ready one
        // can only have been refused.
        auto probe = dispatcher.schedule([] { return 0; });
        return isReady(probe);
    }));
    gate.open();
    terminator.join();

    EXPECT_TRUE(gate.finished());
    EXPECT_FALSE(laterRan);
    expectBrokenPromise(dropped);

    auto afterTerminate = dispatcher.schedule([] { return 2; });
    expectBrokenPromise(afterTerminate);
}

TEST(AsyncDispatcherTest, InitAfterTerminateStartsAgain)
{
    AsyncDispatcher dispatcher;
    dispatcher.init();
    dispatcher.terminate();
    dispatcher.init();
    // A second init on a running dispatcher must leave it working.
    dispatcher.init();
    EXPECT_EQ(dispatcher.schedule([] { return 3; }).get(), 3);
    dispatcher.terminate();
}
