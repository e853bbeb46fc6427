#pragma once

#include "framework/util/Point.h"
#include "framework/core/Timer.h"

#include "client/things/const.h"
#include "client/objects/Position.h"
#include "client/objects/Thing.h"

#include <cstdint>

class Missile;
using MissilePtr = stdext::shared_object_ptr<Missile>;

// A projectile flying in a straight line from its position to a target. The map keeps it in the
// list of its floor; the map view draws it every frame; it takes itself off the map when its
// flight time is over.
class Missile : public Thing {
public:
    // The flight time of one square, in ms, when no speed factor is set.
    static constexpr int kDefaultSpeedFactor = 150;

    Missile();
    ~Missile() override;

    // Draws the sprite of the flight's direction at dest moved by the part of the path flown.
    void draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView) override;
    // An id of 0 or beyond the missile thing types becomes 0, which draws nothing.
    void setId(uint32_t id) override;
    uint32_t getId() const override { return m_id; }
    bool isMissile() const override { return true; }
    const ThingTypePtr& getThingType() const override;
    ThingType* getRawThingType() const override;

    // The ms of flight per square root of the distance in squares; 0 stands for the default.
    void setSpeedFactor(int speedFactor) { m_speedFactor = speedFactor; }
    int getSpeedFactor() const { return m_speedFactor; }
    // Starts the flight from from to to and schedules the removal at its end.
    void setPath(const Position& from, const Position& to);

    Kzn::Direction getDirection() const { return m_direction; }
    // Pixels to fly.
    Point getDistance() const { return Point(m_dx, m_dy); }
    // ms of the whole flight.
    float getDuration() const { return m_duration; }
    // The part of the path flown: 0 at the start, 1 at the target, beyond 1 until the removal.
    // A flight of no duration is at its target.
    float getFlightFraction() const;
    int getAnimationPhase() const { return m_animationPhase; }
    // The sprite pattern of a direction of flight.
    static Point patternOf(Kzn::Direction direction);

private:
    Timer m_flightTimer;
    Timer m_animationTimer;
    int m_phaseDuration = 0;
    int m_animationPhase = 0;
    int m_lastPhase = 0;
    int m_speedFactor = 0;
    int m_dx = 0;
    int m_dy = 0;
    float m_duration = 0.0f;
    uint16_t m_id = 0;
    Kzn::Direction m_direction = Kzn::North;
};
