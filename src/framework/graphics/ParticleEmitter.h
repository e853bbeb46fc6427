#pragma once

#include "framework/util/Point.h"
#include "framework/ksml/declarations.h"
#include "framework/graphics/ParticleType.h"

class ParticleSystem;
class ParticleEmitter;
using ParticleEmitterPtr = stdext::shared_object_ptr<ParticleEmitter>;

// Spawns bursts of particles of one type: the first burst in the step its delay has passed, then
// burst-rate bursts a second, until its duration after the delay is over (never when the
// duration is 0 or less).
class ParticleEmitter : public stdext::shared_object {
public:
    // Raises stdext::exception on a value that does not convert and when no registered particle
    // type is named.
    void load(const KSMLNodePtr& node);
    void update(float elapsedTime, ParticleSystem& system);

    bool hasFinished() const { return m_finished; }
    bool isActive() const { return m_active; }
    const Point& getPosition() const { return m_position; }
    float getDuration() const { return m_duration; }
    float getDelay() const { return m_delay; }
    float getBurstRate() const { return m_burstRate; }
    int getBurstCount() const { return m_burstCount; }
    int getCurrentBurst() const { return m_currentBurst; }
    double getElapsedTime() const { return m_elapsedTime; }
    const ParticleTypePtr& getParticleType() const { return m_particleType; }

private:
    Point m_position;
    float m_duration = -1;
    float m_delay = 0;
    // An emitter may emit for the whole run: its age is summed in double so that the steps keep
    // adding up after days.
    double m_elapsedTime = 0;
    bool m_finished = false;
    bool m_active = false;
    float m_burstRate = 1;
    int m_currentBurst = 0;
    int m_burstCount = 32;
    ParticleTypePtr m_particleType;
};
