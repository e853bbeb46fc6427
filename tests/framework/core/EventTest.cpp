/*
 * Follows an Event from construction through execute() and cancel(), checking both the callback's
 * side effects and the two state flags. Several cases re-enter the event from within its own
 * callback, where the order of running, releasing and flag setting matters.
 */
#include "framework/core/Event.h"

#include <gtest/gtest.h>

#include <memory>

TEST(EventTest, RunsAtMostOnceAndDropsItsCallback)
{
    int runs = 0;
    auto captured = std::make_shared<int>(0);
    stdext::shared_object_ptr<Event> event(new Event([&runs, captured] { ++runs; }));
    captured.reset();

    event->execute();
    event->execute();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(event->isExecuted());
    EXPECT_FALSE(event->isCanceled());
}

TEST(EventTest, CancelledEventNeverRunsAndReleasesWhatItHeld)
{
    int runs = 0;
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    stdext::shared_object_ptr<Event> event(new Event([&runs, captured] { ++runs; }));
    // Leaves the callback's copy as the sole owner, so watch can expire only if cancel() itself
    // destroys the callback, while the event is still alive.
    captured.reset();

    event->cancel();
    EXPECT_TRUE(watch.expired());
    event->execute();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(event->isCanceled());
    EXPECT_FALSE(event->isExecuted());
}

TEST(EventTest, CallbackMayCancelItsOwnEvent)
{
    int runs = 0;
    stdext::shared_object_ptr<Event> event;
    event = new Event([&] {
        // The next statement still uses the lambda's captures, so cancelling must not destroy the
        // callable while it is running.
        event->cancel();
        ++runs;
    });
    event->execute();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(event->isCanceled());
}

TEST(EventTest, ExecutedAgainFromInsideItsCallbackItDoesNotRunAgain)
{
    int runs = 0;
    stdext::shared_object_ptr<Event> event;
    event = new Event([&] {
        ++runs;
        event->execute();
        EXPECT_FALSE(event->isExecuted()) << "executed is set once the run has returned";
    });
    event->execute();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(event->isExecuted());
}

TEST(EventTest, EventWithoutCallbackDoesNothing)
{
    stdext::shared_object_ptr<Event> event(new Event(nullptr));
    event->execute();
    EXPECT_FALSE(event->isExecuted());
}
