// Live effects drawn on a real GL context: textured particles in their blending, untextured
// ones as filled rectangles in their colour.
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/ParticleFixture.h"
#include "framework/graphics/ParticleManager.h"
#include "framework/graphics/Texture.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace embr::test;

namespace {

// Draws a small live effect and reads back pixels to check texturing, blending and placement.
// twoSystems writes a description file, imports it, creates the effect and moves the clock past
// one step, so that both particles exist before anything is drawn. The drawing tests then shift
// the painter, draw and compare pixels, once for each engine listed at the end. SetUp has to put
// the spark image in place first, as the particle type refers to it by path.
class ParticleEffectGlTest : public WithParticles<GlTest> {
protected:
    void SetUp() override
    {
        WithParticles<GlTest>::SetUp();
        writePng("/particles/spark.efx", solidImage(Size(4, 4), rgba(255, 0, 0)));
    }

    // Two systems: a textured particle at the origin, an untextured green one at (20, 0).
    ParticleEffectPtr twoSystems(const std::string& textured)
    {
        // The caller's keys land inside the first Particle block, so they need two spaces of
        // indent and a closing newline.
        writeFile("/particles/fx.eqx",
            "Particle\n  name: textured\n  position-radius: 0\n  velocity: 0\n  acceleration: 0\n  duration: 100\n  size: 4 4\n"
            "  colors: white\n"
                + textured
                + "Particle\n  name: plain\n  position-radius: 0\n  velocity: 0\n  acceleration: 0\n  duration: 100\n  size: 6 6\n"
                  "  colors: #00ff00\n"
                  "Effect\n  name: both\n"
                  "  System\n    Emitter\n      particle-type: textured\n      burst-count: 1\n"
                  "  System\n    Emitter\n      particle-type: plain\n      burst-count: 1\n      position: 20 0\n");
        EXPECT_TRUE(g_particles.importParticle("/particles/fx"));
        ParticleEffectPtr effect = g_particles.createEffect("both");
        // One simulation step takes 16.6 ms, so 17 ms gives exactly one. Without it the emitters
        // would not have burst and there would be nothing to draw.
        clock.advance(17);
        g_particles.poll();
        return effect;
    }

    ManualClock clock { 1'000'000 };
};

TEST_F(ParticleEffectGlTest, TexturedTypesGetSmoothMipmappedTextures)
{
    twoSystems("  texture: /particles/spark\n  composition-mode: addition\n");
    const ParticleTypePtr type = g_particles.getParticleType("textured");
    ASSERT_NE(type->getTexture(), nullptr);
    EXPECT_TRUE(type->getTexture()->isSmooth());
    EXPECT_TRUE(type->getTexture()->hasMipmaps());
    EXPECT_EQ(type->getCompositionMode(), 2);
    EXPECT_EQ(g_particles.getParticleType("plain")->getTexture(), nullptr);
}

class ParticleEffectDrawTest : public ParticleEffectGlTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        ParticleEffectGlTest::SetUp();
        // A skip in SetUp also keeps the test body from running.
        if (!useEngine(GetParam()))
            GTEST_SKIP() << "the context offers no such engine";
    }
};

TEST_P(ParticleEffectDrawTest, ParticlesAreDrawnAroundThePaintersOrigin)
{
    ParticleEffectPtr effect = twoSystems("  texture: /particles/spark\n  composition-mode: addition\n");
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->getParticleSystems().size(), 2u);

    // Blue makes the blending visible: red added to blue gives magenta, while normal blending
    // would leave plain red.
    clearScreen(Color(0.0f, 0.0f, 1.0f, 1.0f));
    g_painter->pushTransformMatrix();
    g_painter->translate(50, 50);
    effect->draw();
    g_painter->popTransformMatrix();

    // The 4 x 4 spark is centred on (50, 50) and added to the blue behind it.
    EXPECT_TRUE(near(pixel(48, 48), rgba(255, 0, 255), 2));
    // Four pixels centred on 50 cover 48 to 51, so 47 and 52 must still be blue.
    EXPECT_TRUE(near(pixel(51, 51), rgba(255, 0, 255), 2));
    EXPECT_TRUE(near(pixel(47, 50), rgba(0, 0, 255)));
    EXPECT_TRUE(near(pixel(52, 50), rgba(0, 0, 255)));
    // The plain one is a green rectangle of 6 x 6 centred on (70, 50).
    EXPECT_TRUE(near(pixel(67, 47), rgba(0, 255, 0)));
    EXPECT_TRUE(near(pixel(72, 52), rgba(0, 255, 0)));
    EXPECT_TRUE(near(pixel(73, 50), rgba(0, 0, 255)));
    EXPECT_EQ(g_painter->getCompositionMode(), Painter::CompositionMode::Normal) << "set back after each system";
}

TEST_P(ParticleEffectDrawTest, AMissingTextureFileDrawsNothing)
{
    ParticleEffectPtr effect = twoSystems("  texture: /particles/nothing\n");
    const ParticleTypePtr type = g_particles.getParticleType("textured");
    ASSERT_NE(type->getTexture(), nullptr);
    // The texture object exists but is empty, so this type does not count as untextured. Otherwise
    // a white rectangle would cover (50, 50).
    EXPECT_TRUE(type->getTexture()->isEmpty());
    g_painter->pushTransformMatrix();
    g_painter->translate(50, 50);
    effect->draw();
    g_painter->popTransformMatrix();
    EXPECT_TRUE(near(pixel(50, 50), rgba(0, 0, 0)));
    // The second system is still drawn after the one that shows nothing.
    EXPECT_TRUE(near(pixel(70, 50), rgba(0, 255, 0)));
}

INSTANTIATE_TEST_SUITE_P(
    Engines, ParticleEffectDrawTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL1Immediate, Engine::OpenGL2), engineName);

} // namespace
