#pragma once

#include "client/objects/Creature.h"

#include <map>
#include <string>
#include <vector>

namespace embr::test {

// The map as creatures see it: creatures by id, and the effects it was asked to take off, each
// as "<position> <effect id>".
class FakeCreatureMap : public Creature::MapAccess {
public:
    CreaturePtr getCreatureById(uint32_t id) override
    {
        const auto it = creatures.find(id);
        return it == creatures.end() ? nullptr : it->second;
    }
    void removeEffect(const Position& pos, uint16_t effectId) override
    {
        removed.push_back(pos.toString() + " " + std::to_string(effectId));
    }

    std::map<uint32_t, CreaturePtr> creatures;
    std::vector<std::string> removed;
};

} // namespace embr::test
