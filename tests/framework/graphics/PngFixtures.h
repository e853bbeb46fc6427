#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace embr::test {

std::string be16(uint16_t value);
std::string be32(uint32_t value);
std::string zlibCompress(const std::string& raw, int level = 6);
// Prefixes every row with the filter byte, giving the bytes an IDAT stream inflates to.
std::string scanlines(const std::vector<std::string>& rows, uint8_t filter = 0);
// Rows of width x 4 bytes from a pixel array, unfiltered.
std::string rgbaScanlines(uint32_t width, uint32_t height, const uint8_t* pixels);

// Writes PNG and APNG files chunk by chunk, with correct CRCs, so that tests can state the
// exact bytes a decoder sees. fcTL and fdAT get consecutive sequence numbers.
class PngBuilder {
public:
    PngBuilder& header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace = 0);
    PngBuilder& chunk(const std::string& type, const std::string& data);
    PngBuilder& idat(const std::string& scanlineBytes);
    PngBuilder& actl(uint32_t frames, uint32_t plays = 0);
    PngBuilder& fctl(
        uint32_t width, uint32_t height, uint32_t x, uint32_t y, uint16_t delayNum, uint16_t delayDen, uint8_t dispose, uint8_t blend);
    PngBuilder& fdat(const std::string& scanlineBytes);
    PngBuilder& iend();
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes = std::string("\x89PNG\r\n\x1a\n", 8);
    uint32_t m_sequence = 0;
};

// One chunk in file order, as a test reads back what an encoder wrote.
struct PngChunk {
    std::string type;
    std::string data;
};
std::vector<PngChunk> pngChunks(const std::string& file);

} // namespace embr::test
