// The font manager on real font descriptions: importing, names, the default font, smaller-font
// chains and the text helpers scripts call.
#include "framework/graphics/FontManager.h"

#include "framework/core/ResourceManager.h"
#include "framework/graphics/FontFixtures.h"
#include "framework/graphics/FontGlTest.h"
#include "framework/graphics/Texture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace embr::test;

namespace {

class FontManagerGlTest : public FontGlTest {
protected:
    void SetUp() override
    {
        // The base comes first, because it creates the data directory that writePng writes into.
        FontGlTest::SetUp();
        writePng("/fonts/sheet.efx", m_sheet.image());
    }
    void TearDown() override
    {
        // The query belongs to the global resource manager, so one set by a test would otherwise
        // carry over into the next.
        g_resources.setCurrentSourceDirQuery({});
        FontGlTest::TearDown();
    }

    // "/fonts/<file>.ezx" describing the font on the shared sheet.
    void describe(const std::string& file, const std::string& name, const std::string& extra = {})
    {
        writeFile("/fonts/" + file + ".ezx", bitmapDescription(name, "sheet", m_sheet, extra));
    }

    // Shared by the sheet image, the descriptions and the expected widths. With the default width
    // function 'a' is 1 + 97 % 7 = 7 pixels wide.
    GlyphSheet m_sheet;
};

TEST_F(FontManagerGlTest, ClearingLeavesTheEmptyFontAsDefaultOutsideTheList)
{
    // The imported font is made the default so that clearing has a default to replace, not just a
    // list to empty.
    describe("a", "a", "  default: true\n");
    ASSERT_TRUE(g_fonts.importFont("/fonts/a"));
    EXPECT_EQ(g_fonts.getDefaultFontName(), "a");
    g_fonts.clearFonts();
    EXPECT_EQ(g_fonts.getDefaultFontName(), "emptyfont");
    EXPECT_FALSE(g_fonts.fontExists("emptyfont"));
    EXPECT_FALSE(g_fonts.fontExists("a"));
}

TEST_F(FontManagerGlTest, ImportsRegisterByNameAndTheLastOfANameWins)
{
    // Two files describe the same name and differ in their spacing, which tells later which of
    // them is registered.
    describe("first", "verdana", "  default: true\n  spacing: 1 1\n");
    describe("second", "verdana", "  spacing: 2 2\n");
    describe("other", "tahoma");
    // The three imports also cover the accepted spellings of a path: without the extension, with
    // it, and without the leading slash.
    ASSERT_TRUE(g_fonts.importFont("/fonts/first"));
    const BitmapFontPtr first = g_fonts.getFont("verdana");
    ASSERT_TRUE(g_fonts.importFont("/fonts/second.ezx"));
    ASSERT_TRUE(g_fonts.importFont("fonts/other"));
    // Three imports leave two fonts, since the second verdana takes the place of the first.
    ASSERT_EQ(g_fonts.getFonts().size(), 2u);
    EXPECT_EQ(g_fonts.getFont("verdana")->getGlyphSpacing(), Size(2, 2));
    EXPECT_TRUE(g_fonts.fontExists("tahoma"));
    // The default is a font object, not a name: it is still the first verdana, although looking up
    // "verdana" now gives the second.
    EXPECT_EQ(g_fonts.getDefaultFont(), first) << "an import without \"default\" leaves the default";
    ASSERT_NE(first->getTexture(), nullptr);
    EXPECT_EQ(first->getTexture()->getSize(), m_sheet.size());

    g_fonts.setDefaultFont("tahoma");
    EXPECT_EQ(g_fonts.getDefaultFontName(), "tahoma");
    LogCapture log;
    // An unknown name is logged and leaves the current default in place.
    g_fonts.setDefaultFont("courier");
    EXPECT_TRUE(log.contains("ERROR: Bitmap Font 'courier' not found")) << log.text();
    EXPECT_EQ(g_fonts.getDefaultFontName(), "tahoma");
}

TEST_F(FontManagerGlTest, AFailedImportLogsAndRemovesTheFontOfThatName)
{
    describe("good", "verdana");
    ASSERT_TRUE(g_fonts.importFont("/fonts/good"));
    // The description has a name but no texture, so the import fails with the name known. The good
    // verdana imported before is removed along with it.
    writeFile("/fonts/bad.ezx", "Font\n  name: verdana\n  glyph-size: 8 10\n  height: 10\n");
    LogCapture log;
    EXPECT_FALSE(g_fonts.importFont("/fonts/bad"));
    EXPECT_TRUE(log.contains("ERROR: Unable to load font from file '/fonts/bad.ezx': ")) << log.text();
    EXPECT_TRUE(log.contains("child node with tag 'texture' not found")) << log.text();
    EXPECT_FALSE(g_fonts.fontExists("verdana"));

    // Clearing the capture keeps the messages of the first failure from satisfying the next check.
    log.clear();
    EXPECT_FALSE(g_fonts.importFont("/fonts/missing"));
    EXPECT_TRUE(log.contains("ERROR: Unable to load font from file '/fonts/missing.ezx': ")) << log.text();
    writeFile("/fonts/nameless.ezx", "Font\n  texture: sheet\n");
    EXPECT_FALSE(g_fonts.importFont("/fonts/nameless"));
    EXPECT_TRUE(g_fonts.getFonts().empty());
}

TEST_F(FontManagerGlTest, ASheetOfTheWrongSizeIsOnlyAWarning)
{
    // The description claims 8 by 8 cells, hence a sheet of 128 by 112, while the image is 128 by
    // 140. The font is registered all the same.
    GlyphSheet small = m_sheet;
    small.cell = Size(8, 8);
    small.glyphHeight = 8;
    writeFile("/fonts/small.ezx", bitmapDescription("small", "sheet", small));
    LogCapture log;
    EXPECT_TRUE(g_fonts.importFont("/fonts/small"));
    EXPECT_TRUE(log.contains("WARNING: font 'small' have wrong size")) << log.text();
    EXPECT_TRUE(g_fonts.fontExists("small"));
}

TEST_F(FontManagerGlTest, TheTextureSourceIsDrawnWhileWidthsComeFromTheTexture)
{
    // Both images have the same pixels, so it is the texture's source path that shows which one is
    // drawn.
    writePng("/fonts/drawn.efx", m_sheet.image());
    describe("split", "split", "  texture-source: drawn\n");
    ASSERT_TRUE(g_fonts.importFont("/fonts/split"));
    const BitmapFontPtr font = g_fonts.getFont("split");
    EXPECT_EQ(font->getTexture()->getSource(), "/fonts/drawn");
    EXPECT_EQ(font->getGlyphsSize()['a'].width(), m_sheet.width('a'));
}

TEST_F(FontManagerGlTest, LookupsOfUnknownNamesLogAndFallBackToTheDefault)
{
    describe("main", "main", "  default: true\n  spacing: 2 1\n");
    ASSERT_TRUE(g_fonts.importFont("/fonts/main"));
    LogCapture log;
    // The fallback is the default font object itself, so callers get a usable font for a wrong
    // name.
    EXPECT_EQ(g_fonts.getFont("nope"), g_fonts.getDefaultFont());
    EXPECT_TRUE(log.contains("ERROR: Bitmap Font 'nope' not found")) << log.text();

    const std::vector<Size>& sizes = g_fonts.getGlyphSizes("main");
    // One entry for each of the 256 character codes, plus one. The size is asserted before the
    // entries are indexed.
    ASSERT_EQ(sizes.size(), 257u);
    EXPECT_EQ(sizes['a'], Size(m_sheet.width('a'), 10));
    EXPECT_EQ(sizes[256], Size(2, 1)) << "the last entry is the glyph spacing";

    // 'a' is 7 wide, 'b' 1; with 2 of spacing "ab" is 10.
    log.clear();
    EXPECT_EQ(g_fonts.getTextWidth("main", "ab"), 10);
    // "unknown" measures the same as "main" because main is the default font here.
    EXPECT_EQ(g_fonts.getTextWidth("unknown", "ab"), 10);
    EXPECT_TRUE(log.contains("ERROR: Bitmap Font 'unknown' not found")) << log.text();
    // One "ab" takes 10 of the 12 pixels, so the second cannot fit and the line breaks in place of
    // the space.
    EXPECT_EQ(g_fonts.wrapText("unknown", "ab ab", 12), "ab\nab");
    EXPECT_EQ(g_fonts.wrapText("main", "ab ab", 100), "ab ab");
}

TEST_F(FontManagerGlTest, SmallerFontsAreFoundByNameOrImportedByFile)
{
    // A smaller font's file is named as scripts name files: relative to the running script.
    g_resources.setCurrentSourceDirQuery([] { return std::string("fonts"); });
    // The chain is big, small, tiny. Tiny is imported beforehand and found by its name, while
    // small has to be imported on the way.
    describe("tiny", "tiny");
    describe("small", "small", "  smaller: tiny\n  smaller-by: 2\n");
    describe("big", "big", "  smaller: small\n");
    ASSERT_TRUE(g_fonts.importFont("/fonts/tiny"));
    // "small" is not registered: its description is imported by that name.
    ASSERT_TRUE(g_fonts.importFont("/fonts/big"));
    const BitmapFontPtr big = g_fonts.getFont("big");
    const BitmapFontPtr small = g_fonts.getFont("small");
    EXPECT_EQ(big->getSmallerFontPtr(), small);
    // Big gives no smaller-by, so it has the default of 1; small states 2.
    EXPECT_EQ(big->getSmallerBy(), 1);
    EXPECT_EQ(small->getSmallerFontPtr(), g_fonts.getFont("tiny"));
    EXPECT_EQ(small->getSmallerBy(), 2);
    // The lookup goes on past small to the font behind it.
    EXPECT_EQ(big->getSmallerFont(2), g_fonts.getFont("tiny"));

    describe("lost", "lost", "  smaller: nowhere\n");
    LogCapture log;
    // A smaller font that cannot be loaded is logged, but the font asking for it is still
    // imported, with no smaller font.
    EXPECT_TRUE(g_fonts.importFont("/fonts/lost"));
    EXPECT_TRUE(log.contains("ERROR: Unable to load smaller font from file 'lost': nowhere")) << log.text();
    EXPECT_EQ(g_fonts.getFont("lost")->getSmallerFontPtr(), nullptr);
}

TEST_F(FontManagerGlTest, CyclicSmallerChainsAreBrokenWithAnError)
{
    // Names that differ from their files: each import would start the other again.
    writeFile("/fonts/a.ezx", bitmapDescription("A", "sheet", m_sheet, "  smaller: /fonts/b\n"));
    writeFile("/fonts/b.ezx", bitmapDescription("B", "sheet", m_sheet, "  smaller: /fonts/a\n"));
    LogCapture log;
    EXPECT_TRUE(g_fonts.importFont("/fonts/a"));
    EXPECT_TRUE(log.contains("ERROR: Unable to load font from file '/fonts/a.ezx': the smaller font chain comes back to '/fonts/a.ezx'"))
        << log.text();
    EXPECT_TRUE(log.contains("ERROR: Unable to load smaller font from file 'B': /fonts/a")) << log.text();
    EXPECT_TRUE(g_fonts.fontExists("A"));
    EXPECT_TRUE(g_fonts.fontExists("B"));

    // Names equal to their files: the second link would close the ring.
    g_fonts.clearFonts();
    log.clear();
    g_resources.setCurrentSourceDirQuery([] { return std::string("fonts"); });
    // Here d finds c by name and links to it. Linking c to d afterwards would close the ring, so
    // that second link is the one dropped, leaving d, then c, then the end.
    describe("c", "c", "  smaller: d\n");
    describe("d", "d", "  smaller: c\n");
    EXPECT_TRUE(g_fonts.importFont("/fonts/c"));
    EXPECT_TRUE(log.contains("ERROR: Smaller font 'd' of font 'c' leads back to it; the chain is broken there")) << log.text();
    const BitmapFontPtr c = g_fonts.getFont("c");
    const BitmapFontPtr d = g_fonts.getFont("d");
    EXPECT_EQ(d->getSmallerFontPtr(), c);
    EXPECT_EQ(c->getSmallerFontPtr(), nullptr);
    // Asking for far more steps than there are links ends at the last font; on an unbroken ring
    // there would be no last font.
    EXPECT_EQ(d->getSmallerFont(1000), c);

    // The shortest ring is a font naming itself, and it too is left without a smaller font.
    describe("self", "self", "  smaller: self\n");
    EXPECT_TRUE(g_fonts.importFont("/fonts/self"));
    EXPECT_EQ(g_fonts.getFont("self")->getSmallerFontPtr(), nullptr);
}

TEST_F(FontManagerGlTest, TerminatingDropsEveryFontAndTheDefault)
{
    describe("a", "a", "  default: true\n");
    ASSERT_TRUE(g_fonts.importFont("/fonts/a"));
    // This pointer keeps the font alive across terminate(), for the check on its name below.
    const BitmapFontPtr held = g_fonts.getFont("a");
    g_fonts.terminate();
    EXPECT_TRUE(g_fonts.getFonts().empty());
    // Unlike clearFonts(), terminate() leaves no empty font as the default.
    EXPECT_EQ(g_fonts.getDefaultFont(), nullptr);
    EXPECT_EQ(g_fonts.getDefaultFontName(), "");
    // With neither the named font nor a default to fall back on, the text helpers return empty
    // results.
    EXPECT_EQ(g_fonts.wrapText("a", "x y", 1), "");
    EXPECT_EQ(g_fonts.getTextWidth("a", "x"), 0);
    EXPECT_EQ(held->getName(), "a") << "a holder keeps its font";

    // The first import after it becomes the default again.
    EXPECT_TRUE(g_fonts.importFont("/fonts/a"));
    EXPECT_EQ(g_fonts.getDefaultFontName(), "a");
}

} // namespace
