// Particle files come from the data directory, which anyone can replace. Any file must import
// (types and effects) or fail with a logged error, keeping what it read before; every effect of
// it must start, run its systems for a second of frames and draw, or fail to start with a logged
// error: no crash, no read outside the tables.
//
// Input: the particle file. A texture "/particle.png" is there to be named.
#include "framework/core/Clock.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/ParticleEffect.h"
#include "framework/graphics/ParticleManager.h"
#include "framework/graphics/PngEncoder.h"
#include "framework/graphics/TextureManager.h"

#include "support/FuzzDisplay.h"
#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The simulation runs on a clock of the fuzzer's: one frame of 1/60 s per update.
int64_t s_now = 0;

std::string texturePng()
{
    std::vector<uint8_t> pixels(8 * 8 * 4, 200);
    std::ostringstream png;
    if (!savePng(png, 8, 8, pixels.data()))
        std::abort();
    return png.str();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzLog::silence();
    g_clock.setTimeSource([] { return s_now; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!FuzzDisplay::open("particle_fuzzer"))
        return 0;
    static FuzzWorkspace workspace;
    static const bool texture = (workspace.writeEncoded("/particle.png", texturePng()), true);
    (void)texture;
    workspace.writeEncoded("/fuzz.eqx", std::string(reinterpret_cast<const char*>(data), size));

    g_particles.importParticle("/fuzz.eqx");
    std::vector<ParticleEffectPtr> effects;
    for (const auto& [name, type] : g_particles.getEffectsTypes()) {
        if (ParticleEffectPtr effect = g_particles.createEffect(name))
            effects.push_back(effect);
    }
    for (int frame = 0; frame < 60 && !g_particles.getEffects().empty(); ++frame) {
        s_now += 16667;
        g_clock.update();
        g_particles.poll();
        if (g_painter) {
            for (const ParticleEffectPtr& effect : effects)
                effect->draw();
        }
    }
    effects.clear();
    g_particles.terminate();
    // A file may name any texture; the cache would keep every name it ever saw.
    g_textures.clearCache();
    FuzzLog::forget();
    return 0;
}
