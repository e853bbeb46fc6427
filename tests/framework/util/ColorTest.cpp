/*
 * Checks how a colour is built from numbers, read from text and written back. One helper turns
 * expected 8-bit numbers into the float components that the colour holds. The reading tests go
 * through the whole-text cast and through plain stream extraction, which differ in how they treat
 * what follows the colour. The last tests cover the hex output and the 216-entry colour cube.
 */
#include "framework/util/Color.h"

#include "framework/stdext/cast.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

void expectColor(const Color& c, int r, int g, int b, int a, const std::string& what)
{
    EXPECT_FLOAT_EQ(c.r(), r / 255.0f) << what;
    EXPECT_FLOAT_EQ(c.g(), g / 255.0f) << what;
    EXPECT_FLOAT_EQ(c.b(), b / 255.0f) << what;
    EXPECT_FLOAT_EQ(c.a(), a / 255.0f) << what;
}

TEST(Color, Construction)
{
    expectColor(Color(), 255, 255, 255, 255, "default");
    expectColor(Color(255, 0, 128), 255, 0, 128, 255, "8-bit");
    expectColor(Color(1, 2, 3, 4), 1, 2, 3, 4, "8-bit with alpha");
    Color f(1.0f, 0.5f, 0.0f, 0.25f);
    EXPECT_FLOAT_EQ(f.g(), 0.5f);
    EXPECT_FLOAT_EQ(f.a(), 0.25f);
    EXPECT_FLOAT_EQ(Color(0.5, 0.5, 0.5).a(), 1.0f);
}

struct ReadCase {
    const char* text;
    bool ok;
    int r, g, b, a;
};

TEST(Color, TextForms)
{
    // "alpha" is read as all zeros, so the ok flag is what tells a successful read of it from a
    // failed one.
    const ReadCase cases[] = {
        { "#ff000080", true, 255, 0, 0, 128 },
        { "#FF0000", true, 255, 0, 0, 255 },
        { "#ff0000", true, 255, 0, 0, 255 },
        { "#0a0B0c0D", true, 10, 11, 12, 13 },
        { "#gg0000", true, 0, 0, 0, 255 }, // a pair that is no number gives 0
        { "#f00", false, 0, 0, 0, 0 },
        { "#ff00000", false, 0, 0, 0, 0 },
        { "#", false, 0, 0, 0, 0 },
        { "red", true, 255, 0, 0, 255 },
        { "  red", true, 255, 0, 0, 255 },
        { " #00ff00", true, 0, 255, 0, 255 },
        { "alpha", true, 0, 0, 0, 0 },
        { "darkGray", true, 128, 128, 128, 255 },
        { "orange", true, 255, 140, 0, 255 },
        { "ogl1sepia", true, 59, 30, 19, 204 },
        { "Red", false, 0, 0, 0, 0 },
        { "red ", false, 0, 0, 0, 0 }, // read, but the text is not consumed to its end
        { "#ff0000 ", false, 0, 0, 0, 0 },
        { "255 0 0", false, 0, 0, 0, 0 },
        { "", false, 0, 0, 0, 0 },
    };
    for (const ReadCase& c : cases) {
        // The start value matches no row that succeeds, so a read that reports success without
        // writing shows up as well as a failed one that does write.
        Color color(0, 1, 2, 3);
        EXPECT_EQ(stdext::cast(std::string(c.text), color), c.ok) << '"' << c.text << '"';
        if (c.ok)
            expectColor(color, c.r, c.g, c.b, c.a, c.text);
        else
            EXPECT_EQ(color, Color(0, 1, 2, 3)) << "a failed read leaves the colour: " << c.text;
    }
}

TEST(Color, StreamReaderStopsAtWhiteSpace)
{
    std::istringstream in("red #00ff00 bogus");
    Color a, b, c;
    EXPECT_TRUE(in >> a >> b);
    expectColor(a, 255, 0, 0, 255, "first");
    expectColor(b, 0, 255, 0, 255, "second");
    EXPECT_FALSE(in >> c);
    EXPECT_EQ(c, Color());
}

TEST(Color, ConstructedFromTextOrLeftWhite)
{
    expectColor(Color(std::string("#01020304")), 1, 2, 3, 4, "text");
    EXPECT_EQ(Color(std::string("nonsense")), Color());
}

TEST(Color, WrittenAsLowerCaseHex)
{
    EXPECT_EQ(stdext::to_string(Color()), "#ffffffff");
    // 0.5 * 255 = 127.5 is cut to 127, which is 7f; rounding would give 80.
    EXPECT_EQ(stdext::to_string(Color(1.0f, 0.0f, 0.0f, 0.5f)), "#ff00007f");
    EXPECT_EQ(stdext::to_string(Color(0, 0, 0, 0)), "#00000000");
    // 1.5 * 255 = 382.5 becomes 382, and 382 - 256 = 126 is 7e.
    EXPECT_EQ(stdext::to_string(Color(1.5f, 0.0f, 0.0f, 1.0f)), "#7e0000ff") << "a component above 1 wraps in its byte";
    EXPECT_EQ(stdext::to_string(Color(171, 205, 239, 18)), "#abcdef12");
    Color round;
    EXPECT_TRUE(stdext::cast(stdext::to_string(Color(10, 20, 30, 40)), round));
    expectColor(round, 10, 20, 30, 40, "round trip");
}

TEST(Color, From8bitCube)
{
    // An index is 36 * red + 6 * green + blue, each digit 0 to 5 in steps of 51: 215 = 5 * 36 + 5
    // * 6 + 5 is white. Indexes outside 0 to 215 give opaque black.
    expectColor(Color::from8bit(215), 255, 255, 255, 255, "215");
    expectColor(Color::from8bit(1), 0, 0, 51, 255, "1");
    expectColor(Color::from8bit(43), 51, 51, 51, 255, "43 = 36 + 6 + 1");
    expectColor(Color::from8bit(180), 255, 0, 0, 255, "180 = 5 * 36");
    expectColor(Color::from8bit(216), 0, 0, 0, 255, "216");
    expectColor(Color::from8bit(0), 0, 0, 0, 255, "0");
    expectColor(Color::from8bit(-5), 0, 0, 0, 255, "-5");
}

} // namespace
