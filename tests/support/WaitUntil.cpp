/*
 * Polls a condition against a deadline on the steady clock, which changes of the system time do
 * not move; the overload with a step runs step and question as one callable in the same loop.
 */
#include "support/WaitUntil.h"

#include <thread>

namespace embr::test {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool waitUntil(const std::function<bool()>& done, const std::function<void()>& step, std::chrono::milliseconds timeout)
{
    return waitUntil(
        [&] {
            if (step)
                step();
            return done();
        },
        timeout);
}

} // namespace embr::test
