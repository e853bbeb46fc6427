#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace embr::test {

// One item node: the server id, the attribute records as raw payload bytes and the contained
// items as child nodes. The builders append records in the map file's own encoding.
struct KsbmItem {
    uint8_t nodeType = 6;
    uint16_t serverId = 0;
    std::string records;
    std::vector<KsbmItem> contents;

    explicit KsbmItem(uint16_t serverId = 0)
        : serverId(serverId)
    {
    }

    KsbmItem& u8(uint8_t key, uint8_t value);
    KsbmItem& u16(uint8_t key, uint16_t value);
    KsbmItem& u32(uint8_t key, uint32_t value);
    KsbmItem& string(uint8_t key, const std::string& value);
    KsbmItem& position(uint8_t key, uint16_t x, uint16_t y, uint8_t z);
    KsbmItem& count(uint8_t value) { return u8(15, value); }
    KsbmItem& actionId(uint16_t value) { return u16(4, value); }
    KsbmItem& uniqueId(uint16_t value) { return u16(5, value); }
    KsbmItem& text(const std::string& value) { return string(6, value); }
    KsbmItem& description(const std::string& value) { return string(7, value); }
    KsbmItem& teleport(uint16_t x, uint16_t y, uint8_t z) { return position(8, x, y, z); }
    KsbmItem& houseDoorId(uint16_t value) { return u16(10, value); }
    KsbmItem& doorId(uint8_t value) { return u8(14, value); }
    // The container-items record (its u32 count) and the items as child nodes.
    KsbmItem& holding(std::vector<KsbmItem> items);
};

// A tile node: offsets in its area, the house id of a house tile (node 14), the tile attribute
// records as raw payload bytes, and the item nodes.
struct KsbmTile {
    uint8_t nodeType = 5;
    uint8_t x = 0;
    uint8_t y = 0;
    std::optional<uint32_t> houseId;
    std::string attributes;
    std::vector<KsbmItem> items;

    KsbmTile(uint8_t x, uint8_t y)
        : x(x)
        , y(y)
    {
    }
    static KsbmTile house(uint8_t x, uint8_t y, uint32_t houseId);

    KsbmTile& flags(uint32_t value);
    // An item by server id alone, as attribute 9.
    KsbmTile& plainItem(uint16_t serverId);
    KsbmTile& attribute(uint8_t id, const std::string& payload);
    KsbmTile& item(KsbmItem value)
    {
        items.push_back(std::move(value));
        return *this;
    }
};

struct KsbmArea {
    uint8_t nodeType = 4;
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t z = 7;
    std::vector<KsbmTile> tiles;
};

struct KsbmPlace {
    uint8_t nodeType = 0;
    uint32_t id = 0;
    std::string name;
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t z = 0;
};

// Builds a map file with the engine's node-tree writer: the identifier, the root node (version,
// size, the items file's versions) and one map-data node with the attributes, the tile areas,
// then the towns and the waypoints nodes when they are set, then any extra node types. Every
// node type and field can be set to a wrong value on purpose.
class KsbmWriter {
public:
    std::string identifier = std::string(4, '\0');
    uint8_t rootType = 0;
    uint32_t version = 2;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t itemsMajor = 3;
    uint32_t itemsMinor = 57;
    // Without it the root has no children at all.
    bool withMapData = true;
    uint8_t mapDataType = 2;
    std::vector<std::pair<uint8_t, std::string>> attributes;
    std::vector<KsbmArea> areas;
    std::optional<std::vector<KsbmPlace>> towns;
    uint8_t townsType = 12;
    std::optional<std::vector<KsbmPlace>> waypoints;
    uint8_t waypointsType = 15;
    std::vector<uint8_t> extraNodes;

    KsbmArea& area(uint16_t x, uint16_t y, uint8_t z);
    KsbmWriter& town(uint32_t id, const std::string& name, uint16_t x, uint16_t y, uint8_t z);
    KsbmWriter& waypoint(const std::string& name, uint16_t x, uint16_t y, uint8_t z);

    std::string bytes() const;
};

} // namespace embr::test
