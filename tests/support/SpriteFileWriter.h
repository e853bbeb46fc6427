#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace embr::test {

// One run of a sprite entry: transparent pixels skipped, then coloured pixels (R, G, B, A; the
// alpha byte is written only for 4-channel files).
struct SpriteRun {
    struct Pixel {
        Pixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
            : r(r)
            , g(g)
            , b(b)
            , a(a)
        {
        }
        uint8_t r, g, b, a;
    };

    // claimedPixels is written as the coloured count in place of pixels.size() when set: a run
    // that claims more (or fewer) pixels than follow it.
    SpriteRun(uint16_t transparent, std::vector<Pixel> pixels, std::optional<uint16_t> claimedPixels = {})
        : transparent(transparent)
        , pixels(std::move(pixels))
        , claimedPixels(claimedPixels)
    {
    }

    uint16_t transparent;
    std::vector<Pixel> pixels;
    std::optional<uint16_t> claimedPixels;
};

// Builds the bytes of a sprite file (before enciphering): signature, a u16 or u32 count, one u32
// entry position per id, then the entries in id order, each a 3-byte colour key, a u16 size of
// its runs and the runs.
class SpriteFileWriter {
public:
    SpriteFileWriter(uint32_t signature, bool u32Count, int channels);

    // Each add names the next id, from 1.
    int addSprite(const std::vector<SpriteRun>& runs);
    // With a size field other than the runs' own length.
    int addSprite(const std::vector<SpriteRun>& runs, uint16_t dataSize);
    // A table entry of 0.
    int addEmpty();
    // A table entry pointing at the given position of the content, whatever lies there.
    int addPointer(uint32_t position);
    // An entry of these bytes exactly, colour key and size included.
    int addRawEntry(const std::string& bytes);
    // The count the header states, in place of the number of ids added.
    void setDeclaredCount(uint32_t count) { m_declaredCount = count; }

    std::string bytes() const;
    // The runs' bytes alone, as an entry's size counts them.
    std::string runBytes(const std::vector<SpriteRun>& runs) const;
    // The header size: where the table starts.
    uint32_t headerSize() const { return m_u32Count ? 8 : 6; }

private:
    struct Entry {
        enum Kind { Bytes, Empty, Pointer } kind = Bytes;
        std::string bytes;
        uint32_t position = 0;
    };

    uint32_t m_signature;
    bool m_u32Count;
    int m_channels;
    std::optional<uint32_t> m_declaredCount;
    std::vector<Entry> m_entries;
};

} // namespace embr::test
