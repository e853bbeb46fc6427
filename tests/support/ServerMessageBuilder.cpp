/*
 * Appends message fields to one byte string, each wider integer split into narrower ones with the
 * low half first. Outfits, items and creatures chain these calls in wire order, and the feature
 * flags and the record's own values decide which fields appear. For map descriptions, the static
 * order functions give the position each tiles() entry stands for, and the static byte functions
 * make an entry's contents in a temporary builder.
 */
#include "ServerMessageBuilder.h"

#include <algorithm>

namespace embr::test {

ServerMessageBuilder& ServerMessageBuilder::u8(uint8_t value)
{
    m_bytes.push_back(static_cast<char>(value));
    return *this;
}

ServerMessageBuilder& ServerMessageBuilder::u16(uint16_t value)
{
    u8(static_cast<uint8_t>(value));
    return u8(static_cast<uint8_t>(value >> 8));
}

ServerMessageBuilder& ServerMessageBuilder::u32(uint32_t value)
{
    u16(static_cast<uint16_t>(value));
    return u16(static_cast<uint16_t>(value >> 16));
}

ServerMessageBuilder& ServerMessageBuilder::u64(uint64_t value)
{
    u32(static_cast<uint32_t>(value));
    return u32(static_cast<uint32_t>(value >> 32));
}

ServerMessageBuilder& ServerMessageBuilder::string(const std::string& text)
{
    // The text must fit the u16 length, so at most 65535 bytes.
    u16(static_cast<uint16_t>(text.size()));
    m_bytes += text;
    return *this;
}

ServerMessageBuilder& ServerMessageBuilder::doubleField(uint8_t precision, int32_t value)
{
    u8(precision);
    // Widened to 64 bits because the sum can exceed an int32_t: precision 2 and value 150 write
    // 2147483797, read back as 1.50.
    return u32(static_cast<uint32_t>(static_cast<int64_t>(value) + 2147483647));
}

ServerMessageBuilder& ServerMessageBuilder::position(int x, int y, int z)
{
    u16(static_cast<uint16_t>(x));
    u16(static_cast<uint16_t>(y));
    return u8(static_cast<uint8_t>(z));
}

ServerMessageBuilder& ServerMessageBuilder::raw(const std::string& bytes)
{
    m_bytes += bytes;
    return *this;
}

ServerMessageBuilder& ServerMessageBuilder::outfit(const Outfit& outfit, const WireFeatures& features)
{
    if (features.looktypeU16)
        u16(outfit.lookType);
    else
        u8(static_cast<uint8_t>(outfit.lookType));
    // Look type 0 drops the addons byte along with the colours, even when the addons feature is
    // on; the mount below depends on its feature alone.
    if (outfit.lookType != 0) {
        u8(outfit.head).u8(outfit.body).u8(outfit.legs).u8(outfit.feet);
        if (features.addons)
            u8(outfit.addons);
    } else {
        u16(outfit.lookTypeEx);
    }
    if (features.mounts)
        u16(outfit.mount);
    return *this;
}

ServerMessageBuilder& ServerMessageBuilder::item(const Item& item)
{
    u16(item.id);
    u8(item.isVirtual ? 1 : 0);
    if (item.hasCount)
        u8(item.count);
    // A virtual item ends after its optional count. For the others the effect value is present
    // only behind a nonzero effect byte, while the label is written even when empty, as a zero
    // length.
    if (!item.isVirtual) {
        u16(item.uniqueId);
        u8(item.lockState);
        u8(item.effect);
        if (item.effect != 0)
            u32(item.effectValue);
        string(item.label);
    }
    return *this;
}

ServerMessageBuilder& ServerMessageBuilder::creature(const Creature& c, const WireFeatures& features)
{
    u16(c.marker);
    // A turn is complete after 8 bytes: marker, id, direction and passable. No feature adds to it.
    if (c.marker == 99) {
        u32(c.id).u8(c.direction).u8(c.passable);
        return *this;
    }
    // Only marker 97 carries a type and a name, and the id to remove goes before the creature's
    // own.
    if (c.marker == 97)
        u32(c.removeId).u32(c.id).u8(c.type).string(c.name);
    else
        u32(c.id);
    // The block flags are not derived from c.type, so the caller must set the one that fits the
    // creature's kind, or a reader loses its place in the bytes that follow.
    if (c.monsterBlock)
        u16(c.level).u8(c.hideLevel).u16(c.flags).u8(c.bossBarColor).string(c.monsterText).u8(c.difficulty);
    u8(c.health).u8(c.barrier).u32(c.unused).u8(c.direction);
    outfit(c.outfit, features);
    u8(c.lightIntensity).u8(c.lightColor).u16(c.speed);
    if (c.playerBlock)
        u8(c.skull).u8(c.shield).u8(c.pvpRank).u8(c.pvpRankFlag).u8(c.pvpRankType).u8(c.healthBarSkin).u8(c.rankedCrown);
    // The emblem needs both the feature and marker 97; the icon and square colour depend on their
    // features alone.
    if (features.emblems && c.marker == 97)
        u8(c.emblem);
    if (features.icons)
        u8(c.icon);
    if (features.squareColor)
        u8(c.squareColor);
    u8(c.passable).u8(c.progressBar);
    // The level label belongs to the player block but comes last, apart from the block's other
    // fields.
    if (c.playerBlock)
        string(c.levelLabel);
    return *this;
}

ServerMessageBuilder& ServerMessageBuilder::staticText(uint8_t color, const std::string& font, const std::string& text)
{
    return u16(96).u8(color).string(font).string(text);
}

ServerMessageBuilder& ServerMessageBuilder::mappedThing(int x, int y, int z, uint8_t stackPos)
{
    position(x, y, z);
    return u8(stackPos);
}

// 0xFFFF stands where mappedThing() writes x, which tells the two forms apart.
ServerMessageBuilder& ServerMessageBuilder::mappedCreature(uint32_t id) { return u16(0xFFFF).u32(id); }

// A skip of 3 gives 0xFF03, appended as 03 FF.
ServerMessageBuilder& ServerMessageBuilder::tileEnd(uint8_t skip) { return u16(static_cast<uint16_t>(0xFF00 | skip)); }

ServerMessageBuilder& ServerMessageBuilder::tiles(const std::vector<std::string>& tileThings)
{
    // The entries "A", empty, empty, "B" become A, a tile end with skip 2, B and a tile end with
    // skip 0. An empty entry at the front writes just its tile end. After a tile with 300 empty
    // ones behind it, 255 are skipped, the next gets a tile end of its own, and that one skips the
    // last 44.
    size_t i = 0;
    while (i < tileThings.size()) {
        m_bytes += tileThings[i];
        size_t empty = 0;
        while (i + 1 + empty < tileThings.size() && tileThings[i + 1 + empty].empty() && empty < 255)
            ++empty;
        tileEnd(static_cast<uint8_t>(empty));
        i += 1 + empty;
    }
    return *this;
}

std::vector<std::array<int, 3>> ServerMessageBuilder::floorOrder(int x, int y, int z, int width, int height, int offset)
{
    std::vector<std::array<int, 3>> order;
    for (int nx = 0; nx < width; ++nx)
        for (int ny = 0; ny < height; ++ny)
            order.push_back({ (x + nx + offset) & 0xFFFF, (y + ny + offset) & 0xFFFF, z });
    return order;
}

std::vector<std::array<int, 3>> ServerMessageBuilder::mapDescriptionOrder(int x, int y, int z, int width, int height)
{
    std::vector<int> floors;
    // Below ground the range stops at floor 15: z 8 visits 6 to 10, z 14 visits 12 to 15.
    if (z > 7) {
        for (int nz = z - 2; nz <= std::min(z + 2, 15); ++nz)
            floors.push_back(nz);
    } else {
        for (int nz = 7; nz >= 0; --nz)
            floors.push_back(nz);
    }
    std::vector<std::array<int, 3>> order;
    for (int nz : floors) {
        // The offset is positive for floors above z and negative below: from z 7, floor 5 is
        // shifted by 2; from z 10, floor 12 by -2.
        const auto floor = floorOrder(x, y, nz, width, height, z - nz);
        order.insert(order.end(), floor.begin(), floor.end());
    }
    return order;
}

std::string ServerMessageBuilder::itemBytes(const Item& item) { return ServerMessageBuilder().item(item).bytes(); }

std::string ServerMessageBuilder::creatureBytes(const Creature& creature, const WireFeatures& features)
{
    return ServerMessageBuilder().creature(creature, features).bytes();
}

} // namespace embr::test
