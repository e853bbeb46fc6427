/*
 * Checks the PNG and APNG decoder against three sources of truth: libpng's pixels for real image
 * files, hand-worked values for tiny files put together by PngBuilder, and the source pictures of
 * animations made by the external program apngasm. Nearly all tests go through decode(), which
 * keeps the result code, the decoded data and the error text together, and then look at single
 * pixels or whole canvases. Canvas 0 is kept for a default image outside the animation, and the
 * animation's frames follow from canvas 1. A refused file must give -1 and a reason.
 */
#include "framework/graphics/ApngDecoder.h"

#include "framework/graphics/LibpngReader.h"
#include "framework/graphics/PngEncoder.h"
#include "framework/graphics/PngFixtures.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

using namespace embr::test;
namespace fs = std::filesystem;

// POSIX leaves this declaration to the program. run() hands it to posix_spawnp so that the child
// gets the same environment as the test.
extern char** environ;

namespace {

const fs::path kTestData = EMBR_PNG_TESTDATA_DIR;

// Outcome of one decode. The result starts at -1, the decoder's code for a refusal, so only a real
// success can turn it into 0.
struct Decoded {
    int result = -1;
    ApngData data;
    std::string error;
};

// The length comes from the string and not from a terminator, since PNG bytes contain zeros. The
// error text is carried along so that a failed assertion on the result can print the reason.
Decoded decode(const std::string& bytes)
{
    Decoded d;
    d.result = loadApng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), d.data, &d.error);
    return d;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string instead of an error, which the decoder then sees as its input.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A directory iterator gives its entries in no fixed order, so the sort makes the files run in the
// same order each time. Subdirectories are not entered, and files without the .png extension are
// passed over.
std::vector<fs::path> pngFiles(const std::string& subdir)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kTestData / subdir))
        if (entry.path().extension() == ".png")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

using Rgba = std::array<uint8_t, 4>;

// The interlace method byte of IHDR; the PngSuite names do not always tell.
bool interlaced(const std::string& file) { return file.size() > 28 && file[28] != 0; }

// Canvases hold RGBA rows without padding, four bytes a pixel: in an image 2 wide, pixel (1, 1)
// starts at byte (1 * 2 + 1) * 4 = 12. The product is taken in size_t so that it cannot wrap at 32
// bits. No bounds are checked here, so callers first assert that the decode succeeded.
Rgba pixelOf(const ApngData& data, size_t canvas, uint32_t x, uint32_t y)
{
    const uint8_t* p = data.canvas(canvas) + (size_t(y) * data.width + x) * 4;
    return { p[0], p[1], p[2], p[3] };
}

// Packs pixels into the raw bytes of an 8-bit RGBA row, still without the filter byte that starts
// each stored row. scanlines() takes such rows.
std::string rgba(std::initializer_list<Rgba> pixels)
{
    std::string row;
    for (const Rgba& p : pixels)
        row.append(reinterpret_cast<const char*>(p.data()), 4);
    return row;
}

// A fatal failure in SetUp() keeps the test body from running. Without the directory each of these
// tests therefore fails with the message below, and none goes on to look for files.
class RealImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::is_directory(kTestData / "pngsuite"))
            << "the PNG test images are missing: expected them in " << kTestData << " (the shared testdata beside the source tree)";
    }
};

} // namespace

// Every non-interlaced PngSuite image gives exactly libpng's RGBA: every colour type and bit
// depth, palettes, tRNS keys and all five row filters.
TEST_F(RealImages, PngSuiteMatchesLibpng)
{
    int compared = 0;
    for (const fs::path& path : pngFiles("pngsuite")) {
        std::string bytes = readFile(path);
        // The interlace byte sits at offset 28: 8 bytes of signature, 8 of chunk length and type,
        // then 12 bytes of IHDR fields before it. A file too short to have one counts as not
        // interlaced and goes on to the decoder.
        if (interlaced(bytes))
            continue;
        SCOPED_TRACE(path.filename().string());
        LibpngImage expected = readWithLibpng(bytes);
        ASSERT_TRUE(expected.ok) << expected.error;
        Decoded d = decode(bytes);
        ASSERT_EQ(d.result, 0) << d.error;
        EXPECT_EQ(d.data.width, expected.width);
        EXPECT_EQ(d.data.height, expected.height);
        EXPECT_EQ(d.data.frameCount, 1u);
        EXPECT_EQ(d.data.firstFrame, 0u);
        // A still image takes exactly one canvas. The sizes are asserted first, so a wrong number
        // of canvases is told apart from wrong pixels.
        ASSERT_EQ(d.data.canvases.size(), expected.rgba.size());
        EXPECT_TRUE(d.data.canvases == expected.rgba);
        ++compared;
    }
    // Guards against a loop that passes because it compared nothing, for example when files are
    // gone or the interlace test skips them all. The counters in the other tests over files do the
    // same.
    EXPECT_GE(compared, 33);
}

TEST_F(RealImages, InterlacedImagesAreRefused)
{
    int refused = 0;
    for (const fs::path& path : pngFiles("pngsuite")) {
        std::string bytes = readFile(path);
        if (!interlaced(bytes))
            continue;
        SCOPED_TRACE(path.filename().string());
        Decoded d = decode(bytes);
        EXPECT_EQ(d.result, -1);
        EXPECT_EQ(d.error, "interlaced images are not supported");
        // A refusal must not leave a partly filled canvas behind for a caller to use.
        EXPECT_TRUE(d.data.canvases.empty());
        ++refused;
    }
    EXPECT_GE(refused, 27);
}

// Damaged and hostile files are refused with a reason; a file whose damage lies only where
// the decoder does not look (CRCs, empty ancillary chunks) decodes to libpng's pixels.
TEST_F(RealImages, CrashersAreRefusedOrSurvived)
{
    // The exceptions are listed by name, so a file added to the directory is expected to be
    // refused until it is entered here.
    const std::vector<std::string> decodable = { "badcrc.png", "empty_ancillary_chunks.png" };
    int files = 0;
    for (const fs::path& path : pngFiles("crashers")) {
        std::string name = path.filename().string();
        SCOPED_TRACE(name);
        std::string bytes = readFile(path);
        Decoded d = decode(bytes);
        ++files;
        if (std::find(decodable.begin(), decodable.end(), name) == decodable.end()) {
            EXPECT_EQ(d.result, -1);
            EXPECT_FALSE(d.error.empty());
            continue;
        }
        ASSERT_EQ(d.result, 0) << d.error;
        LibpngImage expected = readWithLibpng(bytes, true);
        ASSERT_TRUE(expected.ok) << expected.error;
        EXPECT_TRUE(d.data.canvases == expected.rgba);
    }
    EXPECT_GE(files, 20);

    // Two refusals are pinned to their exact reason. The first text ends in zlib's own message for
    // a checksum mismatch, which shows that the checksum of the compressed data is honoured
    // although chunk CRCs are not.
    Decoded adler = decode(readFile(kTestData / "crashers/badadler.png"));
    EXPECT_EQ(adler.error, "bad image data: incorrect data check");
    // The chunk claims 0x3fffffff bytes, which is 1073741823. The message must repeat the claimed
    // length, so it has to be refused for its length and not for what the data holds.
    Decoded huge = decode(readFile(kTestData / "crashers/huge_IDAT.png"));
    EXPECT_EQ(huge.error, "chunk of 1073741823 bytes runs past the end of the file");
}

TEST_F(RealImages, BrokenPalettesAreRefused)
{
    int files = 0;
    for (const fs::path& path : pngFiles("badpal")) {
        SCOPED_TRACE(path.filename().string());
        Decoded d = decode(readFile(path));
        EXPECT_EQ(d.result, -1);
        // Only the fixed middle of the message is matched, since the index and the palette size
        // differ from file to file.
        EXPECT_NE(d.error.find("outside a palette of"), std::string::npos) << d.error;
        ++files;
    }
    EXPECT_GE(files, 9);
}

TEST(ApngDecoder, GreyscaleOfOneBitWithAndWithoutKey)
{
    // 0b10100000: white, black, white, black.
    std::string plain = PngBuilder().header(4, 1, 1, 0).idat(scanlines({ "\xa0" })).iend().bytes();
    Decoded d = decode(plain);
    ASSERT_EQ(d.result, 0) << d.error;
    EXPECT_EQ(pixelOf(d.data, 0, 0, 0), (Rgba { 255, 255, 255, 255 }));
    EXPECT_EQ(pixelOf(d.data, 0, 1, 0), (Rgba { 0, 0, 0, 255 }));

    // The key is compared with the raw sample and not with the scaled grey: it is 1, while the
    // white pixel it matches comes out as 255. Only the alpha of a matching pixel drops to 0, and
    // its colour stays.
    std::string keyed = PngBuilder().header(4, 1, 1, 0).chunk("tRNS", be16(1)).idat(scanlines({ "\xa0" })).iend().bytes();
    d = decode(keyed);
    ASSERT_EQ(d.result, 0) << d.error;
    EXPECT_EQ(pixelOf(d.data, 0, 0, 0), (Rgba { 255, 255, 255, 0 }));
    EXPECT_EQ(pixelOf(d.data, 0, 1, 0), (Rgba { 0, 0, 0, 255 }));
}

TEST(ApngDecoder, SamplesBelowEightBitsAreScaled)
{
    // Grey 2-bit samples 0..3 and 4-bit samples 0, 5, 10, 15.
    Decoded two = decode(PngBuilder().header(4, 1, 2, 0).idat(scanlines({ "\x1b" })).iend().bytes());
    ASSERT_EQ(two.result, 0) << two.error;
    // 0x1b is 00 01 10 11 in binary, so the samples are 0, 1, 2, 3. Scaling by 255 / 3 = 85 gives
    // 0, 85, 170, 255, which takes the highest sample to full white.
    for (uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ(pixelOf(two.data, 0, x, 0)[0], x * 85);
    Decoded four = decode(PngBuilder().header(4, 1, 4, 0).idat(scanlines({ "\x05\xaf" })).iend().bytes());
    ASSERT_EQ(four.result, 0) << four.error;
    // With four bits the factor is 255 / 15 = 17: sample 5 becomes 85 and sample 15 becomes 255.
    // Pixels 1 and 3 are the low halves of their bytes, so this also checks that the high half is
    // read first.
    EXPECT_EQ(pixelOf(four.data, 0, 1, 0), (Rgba { 85, 85, 85, 255 }));
    EXPECT_EQ(pixelOf(four.data, 0, 3, 0), (Rgba { 255, 255, 255, 255 }));
}

TEST(ApngDecoder, SixteenBitSamplesKeepTheirHighByteAndMatchKeysOnAllSixteen)
{
    // Two RGB pixels of six bytes each, with red 0x1234 and 0x1235. Both come down to 0x12, so a
    // key compared after the reduction to eight bits would wrongly make the second pixel
    // transparent too.
    std::string row = std::string("\x12\x34\x56\x78\x9a\xbc", 6) + std::string("\x12\x35\x56\x78\x9a\xbc", 6);
    // The key equals the first pixel; the second differs only in a low byte and stays opaque.
    std::string key = be16(0x1234) + be16(0x5678) + be16(0x9abc);
    Decoded d = decode(PngBuilder().header(2, 1, 16, 2).chunk("tRNS", key).idat(scanlines({ row })).iend().bytes());
    ASSERT_EQ(d.result, 0) << d.error;
    EXPECT_EQ(pixelOf(d.data, 0, 0, 0), (Rgba { 0x12, 0x56, 0x9a, 0 }));
    EXPECT_EQ(pixelOf(d.data, 0, 1, 0), (Rgba { 0x12, 0x56, 0x9a, 255 }));
}

TEST(ApngDecoder, PaletteWithTransparency)
{
    std::string palette = std::string("\x10\x20\x30\x40\x50\x60", 6);
    // The tRNS chunk has one entry for two colours: colour 0 gets alpha 0, and colour 1, which has
    // no entry, stays opaque. The index row begins with a zero byte and so needs its explicit
    // length; a plain literal would end there and give an empty row.
    Decoded d = decode(PngBuilder()
                           .header(2, 1, 8, 3)
                           .chunk("PLTE", palette)
                           .chunk("tRNS", std::string(1, '\0'))
                           .idat(scanlines({ std::string("\x00\x01", 2) }))
                           .iend()
                           .bytes());
    ASSERT_EQ(d.result, 0) << d.error;
    EXPECT_EQ(pixelOf(d.data, 0, 0, 0), (Rgba { 0x10, 0x20, 0x30, 0 }));
    EXPECT_EQ(pixelOf(d.data, 0, 1, 0), (Rgba { 0x40, 0x50, 0x60, 255 }));

    // An index past the two entries names no colour of the file: the file is refused.
    d = decode(PngBuilder()
                   .header(3, 1, 8, 3)
                   .chunk("PLTE", palette)
                   .chunk("tRNS", std::string(1, '\0'))
                   .idat(scanlines({ std::string("\x00\x01\x02", 3) }))
                   .iend()
                   .bytes());
    EXPECT_EQ(d.result, -1);
    EXPECT_EQ(d.error, "palette index 2 outside a palette of 2 entries");
}

TEST(ApngDecoder, UnknownFilterBytesLeaveTheRowAsStored)
{
    std::string row = rgba({ { 1, 2, 3, 4 }, { 5, 6, 7, 8 } });
    // The 7 is the filter byte put before the row. PNG defines filters 0 to 4, so the decoder must
    // neither refuse the row nor change its bytes.
    Decoded d = decode(PngBuilder().header(2, 1, 8, 6).idat(scanlines({ row }, 7)).iend().bytes());
    ASSERT_EQ(d.result, 0) << d.error;
    EXPECT_EQ(std::string(d.data.canvases.begin(), d.data.canvases.end()), row);
}

TEST(ApngDecoder, MalformedFilesAreRefused)
{
    // One good RGBA pixel with its filter byte, five bytes in all. The cases share it, so each
    // refusal comes from the header or chunk changed around it. idat() takes it uncompressed,
    // whereas a chunk written by name needs the compressed form.
    const std::string pixel = scanlines({ rgba({ { 9, 9, 9, 255 } }) });
    const std::string compressed = zlibCompress(pixel);
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    // The sizes matter. 20000 x 20000 has sides below the refused 32769, but its RGBA canvas would
    // take 1.6 billion bytes. A 2 x 2 image needs 2 * (1 + 8) = 18 bytes and gets five, so its
    // data ends early. A 4000 x 4000 image needs 64,004,000 bytes, which a few compressed bytes
    // can never give, as deflate expands by little more than a thousandfold; that case has its own
    // message.
    const std::vector<Case> cases = {
        { "not a PNG", "GIF89a.......................................", "not a PNG file" },
        { "first chunk not IHDR", PngBuilder().chunk("IDAT", std::string(13, '\0')).idat(pixel).iend().bytes(),
            "the first chunk is not a valid IHDR" },
        { "zero width", PngBuilder().header(0, 1, 8, 6).idat(pixel).iend().bytes(), "bad image size 0x1" },
        { "side too long", PngBuilder().header(32769, 1, 8, 6).idat(pixel).iend().bytes(), "bad image size 32769x1" },
        { "canvas too large", PngBuilder().header(20000, 20000, 8, 6).idat(pixel).iend().bytes(), "image of 20000x20000 is too large" },
        { "bad bit depth", PngBuilder().header(1, 1, 4, 2).idat(pixel).iend().bytes(), "unsupported colour type 2 with bit depth 4" },
        { "bad colour type", PngBuilder().header(1, 1, 8, 5).idat(pixel).iend().bytes(), "unsupported colour type 5 with bit depth 8" },
        { "no IEND", PngBuilder().header(1, 1, 8, 6).idat(pixel).bytes(), "the file ends before its IEND chunk" },
        { "no image data", PngBuilder().header(1, 1, 8, 6).iend().bytes(), "missing image data" },
        { "chunk past the end", PngBuilder().header(1, 1, 8, 6).bytes() + be32(100) + "IDAT" + compressed,
            "chunk of 100 bytes runs past the end of the file" },
        { "bad chunk type", PngBuilder().header(1, 1, 8, 6).idat(pixel).chunk("I?AT", "").iend().bytes(), "bad chunk type" },
        { "short data", PngBuilder().header(2, 2, 8, 6).idat(pixel).iend().bytes(), "image data ends early" },
        { "corrupt data", PngBuilder().header(1, 1, 8, 6).chunk("IDAT", "\x78\x9c\xff\xff\xff").iend().bytes(),
            "bad image data: invalid block type" },
        { "data beyond the frame's capacity",
            PngBuilder().header(1, 1, 8, 6).chunk("IDAT", compressed + std::string(40, '\0')).iend().bytes(),
            "image data larger than its frame can hold" },
        { "image data far too short for the size", PngBuilder().header(4000, 4000, 8, 6).idat(pixel).iend().bytes(),
            "image data too short for the image size" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.bytes);
        EXPECT_EQ(d.result, -1);
        // The whole text is compared, so a file refused for some other reason than the one under
        // test still fails.
        EXPECT_EQ(d.error, c.error);
        EXPECT_TRUE(d.data.canvases.empty());
    }
}

TEST(ApngDecoder, StreamOverloadReadsTheWholeStream)
{
    std::string bytes = PngBuilder().header(1, 1, 8, 6).idat(scanlines({ rgba({ { 1, 2, 3, 4 } }) })).iend().bytes();
    std::istringstream in(bytes);
    ApngData data;
    // Called without an error string, so the caller may leave the reason out. The later checks
    // need the data, hence the assertion.
    ASSERT_EQ(loadApng(in, data), 0);
    EXPECT_EQ(pixelOf(data, 0, 0, 0), (Rgba { 1, 2, 3, 4 }));
    // Counted in bytes: four for RGBA.
    EXPECT_EQ(data.bpp, 4u);
    EXPECT_EQ(data.colorType, 6u);
    // A still image has one delay entry too, although no frame control chunk supplied it.
    EXPECT_EQ(data.delays.size(), 1u);
}

namespace {

// The values of the dispose and blend bytes as they stand in a frame control chunk. The tests
// write them through fctl(), and opsIn() compares them with the raw bytes of finished files, so
// they must stay equal to the format's numbers.
constexpr uint8_t kDisposeNone = 0, kDisposeBackground = 1, kDisposePrevious = 2;
constexpr uint8_t kBlendSource = 0, kBlendOver = 1;

// Builds the uncompressed rows of a one-colour RGBA picture, ready for idat() or fdat(). The size
// must be that of the frame the data belongs to, which may be smaller than the image.
std::string solid(uint32_t width, uint32_t height, Rgba colour)
{
    std::vector<std::string> rows(height, std::string());
    for (auto& row : rows)
        for (uint32_t x = 0; x < width; ++x)
            row += rgba({ colour });
    return scanlines(rows);
}

} // namespace

TEST(Apng, FrameControlBeforeImageDataMakesTheDefaultImageFrameZero)
{
    std::string file = PngBuilder()
                           .header(2, 2, 8, 6)
                           .actl(2, 3)
                           .fctl(2, 2, 0, 0, 1, 10, kDisposeNone, kBlendSource)
                           .idat(solid(2, 2, { 255, 0, 0, 255 }))
                           .fctl(1, 1, 1, 1, 5, 0, kDisposeNone, kBlendSource)
                           .fdat(solid(1, 1, { 0, 255, 0, 255 }))
                           .iend()
                           .bytes();
    Decoded d = decode(file);
    ASSERT_EQ(d.result, 0) << d.error;
    // The frame control before IDAT makes the default image part of the animation, so it goes to
    // canvas 1. Canvas 0 has no picture then and stays all zeros, but it still takes up space: two
    // frames give three canvases.
    EXPECT_EQ(d.data.firstFrame, 1u);
    EXPECT_EQ(d.data.frameCount, 2u);
    EXPECT_EQ(d.data.frameControls, 2u);
    EXPECT_EQ(d.data.playCount, 3u);
    ASSERT_EQ(d.data.canvases.size(), 3 * d.data.canvasSize());
    EXPECT_TRUE(std::all_of(d.data.canvas(0), d.data.canvas(1), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(pixelOf(d.data, 1, 1, 1), (Rgba { 255, 0, 0, 255 }));
    // The second frame covers only pixel (1, 1). Since the first frame is kept, the other pixels
    // still show its red.
    EXPECT_EQ(pixelOf(d.data, 2, 0, 0), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(pixelOf(d.data, 2, 1, 1), (Rgba { 0, 255, 0, 255 }));
    // The first delay is 1/10 s, which is 100 ms. The second has denominator 0, read as 100, so
    // 5/100 s gives 50 ms.
    EXPECT_EQ(d.data.delays, (std::vector<uint16_t> { 100, 50 }));
}

TEST(Apng, DefaultImageOutsideTheAnimationGoesToCanvasZero)
{
    std::string file = PngBuilder()
                           .header(1, 1, 8, 6)
                           .actl(1)
                           .idat(solid(1, 1, { 9, 9, 9, 255 }))
                           .fctl(1, 1, 0, 0, 1, 1, kDisposeNone, kBlendSource)
                           .fdat(solid(1, 1, { 7, 7, 7, 255 }))
                           .iend()
                           .bytes();
    Decoded d = decode(file);
    ASSERT_EQ(d.result, 0) << d.error;
    // No frame control comes before IDAT, so the default image is not a frame. It fills canvas 0,
    // and the first frame still goes to canvas 1.
    EXPECT_EQ(d.data.firstFrame, 0u);
    EXPECT_EQ(pixelOf(d.data, 0, 0, 0), (Rgba { 9, 9, 9, 255 }));
    EXPECT_EQ(pixelOf(d.data, 1, 0, 0), (Rgba { 7, 7, 7, 255 }));
    // Only animation frames have a delay; the default image adds no entry.
    EXPECT_EQ(d.data.delays, (std::vector<uint16_t> { 1000 }));
}

TEST(Apng, DelaysInMilliseconds)
{
    struct Case {
        uint16_t num, den, ms;
    };
    // A denominator of 0 means hundredths; 66 s saturates instead of wrapping to 464 ms.
    const Case cases[]
        = { { 1, 10, 100 }, { 5, 0, 50 }, { 0, 0, 0 }, { 3, 1000, 3 }, { 65, 1, 65000 }, { 66, 1, 65535 }, { 65535, 1, 65535 } };
    // A delay is stored in 16 bits: 65 s is 65000 ms and still fits, while 65535 s would be
    // 65,535,000 ms. The conversion must therefore clamp to 65535 before it narrows the value.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
        std::string file = PngBuilder()
                               .header(1, 1, 8, 6)
                               .actl(1)
                               .fctl(1, 1, 0, 0, c.num, c.den, kDisposeNone, kBlendSource)
                               .idat(solid(1, 1, { 1, 1, 1, 255 }))
                               .iend()
                               .bytes();
        Decoded d = decode(file);
        ASSERT_EQ(d.result, 0) << d.error;
        EXPECT_EQ(d.data.delays, (std::vector<uint16_t> { c.ms }));
    }
}

TEST(Apng, BlendOverComposites)
{
    struct Case {
        const char* name;
        Rgba canvas, source, expected;
    };
    // The last case traced: the source weighs 128 * 255 = 32640 and the canvas (255 - 128) * 100 =
    // 12700, together 45340. Red is 255 * 32640 / 45340 = 183, blue 255 * 12700 / 45340 = 71, and
    // alpha 45340 / 255 = 177. Each division rounds down, so rounding to nearest would break the
    // expected values.
    const Case cases[] = {
        { "over a transparent pixel the source is taken unchanged", { 0, 0, 0, 0 }, { 200, 100, 50, 128 }, { 200, 100, 50, 128 } },
        { "an opaque source replaces", { 0, 0, 255, 255 }, { 1, 2, 3, 255 }, { 1, 2, 3, 255 } },
        { "a transparent source is skipped", { 0, 0, 255, 255 }, { 1, 2, 3, 0 }, { 0, 0, 255, 255 } },
        { "half over opaque", { 0, 0, 255, 255 }, { 255, 0, 0, 128 }, { 128, 0, 127, 255 } },
        { "half over partly transparent", { 0, 0, 255, 100 }, { 255, 0, 0, 128 }, { 183, 0, 71, 177 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frame 0 lays the canvas colour down; frame 1 blends the source over it.
        std::string file = PngBuilder()
                               .header(1, 1, 8, 6)
                               .actl(2)
                               .fctl(1, 1, 0, 0, 1, 1, kDisposeNone, kBlendSource)
                               .idat(solid(1, 1, c.canvas))
                               .fctl(1, 1, 0, 0, 1, 1, kDisposeNone, kBlendOver)
                               .fdat(solid(1, 1, c.source))
                               .iend()
                               .bytes();
        Decoded d = decode(file);
        ASSERT_EQ(d.result, 0) << d.error;
        // Canvas 2 is the second frame; canvas 1 holds the colour that was laid down first.
        EXPECT_EQ(pixelOf(d.data, 2, 0, 0), c.expected);
    }
}

TEST(Apng, BlendOpsOfTheFirstFrameAndOfKeyedPixels)
{
    // kBlendOver on the first frame would blend with nothing: it becomes source.
    std::string first = PngBuilder()
                            .header(1, 1, 8, 6)
                            .actl(1)
                            .fctl(1, 1, 0, 0, 1, 1, kDisposePrevious, kBlendOver)
                            .idat(solid(1, 1, { 10, 20, 30, 0 }))
                            .iend()
                            .bytes();
    Decoded d = decode(first);
    ASSERT_EQ(d.result, 0) << d.error;
    // The pixel has alpha 0 but a visible colour on purpose. Blended over, it would be skipped and
    // leave (0, 0, 0, 0); as source, its colour survives. The dispose op of this only frame must
    // not disturb it either.
    EXPECT_EQ(pixelOf(d.data, 1, 0, 0), (Rgba { 10, 20, 30, 0 }));

    // With a key, keyed pixels of an over frame leave the canvas as it was.
    std::string keyed = PngBuilder()
                            .header(2, 1, 8, 2)
                            .chunk("tRNS", be16(4) + be16(5) + be16(6))
                            .actl(2)
                            .fctl(2, 1, 0, 0, 1, 1, kDisposeNone, kBlendSource)
                            .idat(scanlines({ "\x01\x02\x03\x01\x02\x03" }))
                            .fctl(2, 1, 0, 0, 1, 1, kDisposeNone, kBlendOver)
                            .fdat(scanlines({ "\x04\x05\x06\x07\x08\x09" }))
                            .iend()
                            .bytes();
    d = decode(keyed);
    ASSERT_EQ(d.result, 0) << d.error;
    // The left pixel of the second frame equals the key (4, 5, 6), so it has alpha 0 and the first
    // frame's colour shows through. The right one is opaque and replaces what was there.
    EXPECT_EQ(pixelOf(d.data, 2, 0, 0), (Rgba { 1, 2, 3, 255 }));
    EXPECT_EQ(pixelOf(d.data, 2, 1, 0), (Rgba { 7, 8, 9, 255 }));
}

TEST(Apng, DisposeOps)
{
    const Rgba red { 255, 0, 0, 255 }, green { 0, 255, 0, 255 }, blue { 0, 0, 255, 255 }, clear { 0, 0, 0, 0 };
    struct Case {
        const char* name;
        uint8_t dispose;
        Rgba underThirdFrame;
    };
    // Frame 0 paints the 2 x 1 canvas red, frame 1 paints its left pixel green and is then
    // disposed of; frame 2 paints only the right pixel blue, showing what the left one became.
    const Case cases[]
        = { { "none keeps the frame", kDisposeNone, green }, { "background clears its rectangle", kDisposeBackground, clear },
              { "previous restores the canvas before it", kDisposePrevious, red } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = PngBuilder()
                               .header(2, 1, 8, 6)
                               .actl(3)
                               .fctl(2, 1, 0, 0, 1, 1, kDisposeNone, kBlendSource)
                               .idat(solid(2, 1, red))
                               .fctl(1, 1, 0, 0, 1, 1, c.dispose, kBlendSource)
                               .fdat(solid(1, 1, green))
                               .fctl(1, 1, 1, 0, 1, 1, kDisposeNone, kBlendSource)
                               .fdat(solid(1, 1, blue))
                               .iend()
                               .bytes();
        Decoded d = decode(file);
        ASSERT_EQ(d.result, 0) << d.error;
        // A frame's own canvas shows it before it is disposed of, so the left pixel is green for
        // all three ops. The dispose op shows only in the canvas after it.
        EXPECT_EQ(pixelOf(d.data, 2, 0, 0), green);
        EXPECT_EQ(pixelOf(d.data, 3, 0, 0), c.underThirdFrame);
        EXPECT_EQ(pixelOf(d.data, 3, 1, 0), blue);
    }
}

TEST(Apng, HostileAnimationsAreRefused)
{
    const std::string pixel = solid(1, 1, { 1, 1, 1, 255 });
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    // Some cases depend on their numbers. An offset of 0xffffffff plus a width of 2 wraps to 1 in
    // 32 bits and would then seem to lie inside the image. A canvas of 8192 x 8192 takes 256 MiB,
    // and two frames need three of them with canvas 0. In the last case the first frame is 1 x 1
    // and holds five bytes, although its data is that of the full 64 x 64 image, 64 * (1 + 256) =
    // 16448 bytes.
    const std::vector<Case> cases = {
        { "frame control without acTL",
            PngBuilder().header(1, 1, 8, 6).fctl(1, 1, 0, 0, 1, 1, kDisposeNone, kBlendSource).idat(pixel).iend().bytes(),
            "frame control chunk without an animation control chunk" },
        { "frame data without acTL", PngBuilder().header(1, 1, 8, 6).idat(pixel).fdat(pixel).iend().bytes(),
            "frame data without an animation control chunk" },
        { "more frame controls than announced",
            PngBuilder()
                .header(1, 1, 8, 6)
                .actl(1)
                .fctl(1, 1, 0, 0, 1, 1, kDisposeNone, kBlendSource)
                .idat(pixel)
                .fctl(1, 1, 0, 0, 1, 1, kDisposeNone, kBlendSource)
                .fdat(pixel)
                .iend()
                .bytes(),
            "more frame control chunks than the 1 announced" },
        { "frame outside the canvas",
            PngBuilder().header(2, 2, 8, 6).actl(1).fctl(2, 2, 1, 0, 1, 1, kDisposeNone, kBlendSource).idat(solid(2, 2, {})).iend().bytes(),
            "frame rectangle outside the image" },
        { "frame offset wrapping around",
            PngBuilder().header(2, 2, 8, 6).actl(1).fctl(2, 2, 0xffffffff, 0, 1, 1, kDisposeNone, kBlendSource).idat(pixel).iend().bytes(),
            "frame rectangle outside the image" },
        { "empty frame",
            PngBuilder().header(2, 2, 8, 6).actl(1).fctl(0, 2, 0, 0, 1, 1, kDisposeNone, kBlendSource).idat(pixel).iend().bytes(),
            "frame rectangle outside the image" },
        { "frame count the file cannot hold",
            PngBuilder().header(1, 1, 8, 6).actl(1000000).fctl(1, 1, 0, 0, 1, 1, kDisposeNone, kBlendSource).idat(pixel).iend().bytes(),
            "animation announces 1000000 frames, more than the file can hold" },
        { "no frames", PngBuilder().header(1, 1, 8, 6).actl(0).idat(pixel).iend().bytes(), "animation without frames" },
        { "acTL after image data", PngBuilder().header(1, 1, 8, 6).idat(pixel).actl(1).iend().bytes(),
            "misplaced animation control chunk" },
        { "canvases too large", PngBuilder().header(8192, 8192, 8, 6).actl(2).bytes() + std::string(200, 'x'),
            "animation of 2 frames is too large" },
        { "frame data beyond the small frame's capacity",
            PngBuilder()
                .header(64, 64, 8, 6)
                .actl(1)
                .fctl(1, 1, 0, 0, 1, 1, kDisposeNone, kBlendSource)
                .idat(solid(64, 64, {}))
                .iend()
                .bytes(),
            "image data larger than its frame can hold" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.bytes);
        EXPECT_EQ(d.result, -1);
        EXPECT_EQ(d.error, c.error);
    }
}

namespace {

// Runs a program without a shell; its output goes to a file in the directory.
int run(const std::vector<std::string>& args, const TempDir& dir)
{
    // These pointers lead into the strings of args, which must stay unchanged until the child has
    // started. The null pointer added at the end is what marks the end of the list.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string log = dir.file("apngasm.log");
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The order counts: standard error becomes a copy of standard output, which by now is the log.
    // Done before the open, it would still go to the test's own output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    // Looks the program up in PATH. Failure comes back as the return value and not through errno,
    // so rc is what has to be checked.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives -1, as does one that could not be
    // started. Only a normal exit with code 0 therefore reads as success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using Frame = std::vector<uint8_t>;

// Scenes chosen so that apngasm's optimiser picks each dispose and blend op.
Frame scene(const std::string& kind, int i, uint32_t w, uint32_t h)
{
    Frame px;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            Rgba c { 0, 0, 0, 0 };
            // An opaque 6 x 6 square on a transparent ground moves 5 pixels a frame: columns 0 to
            // 5 in frame 0, 5 to 10 in frame 1. What it leaves must turn transparent again, which
            // calls for the background op.
            if (kind == "sprite") {
                uint32_t sx = uint32_t(i) * 5;
                if (x >= sx && x < sx + 6 && y >= 10 && y < 16)
                    c = { uint8_t(x * 40), 200, uint8_t(y * 30), 255 };
            } else if (kind == "hole") {
                // An opaque pattern that gets a transparent 8 x 8 hole in odd frames only, so the
                // next frame needs the old pixels back, which suits the previous op. A partly
                // transparent square also moves 3 pixels a frame, its alpha growing from 100 by 20
                // each time.
                c = { uint8_t(x * 8), uint8_t(y * 8), uint8_t(x * y), 255 };
                if (i % 2 == 1 && x >= 4 && x < 12 && y >= 4 && y < 12)
                    c = { 0, 0, 0, 0 };
                uint32_t sx = 2 + uint32_t(i) * 3;
                if (x >= sx && x < sx + 6 && y >= 20 && y < 26)
                    c = { 200, 50, 50, uint8_t(100 + i * 20) };
            } else {
                // The ground never changes, and frame i has the yellow dots of all steps up to i.
                // Each frame thus only adds opaque dots to the one before, which suits blending
                // over it. The ground's alpha of 60 on every fifth diagonal keeps the picture from
                // being fully opaque.
                c = { uint8_t(x * 37), uint8_t(y * 91), uint8_t(x * y * 13), uint8_t((x + y) % 5 ? 255 : 60) };
                for (int k = 0; k <= i; ++k)
                    if ((x * 7 + y * 3 + uint32_t(k) * 11) % 17 == 0 && x > uint32_t(k) * 4)
                        c = { 255, 255, 0, 255 };
            }
            px.insert(px.end(), c.begin(), c.end());
        }
    }
    return px;
}

// The finished animation with the pictures it was made from, in frame order. The file is empty
// when apngasm wrote none, and callers assert on that before they decode it.
struct Fixture {
    std::string file;
    std::vector<Frame> frames;
};

Fixture assemble(const TempDir& dir, const std::string& kind, int count, const std::vector<std::string>& options,
    const std::vector<std::string>& delays = {})
{
    Fixture f;
    // apngasm gets the output file first, then the frame files in order, then the options.
    std::vector<std::string> args = { "apngasm", dir.file(kind + ".png") };
    for (int i = 0; i < count; ++i) {
        f.frames.push_back(scene(kind, i, 32, 32));
        std::string name = dir.file(kind + "-" + std::to_string(100 + i) + ".png");
        std::ofstream out(name, std::ios::binary);
        EXPECT_TRUE(savePng(out, 32, 32, f.frames.back().data()));
        // Closing writes out what is still buffered, so apngasm finds a complete file.
        out.close();
        // A frame's own delay goes into a text file beside it with the same base name. Without an
        // entry, or with an empty one, no such file is written and the frame takes the general
        // delay.
        if (size_t(i) < delays.size() && !delays[size_t(i)].empty())
            dir.write(kind + "-" + std::to_string(100 + i) + ".txt", "delay=" + delays[size_t(i)] + "\n");
        args.push_back(name);
    }
    args.insert(args.end(), options.begin(), options.end());
    int rc = run(args, dir);
    // The fatal assertions return without a value, which a function returning a Fixture cannot do.
    // A failure is therefore only recorded here with apngasm's log, and the caller stops on the
    // empty file.
    EXPECT_EQ(rc, 0) << "apngasm (Debian package apngasm) must be installed and work: "
                     << (dir.exists("apngasm.log") ? dir.read("apngasm.log") : "");
    f.file = dir.exists(kind + ".png") ? dir.read(kind + ".png") : "";
    return f;
}

struct Ops {
    bool background = false, previous = false, over = false;
};

// Tells which ops the encoder really used, read from the file itself and not through the decoder
// under test.
Ops opsIn(const std::string& file)
{
    Ops ops;
    for (const PngChunk& c : pngChunks(file)) {
        // A frame control chunk has 26 bytes: a sequence number, width, height and two offsets of
        // 4 bytes each make 20, and the two halves of the delay bring it to 24. The dispose byte
        // is thus at 24 and the blend byte at 25.
        if (c.type != "fcTL" || c.data.size() < 26)
            continue;
        ops.background |= c.data[24] == kDisposeBackground;
        ops.previous |= c.data[24] == kDisposePrevious;
        ops.over |= c.data[25] == kBlendOver;
    }
    return ops;
}

} // namespace

// Files from a real third-party encoder: every frame must come out as the picture it was
// made from, whichever dispose and blend ops and sub-rectangles the encoder chose.
TEST(ApngasmFixtures, FramesMatchTheirSources)
{
    TempDir dir;
    struct Case {
        std::string kind;
        int frames;
        std::vector<std::string> options;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        bool (*usesOp)(const Ops&);
    };
    const std::vector<Case> cases = {
        { "sprite", 5, { "-kc", "-z0" }, [](const Ops& o) { return o.background; } },
        { "hole", 6, { "-kc", "-z0" }, [](const Ops& o) { return o.previous; } },
        { "dots", 5, { "-kc", "-z0" }, [](const Ops& o) { return o.over; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Fixture f = assemble(dir, c.kind, c.frames, c.options);
        ASSERT_FALSE(f.file.empty());
        // Guards the purpose of the case: if the encoder chose other ops, the pictures could still
        // match while the op went untested. It is not fatal, so the frames are compared all the
        // same.
        EXPECT_TRUE(c.usesOp(opsIn(f.file))) << "the scene no longer exercises its op";
        Decoded d = decode(f.file);
        ASSERT_EQ(d.result, 0) << d.error;
        ASSERT_EQ(d.data.frameCount, uint32_t(c.frames));
        EXPECT_EQ(d.data.firstFrame, 1u);
        for (int i = 0; i < c.frames; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const uint8_t* canvas = d.data.canvas(d.data.firstFrame + size_t(i));
            // Compares all 32 * 32 * 4 = 4096 bytes, including the colour beneath alpha 0. That
            // works because the scenes give their fully transparent pixels the colour zero.
            EXPECT_TRUE(std::equal(f.frames[size_t(i)].begin(), f.frames[size_t(i)].end(), canvas));
        }
    }
}

TEST(ApngasmFixtures, DelaysLoopsAndPalettes)
{
    TempDir dir;
    // Without -kc apngasm turns the opaque sprite scene into a palette image with tRNS.
    Fixture f = assemble(dir, "sprite", 4, { "3", "20", "-l2", "-z0" }, { "", "25/100" });
    ASSERT_FALSE(f.file.empty());
    auto chunks = pngChunks(f.file);
    ASSERT_FALSE(chunks.empty());
    // The first chunk is IHDR, whose colour type follows width, height and bit depth at byte 9; 3
    // stands for a palette. Without this check the test could pass on an RGBA file and leave
    // palettes in animations untried.
    EXPECT_EQ(chunks[0].data[9], 3) << "expected a palette image";
    Decoded d = decode(f.file);
    ASSERT_EQ(d.result, 0) << d.error;
    EXPECT_EQ(d.data.playCount, 2u);
    // The arguments 3 and 20 set the general delay to 3/20 s, which is 150 ms. Only the second
    // frame has its own, 25/100 s, which is 250 ms.
    EXPECT_EQ(d.data.delays, (std::vector<uint16_t> { 150, 250, 150, 150 }));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::equal(f.frames[size_t(i)].begin(), f.frames[size_t(i)].end(), d.data.canvas(1 + size_t(i))));
}

TEST(ApngasmFixtures, SkippedFirstFrameIsTheDefaultImageOnly)
{
    TempDir dir;
    Fixture f = assemble(dir, "hole", 3, { "-f", "-kc", "-z0" });
    ASSERT_FALSE(f.file.empty());
    Decoded d = decode(f.file);
    ASSERT_EQ(d.result, 0) << d.error;
    EXPECT_EQ(d.data.firstFrame, 0u);
    // Three pictures went in, but -f keeps the first out of the animation, so two frames are left.
    // The first must then appear in canvas 0 and the others in canvases 1 and 2.
    EXPECT_EQ(d.data.frameCount, 2u);
    EXPECT_TRUE(std::equal(f.frames[0].begin(), f.frames[0].end(), d.data.canvas(0)));
    EXPECT_TRUE(std::equal(f.frames[1].begin(), f.frames[1].end(), d.data.canvas(1)));
    EXPECT_TRUE(std::equal(f.frames[2].begin(), f.frames[2].end(), d.data.canvas(2)));
}
