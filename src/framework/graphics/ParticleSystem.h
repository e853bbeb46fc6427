#pragma once

#include "framework/ksml/declarations.h"
#include "framework/graphics/Particle.h"
#include "framework/graphics/ParticleAffector.h"
#include "framework/graphics/ParticleEmitter.h"

#include <cstdint>
#include <vector>

class ParticleSystem;
using ParticleSystemPtr = stdext::shared_object_ptr<ParticleSystem>;

// Emitters, affectors and their particles, advanced in fixed steps of 0.0166 seconds however
// often it is polled. Time is kept in whole microseconds of the clock: a float of seconds would
// be as coarse as one step after a day and a half of running.
class ParticleSystem : public stdext::shared_object {
public:
    static constexpr int64_t kStepMicros = 16600;
    static constexpr float kStepSeconds = 0.0166f;

    // Simulated up to the clock's current time.
    ParticleSystem();

    // Raises stdext::exception when an emitter or affector does not load.
    void load(const KSMLNodePtr& node);
    // Runs as many steps as fit since the last update and carries the remainder over.
    void update();

    void addParticle(const ParticlePtr& particle) { m_particles.push_back(particle); }

    bool hasFinished() const { return m_finished; }
    int64_t getLastUpdateTime() const { return m_lastUpdateTime; }
    const std::vector<ParticlePtr>& getParticles() const { return m_particles; }
    const std::vector<ParticleEmitterPtr>& getEmitters() const { return m_emitters; }
    const std::vector<ParticleAffectorPtr>& getAffectors() const { return m_affectors; }

private:
    void step(float elapsedTime);
    // Loads the new affector from the node and keeps it once it has loaded.
    void addAffector(const ParticleAffectorPtr& affector, const KSMLNodePtr& node);

    bool m_finished = false;
    int64_t m_lastUpdateTime;
    // Oldest first; the order is the drawing order.
    std::vector<ParticlePtr> m_particles;
    std::vector<ParticleEmitterPtr> m_emitters;
    std::vector<ParticleAffectorPtr> m_affectors;
};
