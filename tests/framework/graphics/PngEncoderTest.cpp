/*
 * Checks savePng by encoding generated RGBA pictures into memory and taking the resulting file
 * apart. A pattern function fills the pixels and encode turns them into file bytes. Those bytes go
 * to two decoders for a round trip, or through pngChunks and idatStream to expose the chunk
 * sequence and the zlib stream. Noise serves as data that barely shrinks, the gradient as data
 * that row filters help.
 */
#include "framework/graphics/PngEncoder.h"

#include "framework/graphics/ApngDecoder.h"
#include "framework/graphics/LibpngReader.h"
#include "framework/graphics/PngFixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <sstream>

using namespace embr::test;

namespace {

using Pattern = std::function<void(uint32_t x, uint32_t y, uint8_t* rgba)>;

// Widening to size_t before multiplying keeps the size and offsets from wrapping in 32 bits. At
// width 3, pixel (1, 1) starts at byte (1 * 3 + 1) * 4 = 16.
std::vector<uint8_t> picture(uint32_t width, uint32_t height, const Pattern& pattern)
{
    std::vector<uint8_t> px(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pattern(x, y, &px[(size_t(y) * width + x) * 4]);
    return px;
}

// Mixes the coordinates with wrapping unsigned arithmetic, so the bytes look random yet are the
// same on each run.
void noise(uint32_t x, uint32_t y, uint8_t* p)
{
    uint32_t v = (x * 2654435761u) ^ (y * 40503u + 0x9e3779b9u);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    for (int c = 0; c < 4; ++c)
        p[c] = uint8_t(v >> (c * 8));
}

// Neighbours differ by a constant modulo 256: 3, 7, 0, 0 to the right and 5, 0, 11, 0 downwards. A
// filtered row is therefore mostly one repeated group of bytes.
void gradient(uint32_t x, uint32_t y, uint8_t* p)
{
    p[0] = uint8_t(x * 3 + y * 5);
    p[1] = uint8_t(x * 7);
    p[2] = uint8_t(y * 11);
    p[3] = 255;
}

std::string encode(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels)
{
    std::ostringstream out;
    EXPECT_TRUE(savePng(out, width, height, pixels.data()));
    return out.str();
}

// The zlib stream may be cut at any byte between IDAT chunks, so they are joined in file order
// before inflating.
std::string idatStream(const std::string& file)
{
    std::string z;
    for (const PngChunk& c : pngChunks(file))
        if (c.type == "IDAT")
            z += c.data;
    return z;
}

std::string inflateAll(const std::string& z, size_t size)
{
    std::string out(size, '\0');
    uLongf length = uLongf(size);
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(z.data()), uLong(z.size())), Z_OK);
    EXPECT_EQ(length, size);
    return out;
}

} // namespace

TEST(PngEncoder, LibpngAndOurDecoderReadBackTheSamePixels)
{
    struct Case {
        uint32_t width, height;
        Pattern pattern;
    };
    const Case cases[] = { { 1, 1, noise }, { 3, 2, noise }, { 37, 19, noise }, { 300, 200, gradient }, { 256, 256, noise } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<uint8_t> pixels = picture(c.width, c.height, c.pattern);
        std::string file = encode(c.width, c.height, pixels);

        LibpngImage libpng = readWithLibpng(file);
        ASSERT_TRUE(libpng.ok) << libpng.error;
        EXPECT_EQ(libpng.width, c.width);
        EXPECT_EQ(libpng.height, c.height);
        EXPECT_TRUE(libpng.rgba == pixels);

        ApngData ours;
        ASSERT_EQ(loadApng(reinterpret_cast<const uint8_t*>(file.data()), file.size(), ours), 0);
        EXPECT_TRUE(ours.canvases == pixels);
    }
}

TEST(PngEncoder, ChunkLayout)
{
    // Noise does not compress, so the image data needs several IDAT chunks.
    std::string file = encode(256, 256, picture(256, 256, noise));
    std::vector<PngChunk> chunks = pngChunks(file);
    // IHDR, at least three IDAT and IEND. The raw data is 256 * 1025 = 262400 bytes, a little over
    // eight chunks of 32768.
    ASSERT_GE(chunks.size(), 5u);
    EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.front().data, be32(256) + be32(256) + std::string("\x08\x06\x00\x00\x00", 5));
    EXPECT_EQ(chunks.back().type, "IEND");
    EXPECT_TRUE(chunks.back().data.empty());
    for (size_t i = 1; i + 1 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].type, "IDAT");
        if (i + 2 < chunks.size())
            EXPECT_EQ(chunks[i].data.size(), 32768u);
        else
            EXPECT_LE(chunks[i].data.size(), 32768u);
    }
}

// The window is the smallest power of two, from 256 up to 32768, that holds the inflated data:
// 1040 bytes pass 1024 and need 2048, while 40100 stop at the upper limit.
TEST(PngEncoder, ZlibWindowIsTightenedToTheImage)
{
    struct Case {
        uint32_t width, height;
        int windowBytes;
    };
    // The inflated size is height x (4 x width + 1): 5, 410, 1040 and 40100 bytes.
    const Case cases[] = { { 1, 1, 256 }, { 10, 10, 512 }, { 16, 16, 2048 }, { 100, 100, 32768 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string z = idatStream(encode(c.width, c.height, picture(c.width, c.height, noise)));
        ASSERT_GE(z.size(), 2u);
        uint8_t cmf = uint8_t(z[0]), flg = uint8_t(z[1]);
        EXPECT_EQ(cmf & 0x0f, 8);
        // The high nibble holds the window's base-two logarithm less 8, so 1 means 512 bytes.
        EXPECT_EQ(1 << ((cmf >> 4) + 8), c.windowBytes);
        EXPECT_EQ((cmf * 256 + flg) % 31, 0);
        EXPECT_EQ(flg >> 6, 3) << "level 9 is declared as the maximum compression";
        EXPECT_EQ(flg & 0x20, 0);
    }
}

TEST(PngEncoder, FilteredRowsAreChosenWhenTheyCompressBetter)
{
    const uint32_t w = 256, h = 64;
    std::vector<uint8_t> pixels = picture(w, h, gradient);
    std::string z = idatStream(encode(w, h, pixels));
    std::string rows = inflateAll(z, size_t(h) * (w * 4 + 1));
    // The first row may only use None or Sub; on a horizontal ramp Sub wins.
    EXPECT_EQ(rows[0], 1);
    size_t filteredRows = 0;
    for (uint32_t y = 0; y < h; ++y) {
        // A row takes 1025 bytes here, so the filter byte of row 2 is at 2050.
        uint8_t filter = uint8_t(rows[size_t(y) * (w * 4 + 1)]);
        EXPECT_LE(filter, 4);
        filteredRows += filter != 0;
    }
    EXPECT_EQ(filteredRows, h);

    // The same pixels at the same level with filter None throughout, so the difference in size
    // comes from the filters.
    std::string unfiltered = zlibCompress(rgbaScanlines(w, h, pixels.data()), 9);
    EXPECT_LT(z.size(), unfiltered.size());
}

TEST(PngEncoder, AFailedStreamReportsFailure)
{
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    std::vector<uint8_t> px(4, 1);
    EXPECT_FALSE(savePng(out, 1, 1, px.data()));
}
