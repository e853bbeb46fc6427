#include "DispatcherScope.h"

#include "framework/core/EventDispatcher.h"

#include <thread>

namespace embr::test {

DispatcherScope::DispatcherScope() { g_dispatcher.reset(); }

DispatcherScope::~DispatcherScope() { g_dispatcher.reset(); }

bool pollUntil(EventDispatcher& dispatcher, const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return waitUntil(
        [&] {
            dispatcher.poll();
            return done();
        },
        timeout);
}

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

} // namespace embr::test
