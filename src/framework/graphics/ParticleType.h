#pragma once

#include "framework/util/Color.h"
#include "framework/util/Size.h"
#include "framework/ksml/declarations.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/graphics/declarations.h"

#include <string>
#include <vector>

class ParticleType;
using ParticleTypePtr = stdext::shared_object_ptr<ParticleType>;

// How one kind of particle looks and moves: the bounds its emitters draw from, its size over its
// life, its colour stops and its texture. Angles are held in radians; the defaults of the spawn,
// velocity and acceleration angles are the raw number 360, which as radians covers every
// direction as well.
class ParticleType : public LuaObject {
public:
    ParticleType();
    ~ParticleType() override;

    // Reads the keys of a "Particle" node in document order (a later key wins). Raises
    // stdext::exception on a value that does not convert and when the colour and stop lists
    // differ in length.
    void load(const KSMLNodePtr& node);

    // Particle markup gives angles in degrees; the product is taken in double precision.
    static float toRadians(float degrees);

    const std::string& getName() const { return m_name; }
    const Size& getStartSize() const { return m_startSize; }
    const Size& getFinalSize() const { return m_finalSize; }
    float getMinPositionRadius() const { return m_minPositionRadius; }
    float getMaxPositionRadius() const { return m_maxPositionRadius; }
    float getMinPositionAngle() const { return m_minPositionAngle; }
    float getMaxPositionAngle() const { return m_maxPositionAngle; }
    float getMinVelocity() const { return m_minVelocity; }
    float getMaxVelocity() const { return m_maxVelocity; }
    float getMinVelocityAngle() const { return m_minVelocityAngle; }
    float getMaxVelocityAngle() const { return m_maxVelocityAngle; }
    float getMinAcceleration() const { return m_minAcceleration; }
    float getMaxAcceleration() const { return m_maxAcceleration; }
    float getMinAccelerationAngle() const { return m_minAccelerationAngle; }
    float getMaxAccelerationAngle() const { return m_maxAccelerationAngle; }
    float getMinDuration() const { return m_minDuration; }
    float getMaxDuration() const { return m_maxDuration; }
    float getIgnorePhysicsAfter() const { return m_ignorePhysicsAfter; }
    const std::vector<Color>& getColors() const { return m_colors; }
    const std::vector<float>& getColorsStops() const { return m_colorsStops; }
    const TexturePtr& getTexture() const { return m_texture; }
    int getCompositionMode() const { return m_compositionMode; }

private:
    std::string m_name;
    Size m_startSize { 32, 32 };
    Size m_finalSize { 32, 32 };
    float m_minPositionRadius = 0;
    float m_maxPositionRadius = 3;
    float m_minPositionAngle = 0;
    float m_maxPositionAngle = 360;
    float m_minVelocity = 32;
    float m_maxVelocity = 64;
    float m_minVelocityAngle = 0;
    float m_maxVelocityAngle = 360;
    float m_minAcceleration = 32;
    float m_maxAcceleration = 64;
    float m_minAccelerationAngle = 0;
    float m_maxAccelerationAngle = 360;
    float m_minDuration = 0;
    float m_maxDuration = 10;
    float m_ignorePhysicsAfter = -1;
    std::vector<Color> m_colors;
    std::vector<float> m_colorsStops;
    TexturePtr m_texture;
    int m_compositionMode = 0;
};
