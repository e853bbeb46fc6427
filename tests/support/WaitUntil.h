#pragma once

#include <chrono>
#include <functional>

namespace embr::test {

// Asks done() until it holds or the timeout has passed; returns its last answer, which it asks
// once more at the deadline so that a condition met just then still counts. Between two
// questions the thread pauses for a millisecond: another thread or process gets the processor,
// and the wait ends at most that long after the condition came true.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The same, calling step() before every question, for conditions that only move while something
// is pumped (a window's events, a dispatcher, the network, a pipe).
bool waitUntil(
    const std::function<bool()>& done, const std::function<void()>& step, std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace embr::test
