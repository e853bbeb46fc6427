// Fixed steps of the particle simulation with 1,000 and 10,000 live particles.
#include "framework/core/Clock.h"
#include "framework/graphics/ParticleManager.h"

#include "BenchDataDir.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// One burst of that many long-lived particles under a gravity and an attraction affector; the
// clock moves exactly one step per iteration.
void BM_ParticleStep(benchmark::State& state)
{
    BenchDataDir data;
    const int count = static_cast<int>(state.range(0));
    data.write("/fx.eqx",
        "Particle\n  name: p\n  duration: 1000000\n  colors: red blue\n  colors-stops: 0 1\n"
        "Effect\n  name: e\n  System\n    Emitter\n      particle-type: p\n      burst-rate: 0\n      burst-count: "
            + std::to_string(count) + "\n    GravityAffector\n    AttractionAffector\n      position: 10 10\n");
    g_particles.importParticle("/fx");

    int64_t now = 1'000'000;
    g_clock.setTimeSource([&now] { return now; });
    g_clock.update();
    ParticleEffectPtr effect = g_particles.createEffect("e");
    now += 16600;
    g_clock.update();
    g_particles.poll();

    for (auto _ : state) {
        now += 16600;
        g_clock.update();
        g_particles.poll();
    }
    const size_t alive = effect->getParticleSystems().at(0)->getParticles().size();
    state.counters["particles"] = static_cast<double>(alive);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(alive));

    g_particles.terminate();
    g_clock.setTimeSource(nullptr);
}
BENCHMARK(BM_ParticleStep)->Arg(1000)->Arg(10000);

} // namespace
