/*
 * Builds PNG and APNG files in memory and splits such files back into chunks. The builder's
 * methods funnel into chunk, which appends to one byte string and returns the builder, so calls
 * chain in the order the chunks should appear. Nothing checks that order, which lets a test write
 * malformed files too.
 */
#include "framework/graphics/PngFixtures.h"

#include <zlib.h>

#include <stdexcept>

namespace embr::test {

std::string be16(uint16_t value) { return { char(value >> 8), char(value) }; }
std::string be32(uint32_t value) { return { char(value >> 24), char(value >> 16), char(value >> 8), char(value) }; }

// compress2 takes the buffer's capacity in size and leaves the compressed length there, so the
// string is first made large enough for the worst case and then cut down.
std::string zlibCompress(const std::string& raw, int level)
{
    uLongf size = compressBound(uLong(raw.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), level)
        != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

std::string scanlines(const std::vector<std::string>& rows, uint8_t filter)
{
    std::string out;
    for (const std::string& row : rows)
        out += char(filter) + row;
    return out;
}

std::string rgbaScanlines(uint32_t width, uint32_t height, const uint8_t* pixels)
{
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < height; ++y)
        rows.emplace_back(reinterpret_cast<const char*>(pixels) + size_t(y) * width * 4, size_t(width) * 4);
    return scanlines(rows);
}

PngBuilder& PngBuilder::header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace)
{
    return chunk("IHDR", be32(width) + be32(height) + char(depth) + char(colorType) + '\0' + '\0' + char(interlace));
}

// The CRC covers the type and the data but not the length, which is why those two are joined
// first.
PngBuilder& PngBuilder::chunk(const std::string& type, const std::string& data)
{
    std::string body = type + data;
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    m_bytes += be32(uint32_t(data.size())) + body + be32(uint32_t(crc));
    return *this;
}

PngBuilder& PngBuilder::idat(const std::string& scanlineBytes) { return chunk("IDAT", zlibCompress(scanlineBytes)); }

PngBuilder& PngBuilder::actl(uint32_t frames, uint32_t plays) { return chunk("acTL", be32(frames) + be32(plays)); }

PngBuilder& PngBuilder::fctl(
    uint32_t width, uint32_t height, uint32_t x, uint32_t y, uint16_t delayNum, uint16_t delayDen, uint8_t dispose, uint8_t blend)
{
    // Shares m_sequence with fdat, so the numbers follow the order of the calls: fctl, fctl, fdat
    // gives 0, 1, 2.
    return chunk("fcTL",
        be32(m_sequence++) + be32(width) + be32(height) + be32(x) + be32(y) + be16(delayNum) + be16(delayDen) + char(dispose)
            + char(blend));
}

PngBuilder& PngBuilder::fdat(const std::string& scanlineBytes) { return chunk("fdAT", be32(m_sequence++) + zlibCompress(scanlineBytes)); }

PngBuilder& PngBuilder::iend() { return chunk("IEND", ""); }

// Starts after the 8-byte signature, which is not checked, and neither are the CRCs. A chunk costs
// 12 bytes besides its data: length, type and CRC.
std::vector<PngChunk> pngChunks(const std::string& file)
{
    std::vector<PngChunk> chunks;
    size_t pos = 8;
    while (pos + 12 <= file.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(file.data() + pos);
        uint32_t length = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        // A chunk that claims more data than is left ends the walk, keeping those before it. The
        // loop condition keeps the subtraction from going below zero.
        if (length > file.size() - pos - 12)
            break;
        chunks.push_back({ file.substr(pos + 4, 4), file.substr(pos + 8, length) });
        pos += 12 + size_t(length);
    }
    return chunks;
}

} // namespace embr::test
