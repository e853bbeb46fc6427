#pragma once

#include "framework/luaengine/LuaObject.h"
#include "framework/graphics/ParticleEffectType.h"
#include "framework/graphics/ParticleSystem.h"

#include <vector>

class ParticleEffect;
using ParticleEffectPtr = stdext::shared_object_ptr<ParticleEffect>;

// A live effect: the particle systems built from an effect type's "System" nodes.
class ParticleEffect : public LuaObject {
public:
    // Raises stdext::exception without a type ("effect type not found") and when a system does
    // not load.
    void load(const ParticleEffectTypePtr& effectType);
    // Drops the finished systems and advances the others.
    void update();
    // Every particle, system by system and oldest first, relative to the painter's origin.
    void draw();

    bool hasFinished() const { return m_systems.empty(); }
    const std::vector<ParticleSystemPtr>& getParticleSystems() const { return m_systems; }

private:
    std::vector<ParticleSystemPtr> m_systems;
};
