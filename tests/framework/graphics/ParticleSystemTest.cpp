// The particle simulation: fixed steps with the carried remainder, bursts, affectors, sizes and
// colour stops, with the clock under the test's control. Draws have equal bounds wherever a
// value is checked, so nothing depends on chance.
#include "framework/graphics/ParticleFixture.h"
#include "framework/graphics/ParticleManager.h"

#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace embr::test;

namespace {

// Runs the particle simulation without a graphics context and compares its state with values
// worked out by hand. A test describes one type and one effect through define, makes the effect
// live with create, and then moves the manual clock and polls the manager, which advances the live
// effects. The clock and the manager are shared by all of this, so time passes for an effect only
// between its creation and a poll. This constant and the next are the same step, in seconds and in
// microseconds, and have to change together.
constexpr float kStep = 0.0166f;
constexpr int64_t kStepMicros = 16600;

class ParticleSystemTest : public WithParticles<::testing::Test> {
protected:
    // One particle type "p" (still, long-lived, born at the emitter's point unless the keys say
    // otherwise) and one effect "e" of the given systems.
    void define(const std::string& particleKeys, const std::string& systems)
    {
        // The given keys follow the defaults, and a later key overrides an earlier one: "duration:
        // 3" in particleKeys replaces the 100 above it. Calling define again overwrites the file
        // and replaces the types of the same names.
        writeFile("/fx.eqx",
            "Particle\n  name: p\n  position-radius: 0\n  velocity: 0\n  acceleration: 0\n  duration: 100\n" + particleKeys
                + "Effect\n  name: e\n" + systems);
        ASSERT_TRUE(g_particles.importParticle("/fx"));
    }

    ParticleEffectPtr create()
    {
        // The effect counts its time from the clock's value at this moment, so a test that wants
        // another starting time must set the clock first.
        ParticleEffectPtr effect = g_particles.createEffect("e");
        EXPECT_NE(effect, nullptr);
        return effect;
    }

    // Moves the clock by whole steps, one poll per step.
    void steps(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Set in microseconds because advance takes whole milliseconds, and a step is 16.6 of
            // them. Each poll therefore runs exactly one step and leaves no remainder.
            clock.set(clock.micros() + kStepMicros);
            g_particles.poll();
        }
    }

    // These helpers look at the first system and its first particle. They need a system that is
    // still in the effect, so a test must not call them after the step that removes it.
    static const ParticleSystemPtr& system(const ParticleEffectPtr& effect) { return effect->getParticleSystems().at(0); }
    static size_t particleCount(const ParticleEffectPtr& effect) { return system(effect)->getParticles().size(); }
    static const ParticlePtr& firstParticle(const ParticleEffectPtr& effect) { return system(effect)->getParticles().at(0); }

    ManualClock clock { 1'000'000 };
};

// The duration lies between one step (0.0166) and two (0.0332). The emitter bursts in the first
// step and is finished by the second, which leaves a single particle to follow.
const std::string kOneShot = "  System\n    Emitter\n      particle-type: p\n      burst-count: 1\n      duration: 0.02\n";

TEST_F(ParticleSystemTest, PollsRunWholeStepsAndCarryTheRemainder)
{
    define("", "  System\n    Emitter\n      particle-type: p\n      burst-count: 1\n      burst-rate: 0\n");
    ParticleEffectPtr effect = create();
    const ParticleSystemPtr& s = system(effect);
    const int64_t start = s->getLastUpdateTime();
    EXPECT_EQ(start, clock.micros());

    // 10 ms is less than the 16.6 ms of a step, and the last update time must stay put so that
    // these 10 ms still count at the next poll.
    clock.advance(10);
    g_particles.poll();
    EXPECT_EQ(s->getLastUpdateTime(), start) << "less than one step does nothing";
    EXPECT_EQ(s->getEmitters().at(0)->getElapsedTime(), 0);

    // 0.05 seconds after the last update: three steps, 0.0002 seconds carried over.
    clock.set(start + 50'000);
    g_particles.poll();
    // Three steps are 49,800 microseconds. The update time moves by that much, not up to the
    // clock, and the 200 left over stay due.
    EXPECT_EQ(s->getLastUpdateTime(), start + 50'000 - 200);
    EXPECT_DOUBLE_EQ(s->getEmitters().at(0)->getElapsedTime(), 3.0 * kStep);

    // Only 16,400 microseconds have passed since the last poll, too few for a step. With the 200
    // carried over they make exactly 16,600.
    clock.set(start + 50'000 + 16'400);
    g_particles.poll();
    EXPECT_DOUBLE_EQ(s->getEmitters().at(0)->getElapsedTime(), 4.0 * kStep) << "the carried remainder completes a step";
}

TEST_F(ParticleSystemTest, StepsStayExactAfterDaysOfRunning)
{
    // A float of seconds since the start is coarser than one step after about 36 hours.
    clock.set(200LL * 3600 * 1'000'000);
    define("", "  System\n    Emitter\n      particle-type: p\n      burst-count: 1\n      burst-rate: 0\n");
    ParticleEffectPtr effect = create();
    const ParticleSystemPtr& s = system(effect);
    const int64_t start = s->getLastUpdateTime();
    // At 720,000 seconds neighbouring floats are 0.0625 apart, almost four steps. No poll here
    // spans a step alone: the ten of 5 ms add up to 50 ms, which holds three steps of 16.6 ms, run
    // at 20, 35 and 50 ms.
    for (int i = 0; i < 10; ++i) {
        clock.advance(5);
        g_particles.poll();
    }
    EXPECT_EQ(s->getLastUpdateTime(), start + 3 * kStepMicros);
    EXPECT_DOUBLE_EQ(s->getEmitters().at(0)->getElapsedTime(), 3.0 * kStep);
}

TEST_F(ParticleSystemTest, EmittersBurstAfterTheirDelayAtTheirRate)
{
    // A rate of 2 means a burst every 0.5 seconds, counted from the end of the delay. The duration
    // also starts after the delay, so the emitter ends at 0.5 + 2 = 2.5 seconds.
    define("",
        "  System\n    Emitter\n      particle-type: p\n      position: 5 7\n      delay: 0.5\n      burst-rate: 2\n"
        "      burst-count: 10\n      duration: 2\n");
    ParticleEffectPtr effect = create();
    const ParticleEmitterPtr emitter = system(effect)->getEmitters().at(0);

    std::optional<double> firstBurstAt, secondBurstAt, finishedAt;
    // 200 steps are 3.32 seconds, enough to pass 2.5 while still ending the loop if the emitter
    // fails to finish. Each time noted is that of the first step where the condition holds.
    for (int i = 0; i < 200 && !finishedAt; ++i) {
        steps(1);
        const double t = emitter->getElapsedTime();
        const size_t count = particleCount(effect);
        if (t <= 0.5) {
            EXPECT_EQ(count, 0u) << "at " << t;
        }
        if (count == 10 && !firstBurstAt)
            firstBurstAt = t;
        if (count == 20 && !secondBurstAt)
            secondBurstAt = t;
        if (emitter->hasFinished())
            finishedAt = t;
    }
    ASSERT_TRUE(firstBurstAt && secondBurstAt && finishedAt);
    // Thirty steps make 0.498 seconds and thirty-one 0.5146, so the burst is seen one step after
    // the delay at the latest.
    EXPECT_GT(*firstBurstAt, 0.5);
    EXPECT_LE(*firstBurstAt, 0.5 + kStep);
    EXPECT_GE(*secondBurstAt, 1.0);
    EXPECT_LT(*secondBurstAt, 1.0 + kStep);
    EXPECT_GE(*finishedAt, 2.5);
    EXPECT_LT(*finishedAt, 2.5 + kStep);
    // The particles live for 100 seconds, so none has died and the total counts all bursts: 4 x
    // 10. A fifth burst at 2.5 would coincide with the end and is not made.
    EXPECT_EQ(particleCount(effect), 40u) << "bursts at 0.5, 1, 1.5 and 2 seconds";
    EXPECT_EQ(firstParticle(effect)->getPosition(), PointF(5, 7)) << "a spawn radius of 0 is the emitter's point";

    steps(1);
    EXPECT_TRUE(system(effect)->getEmitters().empty()) << "a finished emitter is removed at the next step";
}

TEST_F(ParticleSystemTest, AnEmitterWithoutDurationEmitsForEver)
{
    // For an emitter a duration of 0 means no end, whereas an affector with 0 ends before it acts.
    define("  duration: 0.1\n",
        "  System\n    Emitter\n      particle-type: p\n      burst-count: 1\n      duration: 0\n      burst-rate: 10\n");
    ParticleEffectPtr effect = create();
    // 700 steps are 11.62 seconds, time for over a hundred bursts. A count of at most 2 thus shows
    // that old particles are removed.
    steps(700);
    EXPECT_FALSE(system(effect)->getEmitters().at(0)->hasFinished());
    EXPECT_GT(particleCount(effect), 0u);
    EXPECT_LE(particleCount(effect), 2u) << "particles of 0.1 seconds die as new ones come";
}

TEST_F(ParticleSystemTest, SystemsAndEffectsEndWhenNothingIsLeft)
{
    // The affector is there to show that a system counts as finished once its emitters and
    // particles are gone, whatever affectors remain.
    define("  duration: 0.05\n", kOneShot + "    GravityAffector\n");
    ParticleEffectPtr effect = create();
    steps(1);
    EXPECT_EQ(particleCount(effect), 1u);
    ASSERT_EQ(g_particles.getEffects().size(), 1u);
    // The loop must stop as soon as the system has finished, because one step later it has left
    // the effect and system() would find no first element. The limit of 20 steps, 0.332 seconds,
    // is well beyond the particle's 0.05.
    for (int i = 0; i < 20 && !system(effect)->hasFinished(); ++i)
        steps(1);
    EXPECT_TRUE(system(effect)->hasFinished()) << "the affector does not keep the system alive";
    steps(1);
    EXPECT_TRUE(effect->getParticleSystems().empty());
    EXPECT_EQ(g_particles.getEffects().size(), 1u) << "the effect leaves at the poll after its last system";
    // Teardown takes one stage per poll: the system finishes, the effect drops it, and then the
    // manager drops the effect. The test's own pointer keeps the effect readable until then.
    steps(1);
    EXPECT_TRUE(g_particles.getEffects().empty());
}

TEST_F(ParticleSystemTest, EmittersAndAffectorsReadEveryKeyAndPassOverOthers)
{
    // Delay and duration of the affectors are given as equal minimum and maximum or as one key, so
    // the drawn value is known. Keys such as "sparkle" and "colour" must be passed over without an
    // error.
    define("",
        "  System\n    Emitter\n      particle-type: p\n      position: 3 -4\n      duration: 2.5\n      delay: 0.5\n"
        "      burst-rate: 4\n      burst-count: 7\n      sparkle: yes\n"
        "    GravityAffector\n      min-delay: 1.5\n      max-delay: 1.5\n      duration: 3\n      angle: 90\n"
        "      gravity: 2\n      colour: red\n"
        "    AttractionAffector\n      delay: 0.25\n      min-duration: 4\n      max-duration: 4\n"
        "      position: 10 20\n      acceleration: 5\n      velocity-reduction-percent: 30\n      repelish: true\n"
        "    Unknown\n      delay: 9\n");
    ParticleEffectPtr effect = create();
    const ParticleSystemPtr& s = system(effect);
    ASSERT_EQ(s->getEmitters().size(), 1u);
    const ParticleEmitterPtr& emitter = s->getEmitters()[0];
    EXPECT_EQ(emitter->getPosition(), Point(3, -4));
    EXPECT_FLOAT_EQ(emitter->getDuration(), 2.5f);
    EXPECT_FLOAT_EQ(emitter->getDelay(), 0.5f);
    EXPECT_FLOAT_EQ(emitter->getBurstRate(), 4);
    EXPECT_EQ(emitter->getBurstCount(), 7);
    EXPECT_EQ(emitter->getParticleType(), g_particles.getParticleType("p"));

    ASSERT_EQ(s->getAffectors().size(), 2u) << "an unknown child of a system is no affector";
    // The cast gives null for another class, so this also checks that the affectors keep the order
    // of the file.
    const auto* gravity = dynamic_cast<const GravityAffector*>(s->getAffectors()[0].get());
    ASSERT_NE(gravity, nullptr);
    EXPECT_FLOAT_EQ(gravity->getDelay(), 1.5f);
    EXPECT_FLOAT_EQ(gravity->getDuration(), 3);
    // The file holds degrees, the affector radians.
    EXPECT_FLOAT_EQ(gravity->getAngle(), ParticleType::toRadians(90));
    EXPECT_FLOAT_EQ(gravity->getGravity(), 2);
    const auto* attraction = dynamic_cast<const AttractionAffector*>(s->getAffectors()[1].get());
    ASSERT_NE(attraction, nullptr);
    EXPECT_FLOAT_EQ(attraction->getDelay(), 0.25f);
    EXPECT_FLOAT_EQ(attraction->getDuration(), 4);
    EXPECT_EQ(attraction->getPosition(), Point(10, 20));
    EXPECT_FLOAT_EQ(attraction->getAcceleration(), 5);
    EXPECT_FLOAT_EQ(attraction->getReduction(), 30);
    EXPECT_TRUE(attraction->isRepelling());
}

TEST_F(ParticleSystemTest, GravityPullsDownFromTheAffectorsSecondStep)
{
    // Even with a delay of 0 the affector does nothing in its first step, which is why the pull
    // shows from the second step on.
    define("", kOneShot + "    GravityAffector\n      delay: 0\n");
    ParticleEffectPtr effect = create();
    steps(1);
    const ParticlePtr particle = firstParticle(effect);
    EXPECT_EQ(particle->getVelocity().y, 0) << "not yet active in its first step";
    steps(1);
    // Velocity counts upwards as positive while position counts down the screen, so a pull
    // downwards makes velocity.y negative and position.y larger. One active step gives -9.8 x
    // 0.0166 = -0.163.
    EXPECT_FLOAT_EQ(particle->getVelocity().y, -9.8f * kStep);
    EXPECT_NEAR(particle->getVelocity().x, 0, 1e-5);
    const float y = particle->getPosition().y;
    steps(1);
    EXPECT_FLOAT_EQ(particle->getVelocity().y, -2 * 9.8f * kStep);
    EXPECT_GT(particle->getPosition().y, y) << "an upward velocity below 0 moves down the screen";
}

TEST_F(ParticleSystemTest, AnAffectorWithoutDurationEndsBeforeActing)
{
    // A gravity of 100 would change the speed by 1.66 in a single step, so even one active step
    // would show.
    define("", kOneShot + "    GravityAffector\n      duration: 0\n      gravity: 100\n");
    ParticleEffectPtr effect = create();
    steps(5);
    EXPECT_EQ(firstParticle(effect)->getVelocity(), PointF(0, 0));
    EXPECT_TRUE(system(effect)->getAffectors().empty());
}

TEST_F(ParticleSystemTest, AttractionPullsOrPushesAndDamps)
{
    // The reduction is the percentage of the keys as a fraction: 100 percent is 1.
    struct Case {
        const char* keys;
        float sign;
        float reduction;
    };
    for (const Case& c :
        { Case { "", 1, 0 }, Case { "      repelish: true\n", -1, 0 }, Case { "      velocity-reduction-percent: 100\n", 1, 1 } }) {
        // Effects of the case before would otherwise stay live and be polled along with the new
        // one.
        g_particles.terminate();
        define("", kOneShot + "    AttractionAffector\n      position: 10 0\n      acceleration: 50\n" + c.keys);
        ParticleEffectPtr effect = create();
        steps(1);
        const ParticlePtr particle = firstParticle(effect);
        // The affector's first step is idle, so the speed checked below comes from exactly one
        // active step.
        ASSERT_EQ(particle->getVelocity(), PointF(0, 0));
        steps(1);
        // The pull is 50 x 0.0166 = 0.83, or -0.83 when repelling. The damping is per second, not
        // per step: at 100 percent one step takes away 0.83 x 0.0166, leaving about 0.816.
        float vx = 50 * kStep * c.sign;
        vx -= vx * c.reduction * kStep;
        EXPECT_FLOAT_EQ(particle->getVelocity().x, vx) << c.keys;
        EXPECT_FLOAT_EQ(particle->getVelocity().y, 0) << c.keys;
    }
}

TEST_F(ParticleSystemTest, AttractionTurnsTheVerticalDifferenceUpwards)
{
    // The point lies below the particle on the screen: the upward velocity turns negative.
    define("", kOneShot + "    AttractionAffector\n      position: 0 10\n");
    ParticleEffectPtr effect = create();
    // Two steps are the fewest that show a pull, since the affector is idle in its first.
    steps(2);
    EXPECT_LT(firstParticle(effect)->getVelocity().y, 0);
    EXPECT_FLOAT_EQ(firstParticle(effect)->getVelocity().x, 0);
}

TEST_F(ParticleSystemTest, SizesChangeByWholePixelsPerSecond)
{
    // A width of 32 over 3 seconds does not divide evenly, so the truncated rate can be told from
    // the exact one: -10.67 per second would give a width of 11 at the end, not 13.
    define("  start-size: 32 32\n  final-size: 0 32\n  duration: 3\n", kOneShot);
    ParticleEffectPtr effect = create();
    steps(1);
    const ParticlePtr particle = firstParticle(effect);
    for (int i = 0; i < 120; ++i)
        steps(1);
    // The rate is -32 / 3 truncated to -10, applied to the age before this step.
    const float age = particle->getElapsedTime() - kStep;
    // After 121 steps the age before the last one is 120 x 0.0166 = 1.992 seconds. Times -10 that
    // is -19.92, which the cast cuts to -19, and 32 - 19 = 13. The height has a rate of 0.
    EXPECT_EQ(particle->getSize(), Size(32 + static_cast<int>(-10 * age), 32));
    EXPECT_EQ(particle->getSize().width(), 13) << "19.92 pixels less, truncated";
    // Centred on the position, halves truncated.
    const Rect& rect = particle->getRect();
    EXPECT_EQ(rect.width(), 13);
    // Half of 13 is 6 in whole numbers, and half of 32 is 16.
    EXPECT_EQ(rect.left(), static_cast<int>(particle->getPosition().x - 6));
    EXPECT_EQ(rect.top(), static_cast<int>(particle->getPosition().y - 16));
}

TEST_F(ParticleSystemTest, ColoursFollowTheirStops)
{
    // With a life of 1 second the age in seconds equals the fraction of life that the stops refer
    // to.
    define("  colors: red blue\n  colors-stops: 0 1\n  duration: 1\n", kOneShot);
    ParticleEffectPtr effect = create();
    steps(1);
    const ParticlePtr particle = firstParticle(effect);
    // Colour also follows the age before the step, which is 0 here, so the first stop shows
    // unmixed.
    EXPECT_EQ(particle->getColor(), Color(255, 0, 0));
    steps(30);
    // Half-way through its life it is purple.
    const float f = particle->getElapsedTime() - kStep;
    // After 31 steps f is 30 x 0.0166 = 0.498, so red is 0.502 and blue 0.498.
    EXPECT_NEAR(particle->getColor().r(), 1 - f, 1e-5);
    EXPECT_NEAR(particle->getColor().b(), f, 1e-5);
    EXPECT_NEAR(f, 0.5, kStep);
    EXPECT_FLOAT_EQ(particle->getColor().a(), 1);
}

TEST_F(ParticleSystemTest, PassedStopsAreLeftBehind)
{
    define("  colors: red #00ff00 blue\n  colors-stops: 0 0.5 1\n  duration: 1\n", kOneShot);
    ParticleEffectPtr effect = create();
    // 46 steps give f = 45 x 0.0166 = 0.747, clearly within the second pair of stops.
    steps(46);
    const ParticlePtr particle = firstParticle(effect);
    // Past 0.5 the colour runs from green to blue.
    const float f = particle->getElapsedTime() - kStep;
    ASSERT_GT(f, 0.5f + kStep);
    EXPECT_FLOAT_EQ(particle->getColor().r(), 0);
    // The mix is measured from the passed stop, not from birth: (0.747 - 0.5) / 0.5 = 0.494 of
    // blue. Red has no part in it any more.
    EXPECT_NEAR(particle->getColor().b(), (f - 0.5f) / 0.5f, 1e-4);

    g_particles.terminate();
    define("  colors: #11223344\n", kOneShot);
    effect = create();
    steps(10);
    EXPECT_EQ(firstParticle(effect)->getColor(), Color(0x11, 0x22, 0x33, 0x44)) << "a single colour is kept";
}

TEST_F(ParticleSystemTest, PhysicsCanStopWhileColourAndSizeGoOn)
{
    // "size" sets both the start and the final size, so "final-size" has to come after it.
    define("  velocity: 30\n  velocity-angle: 0\n  ignore-physics-after: 1\n  size: 10 10\n  final-size: 40 40\n"
           "  colors: red blue\n  colors-stops: 0 1\n  duration: 3\n",
        kOneShot);
    ParticleEffectPtr effect = create();
    steps(70);
    const ParticlePtr particle = firstParticle(effect);
    ASSERT_GT(particle->getElapsedTime(), 1.0f + kStep);
    const PointF stopped = particle->getPosition();
    // A step moves the particle if its age before that step is below 1. Sixty steps make 0.996, so
    // the sixty-first still moves it: 30 x 61 x 0.0166 = 30.38.
    EXPECT_NEAR(stopped.x, 30.0f * 61 * kStep, 0.01) << "moved for its first second only";
    const Size size = particle->getSize();
    const float blue = particle->getColor().b();
    steps(30);
    EXPECT_EQ(particle->getPosition(), stopped);
    // The size grows by 10 per second: from 21 at an age of 1.145 seconds to 26 at 1.643.
    EXPECT_GT(particle->getSize().width(), size.width());
    EXPECT_GT(particle->getColor().b(), blue);
}

TEST_F(ParticleSystemTest, ParticlesMoveWithTheirVelocityBeforeTheStep)
{
    define("  velocity: 100\n  velocity-angle: 90\n  acceleration: 60\n  acceleration-angle: 90\n", kOneShot);
    ParticleEffectPtr effect = create();
    steps(1);
    const ParticlePtr particle = firstParticle(effect);
    // Born and moved in the same step: up by 100 x dt, then the velocity grows.
    EXPECT_NEAR(particle->getPosition().y, -100 * kStep, 1e-4);
    EXPECT_NEAR(particle->getVelocity().y, 100 + 60 * kStep, 1e-3);
    EXPECT_NEAR(particle->getPosition().x, 0, 1e-4);
}

TEST_F(ParticleSystemTest, EffectsThatCannotBeCreatedAreLoggedAndNotKept)
{
    writeFile("/fx.eqx",
        "Effect\n  name: nothing\n  System\n    Emitter\n      particle-type: later\n"
        "Effect\n  name: empty\n  System\n    Emitter\n");
    // Importing does not look up particle types, so both effect types load. The lookup happens in
    // createEffect.
    ASSERT_TRUE(g_particles.importParticle("/fx"));
    LogCapture log;
    EXPECT_EQ(g_particles.createEffect("unknown"), nullptr);
    EXPECT_TRUE(log.contains("ERROR: failed to create effect 'unknown': effect type not found")) << log.text();
    EXPECT_EQ(g_particles.createEffect("empty"), nullptr);
    EXPECT_TRUE(log.contains("ERROR: failed to create effect 'empty': emitter didn't provide a valid particle type")) << log.text();
    EXPECT_EQ(g_particles.createEffect("nothing"), nullptr);
    EXPECT_TRUE(g_particles.getEffects().empty());

    // The particle type may come after the effect type, as long as it is there in time.
    writeFile("/later.eqx", "Particle\n  name: later\n");
    ASSERT_TRUE(g_particles.importParticle("/later"));
    // The same effect type that failed above now works without being imported again.
    EXPECT_NE(g_particles.createEffect("nothing"), nullptr);
    EXPECT_EQ(g_particles.getEffects().size(), 1u);
}

TEST_F(ParticleSystemTest, ReplacedTypesDoNotChangeLiveEffects)
{
    define("  colors: red\n", kOneShot);
    ParticleEffectPtr effect = create();
    steps(1);
    // This replaces both "p" and "e" in the manager, while the live particle goes on with the type
    // it was born with.
    define("  colors: blue\n", kOneShot);
    steps(1);
    EXPECT_EQ(firstParticle(effect)->getColor(), Color(255, 0, 0));
}

} // namespace
