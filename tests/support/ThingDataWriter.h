#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace embr::test {

// Builds the bytes of a thing data file (before enciphering) as the format lays them out: the
// signature and the four counts, then the records. It writes what it is given: which fields a
// record carries (pattern Z, wide sprite ids, the group count, an animator) is for the test to
// match with the client version and features it sets.
class ThingDataWriter {
public:
    struct Format {
        // Client versions from 755 on carry a Z pattern count.
        bool patternZ = true;
        // Game feature 18: u32 sprite ids in place of u16.
        bool u32Sprites = false;
    };

    struct AnimatorRecord {
        uint8_t async = 0;
        int32_t loopCount = 0;
        int8_t startPhase = 0;
        // Minimum and maximum per phase.
        std::vector<std::pair<uint32_t, uint32_t>> durations;
    };

    struct Group {
        uint8_t type = 0;
        uint8_t width = 1;
        uint8_t height = 1;
        // Written only for groups larger than one tile, as the format has it.
        uint8_t realSize = 64;
        uint8_t layers = 1;
        uint8_t patternX = 1;
        uint8_t patternY = 1;
        // Without the Z pattern field (Format::patternZ false) leave it 1.
        uint8_t patternZ = 1;
        uint8_t phases = 1;
        std::optional<AnimatorRecord> animator;
        // Empty: ids 1, 2, 3 ... as many as the counts ask for.
        std::vector<uint32_t> sprites;
        // Written in place of the sprites' count when set: a group whose ids end early.
        std::optional<size_t> spritesWritten;

        uint64_t spriteCount() const { return uint64_t(width) * height * layers * patternX * patternY * patternZ * phases; }
    };

    struct Attribute {
        uint8_t rawId;
        std::string payload;
    };

    struct Record {
        std::vector<Attribute> attributes;
        // The end byte 255 after the attributes; false leaves the list open.
        bool endByte = true;
        // Written before the groups when set (creatures with game feature 71); each group then
        // starts with its type.
        std::optional<uint8_t> groupCount;
        std::vector<Group> groups { Group {} };
    };

    explicit ThingDataWriter(uint32_t signature = 0x4A10);
    ThingDataWriter(uint32_t signature, Format format);

    // The counts are the highest ids; the header states them whatever records are added.
    void setCounts(uint16_t items, uint16_t creatures, uint16_t effects, uint16_t missiles);
    void addRecord(const Record& record) { m_records.push_back(record); }
    // A record added before, in file order from 0, to change in place.
    Record& record(size_t index) { return m_records.at(index); }
    // Sets the counts and adds the simplest record (no attributes, one 1 x 1 group of one
    // sprite) for every id they cover, items from 100.
    void fillSimple(uint16_t items, uint16_t creatures, uint16_t effects, uint16_t missiles);

    std::string bytes() const;
    std::string recordBytes(const Record& record) const;
    static std::string animatorBytes(const AnimatorRecord& animator);

    static std::string u8(uint8_t value);
    static std::string u16(uint16_t value);
    static std::string u32(uint32_t value);
    static std::string text(const std::string& value);

    static Attribute flag(uint8_t rawId) { return { rawId, {} }; }
    static Attribute withU16(uint8_t rawId, uint16_t value) { return { rawId, u16(value) }; }
    static Attribute withTwoU16(uint8_t rawId, uint16_t first, uint16_t second) { return { rawId, u16(first) + u16(second) }; }
    static Attribute market(uint8_t rawId, uint16_t category, uint16_t tradeAs, uint16_t showAs, const std::string& name,
        uint16_t restrictVocation, uint16_t requiredLevel);

private:
    uint32_t m_signature;
    Format m_format;
    uint16_t m_counts[4] = { 99, 0, 0, 0 };
    std::vector<Record> m_records;
};

} // namespace embr::test
