/*
 * Serializes thing records into a string of little-endian bytes. bytes() writes the signature and
 * the four counts, then appends recordBytes() for each stored record in the order added. The
 * Format given at construction decides whether groups carry a Z count and how wide sprite ids are.
 * Counts and records are kept apart, and nothing here checks that they agree.
 */
#include "ThingDataWriter.h"

namespace embr::test {

ThingDataWriter::ThingDataWriter(uint32_t signature)
    : ThingDataWriter(signature, Format())
{
}

ThingDataWriter::ThingDataWriter(uint32_t signature, Format format)
    : m_signature(signature)
    , m_format(format)
{
}

void ThingDataWriter::setCounts(uint16_t items, uint16_t creatures, uint16_t effects, uint16_t missiles)
{
    m_counts[0] = items;
    m_counts[1] = creatures;
    m_counts[2] = effects;
    m_counts[3] = missiles;
}

void ThingDataWriter::fillSimple(uint16_t items, uint16_t creatures, uint16_t effects, uint16_t missiles)
{
    setCounts(items, creatures, effects, missiles);
    // Item ids start at 100, so items = 102 gives 102 - 99 = 3 records. Below 100 there are none,
    // and the test keeps the subtraction from wrapping.
    size_t records = (items >= 100 ? items - 99u : 0u) + creatures + effects + missiles;
    m_records.assign(records, Record {});
}

std::string ThingDataWriter::u8(uint8_t value) { return std::string(1, static_cast<char>(value)); }

// Low byte first: 0x4A10 is written as 10 4A.
std::string ThingDataWriter::u16(uint16_t value) { return u8(value & 0xFF) + u8(value >> 8); }

std::string ThingDataWriter::u32(uint32_t value) { return u16(value & 0xFFFF) + u16(value >> 16); }

// The prefix has 16 bits, so it matches the text only up to 65535 bytes.
std::string ThingDataWriter::text(const std::string& value) { return u16(static_cast<uint16_t>(value.size())) + value; }

ThingDataWriter::Attribute ThingDataWriter::market(uint8_t rawId, uint16_t category, uint16_t tradeAs, uint16_t showAs,
    const std::string& name, uint16_t restrictVocation, uint16_t requiredLevel)
{
    return { rawId, u16(category) + u16(tradeAs) + u16(showAs) + text(name) + u16(restrictVocation) + u16(requiredLevel) };
}

std::string ThingDataWriter::bytes() const
{
    std::string out = u32(m_signature);
    for (uint16_t count : m_counts)
        out += u16(count);
    for (const Record& record : m_records)
        out += recordBytes(record);
    return out;
}

std::string ThingDataWriter::animatorBytes(const AnimatorRecord& animator)
{
    // The casts keep the bit pattern: a loopCount of -1 is written as FF FF FF FF.
    std::string out = u8(animator.async) + u32(static_cast<uint32_t>(animator.loopCount)) + u8(static_cast<uint8_t>(animator.startPhase));
    for (auto [minimum, maximum] : animator.durations)
        out += u32(minimum) + u32(maximum);
    return out;
}

std::string ThingDataWriter::recordBytes(const Record& record) const
{
    std::string out;
    for (const Attribute& attribute : record.attributes)
        out += u8(attribute.rawId) + attribute.payload;
    if (record.endByte)
        out += u8(255);
    if (record.groupCount)
        out += u8(*record.groupCount);
    for (const Group& group : record.groups) {
        if (record.groupCount)
            out += u8(group.type);
        out += u8(group.width) + u8(group.height);
        if (group.width > 1 || group.height > 1)
            out += u8(group.realSize);
        out += u8(group.layers) + u8(group.patternX) + u8(group.patternY);
        if (m_format.patternZ)
            out += u8(group.patternZ);
        out += u8(group.phases);
        if (group.animator)
            out += animatorBytes(*group.animator);
        std::vector<uint32_t> sprites = group.sprites;
        // A 2 x 2 group with the other counts at 1 gets ids 1 to 4.
        if (sprites.empty()) {
            for (uint64_t i = 0; i < group.spriteCount(); ++i)
                sprites.push_back(static_cast<uint32_t>(i + 1));
        }
        // spritesWritten can shorten or stretch the list: with four ids, 2 writes the first two,
        // and 6 writes all four followed by two zeros.
        size_t written = group.spritesWritten.value_or(sprites.size());
        for (size_t i = 0; i < written; ++i) {
            uint32_t id = i < sprites.size() ? sprites[i] : 0;
            out += m_format.u32Sprites ? u32(id) : u16(static_cast<uint16_t>(id));
        }
    }
    return out;
}

} // namespace embr::test
