#pragma once

#include "framework/graphics/ParticleEffect.h"
#include "framework/graphics/ParticleEffectType.h"
#include "framework/graphics/ParticleType.h"

#include <list>
#include <map>
#include <string>

// `g_particles`: the particle and effect types read from particle description files ("eqx"),
// and the live effects it advances once per main-loop poll.
class ParticleManager {
public:
    // True when the whole file was read. A failure is logged; the types read before it stay.
    bool importParticle(std::string file);
    // A new live effect of the named type, or null after logging why.
    ParticleEffectPtr createEffect(const std::string& effectName);
    void poll();
    // Releases the live effects, then the types.
    void terminate();

    ParticleTypePtr getParticleType(const std::string& name) const;
    const std::map<std::string, ParticleEffectTypePtr>& getEffectsTypes() const { return m_effectsTypes; }
    const std::map<std::string, ParticleTypePtr>& getParticleTypes() const { return m_particleTypes; }
    const std::list<ParticleEffectPtr>& getEffects() const { return m_effects; }

private:
    std::list<ParticleEffectPtr> m_effects;
    std::map<std::string, ParticleEffectTypePtr> m_effectsTypes;
    std::map<std::string, ParticleTypePtr> m_particleTypes;
};

extern ParticleManager g_particles;
