// The parts of TrueType fonts that are plain arithmetic: the atlas size search and the
// characters of spacing tags.
#include "framework/graphics/TtfFont.h"

#include <gtest/gtest.h>

namespace {

TEST(TtfFontTest, TheAtlasIsTheNarrowestSquareEnoughPowerOfTwo)
{
    struct Case {
        const char* what;
        long long totalWidth, widest, tallest;
        Size atlas;
    };
    const Case cases[] = {
        // At width 128 the estimate is (10 + 1429 / 128) x 3 + 1 = 64, and the height must lie
        // above it; at 64 it is 175, which needs 256.
        { "an estimate of exactly 64", 1200, 128, 1, Size(128, 128) },
        { "a single small glyph", 3, 1, 1, Size(8, 8) },
        // At 128: (7 + 206 / 128) x 14 + 1 = 113; at 64 it is 225.
        { "dozens of small glyphs", 800, 9, 12, Size(128, 128) },
        { "a glyph too wide", 10, 8193, 5, Size() },
        { "no width holds it", 100'000'000, 100, 100, Size() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TtfFont::atlasSizeFor(c.totalWidth, c.widest, c.tallest), c.atlas) << c.what;
}

TEST(TtfFontTest, SpacingTagsNameOneOrTwoByteCharacters)
{
    EXPECT_EQ(TtfFont::decodeCharacter("a", 0), 97u);
    EXPECT_EQ(TtfFont::decodeCharacter("\xC3\xA9", 0), 233u);
    EXPECT_EQ(TtfFont::decodeCharacter("x\xC3\xA9", 1), 233u);
    EXPECT_EQ(TtfFont::decodeCharacter("\xC3", 0), 0xC3u) << "a lead byte without its follower is itself";
    EXPECT_EQ(TtfFont::decodeCharacter("", 0), 0u);
}

} // namespace
