#pragma once

#include <cstdint>

namespace embr::bench {

// Heap allocations made through operator new so far in this program. Linking
// HeapAllocations.cpp replaces the global operator new and delete; they live in a file of their
// own so the compiler never sees a replaced delete beside the code it frees memory for.
uint64_t heapAllocations();

// Bytes of the heap held now by blocks from operator new, each counted as the allocator's chunk
// (usable size and its size word), so that a small block costs what it really takes.
int64_t heapBytesInUse();

} // namespace embr::bench
