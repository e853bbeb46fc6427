#pragma once

#include <cstddef>

namespace embr::test {

// Counts the program's heap allocations through operator new (a program that links
// AllocationCounter.cpp replaces the global operators) and can make one of them fail, for tests
// that nothing leaks when memory runs out and benchmarks that a call allocates nothing. Main
// thread only: other threads' allocations are counted too, so it is used where none run.
class AllocationCounter {
public:
    // Allocations made and blocks still held since the program started.
    static std::size_t allocations();
    static long liveBlocks();

    // The n-th allocation from now (0: the next one) throws std::bad_alloc; disarm() cancels.
    static void failAllocation(std::size_t n);
    static void disarm();
};

// Arms the failure for its lifetime.
class FailingAllocation {
public:
    explicit FailingAllocation(std::size_t n) { AllocationCounter::failAllocation(n); }
    ~FailingAllocation() { AllocationCounter::disarm(); }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
};

} // namespace embr::test
