#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/util/Point.h"
#include "framework/ksml/declarations.h"

class Particle;
class ParticleAffector;
using ParticleAffectorPtr = stdext::shared_object_ptr<ParticleAffector>;

// Changes the velocities of a system's particles from its delay on, for its duration (for ever
// when the duration is negative). Delay and duration are drawn once per effect from the bounds
// of the node.
class ParticleAffector : public stdext::shared_object {
public:
    // Raises stdext::exception on a value that does not convert.
    virtual void load(const KSMLNodePtr& node);
    virtual void update(Particle& particle, float elapsedTime) = 0;

    // One fixed step of the affector's own clock: it ends, or it becomes active once past its
    // delay.
    void step(float elapsedTime);

    bool hasFinished() const { return m_finished; }
    bool isActive() const { return m_active; }
    float getDelay() const { return m_delay; }
    float getDuration() const { return m_duration; }
    double getElapsedTime() const { return m_elapsedTime; }

protected:
    bool m_finished = false;
    bool m_active = false;
    float m_delay = 0;
    float m_duration = 0;
    // Summed in double, as an affector may act for the whole run.
    double m_elapsedTime = 0;
};

// Pulls every particle in one direction; 270 degrees (the default) is down the screen.
class GravityAffector : public ParticleAffector {
public:
    GravityAffector();

    void load(const KSMLNodePtr& node) override;
    void update(Particle& particle, float elapsedTime) override;

    float getAngle() const { return m_angle; }
    float getGravity() const { return m_gravity; }

private:
    float m_angle;
    float m_gravity = 9.8f;
};

// Pulls particles towards a point, or pushes them away from it, and damps their velocity.
class AttractionAffector : public ParticleAffector {
public:
    void load(const KSMLNodePtr& node) override;
    void update(Particle& particle, float elapsedTime) override;

    const Point& getPosition() const { return m_position; }
    float getAcceleration() const { return m_acceleration; }
    float getReduction() const { return m_reduction; }
    bool isRepelling() const { return m_repelish; }

private:
    Point m_position;
    float m_acceleration = 32;
    float m_reduction = 0;
    bool m_repelish = false;
};
