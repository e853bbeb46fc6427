/*
 * Simulates one particle system in fixed steps driven by the global clock. Loading builds the
 * emitters and affectors; each update turns the time passed into whole steps. Within a step
 * emitters append new particles, affectors advance their clocks, and then each unfinished particle
 * has its velocity changed and is moved.
 */
#include "framework/graphics/ParticleSystem.h"

#include "framework/core/Clock.h"
#include "framework/ksml/KSMLKeyTable.h"
#include "framework/ksml/KSMLNode.h"

#include <algorithm>

ParticleSystem::ParticleSystem()
    : m_lastUpdateTime(g_clock.micros())
{
}

void ParticleSystem::load(const KSMLNodePtr& node)
{
    static const KSMLKeyTable<ParticleSystem> kKeys = {
        { "Emitter",
            [](ParticleSystem& s, const KSMLNodePtr& child) {
                ParticleEmitterPtr emitter(new ParticleEmitter);
                emitter->load(child);
                s.m_emitters.push_back(emitter);
            } },
        { "GravityAffector",
            [](ParticleSystem& s, const KSMLNodePtr& child) { s.addAffector(ParticleAffectorPtr(new GravityAffector), child); } },
        { "AttractionAffector",
            [](ParticleSystem& s, const KSMLNodePtr& child) { s.addAffector(ParticleAffectorPtr(new AttractionAffector), child); } },
    };
    kKeys.apply(*this, node);
}

void ParticleSystem::addAffector(const ParticleAffectorPtr& affector, const KSMLNodePtr& node)
{
    // The call is virtual, so the derived class reads its own keys as well as the timing ones.
    affector->load(node);
    m_affectors.push_back(affector);
}

void ParticleSystem::update()
{
    const int64_t now = g_clock.micros();
    const int64_t elapsed = now - m_lastUpdateTime;
    // The last update time stays untouched here, so intervals shorter than a step add up over
    // several calls instead of being lost.
    if (elapsed < kStepMicros)
        return;

    // Affectors alone do not keep a system alive.
    if (m_particles.empty() && m_emitters.empty()) {
        m_finished = true;
        return;
    }

    // After 50000 microseconds three steps run, covering 49800, and the time is set 200 before now
    // so that the next call counts them.
    m_lastUpdateTime = now - elapsed % kStepMicros;
    for (int64_t steps = elapsed / kStepMicros; steps > 0; --steps)
        step(kStepSeconds);
}

void ParticleSystem::step(float elapsedTime)
{
    // Emitters first: what they spawn is moved in the same step.
    std::erase_if(m_emitters, [](const ParticleEmitterPtr& emitter) { return emitter->hasFinished(); });
    for (size_t i = 0; i < m_emitters.size(); ++i)
        m_emitters[i]->update(elapsedTime, *this);

    std::erase_if(m_affectors, [](const ParticleAffectorPtr& affector) { return affector->hasFinished(); });
    for (const ParticleAffectorPtr& affector : m_affectors)
        affector->step(elapsedTime);

    // One pass that keeps the order: finished particles are dropped, the others move.
    size_t kept = 0;
    for (size_t i = 0; i < m_particles.size(); ++i) {
        ParticlePtr& particle = m_particles[i];
        if (particle->hasFinished())
            continue;
        // Affectors run before the move, so a velocity change takes effect in the same step.
        for (const ParticleAffectorPtr& affector : m_affectors)
            affector->update(*particle, elapsedTime);
        particle->update(elapsedTime);
        // Skipped until a particle has been dropped, as moving a pointer onto itself need not
        // leave it intact.
        if (kept != i)
            m_particles[kept] = std::move(particle);
        ++kept;
    }
    // Cuts off the leftover slots: when two of five particles had finished, kept is 3 and the last
    // two go.
    m_particles.resize(kept);
}
