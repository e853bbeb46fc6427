// Bitmap font metrics, layout, glyph rectangles and wrapping: plain arithmetic on glyph sheets
// made here, without a graphics context.
#include "framework/graphics/BitmapFont.h"

#include "framework/stdext/text.h"
#include "framework/const.h"
#include "framework/ksml/KSMLException.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/FontFixtures.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Image.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace embr::test;

namespace {

// Tests load their fonts straight through loadGlyphMetrics instead of importing them by file name.
// Sheet image and description come from the same GlyphSheet, so the expected widths follow from
// the numbers a test puts into it.
class BitmapFontTest : public DataDirTest {
protected:
    // A font measured from the sheet written as "/fonts/sheet.efx".
    BitmapFontPtr makeFont(const GlyphSheet& sheet, const std::string& extra = {})
    {
        // The image has to be on disk before the metrics load, because the glyph widths are read
        // out of it. Without it the load only logs an error and takes every glyph as a full cell
        // wide.
        writePng("/fonts/sheet.efx", sheet.image());
        BitmapFontPtr font(new BitmapFont("test"));
        // The texture size is passed in as a plain Size, so no texture has to exist to cut the
        // glyph rectangles.
        font->loadGlyphMetrics(fontNode(bitmapDescription("test", "sheet", sheet, extra)), sheet.size());
        return font;
    }

    // Widths chosen per letter; every other code is 3 wide.
    static GlyphSheet lettersSheet(std::map<char, int> widths)
    {
        GlyphSheet sheet;
        // The map is captured by copy because the sheet outlives this function's parameter. Keys
        // are plain chars, so codes that match no letter in the map fall through to 3.
        sheet.width = [widths](int code) {
            auto it = widths.find(static_cast<char>(code));
            return it != widths.end() ? it->second : 3;
        };
        return sheet;
    }
};

TEST_F(BitmapFontTest, GlyphWidthsComeFromTheAlphaChannelOfTheGlyphRows)
{
    // The widths cover the edge cases of an 8-pixel cell: part of it, nothing visible at all, and
    // the whole of it.
    GlyphSheet sheet = lettersSheet({ { 'A', 3 }, { 'B', 0 }, { 'C', 8 }, { 'D', 2 } });
    // Cells 12 high with glyphs 10 high leave two rows under each glyph that belong to the cell
    // but not to the glyph.
    sheet.cell = Size(8, 12);
    sheet.glyphHeight = 10;
    ImagePtr image = sheet.image();
    // A visible pixel of D's cell below the glyph height does not count.
    const int dIndex = 'D' - sheet.firstGlyph;
    // 'D' is cell 68 - 32 = 36, so column 4 of row 2, and the pixel lands at x = 4 * 8 + 6 = 38, y
    // = 2 * 12 + 11 = 35. That is the last row of the cell; if it counted, 'D' would measure 7
    // instead of 2.
    image->getPixel((dIndex % sheet.columns) * 8 + 6, (dIndex / sheet.columns) * 12 + 11)[3] = 255;
    writePng("/fonts/sheet.efx", image);

    // Built by hand because makeFont would write a fresh image from the sheet and lose the extra
    // pixel.
    BitmapFontPtr font(new BitmapFont("test"));
    font->loadGlyphMetrics(fontNode(bitmapDescription("test", "sheet", sheet)), sheet.size());
    const auto& sizes = font->getGlyphsSize();
    EXPECT_EQ(sizes['A'], Size(3, 10));
    EXPECT_EQ(sizes['B'], Size(8, 10)) << "a transparent cell keeps the cell width";
    EXPECT_EQ(sizes['C'], Size(8, 10));
    EXPECT_EQ(sizes['D'], Size(2, 10));
    // With the first glyph at 32, code 31 has no cell and keeps an invalid size.
    EXPECT_EQ(sizes[31], Size(-1, -1)) << "codes below the first glyph are not measured";
}

TEST_F(BitmapFontTest, SpecialGlyphsOverrideTheMeasuredWidths)
{
    struct Case {
        const char* extra;
        int code;
        Size size;
    };
    // The rows pin down precedence. The space width covers 32 and 160 and wins over the fixed
    // width, the fixed width replaces measured widths up to code 255, and 127 stays 1 wide even
    // with a fixed width. Code 10 gets a size although it lies below the first glyph.
    const Case cases[] = {
        { "", 32, Size(8, 10) },
        { "  space-width: 4\n", 32, Size(4, 10) },
        { "  space-width: 4\n", 160, Size(4, 10) },
        { "  space-width: 4\n  fixed-glyph-width: 5\n", 32, Size(4, 10) },
        { "  space-width: 4\n  fixed-glyph-width: 5\n", 'a', Size(5, 10) },
        { "  fixed-glyph-width: 5\n", 255, Size(5, 10) },
        { "", 127, Size(1, 10) },
        { "  fixed-glyph-width: 5\n", 127, Size(1, 10) },
        { "", 10, Size(1, 10) },
    };
    for (const Case& c : cases) {
        // A fresh font for each row, so no setting carries over from the row before.
        BitmapFontPtr font = makeFont(GlyphSheet(), c.extra);
        EXPECT_EQ(font->getGlyphsSize()[c.code], c.size) << "code " << c.code << " with\n" << c.extra;
    }
}

TEST_F(BitmapFontTest, TextureRectanglesSitAtTheCellCornersAsWideAsTheGlyph)
{
    GlyphSheet sheet = lettersSheet({ { 'A', 3 } });
    sheet.cell = Size(8, 12);
    BitmapFontPtr font = makeFont(sheet);
    // 'A' is the 34th cell: column 1 of row 2 with 16 cells to a row.
    EXPECT_EQ(font->getGlyphsTextureCoords()['A'], Rect(Point(8, 24), Point(10, 33)));
    // Corners are inclusive, so 0 to 7 is 8 wide. The height is the glyph's 10, not the cell's 12.
    EXPECT_EQ(font->getGlyphsTextureCoords()[32], Rect(Point(0, 0), Point(7, 9)));
    EXPECT_EQ(font->getGlyphsTextureCoords()[31], Rect()) << "below the first glyph";

    // A sheet narrower than one cell has no cells to cut: nothing is drawn, but text still
    // measures.
    BitmapFontPtr narrow(new BitmapFont("narrow"));
    // A cell of 8 fits zero times into 7 pixels, which leaves no columns to place a glyph by. The
    // widths still come from the image makeFont wrote above, so only the texture rectangles
    // suffer.
    narrow->loadGlyphMetrics(fontNode(bitmapDescription("narrow", "sheet", sheet)), Size(7, 200));
    EXPECT_EQ(narrow->getGlyphsTextureCoords()['A'], Rect());
    EXPECT_EQ(narrow->getGlyphsSize()['A'], Size(3, 10));
}

TEST_F(BitmapFontTest, AMissingWidthImageMeasuresEveryGlyphAsAFullCell)
{
    GlyphSheet sheet;
    BitmapFontPtr font(new BitmapFont("test"));
    // The capture has to exist before the load, as that is when the error is logged.
    LogCapture log;
    font->loadGlyphMetrics(fontNode(bitmapDescription("test", "missing", sheet, "  space-width: 4\n")), sheet.size());
    EXPECT_TRUE(log.contains("ERROR: unable to load image '/fonts/missing.efx'")) << log.text();
    EXPECT_EQ(font->getGlyphsSize()['x'], Size(8, 10));
    // Settings from the description still apply after the failed image, so the space is 4 wide and
    // not a full cell.
    EXPECT_EQ(font->getGlyphsSize()[32], Size(4, 10));
}

TEST_F(BitmapFontTest, DescriptionsThatCannotLoadRaiseKsmlErrors)
{
    // No image is written here. A missing one is logged and not thrown, so the exceptions caught
    // below come from the description alone.
    const GlyphSheet sheet;
    // The base leaves out texture, glyph-size and height, so a row can omit exactly one of them or
    // give it a bad value.
    const std::string base = "Font\n  name: bad\n";
    struct Case {
        std::string description;
        std::string error;
    };
    const Case cases[] = {
        { base + "  glyph-size: 8 10\n  height: 10\n", "child node with tag 'texture' not found" },
        { base + "  texture: sheet\n  height: 10\n", "child node with tag 'glyph-size' not found" },
        { base + "  texture: sheet\n  glyph-size: 8 10\n", "child node with tag 'height' not found" },
        { base + "  texture: sheet\n  glyph-size: 8\n  height: 10\n", "failed to cast node value '8'" },
        { base + "  texture: sheet\n  glyph-size: 0 10\n  height: 10\n", "glyph-size '0 10' must be positive" },
        { base + "  texture: sheet\n  glyph-size: 8 10\n  height: ten\n", "failed to cast node value 'ten'" },
        { bitmapDescription("bad", "sheet", sheet, "  spacing: 1\n"), "failed to cast node value '1'" },
        { bitmapDescription("bad", "sheet", sheet, "  spacer-no-spacing: yes\n"), "failed to cast node value 'yes'" },
        // Metrics a layout would sum past the integer's range.
        { base + "  texture: sheet\n  glyph-size: 8 10\n  height: 2147483647\n", "height 2147483647 is outside -4096 to 4096" },
        { base + "  texture: sheet\n  glyph-size: 8 5000\n  height: 10\n", "glyph-size 5000 is outside -4096 to 4096" },
        { bitmapDescription("bad", "sheet", sheet, "  spacing: 0 -9000\n"), "spacing -9000 is outside -4096 to 4096" },
        { bitmapDescription("bad", "sheet", sheet, "  fixed-glyph-width: 100000\n"), "fixed-glyph-width 100000 is outside" },
    };
    for (const Case& c : cases) {
        BitmapFontPtr font(new BitmapFont("bad"));
        try {
            font->loadGlyphMetrics(fontNode(c.description), sheet.size());
            // Reached only when the load did not throw, which makes a description that is wrongly
            // accepted fail the test.
            ADD_FAILURE() << "loaded:\n" << c.description;
        } catch (const KSMLException& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST_F(BitmapFontTest, AFirstGlyphOutsideTheTablesIsALoadError)
{
    // The glyph tables are indexed by byte, so 256 is the first value past the end and -1 the
    // first before the start.
    for (const char* first : { "256", "-1", "1000" }) {
        const std::string description
            = "Font\n  name: bad\n  texture: sheet\n  glyph-size: 8 10\n  height: 10\n  first-glyph: " + std::string(first) + "\n";
        BitmapFontPtr font(new BitmapFont("bad"));
        try {
            font->loadGlyphMetrics(fontNode(description), Size(128, 160));
            ADD_FAILURE() << "first-glyph " << first << " loaded";
        } catch (const KSMLException& e) {
            EXPECT_NE(std::string(e.what()).find("first-glyph " + std::string(first) + " is outside 0 to 255"), std::string::npos)
                << e.what();
        }
    }
    // Zero is the lowest first glyph allowed, and it gives code 0 an entry in the tables.
    GlyphSheet sheet;
    sheet.firstGlyph = 0;
    EXPECT_EQ(makeFont(sheet)->getGlyphsSize()[0], Size(1, 10));
}

TEST_F(BitmapFontTest, LayoutPlacesBytesLineByLine)
{
    // The numbers below follow from these: 'b' after 'a' starts at 4 + 2 = 6, and "ab" ends at 6 +
    // 6 = 12 with no spacing after the last glyph. Lines are 10 + 3 = 13 apart, so the second
    // starts at 1 + 13 = 14 and the box reaches 14 + 10 = 24. Empty text is 10 high, without the
    // y-offset.
    BitmapFontPtr font = makeFont(lettersSheet({ { 'a', 4 }, { 'b', 6 }, { 'c', 7 } }), "  spacing: 2 3\n  y-offset: 1\n");
    struct Case {
        std::string text;
        Size box;
        std::vector<Point> positions;
    };
    const Case cases[] = {
        { "", Size(0, 10), {} },
        { "a", Size(4, 11), { Point(0, 1) } },
        // A line feed stands at the start of the line it opens.
        { "\n", Size(0, 24), { Point(0, 14) } },
        { "ab", Size(12, 11), { Point(0, 1), Point(6, 1) } },
        { "a\nb", Size(6, 24), { Point(0, 1), Point(0, 14), Point(0, 14) } },
        // Other control bytes take a position but no room.
        { "a\x01"
          "b",
            Size(12, 11), { Point(0, 1), Point(6, 1), Point(6, 1) } },
        { "ab\n", Size(12, 24), { Point(0, 1), Point(6, 1), Point(0, 14) } },
    };
    for (const Case& c : cases) {
        Size box;
        // The reference points at a list shared by all layouts, so it must be checked before the
        // next call overwrites it.
        const std::vector<Point>& positions = font->computeGlyphPositions(c.text, Fw::AlignTopLeft, &box);
        EXPECT_EQ(box, c.box) << "'" << c.text << "'";
        // The list may be longer than the text; only the first entries, one per byte, belong to
        // this layout.
        ASSERT_GE(positions.size(), c.positions.size());
        for (size_t i = 0; i < c.positions.size(); ++i)
            EXPECT_EQ(positions[i], c.positions[i]) << "'" << c.text << "' byte " << i;
    }
}

TEST_F(BitmapFontTest, BothFontKindsLayOutIntoTheFontManagersOneList)
{
    BitmapFontPtr font = makeFont(lettersSheet({ { 'a', 4 } }));
    // Three glyphs are laid out first so that the list holds something the TrueType layout below
    // has to clear.
    const std::vector<Point>& positions = font->computeGlyphPositions("aaa", Fw::AlignTopLeft);
    EXPECT_EQ(&positions, &g_fonts.layoutPositions());
    ASSERT_GE(positions.size(), 3u);

    // A TrueType font that lays out nothing leaves no bitmap glyph in the list it returns.
    TtfFontPtr ttf(new TtfFont("faceless"));
    Size box;
    // From here on the earlier reference sees the empty list too, since both name the same vector.
    // The box is 0 wide but keeps the requested height of 12.
    const std::vector<Point>& none = ttf->computeGlyphPositions("", 12, Fw::AlignTopLeft, &box);
    EXPECT_EQ(&none, &g_fonts.layoutPositions());
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(box, Size(0, 12));
}

TEST_F(BitmapFontTest, AlignmentStartsEachLineFromTheWidestOne)
{
    // "ab" is 12 wide, "c" 7: a difference of 5.
    BitmapFontPtr font = makeFont(lettersSheet({ { 'a', 4 }, { 'b', 6 }, { 'c', 7 } }), "  spacing: 2 3\n");
    struct Case {
        int align;
        int secondLineStart;
    };
    // Centring halves the difference with integer division, 5 / 2 = 2. The combined flags show
    // that the vertical part does not change where a line starts.
    for (const Case& c : { Case { Fw::AlignLeft, 0 }, Case { Fw::AlignRight, 5 }, Case { Fw::AlignHorizontalCenter, 2 },
             Case { Fw::AlignTopCenter, 2 }, Case { Fw::AlignBottomRight, 5 } }) {
        const std::vector<Point>& positions = font->computeGlyphPositions("ab\nc", c.align);
        EXPECT_EQ(positions[0].x, 0) << c.align;
        // Index 3 is 'c', because the line feed takes a position of its own at index 2.
        EXPECT_EQ(positions[3].x, c.secondLineStart) << c.align;
    }
}

TEST_F(BitmapFontTest, TheSpacerCanGoWithoutSpacing)
{
    for (bool noSpacing : { false, true }) {
        BitmapFontPtr font = makeFont(
            lettersSheet({ { 'a', 4 } }), std::string("  spacing: 2 0\n  spacer-no-spacing: ") + (noSpacing ? "true" : "false") + "\n");
        Size box;
        // The literal is split because 'a' is a hexadecimal digit and would otherwise become part
        // of the escape. The spacer is 1 wide, so 'a' starts at 1 + 2 = 3 and the box is 7 wide;
        // without the spacing these are 1 and 5.
        const std::vector<Point>& positions = font->computeGlyphPositions("\x7f"
                                                                          "a",
            Fw::AlignTopLeft, &box);
        EXPECT_EQ(positions[1].x, noSpacing ? 1 : 3);
        EXPECT_EQ(box.width(), noSpacing ? 5 : 7);
    }
}

TEST_F(BitmapFontTest, GlyphRectanglesAreAlignedAndCroppedToTheScreenRectangle)
{
    BitmapFontPtr font = makeFont(lettersSheet({ { 'a', 4 }, { 'b', 6 } }), "  spacing: 2 3\n  y-offset: 1\n");
    const Rect aTexture = font->getGlyphsTextureCoords()['a'];
    // Shifts each edge on its own, since cropping moves single edges of the texture rectangle
    // while the others stay.
    auto moved = [](const Rect& r, int left, int top, int right, int bottom) {
        return Rect(Point(r.left() + left, r.top() + top), Point(r.right() + right, r.bottom() + bottom));
    };
    struct Case {
        const char* what;
        std::string text;
        Rect screen;
        int align;
        size_t index;
        Rect glyph;
        Rect texture;
    };
    // For "cut above and left", the 4 x 11 box in a 2 x 5 rectangle moves by -2 and -6, so the
    // glyph spans 8 to 11 and 15 to 24. Clipping at 10 and 20 takes 2 columns and 5 rows, and the
    // texture loses the same. For "centre truncates", 97 / 2 = 48 and 41 / 2 = 20.
    const Case cases[] = {
        { "top-left", "a", Rect(10, 20, 100, 50), Fw::AlignTopLeft, 0, Rect(Point(10, 21), Point(13, 30)), aTexture },
        // The box is 4 x 11, so the glyph moves by 96 and 39.
        { "bottom-right", "a", Rect(10, 20, 100, 50), Fw::AlignBottomRight, 0, Rect(Point(106, 60), Point(109, 69)), aTexture },
        { "centre truncates", "a", Rect(10, 20, 101, 52), Fw::AlignCenter, 0, Rect(Point(58, 41), Point(61, 50)), aTexture },
        { "cut below and right", "a", Rect(10, 20, 2, 5), Fw::AlignTopLeft, 0, Rect(Point(10, 21), Point(11, 24)),
            moved(aTexture, 0, 0, -2, -6) },
        { "cut above and left", "a", Rect(10, 20, 2, 5), Fw::AlignBottomRight, 0, Rect(Point(10, 20), Point(11, 24)),
            moved(aTexture, 2, 5, 0, 0) },
        { "second line outside", "a\nb", Rect(10, 20, 100, 5), Fw::AlignTopLeft, 2, Rect(), Rect() },
        { "line feed has none", "a\nb", Rect(10, 20, 100, 50), Fw::AlignTopLeft, 1, Rect(), Rect() },
    };
    for (const Case& c : cases) {
        std::vector<Rect> glyphs, textures;
        font->computeGlyphRects(glyphs, textures, c.text, c.screen, c.align);
        // There is one entry per byte, with null rectangles for what is not visible, so an index
        // into the text is also an index into both lists.
        ASSERT_EQ(glyphs.size(), c.text.size()) << c.what;
        ASSERT_EQ(textures.size(), c.text.size()) << c.what;
        EXPECT_EQ(glyphs[c.index], c.glyph) << c.what;
        EXPECT_EQ(textures[c.index], c.texture) << c.what;
    }
}

TEST_F(BitmapFontTest, WrappingBreaksAtSpacesAndHyphenatesLongWords)
{
    // Every glyph 3 wide with 1 of spacing: a four-letter word is 15, "ab-" 11, "abc-" 15.
    BitmapFontPtr font = makeFont(GlyphSheet { .width = [](int) { return 3; } }, "  spacing: 1 0\n  space-width: 3\n");
    auto width = [&](const std::string& line) {
        Size box;
        font->computeGlyphPositions(line, Fw::AlignTopLeft, &box);
        return box.width();
    };
    struct Case {
        std::string text;
        int maxWidth;
        std::string wrapped;
    };
    // The limit is inclusive: "abcd efgh" is 9 * 3 + 8 = 35 wide and stays whole at 35. At 20, "ab
    // cd" takes 19 and "ef" has to move down. At 12 a piece holds two letters, because the hyphen
    // counts towards the width.
    const Case cases[] = {
        { "abcd efgh", 20, "abcd\nefgh" },
        { "abcd efgh", 35, "abcd efgh" },
        { "ab cd ef", 20, "ab cd\nef" },
        { "abcdefghij", 12, "ab-\ncd-\nef-\ngh-\nij" },
        { "", 10, "" },
        // Line breaks stay inside their words; a word is as wide as its widest line.
        { "ab\ncd ef", 20, "ab\ncd ef" },
        // Narrower than one glyph and a hyphen: no piece is a lone hyphen.
        { "abc", 2, "a-\nb-\nc" },
    };
    for (const Case& c : cases) {
        const std::string wrapped = font->wrapText(c.text, c.maxWidth);
        EXPECT_EQ(wrapped, c.wrapped) << "'" << c.text << "' in " << c.maxWidth;
    }
    // The limit is exactly the width of four letters and a hyphen, 5 * 3 + 4 = 19, so a hyphen
    // left out of the sum would show up as a line of 23.
    for (const std::string& line : stdext::split(font->wrapText("abcdefghijklmnopq", 19), "\n")) {
        if (line.back() == '-') {
            EXPECT_LE(width(line), 19) << line;
        }
    }
}

TEST_F(BitmapFontTest, SmallerFontChainsAreWalkedBySteps)
{
    // The links need no metrics, so these fonts are never loaded.
    BitmapFontPtr first(new BitmapFont("first"));
    BitmapFontPtr second(new BitmapFont("second"));
    BitmapFontPtr third(new BitmapFont("third"));
    ASSERT_TRUE(first->setSmallerFont(second, 1));
    ASSERT_TRUE(second->setSmallerFont(third, 1));
    EXPECT_EQ(first->getSmallerFont(0), first);
    // Zero or negative steps stay at the font itself, and more steps than the chain has end at its
    // last font.
    EXPECT_EQ(first->getSmallerFont(-3), first);
    EXPECT_EQ(first->getSmallerFont(1), second);
    EXPECT_EQ(first->getSmallerFont(2), third);
    EXPECT_EQ(first->getSmallerFont(5), third);

    // This replaces the link to the second font. A link cannot be taken partway, so two steps
    // already land on the third.
    ASSERT_TRUE(first->setSmallerFont(third, 3));
    EXPECT_EQ(first->getSmallerFont(2), third) << "one link stands for three steps";

    // A link that would close a cycle is refused and changes nothing.
    EXPECT_FALSE(third->setSmallerFont(first, 1));
    EXPECT_FALSE(first->setSmallerFont(first, 1));
    EXPECT_EQ(third->getSmallerFontPtr(), nullptr);
    EXPECT_EQ(first->getSmallerFontPtr(), third);
}

} // namespace
