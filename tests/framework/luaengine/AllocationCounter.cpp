/*
 * Replaces global operator new and delete with forms that go through allocate and release, which
 * wrap malloc, aligned_alloc and free and keep atomic counters. The AllocationCounter members read
 * those counters or set the countdown that makes one allocation fail. Blocks from both C functions
 * may be passed to free, so one release serves the plain and the aligned deletes.
 */
#include "framework/luaengine/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> s_allocations { 0 };
std::atomic<long> s_liveBlocks { 0 };
// Allocations left before the failing one; negative when none is armed.
std::atomic<long long> s_untilFailure { -1 };

void* allocate(std::size_t size, std::size_t alignment)
{
    // Armed with n = 2, two calls pass and the third finds 0 and throws. Its fetch_sub leaves -1,
    // so later allocations succeed again. The throw comes before the counters change, so a failed
    // call is not counted.
    if (s_untilFailure.load(std::memory_order_relaxed) >= 0 && s_untilFailure.fetch_sub(1) == 0)
        throw std::bad_alloc();
    // malloc(0) may return null, which would be taken for a failure below.
    if (size == 0)
        size = 1;
    // aligned_alloc wants a multiple of the alignment: 40 bytes aligned to 32 become 64.
    void* block = alignment > alignof(std::max_align_t) ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                                                        : std::malloc(size);
    if (!block)
        throw std::bad_alloc();
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    s_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void release(void* block) noexcept
{
    // Deleting null is legal and must not lower the live count.
    if (!block)
        return;
    s_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

} // namespace

namespace embr::test {

std::size_t AllocationCounter::allocations() { return s_allocations.load(); }
long AllocationCounter::liveBlocks() { return s_liveBlocks.load(); }
void AllocationCounter::failAllocation(std::size_t n) { s_untilFailure.store(static_cast<long long>(n)); }
void AllocationCounter::disarm() { s_untilFailure.store(-1); }

} // namespace embr::test

void* operator new(std::size_t size) { return allocate(size, alignof(std::max_align_t)); }
void* operator new[](std::size_t size) { return allocate(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate(size, static_cast<std::size_t>(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate(size, static_cast<std::size_t>(alignment)); }
// An exception leaving a noexcept function would end the program, so the failure becomes null
// here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size, alignof(std::max_align_t));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size, alignof(std::max_align_t));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
