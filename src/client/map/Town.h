#pragma once

#include "framework/luaengine/LuaObject.h"

#include "client/objects/Position.h"

#include <cstdint>
#include <string>
#include <vector>

class Town;
using TownPtr = stdext::shared_object_ptr<Town>;
using TownList = std::vector<TownPtr>;

// A named place of the world and its temple, where the town's players come back to life.
class Town : public LuaObject {
public:
    Town() = default;
    // The temple stays invalid unless the position given is valid.
    Town(uint32_t id, const std::string& name, const Position& templePos);

    void setId(uint32_t id) { m_id = id; }
    uint32_t getId() const { return m_id; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    void setTemplePos(const Position& pos) { m_templePos = pos; }
    const Position& getTemplePos() const { return m_templePos; }

private:
    uint32_t m_id = 0;
    std::string m_name;
    Position m_templePos;
};
