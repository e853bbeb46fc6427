#pragma once

#include "framework/ksml/declarations.h"
#include "framework/luaengine/LuaObject.h"

#include <string>

class ParticleEffectType;
using ParticleEffectTypePtr = stdext::shared_object_ptr<ParticleEffectType>;

// A named recipe of an effect. It keeps its own copy of the "Effect" node: the systems are read
// anew for every effect made from it, so the particle types its emitters name need to exist only
// when an effect is created.
class ParticleEffectType : public LuaObject {
public:
    ParticleEffectType();
    ~ParticleEffectType() override;

    // Raises KSMLException when the node has no "name".
    void load(const KSMLNodePtr& node);

    const std::string& getName() const { return m_name; }
    const std::string& getDescription() const { return m_description; }
    const KSMLNodePtr& getNode() const { return m_node; }

private:
    std::string m_name;
    std::string m_description;
    KSMLNodePtr m_node;
};
