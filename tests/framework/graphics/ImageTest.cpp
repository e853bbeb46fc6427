/*
 * Checks the image class without a GL context: its pixel operations, PNG saving and loading, and
 * the file checks made for the window's cursors and icon. Small images are built by imageOf from
 * literal pixels and read back with pixel or as whole byte vectors, so comparisons are exact. The
 * file tests encode images with encodePng, write them enciphered through the resource manager and
 * load them back through the image class.
 */
#include "framework/graphics/Image.h"

#include "framework/util/Color.h"
#include "framework/core/ResourceManager.h"
#include "framework/graphics/LibpngReader.h"
#include "framework/graphics/PngEncoder.h"
#include "framework/graphics/PngFixtures.h"

#include "support/DataDirFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>

using namespace embr::test;

namespace {

using Rgba = std::array<uint8_t, 4>;

// Pixels are listed row by row from the top, and their number must be width times height because
// the image gets only a pointer: a 2 by 3 image takes six. The vector ends with the call, so this
// relies on the image keeping its own copy.
ImagePtr imageOf(int width, int height, std::initializer_list<Rgba> pixels)
{
    std::vector<uint8_t> bytes;
    for (const Rgba& p : pixels)
        bytes.insert(bytes.end(), p.begin(), p.end());
    EXPECT_EQ(bytes.size(), size_t(width) * height * 4);
    return ImagePtr(new Image(Size(width, height), 4, bytes.data()));
}

Rgba pixel(const ImagePtr& image, int x, int y)
{
    const uint8_t* p = image->getPixel(x, y);
    return { p[0], p[1], p[2], p[3] };
}

std::string encodePng(const ImagePtr& image)
{
    std::ostringstream out;
    EXPECT_TRUE(savePng(out, uint32_t(image->getWidth()), uint32_t(image->getHeight()), image->getPixels().data()));
    return out.str();
}

const Rgba red { 255, 0, 0, 255 }, blue { 0, 0, 255, 255 }, white { 255, 255, 255, 255 }, none { 0, 0, 0, 0 };

} // namespace

TEST(Image, StartsZeroedOrWithTheGivenPixels)
{
    Image blank(Size(3, 2), 4);
    EXPECT_EQ(blank.getPixels(), std::vector<uint8_t>(24, 0));
    EXPECT_EQ(blank.getWidth(), 3);
    EXPECT_EQ(blank.getHeight(), 2);
    EXPECT_EQ(blank.getBpp(), 4);
    EXPECT_FALSE(blank.isBlitted());

    const uint8_t grey[] = { 1, 2, 3, 4, 5, 6 };
    Image copied(Size(3, 1), 2, grey);
    EXPECT_EQ(copied.getPixels(), std::vector<uint8_t>(grey, grey + 6));
    EXPECT_EQ(copied.getPixel(2, 0)[0], 5);
}

TEST(Image, MaskByColorKeepsOnlyThatColourAsOpaqueWhite)
{
    // The second pixel differs from the mask colour only in alpha, 254 against 255, which is
    // enough to clear it.
    ImagePtr image = imageOf(3, 1, { { 10, 20, 30, 255 }, { 10, 20, 30, 254 }, { 0, 0, 0, 0 } });
    image->maskByColor(Color(10, 20, 30, 255));
    EXPECT_EQ(pixel(image, 0, 0), white);
    EXPECT_EQ(pixel(image, 1, 0), none);
    EXPECT_EQ(pixel(image, 2, 0), none);
}

TEST(Image, MaskByColorMatchesEveryEightBitColour)
{
    // The colour goes through floats and back: each component must come back as the same byte.
    std::vector<uint8_t> bytes;
    for (int v = 0; v < 256; ++v)
        bytes.insert(bytes.end(), { uint8_t(v), uint8_t(255 - v), uint8_t(v), 255 });
    for (int v = 0; v < 256; ++v) {
        // A new image each round, since masking overwrites the pixels. For v = 3 the colour is 3,
        // 252, 3, 255, which stands at x = 3.
        ImagePtr image(new Image(Size(256, 1), 4, bytes.data()));
        image->maskByColor(Color(v, 255 - v, v, 255));
        EXPECT_EQ(pixel(image, v, 0), white) << v;
    }
}

TEST(Image, BlitCopiesTheOpaquePartsAndClipsAtTheEdges)
{
    ImagePtr canvas = imageOf(3, 2, { blue, blue, blue, blue, blue, blue });
    ImagePtr sprite = imageOf(2, 2, { red, none, { 1, 2, 3, 1 }, red });
    // The sprite covers columns 1 and 2. Its transparent pixel leaves blue at (2, 0), while the
    // one with alpha 1 replaces blue byte for byte: pixels are copied, not blended, and only alpha
    // 0 is skipped.
    canvas->blit(Point(1, 0), sprite);
    EXPECT_TRUE(canvas->isBlitted());
    EXPECT_EQ(pixel(canvas, 0, 0), blue);
    EXPECT_EQ(pixel(canvas, 1, 0), red);
    EXPECT_EQ(pixel(canvas, 2, 0), blue);
    EXPECT_EQ(pixel(canvas, 1, 1), (Rgba { 1, 2, 3, 1 }));
    EXPECT_EQ(pixel(canvas, 2, 1), red);

    // Parts of the other image beyond any edge are dropped, never written.
    ImagePtr small = imageOf(2, 2, { blue, blue, blue, blue });
    ImagePtr big = imageOf(3, 3, { red, red, red, red, red, red, red, red, red });
    // Shifted by one up and left, the four pixels from (1, 1) to (2, 2) of the big image fill the
    // small one and the other five are dropped.
    small->blit(Point(-1, -1), big);
    EXPECT_EQ(small->getPixels(), imageOf(2, 2, { red, red, red, red })->getPixels());
    small->blit(Point(5, 5), big);
    small->blit(Point(-5, 0), big);

    ImagePtr untouched = imageOf(1, 1, { blue });
    untouched->blit(Point(0, 0), nullptr);
    EXPECT_FALSE(untouched->isBlitted());
    EXPECT_EQ(pixel(untouched, 0, 0), blue);
}

TEST(Image, NextMipmapAveragesVisiblePixels)
{
    // The nearly transparent blue pixel adds no colour and counts as alpha 0.
    ImagePtr image = imageOf(2, 2, { red, red, red, { 0, 0, 255, 10 } });
    // Colour is averaged over the visible pixels, alpha over all four: red 765 / 3 = 255, alpha
    // 765 / 4 = 191 rounded down.
    EXPECT_TRUE(image->nextMipmap());
    EXPECT_EQ(image->getSize(), Size(1, 1));
    EXPECT_EQ(pixel(image, 0, 0), (Rgba { 255, 0, 0, 191 }));
    EXPECT_FALSE(image->nextMipmap());

    // Alpha 16 is just enough to count as visible, so red and green are each 100 / 2 = 50 and
    // alpha is (16 + 255) / 4 = 67. With 15, in the next image, nothing is visible and the result
    // is all zero.
    ImagePtr mixed = imageOf(2, 2, { { 100, 0, 0, 16 }, { 0, 100, 0, 255 }, none, none });
    EXPECT_TRUE(mixed->nextMipmap());
    EXPECT_EQ(pixel(mixed, 0, 0), (Rgba { 50, 50, 0, 67 }));

    ImagePtr invisible = imageOf(2, 2, { { 9, 9, 9, 15 }, none, none, none });
    EXPECT_TRUE(invisible->nextMipmap());
    EXPECT_EQ(pixel(invisible, 0, 0), none);
}

TEST(Image, NextMipmapOfAStripIsOpaqueWhite)
{
    // With a side of one pixel there is no block of four to average; the long side is still
    // halved, but the result is white whatever the strip held.
    ImagePtr strip = imageOf(4, 1, { red, blue, none, red });
    EXPECT_TRUE(strip->nextMipmap());
    EXPECT_EQ(strip->getSize(), Size(2, 1));
    EXPECT_EQ(pixel(strip, 0, 0), white);
    EXPECT_EQ(pixel(strip, 1, 0), white);

    ImagePtr column(new Image(Size(1, 8), 4));
    int levels = 0;
    // 8, 4, 2, 1: three halvings, then the call on the single pixel returns false and ends the
    // loop.
    while (column->nextMipmap())
        ++levels;
    EXPECT_EQ(levels, 3);
    EXPECT_EQ(column->getSize(), Size(1, 1));
}

TEST(Image, NextMipmapRunsDownToOnePixel)
{
    ImagePtr image(new Image(Size(16, 4), 4));
    std::vector<Size> sizes;
    while (image->nextMipmap())
        sizes.push_back(image->getSize());
    EXPECT_EQ(sizes, (std::vector<Size> { Size(8, 2), Size(4, 1), Size(2, 1), Size(1, 1) }));
}

TEST(ImageDeathTest, OperationsRequireFourBytesPerPixelAndPowersOfTwo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each image breaks one rule and keeps the other, so it is clear which assertion fires: 3 by 2
    // with four bytes per pixel here, 2 by 2 with three bytes below.
    ImagePtr odd(new Image(Size(3, 2), 4));
    EXPECT_DEATH(odd->nextMipmap(),
        "assertion failed: stdext::is_power_of_two\\(m_size.width\\(\\)\\) && stdext::is_power_of_two\\(m_size.height\\(\\)\\)");
    ImagePtr rgb(new Image(Size(2, 2), 3));
    EXPECT_DEATH(rgb->nextMipmap(), "assertion failed: m_bpp == 4");
    EXPECT_DEATH(rgb->maskByColor(Color(1, 2, 3)), "assertion failed: m_bpp == 4");
    EXPECT_DEATH(rgb->blit(Point(0, 0), odd), "assertion failed: m_bpp == 4");
}

TEST(Image, FlipVerticallySwapsRows)
{
    ImagePtr image = imageOf(2, 3, { red, red, blue, blue, white, none });
    image->flipVertically();
    EXPECT_EQ(image->getPixels(), imageOf(2, 3, { white, none, blue, blue, red, red })->getPixels());
}

TEST(Image, SavedAndLoadedAgainGivesTheSameBytes)
{
    TempDir dir;
    std::vector<uint8_t> bytes;
    // The bytes vary in the alpha channel too, so colour under a low alpha must survive the trip.
    // Values wrap at 256: i = 7 gives 259 + 1 = 260, stored as 4.
    for (int i = 0; i < 13 * 7 * 4; ++i)
        bytes.push_back(uint8_t(i * 37 + i / 5));
    ImagePtr image(new Image(Size(13, 7), 4, bytes.data()));
    image->savePNG(dir.file("shot.png"));

    std::string file = dir.read("shot.png");
    ImagePtr back = Image::fromPNG(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getSize(), Size(13, 7));
    EXPECT_EQ(back->getBpp(), 4);
    EXPECT_EQ(back->getPixels(), bytes);
    // A second decoder reads the same file, as an error made alike in saving and loading would
    // cancel out above.
    LibpngImage libpng = readWithLibpng(file);
    ASSERT_TRUE(libpng.ok) << libpng.error;
    EXPECT_EQ(libpng.rgba, bytes);
}

TEST(Image, SavingWhereNoFileCanBeMadeIsLogged)
{
    TempDir dir;
    LogCapture log;
    ImagePtr image(new Image(Size(1, 1), 4));
    // The directories in this path were never made, so the file cannot be opened; that is logged
    // and not thrown.
    std::string name = dir.file("missing/dir/shot.png");
    image->savePNG(name);
    EXPECT_TRUE(log.contains("ERROR: Unable to save image to '" + name + "'")) << log.text();
    EXPECT_FALSE(dir.exists("missing/dir/shot.png"));
}

TEST(Image, EncodedBytesAreWhatIsSaved)
{
    TempDir dir;
    ImagePtr image = imageOf(2, 2, { red, blue, white, none });
    const std::string png = image->encodePNG();
    ImagePtr back = Image::fromPNG(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getPixels(), image->getPixels());

    // The static form writes the given bytes as they are, the member form encodes again; equal
    // files show that encoding the same pixels twice gives the same bytes.
    Image::savePNG(dir.file("bytes.png"), png);
    image->savePNG(dir.file("image.png"));
    EXPECT_EQ(dir.read("bytes.png"), png);
    EXPECT_EQ(dir.read("image.png"), png);
}

TEST(Image, NoBytesToSaveIsLoggedAndMakesNoFile)
{
    TempDir dir;
    LogCapture log;
    const std::string name = dir.file("empty.png");
    Image::savePNG(name, "");
    EXPECT_TRUE(log.contains("ERROR: Unable to save image to '" + name + "'")) << log.text();
    EXPECT_FALSE(dir.exists("empty.png"));
}

TEST(Image, FromPngGivesTheDefaultImageOfAnAnimation)
{
    // A row is one filter byte and then the pixel. The length is given because the text starts
    // with a zero byte, at which a plain literal would end.
    std::string row = std::string("\x00\x11\x22\x33\xff", 5);
    std::string green = std::string("\x00\x00\xff\x00\xff", 5);
    // The animation starts with the default image, so canvas 0 is transparent; the image
    // shown is the default one.
    std::string file = PngBuilder()
                           .header(1, 1, 8, 6)
                           .actl(2)
                           .fctl(1, 1, 0, 0, 1, 10, 0, 0)
                           .idat(row)
                           .fctl(1, 1, 0, 0, 1, 10, 0, 0)
                           .fdat(green)
                           .iend()
                           .bytes();
    ImagePtr image = Image::fromPNG(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(pixel(image, 0, 0), (Rgba { 0x11, 0x22, 0x33, 0xff }));

    std::string notPng = "definitely not a png file at all, but long enough";
    EXPECT_FALSE(Image::fromPNG(reinterpret_cast<const uint8_t*>(notPng.data()), notPng.size()));
}

// Image files of the data directory are enciphered; they are written here the way the data
// tool writes them.
class ImageFiles : public DataDirFixture { };

TEST_F(ImageFiles, LoadGuessesTheExtensionAndReadsThroughTheResourceManager)
{
    ImagePtr source = imageOf(2, 1, { red, { 1, 2, 3, 4 } });
    ASSERT_TRUE(g_resources.writeEncodedFileContents("/sprite.efx", encodePng(source)));
    // Bytes 1 to 3 of a plain PNG file spell PNG; their absence shows that the file on disk is
    // enciphered, so the loads below have to decipher it.
    ASSERT_NE(m_dir.read("sprite.efx").substr(1, 3), "PNG");

    ImagePtr loaded = Image::load("/sprite");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getPixels(), source->getPixels());
    ASSERT_TRUE(Image::load("/sprite.efx"));
    ASSERT_TRUE(Image::loadPNG("/sprite.efx"));
}

TEST_F(ImageFiles, MissingFilesAreLoggedAndDamagedOnesAreNot)
{
    LogCapture log;
    EXPECT_FALSE(Image::load("/nothing/here"));
    EXPECT_TRUE(log.contains("ERROR: unable to load image '/nothing/here.efx': ")) << log.text();
    // The two loaders differ on a missing file: load logs and returns null, loadPNG lets the
    // exception out.
    EXPECT_THROW(Image::loadPNG("/nothing/here.efx"), std::exception);

    log.clear();
    ASSERT_TRUE(g_resources.writeEncodedFileContents("/broken.efx", "this is not a PNG file, and it is long enough to be read"));
    EXPECT_FALSE(Image::load("/broken"));
    EXPECT_FALSE(Image::loadPNG("/broken.efx"));
    EXPECT_EQ(log.text(), "");
}

// Cursors and the icon: an image file checked against what the window takes. Each refusal is
// logged in the rule's words; an unreadable file also names the caller.
TEST_F(ImageFiles, LoadForWindowChecksTheFileAgainstTheRule)
{
    ImagePtr wide = imageOf(2, 1, { red, { 1, 2, 3, 4 } });
    ASSERT_TRUE(g_resources.writeEncodedFileContents("/wide.efx", encodePng(wide)));
    ASSERT_TRUE(g_resources.writeEncodedFileContents("/tall.efx", encodePng(imageOf(1, 2, { red, blue }))));
    ASSERT_TRUE(g_resources.writeEncodedFileContents("/broken.efx", "this is not a PNG file, and it is long enough to be read"));
    // The %s takes the file name as the caller gave it, without the guessed extension. A default
    // Size accepts any size: the 1 by 2 file fails the first rule and passes the second.
    const Image::WindowPixelsRule twoByOne { "no picture in %s", "not four channels", Size(2, 1), "not two by one" };
    const Image::WindowPixelsRule anySize { "no picture in %s", "not four channels", Size(), "" };

    struct Case {
        const char* file;
        const Image::WindowPixelsRule& rule;
        bool loads;
        const char* logged;
    };
    const Case cases[] = {
        { "/wide", twoByOne, true, "" },
        { "/wide.efx", twoByOne, true, "" },
        { "/tall", twoByOne, false, "ERROR: not two by one\n" },
        { "/tall", anySize, true, "" },
        { "/broken", anySize, false, "ERROR: no picture in /broken\nat:\n\t[C++]: Caller::work\n" },
        { "/missing", twoByOne, false, "ERROR: no picture in /missing\nat:\n\t[C++]: Caller::work\n" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        // The log names the caller as Caller::work, cut from this signature without its return
        // type and parameters.
        const std::optional<PixelBuffer> pixels = Image::loadForWindow(c.file, c.rule, "void Caller::work(int)");
        EXPECT_EQ(pixels.has_value(), c.loads) << c.file;
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.file << ": " << log.text();
        } else {
            EXPECT_EQ(log.text(), "") << c.file;
        }
        if (pixels) {
            EXPECT_TRUE(pixels->isValid()) << c.file;
        }
    }

    const std::optional<PixelBuffer> pixels = Image::loadForWindow("/wide", twoByOne, "");
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->size(), Size(2, 1));
    // The second pixel has alpha 4, so colour scaled by alpha on the way would show here.
    EXPECT_EQ(pixels->rgba(), wide->getPixels());
}
