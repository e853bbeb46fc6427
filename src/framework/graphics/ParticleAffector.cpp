#include "framework/graphics/ParticleAffector.h"

#include "framework/graphics/Particle.h"
#include "framework/graphics/ParticleType.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/stdext/math_util.h"

#include <cmath>

void ParticleAffector::load(const KSMLNodePtr& node)
{
    float minDelay = 0, maxDelay = 0;
    float minDuration = -1, maxDuration = -1;
    for (const KSMLNodePtr& child : node->children()) {
        const std::string& tag = child->tag();
        if (tag == "delay") {
            minDelay = maxDelay = child->value<float>();
        } else if (tag == "min-delay") {
            minDelay = child->value<float>();
        } else if (tag == "max-delay") {
            maxDelay = child->value<float>();
        } else if (tag == "duration") {
            minDuration = maxDuration = child->value<float>();
        } else if (tag == "min-duration") {
            minDuration = child->value<float>();
        } else if (tag == "max-duration") {
            maxDuration = child->value<float>();
        }
    }
    m_delay = stdext::random_range(minDelay, maxDelay);
    m_duration = stdext::random_range(minDuration, maxDuration);
}

void ParticleAffector::step(float elapsedTime)
{
    if (m_duration >= 0 && m_elapsedTime >= m_delay + static_cast<double>(m_duration)) {
        m_finished = true;
        return;
    }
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
    ParticleAffector::load(node);
    for (const KSMLNodePtr& child : node->children()) {
        if (child->tag() == "angle")
            m_angle = ParticleType::toRadians(child->value<float>());
        else if (child->tag() == "gravity")
            m_gravity = child->value<float>();
    }
}

void GravityAffector::update(Particle& particle, float elapsedTime)
{
    if (!m_active)
        return;
    PointF velocity = particle.getVelocity();
    velocity.x += std::cos(m_angle) * m_gravity * elapsedTime;
    velocity.y += std::sin(m_angle) * m_gravity * elapsedTime;
    particle.setVelocity(velocity);
}

void AttractionAffector::load(const KSMLNodePtr& node)
{
    ParticleAffector::load(node);
    for (const KSMLNodePtr& child : node->children()) {
        const std::string& tag = child->tag();
        if (tag == "position")
            m_position = child->value<Point>();
        else if (tag == "acceleration")
            m_acceleration = child->value<float>();
        else if (tag == "velocity-reduction-percent")
            m_reduction = child->value<float>();
        else if (tag == "repelish")
            m_repelish = child->value<bool>();
    }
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
    if (distance == 0)
        return;

    const float sign = m_repelish ? -1.0f : 1.0f;
    PointF velocity = particle.getVelocity();
    velocity.x += dx / distance * m_acceleration * elapsedTime * sign;
    velocity.y += dy / distance * m_acceleration * elapsedTime * sign;
    velocity.x -= velocity.x * m_reduction / 100.0f * elapsedTime;
    velocity.y -= velocity.y * m_reduction / 100.0f * elapsedTime;
    particle.setVelocity(velocity);
}
