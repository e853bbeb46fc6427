/*
 * Builds the particle systems of one live effect from its type's node, then advances and draws
 * them until all have finished. A key table makes one system for each "System" child. A system is
 * removed in the update after the one in which it finished, and an empty list is what marks the
 * effect as over.
 */
#include "framework/graphics/ParticleEffect.h"

#include "framework/ksml/KSMLKeyTable.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"

void ParticleEffect::load(const ParticleEffectTypePtr& effectType)
{
    if (!effectType)
        stdext::throw_exception("effect type not found");
    static const KSMLKeyTable<ParticleEffect> kKeys = {
        { "System",
            [](ParticleEffect& e, const KSMLNodePtr& child) {
                ParticleSystemPtr system(new ParticleSystem);
                // Loaded before it is stored, so a system that throws never enters the list.
                system->load(child);
                e.m_systems.push_back(system);
            } },
    };
    kKeys.apply(*this, effectType->getNode());
}

void ParticleEffect::update()
{
    for (auto it = m_systems.begin(); it != m_systems.end();) {
        if ((*it)->hasFinished()) {
            it = m_systems.erase(it);
        } else {
            (*it)->update();
            ++it;
        }
    }
}

void ParticleEffect::draw()
{
    for (const ParticleSystemPtr& system : m_systems) {
        for (const ParticlePtr& particle : system->getParticles()) {
            g_painter->setColor(particle->getColor());
            if (const TexturePtr& texture = particle->getTexture()) {
                g_painter->setCompositionMode(static_cast<Painter::CompositionMode>(particle->getCompositionMode()));
                g_painter->drawTexturedRect(particle->getRect(), texture);
            } else {
                g_painter->drawFilledRect(particle->getRect());
            }
        }
        // Keeps the blending of this system's particles from carrying over to whatever is drawn
        // next.
        g_painter->setCompositionMode(Painter::CompositionMode::Normal);
    }
}
