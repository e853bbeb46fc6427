/*
 * Registers particle and effect types from description files and keeps the effects made from them
 * running. Importing fills two maps by name; creating an effect looks its type up there and puts
 * the result on the live list, which poll() advances. Emitters look up their particle types
 * through the global object while an effect loads, so these must be imported before the effect is
 * created. A stdext exception raised while importing or creating is logged here and becomes false
 * or null for the caller.
 */
#include "framework/graphics/ParticleManager.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLKeyTable.h"

ParticleManager g_particles;

bool ParticleManager::importParticle(std::string file)
{
    try {
        file = g_resources.guessFilePath(file, "eqx");
        KSMLDocumentPtr doc = KSMLDocument::parse(file);
        static const KSMLKeyTable<ParticleManager> kKeys = {
            { "Effect",
                [](ParticleManager& m, const KSMLNodePtr& node) {
                    ParticleEffectTypePtr effectType(new ParticleEffectType);
                    effectType->load(node);
                    // A later type of the same name replaces this entry. Effects already created
                    // keep the systems they built from the old one.
                    m.m_effectsTypes[effectType->getName()] = effectType;
                } },
            { "Particle",
                [](ParticleManager& m, const KSMLNodePtr& node) {
                    ParticleTypePtr particleType(new ParticleType);
                    particleType->load(node);
                    // Emitters that have already loaded hold their own pointer to the type, so
                    // replacing the entry affects only later lookups.
                    m.m_particleTypes[particleType->getName()] = particleType;
                } },
        };
        kKeys.apply(*this, doc);
        return true;
    } catch (const stdext::exception& e) {
        g_logger.error(stdext::format("could not load particles file %s: %s", file, e.what()));
        return false;
    }
}

ParticleEffectPtr ParticleManager::createEffect(const std::string& effectName)
{
    try {
        ParticleEffectPtr effect(new ParticleEffect);
        auto it = m_effectsTypes.find(effectName);
        // An unknown name is passed on as null, which load() turns into an exception that is
        // logged below.
        effect->load(it != m_effectsTypes.end() ? it->second : nullptr);
        // Added only after loading succeeded, so poll() never meets a half-built effect.
        m_effects.push_back(effect);
        return effect;
    } catch (const stdext::exception& e) {
        g_logger.error(stdext::format("failed to create effect '%s': %s", effectName, e.what()));
        return nullptr;
    }
}

void ParticleManager::poll()
{
    // An effect leaves the list in the poll after its last system finished; a widget holding it
    // keeps it, but it is no longer advanced.
    for (auto it = m_effects.begin(); it != m_effects.end();) {
        // This refers to the pointer inside the list and must not be used after the erase.
        const ParticleEffectPtr& effect = *it;
        if (effect->hasFinished()) {
            it = m_effects.erase(it);
        } else {
            effect->update();
            ++it;
        }
    }
}

void ParticleManager::terminate()
{
    m_effects.clear();
    m_effectsTypes.clear();
    m_particleTypes.clear();
}

ParticleTypePtr ParticleManager::getParticleType(const std::string& name) const
{
    auto it = m_particleTypes.find(name);
    return it != m_particleTypes.end() ? it->second : nullptr;
}
