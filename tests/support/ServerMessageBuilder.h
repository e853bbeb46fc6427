#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace embr::test {

// The game features that change how the building blocks of server messages are laid out.
struct WireFeatures {
    bool looktypeU16 = false; // 42
    bool addons = false; // 44
    bool mounts = false; // 12
    bool emblems = false; // 14
    bool icons = false; // 54
    bool squareColor = false; // 41
};

// Bytes of game-server messages, written from the wire layout alone: little-endian integers,
// strings with a u16 length, positions, outfits, items, creature records and the tile runs of
// map, floor and tile descriptions with their skip markers. A message is a run of these, each
// server message starting with its opcode.
class ServerMessageBuilder {
public:
    struct Outfit {
        uint16_t lookType = 128;
        uint8_t head = 0, body = 0, legs = 0, feet = 0, addons = 0;
        // Written instead of the colours when the look type is 0.
        uint16_t lookTypeEx = 0;
        uint16_t mount = 0;
    };
    struct Item {
        uint16_t id = 0;
        bool isVirtual = false;
        // Only for stackables, fluid containers, splashes and chargeables.
        bool hasCount = false;
        uint8_t count = 0;
        uint16_t uniqueId = 0;
        uint8_t lockState = 0;
        uint8_t effect = 0;
        uint32_t effectValue = 0;
        std::string label;
    };
    struct Creature {
        // 97 new to the client, 98 known, 99 a turn only.
        uint16_t marker = 97;
        uint32_t removeId = 0;
        uint32_t id = 0;
        uint8_t type = 0; // 0 player, 1 monster, 2 NPC, 5 companion, 6 camera
        std::string name;
        // The blocks a reader reads only for a creature of that kind.
        bool monsterBlock = false;
        bool playerBlock = false;
        uint16_t level = 0;
        uint8_t hideLevel = 0;
        uint16_t flags = 0;
        uint8_t bossBarColor = 0;
        std::string monsterText;
        uint8_t difficulty = 0;
        uint8_t health = 100;
        uint8_t barrier = 0;
        uint32_t unused = 0;
        uint8_t direction = 2;
        Outfit outfit;
        uint8_t lightIntensity = 0, lightColor = 215;
        uint16_t speed = 220;
        uint8_t skull = 0, shield = 0, pvpRank = 0, pvpRankFlag = 0, pvpRankType = 1, healthBarSkin = 0, rankedCrown = 0;
        uint8_t emblem = 0, icon = 0, squareColor = 255;
        uint8_t passable = 0;
        uint8_t progressBar = 0;
        std::string levelLabel;
    };

    ServerMessageBuilder& u8(uint8_t value);
    ServerMessageBuilder& u16(uint16_t value);
    ServerMessageBuilder& u32(uint32_t value);
    ServerMessageBuilder& u64(uint64_t value);
    ServerMessageBuilder& string(const std::string& text);
    // u8 precision p, u32 value + 2147483647: the value over 10^p.
    ServerMessageBuilder& doubleField(uint8_t precision, int32_t value);
    ServerMessageBuilder& position(int x, int y, int z);
    ServerMessageBuilder& opcode(uint8_t value) { return u8(value); }
    ServerMessageBuilder& raw(const std::string& bytes);

    ServerMessageBuilder& outfit(const Outfit& outfit, const WireFeatures& features);
    ServerMessageBuilder& item(const Item& item);
    ServerMessageBuilder& creature(const Creature& creature, const WireFeatures& features);
    // u16 96, u8 colour, string font, string text.
    ServerMessageBuilder& staticText(uint8_t color, const std::string& font, const std::string& text);
    // A reference to a thing on the map: a position and a stack position, or a creature id.
    ServerMessageBuilder& mappedThing(int x, int y, int z, uint8_t stackPos);
    ServerMessageBuilder& mappedCreature(uint32_t id);
    // The u16 that ends a tile, with the number of tiles to skip after it (0 to 255).
    ServerMessageBuilder& tileEnd(uint8_t skip = 0);
    // The tiles of a description in reader order, each the bytes of its things (empty: no
    // things); every run of empty tiles after a tile becomes that tile's skip count, split at 255.
    ServerMessageBuilder& tiles(const std::vector<std::string>& tileThings);

    // Positions in the order a map description visits them: floors 7 down to 0 above ground,
    // z - 2 to z + 2 below it; columns outer, rows inner; each floor shifted by its offset.
    static std::vector<std::array<int, 3>> mapDescriptionOrder(int x, int y, int z, int width, int height);
    static std::vector<std::array<int, 3>> floorOrder(int x, int y, int z, int width, int height, int offset);
    // The bytes of things alone, for tiles().
    static std::string itemBytes(const Item& item);
    static std::string creatureBytes(const Creature& creature, const WireFeatures& features);

    const std::string& bytes() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

} // namespace embr::test
