/*
 * Copies an effect's node and reads from the copy its required name and its description, empty
 * when absent.
 */
#include "framework/graphics/ParticleEffectType.h"

#include "framework/ksml/KSMLNode.h"

ParticleEffectType::ParticleEffectType() = default;
ParticleEffectType::~ParticleEffectType() = default;

void ParticleEffectType::load(const KSMLNodePtr& node)
{
    m_node = node->clone();
    m_name = m_node->valueAt<std::string>("name");
    m_description = m_node->valueOr("description", std::string());
}
