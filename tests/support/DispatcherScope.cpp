/*
 * Resets the process-wide dispatcher at both ends of a scope, and lets a wait run its events
 * between checks.
 */
#include "DispatcherScope.h"

#include "framework/core/EventDispatcher.h"

namespace embr::test {

DispatcherScope::DispatcherScope() { g_dispatcher.reset(); }

DispatcherScope::~DispatcherScope() { g_dispatcher.reset(); }

bool pollUntil(EventDispatcher& dispatcher, const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return waitUntil(
        done, [&] { dispatcher.poll(); }, timeout);
}

} // namespace embr::test
