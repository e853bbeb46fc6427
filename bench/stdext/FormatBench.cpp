#include "framework/stdext/format.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A typical log line: fits the first 1024 characters.
void BM_FormatShort(benchmark::State& state)
{
    std::string name = "modules/game_interface/gameinterface.emx";
    for (auto _ : state)
        benchmark::DoNotOptimize(stdext::format("unable to load '%s': %d", name, 42));
}
BENCHMARK(BM_FormatShort);

// Texts that need the buffer doubled once or more.
void BM_FormatLong(benchmark::State& state)
{
    std::string argument(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(stdext::format("[%s]", argument));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FormatLong)->Arg(1000)->Arg(3000)->Arg(20000);

} // namespace
