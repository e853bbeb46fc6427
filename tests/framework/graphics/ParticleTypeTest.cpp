// Particle description files: the keys of particle types, effect types and importing.
#include "framework/graphics/ParticleType.h"

#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/ParticleFixture.h"
#include "framework/graphics/ParticleManager.h"

#include "support/LogCapture.h"
#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace embr::test;

namespace {

// Checks how description text becomes particle and effect types. The first tests load a single
// Particle block straight into a type, without the manager, and look at defaults, bounds, sizes,
// colours and the errors raised. The later ones write whole files and import them through the
// shared manager, where types are kept by name and an error becomes a log line and a false result
// instead of an exception. The constant serves to compare angles, which are written in degrees and
// held in radians.
const float kPi = static_cast<float>(std::acos(-1.0));

class ParticleTypeTest : public WithParticles<::testing::Test> {
protected:
    static ParticleTypePtr particle(const std::string& keys)
    {
        // The keys become children of the Particle node and so need their indent. Errors from load
        // leave this method as exceptions, which loadError relies on.
        ParticleTypePtr type(new ParticleType);
        type->load(parseChild("Particle\n" + keys, "Particle", "/particles/test.eqx"));
        return type;
    }

    // The text of the exception the keys raise, or "no error".
    static std::string loadError(const std::string& keys)
    {
        // The loaded type is thrown away, as only the exception's text matters.
        return errorOf([&] { particle(keys); });
    }
};

// These values apply to a key that is left out, so changing one alters every description that
// relies on it.
TEST_F(ParticleTypeTest, AParticleWithoutKeysTakesTheDefaults)
{
    ParticleTypePtr type = particle("  name: plain\n");
    EXPECT_EQ(type->getName(), "plain");
    EXPECT_EQ(type->getMinVelocity(), 32);
    EXPECT_EQ(type->getMaxVelocity(), 64);
    EXPECT_EQ(type->getMinAcceleration(), 32);
    EXPECT_EQ(type->getMaxAcceleration(), 64);
    EXPECT_EQ(type->getMinDuration(), 0);
    EXPECT_EQ(type->getMaxDuration(), 10);
    EXPECT_EQ(type->getMinPositionRadius(), 0);
    EXPECT_EQ(type->getMaxPositionRadius(), 3);
    // The raw number 360, which as radians covers every direction too.
    EXPECT_EQ(type->getMinPositionAngle(), 0);
    EXPECT_EQ(type->getMaxPositionAngle(), 360);
    EXPECT_EQ(type->getMaxVelocityAngle(), 360);
    EXPECT_EQ(type->getMaxAccelerationAngle(), 360);
    EXPECT_EQ(type->getIgnorePhysicsAfter(), -1);
    EXPECT_EQ(type->getStartSize(), Size(32, 32));
    EXPECT_EQ(type->getFinalSize(), Size(32, 32));
    ASSERT_EQ(type->getColors().size(), 1u);
    // The default white is half transparent, and it comes with one stop so that the two lists
    // match in length.
    EXPECT_EQ(type->getColors()[0], Color(1.0f, 1.0f, 1.0f, 128 / 255.0f));
    EXPECT_EQ(type->getColorsStops(), std::vector<float>({ 0.0f }));
    EXPECT_EQ(type->getCompositionMode(), 0);
    EXPECT_EQ(type->getTexture(), nullptr) << "drawn as filled rectangles";
}

TEST_F(ParticleTypeTest, BoundKeysSetOneOrBothBoundsAndAnglesAreDegrees)
{
    // The member pointers let one loop read a different pair of getters per case. Both bounds are
    // checked even if a key sets one, to show that the other keeps its default.
    struct Case {
        std::string keys;
        float (ParticleType::*min)() const;
        float (ParticleType::*max)() const;
        float expectedMin;
        float expectedMax;
    };
    // Keys are applied in the order of the file. "velocity: 5" followed by "min-velocity: 2" gives
    // 2 to 5, but the other way round the plain key overwrites both bounds and gives 5 to 5. Given
    // angles are converted, so 90 becomes half of pi, while an untouched maximum stays at the raw
    // 360.
    const Case cases[] = {
        { "  position-angle: 90\n", &ParticleType::getMinPositionAngle, &ParticleType::getMaxPositionAngle, kPi / 2, kPi / 2 },
        { "  min-position-angle: 90\n", &ParticleType::getMinPositionAngle, &ParticleType::getMaxPositionAngle, kPi / 2, 360 },
        { "  max-velocity-angle: 180\n", &ParticleType::getMinVelocityAngle, &ParticleType::getMaxVelocityAngle, 0, kPi },
        { "  acceleration-angle: 270\n", &ParticleType::getMinAccelerationAngle, &ParticleType::getMaxAccelerationAngle, 1.5f * kPi,
            1.5f * kPi },
        { "  position-radius: 7\n", &ParticleType::getMinPositionRadius, &ParticleType::getMaxPositionRadius, 7, 7 },
        { "  max-position-radius: 9.5\n", &ParticleType::getMinPositionRadius, &ParticleType::getMaxPositionRadius, 0, 9.5f },
        { "  velocity: 5\n  min-velocity: 2\n", &ParticleType::getMinVelocity, &ParticleType::getMaxVelocity, 2, 5 },
        { "  min-velocity: 2\n  velocity: 5\n", &ParticleType::getMinVelocity, &ParticleType::getMaxVelocity, 5, 5 },
        { "  acceleration: 1\n  max-acceleration: 4\n", &ParticleType::getMinAcceleration, &ParticleType::getMaxAcceleration, 1, 4 },
        { "  duration: 3\n  duration: 4\n", &ParticleType::getMinDuration, &ParticleType::getMaxDuration, 4, 4 },
        { "  min-duration: 1.5\n", &ParticleType::getMinDuration, &ParticleType::getMaxDuration, 1.5f, 10 },
        { "  ignore-physics-after: 2\n", &ParticleType::getIgnorePhysicsAfter, &ParticleType::getIgnorePhysicsAfter, 2, 2 },
    };
    for (const Case& c : cases) {
        ParticleTypePtr type = particle(c.keys);
        EXPECT_FLOAT_EQ(((*type).*c.min)(), c.expectedMin) << c.keys;
        EXPECT_FLOAT_EQ(((*type).*c.max)(), c.expectedMax) << c.keys;
    }
}

TEST_F(ParticleTypeTest, SizesColoursAndBlending)
{
    // The fourth pair of digits in a colour is its alpha: 80 in hexadecimal is 128. Colours
    // without it are opaque.
    ParticleTypePtr type = particle("  size: 10 20\n  final-size: 0 4\n  colors: red #00ff0080 blue\n  colors-stops: 0 0.5 1\n"
                                    "  composition-mode: addition\n");
    EXPECT_EQ(type->getStartSize(), Size(10, 20));
    EXPECT_EQ(type->getFinalSize(), Size(0, 4));
    EXPECT_EQ(type->getColors(), std::vector<Color>({ Color(255, 0, 0), Color(0, 255, 0, 128), Color(0, 0, 255) }));
    EXPECT_EQ(type->getColorsStops(), std::vector<float>({ 0.0f, 0.5f, 1.0f }));
    EXPECT_EQ(type->getCompositionMode(), 2);

    struct Case {
        const char* keys;
        int mode;
    };
    // An unknown word such as "additive" raises no error and gives mode 0, the same as "normal".
    for (const Case& c : { Case { "  composition-mode: multiply\n", 1 }, Case { "  composition-mode: additive\n", 0 },
             Case { "  composition-mode: normal\n", 0 } })
        EXPECT_EQ(particle(c.keys)->getCompositionMode(), c.mode) << c.keys;
}

TEST_F(ParticleTypeTest, ColourAndStopListsMustMatch)
{
    // What counts is equal length: two colours with two stops load, two with one do not.
    const std::string mismatch = "particle colors must be equal to colorstops-1";
    EXPECT_EQ(loadError("  colors: red blue\n  colors-stops: 0\n"), mismatch);
    EXPECT_EQ(loadError("  colors: red blue\n"), mismatch) << "the single default stop does not match";
    // One list given alone is checked against the default of the other, which has one entry, so
    // two stops without colours fail as well.
    EXPECT_EQ(loadError("  colors-stops: 0 1\n"), mismatch);
    EXPECT_EQ(loadError("  colors: red blue\n  colors-stops: 0 1\n"), "no error");
    // The search is for a part of the text because the message goes on with details of the value.
    EXPECT_NE(loadError("  colors: red nocolour\n  colors-stops: 0 1\n").find("failed to cast"), std::string::npos);
    EXPECT_NE(loadError("  colors: red blue\n  colors-stops: 0 one\n").find("failed to cast"), std::string::npos);
    EXPECT_NE(loadError("  velocity: fast\n").find("failed to cast node value 'fast'"), std::string::npos);
}

TEST_F(ParticleTypeTest, ImportingReadsParticleAndEffectTypes)
{
    // The file repeats a particle name and holds a block of another kind, to show that neither
    // stops the import.
    writeFile("/particles/sparks.eqx",
        "Particle\n  name: spark\n  velocity: 1\n"
        "Particle\n  name: spark\n  velocity: 2\n"
        "Comment\n  text: ignored\n"
        "Effect\n  name: burst\n  description: Sparks flying\n  System\n    Emitter\n      particle-type: spark\n");
    // The path has no extension, and the import adds ".eqx".
    EXPECT_TRUE(g_particles.importParticle("/particles/sparks"));
    ASSERT_NE(g_particles.getParticleType("spark"), nullptr);
    EXPECT_EQ(g_particles.getParticleType("spark")->getMinVelocity(), 2) << "the second of the same name is kept";
    ASSERT_EQ(g_particles.getEffectsTypes().size(), 1u);
    const ParticleEffectTypePtr& burst = g_particles.getEffectsTypes().at("burst");
    EXPECT_EQ(burst->getName(), "burst");
    EXPECT_EQ(burst->getDescription(), "Sparks flying");
}

TEST_F(ParticleTypeTest, AFailingImportKeepsTheTypesReadBeforeIt)
{
    // Blocks are read from top to bottom and the first error ends the import. "good" is already
    // registered and stays, "bad" fails on two colours with one default stop, and "after" is not
    // reached.
    writeFile("/broken.eqx", "Particle\n  name: good\nParticle\n  name: bad\n  colors: red blue\nParticle\n  name: after\n");
    LogCapture log;
    EXPECT_FALSE(g_particles.importParticle("/broken.eqx"));
    EXPECT_TRUE(log.contains("ERROR: could not load particles file /broken.eqx: particle colors must be equal to colorstops-1"))
        << log.text();
    EXPECT_NE(g_particles.getParticleType("good"), nullptr);
    EXPECT_EQ(g_particles.getParticleType("bad"), nullptr);
    EXPECT_EQ(g_particles.getParticleType("after"), nullptr);

    // Without clearing, the message of the first failure would still be in the captured text.
    log.clear();
    EXPECT_FALSE(g_particles.importParticle("/missing"));
    // The path in the message shows the added extension. The reason after the colon is left open.
    EXPECT_TRUE(log.contains("ERROR: could not load particles file /missing.eqx: ")) << log.text();

    // An effect type is stored under its name, so one without a name makes the import fail and
    // leaves no entry.
    writeFile("/nameless.eqx", "Effect\n  description: no name\n");
    EXPECT_FALSE(g_particles.importParticle("/nameless"));
    EXPECT_TRUE(g_particles.getEffectsTypes().empty());
}

} // namespace
