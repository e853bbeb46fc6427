#pragma once

#include <cstdint>

namespace embr::bench {

// Heap allocations made through operator new so far in this program. Linking
// HeapAllocations.cpp replaces the global operator new and delete; they live in a file of their
// own so the compiler never sees a replaced delete beside the code it frees memory for.
uint64_t heapAllocations();

} // namespace embr::bench
