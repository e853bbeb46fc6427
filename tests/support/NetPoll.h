#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/net/Connection.h"

#include "support/DispatcherScope.h"

#include <chrono>
#include <functional>

namespace embr::test {

// The main loop's network part for tests: polls the main thread's network service and the
// dispatcher until done() holds or the timeout passes; returns done(). Header-only, so only
// the test programs that use it link the network area.
inline bool pollNetworkUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    return waitUntil(
        [&] {
            Connection::poll();
            g_dispatcher.poll();
            Connection::poll();
            return done();
        },
        timeout);
}

} // namespace embr::test
