/*
 * Replaces the plain global operator new and delete with versions over malloc and free that keep
 * two process-wide atomic counters, one of calls and one of bytes held, for the two getters to
 * read.
 */
#include "HeapAllocations.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<uint64_t> s_allocations { 0 };
std::atomic<int64_t> s_bytes { 0 };

// Asked of the block itself, so new and delete count the same amount for it.
int64_t chunkBytes(void* memory) { return static_cast<int64_t>(malloc_usable_size(memory) + sizeof(size_t)); }

} // namespace

namespace embr::bench {

uint64_t heapAllocations() { return s_allocations.load(std::memory_order_relaxed); }

int64_t heapBytesInUse() { return s_bytes.load(std::memory_order_relaxed); }

} // namespace embr::bench

void* operator new(std::size_t size)
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        s_bytes.fetch_add(chunkBytes(memory), std::memory_order_relaxed);
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    // A null pointer was never counted, and chunkBytes would still give sizeof(size_t) for it.
    if (memory)
        s_bytes.fetch_sub(chunkBytes(memory), std::memory_order_relaxed);
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }
