// The rich presence at rest: one main-loop iteration inside the throttle window, with a core
// that records, beside the one read of the clock that such an iteration cannot do without.
#include "framework/core/Clock.h"

#include "client/session/Discord.h"

#include "common/FloorRatio.h"
#include "support/ManualClock.h"
#include "support/RecordingDiscordCore.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kBatch = 1000;

void BM_ThrottledPresenceIteration(benchmark::State& state)
{
    embr::test::ManualClock clock;
    auto record = std::make_shared<embr::test::RecordingDiscordCore::Record>();
    Discord presence;
    presence.start(embr::test::RecordingDiscordCore::factory(record));
    // The first iteration passes; every later one meets the throttle.
    presence.iterate();

    FloorRatio ratio("over_clock_read");
    for (auto _ : state) {
        ratio.run(
            [&] {
                for (int i = 0; i < kBatch; ++i) {
                    presence.iterate();
                    benchmark::ClobberMemory();
                }
            },
            [&] {
                for (int i = 0; i < kBatch; ++i) {
                    int64_t millis = g_clock.millis();
                    benchmark::DoNotOptimize(millis);
                    benchmark::ClobberMemory();
                }
            });
    }
    ratio.report(state, kBatch);
    state.counters["updates_sent"] = static_cast<double>(record->activities.size());
    presence.stop();
}
BENCHMARK(BM_ThrottledPresenceIteration);

} // namespace
