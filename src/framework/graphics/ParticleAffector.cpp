/*
 * Reads timing and force settings from a node and turns them into velocity changes, one step at a
 * time. The base class runs the clock: step() decides whether the affector is active or finished,
 * and update() in the derived classes touches a particle only while m_active is set. A system
 * therefore steps its affectors before it updates particles with them. Positions are only read
 * here; the particle moves by its new velocity afterwards.
 */
#include "framework/graphics/ParticleAffector.h"

#include "framework/stdext/math_util.h"
#include "framework/ksml/KSMLKeyTable.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Particle.h"
#include "framework/graphics/ParticleType.h"

#include <cmath>

namespace {

// The bounds the delay and the duration are drawn from.
struct Bounds {
    float minDelay = 0, maxDelay = 0;
    // With no duration key both bounds stay at -1, and the negative duration keeps step() from
    // ever finishing the affector.
    float minDuration = -1, maxDuration = -1;
};

} // namespace

void ParticleAffector::load(const KSMLNodePtr& node)
{
    static const KSMLKeyTable<Bounds> kKeys = {
        { "delay", [](Bounds& b, const KSMLNodePtr& child) { b.minDelay = b.maxDelay = child->value<float>(); } },
        { "min-delay", [](Bounds& b, const KSMLNodePtr& child) { b.minDelay = child->value<float>(); } },
        { "max-delay", [](Bounds& b, const KSMLNodePtr& child) { b.maxDelay = child->value<float>(); } },
        { "duration", [](Bounds& b, const KSMLNodePtr& child) { b.minDuration = b.maxDuration = child->value<float>(); } },
        { "min-duration", [](Bounds& b, const KSMLNodePtr& child) { b.minDuration = child->value<float>(); } },
        { "max-duration", [](Bounds& b, const KSMLNodePtr& child) { b.maxDuration = child->value<float>(); } },
    };
    Bounds bounds;
    kKeys.apply(bounds, node);
    // The draw waits until the keys have been applied, as either bound may still change before
    // that.
    m_delay = stdext::random_range(bounds.minDelay, bounds.maxDelay);
    m_duration = stdext::random_range(bounds.minDuration, bounds.maxDuration);
}

void ParticleAffector::step(float elapsedTime)
{
    // The clock is tested before it advances: with a delay of 1 and a duration of 2, the affector
    // ends in the first step that finds it at 3 or more. The cast keeps the sum in double, like
    // the clock.
    if (m_duration >= 0 && m_elapsedTime >= m_delay + static_cast<double>(m_duration)) {
        m_finished = true;
        return;
    }
    // The comparison is strict, so with a delay of 0 the first step sees a clock of 0 and stays
    // inactive; the second one activates.
    if (!m_active && m_elapsedTime > m_delay)
        m_active = true;
    m_elapsedTime += elapsedTime;
}

GravityAffector::GravityAffector()
    : m_angle(ParticleType::toRadians(270))
{
}

void GravityAffector::load(const KSMLNodePtr& node)
{
    static const KSMLKeyTable<GravityAffector> kKeys = {
        { "angle", [](GravityAffector& a, const KSMLNodePtr& child) { a.m_angle = ParticleType::toRadians(child->value<float>()); } },
        { "gravity", [](GravityAffector& a, const KSMLNodePtr& child) { a.m_gravity = child->value<float>(); } },
    };
    // The same node is read twice: the base class takes the timing keys, the table here the force
    // keys.
    ParticleAffector::load(node);
    kKeys.apply(*this, node);
}

void GravityAffector::update(Particle& particle, float elapsedTime)
{
    if (!m_active)
        return;
    PointF velocity = particle.getVelocity();
    // At 270 degrees the cosine is about 0 and the sine -1, so with a gravity of 9.8 a step of
    // 0.0166 seconds takes about 0.163 off the upward velocity.
    velocity.x += std::cos(m_angle) * m_gravity * elapsedTime;
    velocity.y += std::sin(m_angle) * m_gravity * elapsedTime;
    particle.setVelocity(velocity);
}

void AttractionAffector::load(const KSMLNodePtr& node)
{
    static const KSMLKeyTable<AttractionAffector> kKeys = {
        { "position", [](AttractionAffector& a, const KSMLNodePtr& child) { a.m_position = child->value<Point>(); } },
        { "acceleration", [](AttractionAffector& a, const KSMLNodePtr& child) { a.m_acceleration = child->value<float>(); } },
        { "velocity-reduction-percent", [](AttractionAffector& a, const KSMLNodePtr& child) { a.m_reduction = child->value<float>(); } },
        { "repelish", [](AttractionAffector& a, const KSMLNodePtr& child) { a.m_repelish = child->value<bool>(); } },
    };
    ParticleAffector::load(node);
    kKeys.apply(*this, node);
}

void AttractionAffector::update(Particle& particle, float elapsedTime)
{
    if (!m_active)
        return;

    // The vertical difference is taken the other way round from the horizontal one: particle
    // velocities point up while positions grow down the screen.
    const PointF& position = particle.getPosition();
    const float dx = m_position.x - position.x;
    const float dy = position.y - m_position.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // A particle exactly on the point has no direction towards it, and the divisions below would
    // be by zero. It is neither pulled nor damped in this step.
    if (distance == 0)
        return;

    const float sign = m_repelish ? -1.0f : 1.0f;
    PointF velocity = particle.getVelocity();
    // Dividing by the distance leaves only the direction, so the pull is equally strong near and
    // far. Differences of 3 and 4 give a distance of 5 and shares of 0.6 and 0.8.
    velocity.x += dx / distance * m_acceleration * elapsedTime * sign;
    velocity.y += dy / distance * m_acceleration * elapsedTime * sign;
    // Damping comes after the pull and so covers it too. It is a rate per second: a reduction of
    // 50 takes 0.83 percent off in a step of 0.0166 seconds.
    velocity.x -= velocity.x * m_reduction / 100.0f * elapsedTime;
    velocity.y -= velocity.y * m_reduction / 100.0f * elapsedTime;
    particle.setVelocity(velocity);
}
