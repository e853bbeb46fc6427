#pragma once

#include "support/WaitUntil.h"

#include <chrono>
#include <functional>

class EventDispatcher;

namespace embr::test {

// Gives a test a clean g_dispatcher and leaves a clean one behind, so tests that share the
// process-wide dispatcher can run in any order.
class DispatcherScope {
public:
    DispatcherScope();
    ~DispatcherScope();
    DispatcherScope(const DispatcherScope&) = delete;
    DispatcherScope& operator=(const DispatcherScope&) = delete;
};

// Polls the dispatcher until done() holds or the timeout passes; returns done().
bool pollUntil(EventDispatcher& dispatcher, const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace embr::test
