#pragma once

#include "framework/stdext/packed_storage.h"
#include "framework/luaengine/LuaObject.h"

#include "client/objects/Item.h"
#include "client/objects/Position.h"
#include "client/map/Tile.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

class House;
class TiXmlElement;
using HousePtr = stdext::shared_object_ptr<House>;
using HouseList = std::vector<HousePtr>;

// A group of map squares that can be rented, with its doors. Door ids are 8 bits in the items
// that carry them, so a house holds at most 256 doors: a door id always names its own slot.
class House : public LuaObject {
public:
    static constexpr uint32_t kMaxDoors = 256;

    House() = default;
    // The entry stays invalid unless the position given is valid.
    House(uint32_t id, const std::string& name = {}, const Position& entry = {});

    void setId(uint32_t id) { m_attribs.set(AttrId, id); }
    uint32_t getId() const { return m_attribs.get<uint32_t>(AttrId); }
    void setName(const std::string& name) { m_attribs.set(AttrName, name); }
    std::string getName() const { return m_attribs.get<std::string>(AttrName); }
    void setTownId(uint32_t townId) { m_attribs.set(AttrTownId, townId); }
    uint32_t getTownId() const { return m_attribs.get<uint32_t>(AttrTownId); }
    void setEntry(const Position& entry) { m_attribs.set(AttrEntry, entry); }
    Position getEntry() const;
    void setSize(uint32_t size) { m_attribs.set(AttrSize, size); }
    uint32_t getSize() const { return m_attribs.get<uint32_t>(AttrSize); }
    void setRent(uint32_t rent) { m_attribs.set(AttrRent, rent); }
    uint32_t getRent() const { return m_attribs.get<uint32_t>(AttrRent); }
    void setGuildHall(bool guildHall) { m_guildHall = guildHall; }
    bool isGuildHall() const { return m_guildHall; }

    // Marks the tile as this house's and keeps it, unless a tile of that position is kept already.
    void setTile(const TilePtr& tile);
    TilePtr getTile(const Position& pos) const;
    TileVector getTiles() const;

    // Gives the door the next door id; refused with a log line once 256 doors are given.
    void addDoor(const ItemPtr& door);
    // Throws for an id not given yet; the slot stays, empty.
    void removeDoorById(uint32_t doorId);
    void removeDoor(const ItemPtr& door);
    ItemPtr getDoor(uint32_t doorId) const { return doorId < m_doors.size() ? m_doors[doorId] : nullptr; }
    uint32_t getLastDoorId() const { return m_lastDoorId; }

    // The "houseid" of a "house" element, 0 when it is missing or not a number.
    static uint32_t idOf(const TiXmlElement* element);
    // Reads a "house" element of the houses file.
    void load(const TiXmlElement* element);
    // Writes this house's attributes into a "house" element.
    void save(TiXmlElement* element) const;

private:
    enum Attr : uint8_t { AttrId = 0, AttrName, AttrTownId, AttrEntry, AttrSize, AttrRent };
    struct PositionOrder {
        bool operator()(const Position& a, const Position& b) const { return std::tie(a.z, a.y, a.x) < std::tie(b.z, b.y, b.x); }
    };

    stdext::packed_storage<uint8_t> m_attribs;
    std::map<Position, TilePtr, PositionOrder> m_tiles;
    std::vector<ItemPtr> m_doors;
    uint32_t m_lastDoorId = 0;
    bool m_guildHall = false;
};
