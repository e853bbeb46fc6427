/*
 * Turns elapsed time into bursts of new particles for a particle system. Loading fills in the
 * settings and resolves the particle type by name, so that type must be registered beforehand.
 * Each update advances the emitter's clock, checks for the end and the delay, works out which
 * bursts are due and hands the new particles to the system passed in.
 */
#include "framework/graphics/ParticleEmitter.h"

#include "framework/stdext/math_util.h"
#include "framework/ksml/KSMLKeyTable.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Particle.h"
#include "framework/graphics/ParticleManager.h"
#include "framework/graphics/ParticleSystem.h"

#include <cmath>

void ParticleEmitter::load(const KSMLNodePtr& node)
{
    static const KSMLKeyTable<ParticleEmitter> kKeys = {
        { "position", [](ParticleEmitter& e, const KSMLNodePtr& child) { e.m_position = child->value<Point>(); } },
        { "duration", [](ParticleEmitter& e, const KSMLNodePtr& child) { e.m_duration = child->value<float>(); } },
        { "delay", [](ParticleEmitter& e, const KSMLNodePtr& child) { e.m_delay = child->value<float>(); } },
        { "burst-rate", [](ParticleEmitter& e, const KSMLNodePtr& child) { e.m_burstRate = child->value<float>(); } },
        { "burst-count", [](ParticleEmitter& e, const KSMLNodePtr& child) { e.m_burstCount = child->value<int>(); } },
        { "particle-type",
            [](ParticleEmitter& e, const KSMLNodePtr& child) {
                e.m_particleType = g_particles.getParticleType(child->value<std::string>());
            } },
    };
    kKeys.apply(*this, node);
    // Catches both a missing key and an unregistered name, for which getParticleType() gives null.
    // update() relies on this, as it dereferences the type without a check.
    if (!m_particleType)
        stdext::throw_exception("emitter didn't provide a valid particle type");
}

void ParticleEmitter::update(float elapsedTime, ParticleSystem& system)
{
    m_elapsedTime += elapsedTime;
    const double t = m_elapsedTime;

    // The end is tested before anything is spawned, so the step that reaches it emits nothing, not
    // even bursts that fell due since the previous step.
    if (m_duration > 0 && t >= m_delay + static_cast<double>(m_duration)) {
        m_finished = true;
        return;
    }
    if (!m_active) {
        if (t > m_delay)
            m_active = true;
        else
            return;
    }

    // Every burst that is due by now, so the first comes in the step that activates the emitter.
    const double due = std::floor((t - m_delay) * m_burstRate) + 1;
    // With a delay of 0 and a rate of 2, t = 0.6 gives floor(1.2) + 1 = 2: the bursts of 0 and 0.5
    // seconds. The cap is the largest int, since converting a larger double would be undefined.
    const int nextBurst = due >= 2147483647.0 ? 2147483647 : static_cast<int>(due);
    const ParticleType& type = *m_particleType;
    // m_currentBurst counts the bursts already emitted, so a step emits none when nothing new is
    // due and several when the rate is higher than the step rate.
    for (; m_currentBurst < nextBurst; ++m_currentBurst) {
        const float radius = stdext::random_range(type.getMinPositionRadius(), type.getMaxPositionRadius());
        const float angle = stdext::random_range(type.getMinPositionAngle(), type.getMaxPositionAngle());
        // The whole burst shares this point. The casts cut towards zero: a radius of 5 at 45
        // degrees gives 3.53 and so an offset of 3 on both axes.
        const Point spawn = m_position + Point(static_cast<int>(std::cos(angle) * radius), static_cast<int>(std::sin(angle) * radius));
        const PointF spawnPoint(static_cast<float>(spawn.x), static_cast<float>(spawn.y));

        for (int i = 0; i < m_burstCount; ++i) {
            // Drawn inside the loop, so particles of one burst differ in lifetime, speed and
            // direction although they start together.
            const float duration = stdext::random_range(type.getMinDuration(), type.getMaxDuration());
            const float speed = stdext::random_range(type.getMinVelocity(), type.getMaxVelocity());
            const float velocityAngle = stdext::random_range(type.getMinVelocityAngle(), type.getMaxVelocityAngle());
            const float acceleration = stdext::random_range(type.getMinAcceleration(), type.getMaxAcceleration());
            const float accelerationAngle = stdext::random_range(type.getMinAccelerationAngle(), type.getMaxAccelerationAngle());
            const PointF velocity(std::cos(velocityAngle) * speed, std::sin(velocityAngle) * speed);
            const PointF accelerationVector(std::cos(accelerationAngle) * acceleration, std::sin(accelerationAngle) * acceleration);
            system.addParticle(ParticlePtr(new Particle(m_particleType, spawnPoint, velocity, accelerationVector, duration)));
        }
    }
}
