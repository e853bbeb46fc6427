#include "framework/stdext/packed_storage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Storage = stdext::packed_storage<uint8_t>;

Storage filled(int keys)
{
    Storage storage;
    for (int k = 0; k < keys; ++k) {
        if (k % 4 == 3)
            storage.set(static_cast<uint8_t>(k), std::string("text"));
        else
            storage.set(static_cast<uint8_t>(k), static_cast<uint16_t>(k));
    }
    return storage;
}

// Map items carry a handful of attributes; the search is linear, so the last key is the worst.
void BM_PackedStorageGetInline(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    Storage storage = filled(keys);
    const uint8_t last = static_cast<uint8_t>(keys - 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(storage.get<uint16_t>(last));
}
BENCHMARK(BM_PackedStorageGetInline)->Arg(2)->Arg(8)->Arg(32);

void BM_PackedStorageGetAbsent(benchmark::State& state)
{
    Storage storage = filled(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(storage.get<uint16_t>(250));
}
BENCHMARK(BM_PackedStorageGetAbsent)->Arg(2)->Arg(8)->Arg(32);

void BM_PackedStorageGetText(benchmark::State& state)
{
    Storage storage = filled(8);
    for (auto _ : state)
        benchmark::DoNotOptimize(storage.get<std::string>(7));
}
BENCHMARK(BM_PackedStorageGetText);

// Every new key reallocates the array: the cost of building an item's attributes.
void BM_PackedStorageBuild(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Storage storage = filled(keys);
        benchmark::DoNotOptimize(storage.size());
    }
}
BENCHMARK(BM_PackedStorageBuild)->Arg(4)->Arg(16);

// Lookups over many map items, as a map load or a draw pass touches them.
void BM_PackedStorageManyItems(benchmark::State& state)
{
    std::vector<Storage> items(100000);
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].set(1, static_cast<uint8_t>(i));
        items[i].set(5, static_cast<uint16_t>(i));
    }
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const Storage& item : items)
            sum += item.get<uint16_t>(5);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(items.size()));
}
BENCHMARK(BM_PackedStorageManyItems);

} // namespace
