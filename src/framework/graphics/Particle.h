#pragma once

#include "framework/util/Color.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/graphics/ParticleType.h"

#include <cstddef>

class Particle;
using ParticlePtr = stdext::shared_object_ptr<Particle>;

// One live particle. Its vertical velocity and acceleration point upwards while its position and
// rectangle use screen axes, so moving subtracts the vertical part. What it shares with every
// particle of its type (sizes, colour stops, texture, blending) it reads from the type, which a
// particle keeps alive; a reloaded type of the same name does not change particles already born.
class Particle : public stdext::shared_object {
public:
    Particle(const ParticleTypePtr& type, const PointF& position, const PointF& velocity, const PointF& acceleration, float duration);

    void update(float elapsedTime);
    void updateColor();

    bool hasFinished() const { return m_finished; }
    const Color& getColor() const { return m_color; }
    const TexturePtr& getTexture() const { return m_type->getTexture(); }
    int getCompositionMode() const { return m_type->getCompositionMode(); }
    const Rect& getRect() const { return m_rect; }
    const PointF& getPosition() const { return m_position; }
    const PointF& getVelocity() const { return m_velocity; }
    void setVelocity(const PointF& velocity) { m_velocity = velocity; }
    const PointF& getAcceleration() const { return m_acceleration; }
    const Size& getSize() const { return m_size; }
    float getDuration() const { return m_duration; }
    float getElapsedTime() const { return m_elapsedTime; }

private:
    ParticleTypePtr m_type;
    Color m_color;
    // The colours and stops before this index have been passed; the type's lists stay whole.
    size_t m_stop = 0;
    PointF m_position;
    PointF m_velocity;
    PointF m_acceleration;
    Size m_size;
    Rect m_rect;
    float m_duration;
    float m_elapsedTime = 0;
    bool m_finished = false;
};
