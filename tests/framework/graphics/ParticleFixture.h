#pragma once

#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/ParticleManager.h"

namespace embr::test {

// Particle tests: a data directory, and no types or live effects left from other tests.
template <class Base> class WithParticles : public WithDataDir<Base> {
protected:
    void SetUp() override
    {
        WithDataDir<Base>::SetUp();
        g_particles.terminate();
    }
    void TearDown() override
    {
        g_particles.terminate();
        WithDataDir<Base>::TearDown();
    }
};

} // namespace embr::test
