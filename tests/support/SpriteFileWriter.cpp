/*
 * Collects sprite entries and lays them out as one byte string on request. The add methods append
 * to m_entries and return its new size, which is the id just given. Positions are worked out only
 * in bytes(), which changes nothing in the writer, so it can be called again after further adds.
 */
#include "support/SpriteFileWriter.h"

namespace embr::test {

namespace {

    // Keeps the low 16 bits only, so a declared count of 65537 is written as 1 in a file with a
    // u16 count.
    void putU16(std::string& out, uint32_t v)
    {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    }

    void putU32(std::string& out, uint32_t v)
    {
        putU16(out, v & 0xFFFF);
        putU16(out, v >> 16);
    }

    // The explicit length keeps the zero byte in the middle, where a plain C string would end.
    const std::string kColourKey("\xFF\x00\xFF", 3);

}

SpriteFileWriter::SpriteFileWriter(uint32_t signature, bool u32Count, int channels)
    : m_signature(signature)
    , m_u32Count(u32Count)
    , m_channels(channels)
{
}

std::string SpriteFileWriter::runBytes(const std::vector<SpriteRun>& runs) const
{
    std::string out;
    for (const SpriteRun& run : runs) {
        putU16(out, run.transparent);
        // A claimed count changes this field alone; the pixels the run really has are still all
        // written below.
        putU16(out, run.claimedPixels.value_or(static_cast<uint16_t>(run.pixels.size())));
        for (const SpriteRun::Pixel& p : run.pixels) {
            out += static_cast<char>(p.r);
            out += static_cast<char>(p.g);
            out += static_cast<char>(p.b);
            if (m_channels == 4)
                out += static_cast<char>(p.a);
        }
    }
    return out;
}

int SpriteFileWriter::addSprite(const std::vector<SpriteRun>& runs)
{
    const std::string data = runBytes(runs);
    // The size field is a u16, so it matches the runs only up to 65535 bytes of them.
    return addSprite(runs, static_cast<uint16_t>(data.size()));
}

int SpriteFileWriter::addSprite(const std::vector<SpriteRun>& runs, uint16_t dataSize)
{
    std::string entry = kColourKey;
    putU16(entry, dataSize);
    return addRawEntry(entry + runBytes(runs));
}

int SpriteFileWriter::addEmpty()
{
    m_entries.push_back({ Entry::Empty, {}, 0 });
    return static_cast<int>(m_entries.size());
}

int SpriteFileWriter::addPointer(uint32_t position)
{
    m_entries.push_back({ Entry::Pointer, {}, position });
    return static_cast<int>(m_entries.size());
}

int SpriteFileWriter::addRawEntry(const std::string& bytes)
{
    m_entries.push_back({ Entry::Bytes, bytes, 0 });
    return static_cast<int>(m_entries.size());
}

std::string SpriteFileWriter::bytes() const
{
    std::string out;
    putU32(out, m_signature);
    const uint32_t count = m_declaredCount.value_or(static_cast<uint32_t>(m_entries.size()));
    if (m_u32Count)
        putU32(out, count);
    else
        putU16(out, count);

    // Entries start behind the header and a table of 4 bytes per added id, whatever count is
    // declared: with a u32 count and 3 ids, at 8 + 12 = 20.
    uint32_t position = headerSize() + static_cast<uint32_t>(m_entries.size()) * 4;
    std::string entries;
    for (const Entry& entry : m_entries) {
        switch (entry.kind) {
        // Empty and pointer entries fill a table slot but add no content, so the position stays
        // put for the next entry that has bytes.
        case Entry::Empty:
            putU32(out, 0);
            break;
        case Entry::Pointer:
            putU32(out, entry.position);
            break;
        case Entry::Bytes:
            putU32(out, position);
            entries += entry.bytes;
            position += static_cast<uint32_t>(entry.bytes.size());
            break;
        }
    }
    return out + entries;
}

} // namespace embr::test
