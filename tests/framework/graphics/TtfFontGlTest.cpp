// TrueType fonts on DejaVu Sans: the glyph atlases, shaping with kerning and ligatures, layout,
// the quads and rectangles for drawing, and wrapping, on a real GL context.
#include "framework/stdext/text.h"
#include "framework/const.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/FontFixtures.h"
#include "framework/graphics/FontGlTest.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>

using namespace embr::test;

namespace {

// Each test starts with the DejaVu font file written but no description beside it, so a test can
// write its own description, import, and vary the settings over the same glyphs.
class TtfFontGlTest : public FontGlTest {
protected:
    void SetUp() override
    {
        FontGlTest::SetUp();
        writeFile("/fonts/dejavu.ttf", readNativeFile(dejaVuSansPath()));
    }

    // Appends extra unchanged below the name, so it has to bring its own indentation of two spaces
    // and its line ends. A failed import is recorded without stopping the helper, hence callers
    // that depend on the font check the pointer. A second call in one test rewrites the same
    // description and imports under the same name.
    TtfFontPtr import(const std::string& extra = {})
    {
        writeFile("/fonts/dejavu.ttffont", "Font\n  name: DejaVu\n" + extra);
        EXPECT_TRUE(g_fonts.importTTFFont("/fonts/dejavu"));
        return g_fonts.getTtfFont("DejaVu");
    }

    // The quads drawTextureCoords would draw: one (left, top, right, bottom) per six vertices.
    static std::vector<RectF> quads(const CoordsBuffer& coords)
    {
        std::vector<RectF> result;
        const float* v = coords.getVertexArray();
        // A vertex is two floats, so a quad is twelve. The first vertex holds the left top corner
        // and the sixth, at floats 10 and 11, the right bottom one. A tail shorter than twelve
        // floats is left out.
        for (int i = 0; i + 12 <= coords.getVertexArraySize(); i += 12)
            result.emplace_back(PointF(v[i], v[i + 1]), PointF(v[i + 10], v[i + 11]));
        return result;
    }
};

TEST_F(TtfFontGlTest, LoadingBuildsTheAtlasOfSize12WithEveryGlyphApart)
{
    TtfFontPtr font = import();
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->hasFace());
    const GlyphAtlas* atlas = font->getGlyphAtlas(12);
    ASSERT_NE(atlas, nullptr);
    // Importing builds size 12 alone; each further size has to be requested with buildGlyphAtlas.
    EXPECT_EQ(font->getGlyphAtlas(13), nullptr);
    EXPECT_EQ(atlas->size, 12);
    EXPECT_EQ(atlas->glyphCount, font->getGlyphCount());
    EXPECT_GT(atlas->glyphCount, 3000) << "DejaVu Sans has thousands of glyphs";
    EXPECT_EQ(static_cast<int>(atlas->glyphs.size()), atlas->glyphCount);
    for (int side : { atlas->width, atlas->height }) {
        // Clearing the lowest set bit leaves zero only if no other bit was set: 256 & 255 is 0,
        // while 96 & 95 is 64.
        EXPECT_EQ(side & (side - 1), 0) << side << " is a power of two";
        EXPECT_LE(side, 8192);
    }
    EXPECT_EQ(atlas->width, 1 << atlas->widthLog2);
    ASSERT_NE(atlas->texture, nullptr);
    EXPECT_EQ(atlas->texture->getSize(), Size(atlas->width, atlas->height));
    EXPECT_TRUE(atlas->texture->isSmooth());

    // Every glyph's rectangle, widened by one texel on each side, meets no other glyph, and no
    // coverage lies outside the glyphs.
    std::vector<int> owner(static_cast<size_t>(atlas->width) * atlas->height, -1);
    // owner holds one entry per texel, row by row, with -1 for free. This first pass enters each
    // glyph's index into its rectangle; the two passes below only read it.
    int placed = 0;
    for (const GlyphInfo& glyph : atlas->glyphs) {
        // Glyphs without a bitmap, such as the space, take up no texels, so their edges mean
        // nothing here.
        if (glyph.bitmapWidth == 0 || glyph.bitmapHeight == 0)
            continue;
        ++placed;
        // Drawing samples one texel to the left of a glyph, so a left edge of 2 or more keeps that
        // column inside the texture.
        ASSERT_GE(glyph.left, 2);
        ASSERT_LE(glyph.right, atlas->width - 1);
        ASSERT_LE(glyph.bottom, atlas->height - 1);
        // Both edges belong to the glyph: a bitmap 5 texels wide with left 2 has right 6, not 7.
        // This is why the loops below run with <=.
        EXPECT_EQ(glyph.right - glyph.left + 1, glyph.bitmapWidth);
        for (int y = glyph.top; y <= glyph.bottom; ++y)
            for (int x = glyph.left; x <= glyph.right; ++x)
                owner[static_cast<size_t>(y) * atlas->width + x] = glyph.glyphIndex;
    }
    EXPECT_GT(placed, 3000);
    // This has to wait until all glyphs are entered. Where two overlap, the later one has
    // overwritten the earlier one's texels, and the check of the earlier one then finds the
    // foreign index.
    for (const GlyphInfo& glyph : atlas->glyphs) {
        if (glyph.bitmapWidth == 0)
            continue;
        for (int y = glyph.top; y <= glyph.bottom; ++y) {
            // Only the columns are widened, because the drawn quads also reach out sideways but
            // not up or down. A neighbour in one of these columns would bleed into the glyph.
            for (int x = glyph.left - 1; x <= glyph.right + 1; ++x) {
                const int other = owner[static_cast<size_t>(y) * atlas->width + x];
                ASSERT_TRUE(other == -1 || other == glyph.glyphIndex) << "glyph " << glyph.glyphIndex << " touches " << other;
            }
        }
    }
    for (size_t i = 0; i < owner.size(); ++i) {
        if (owner[i] == -1) {
            ASSERT_EQ(atlas->coverage[i], 0) << "coverage outside the glyphs at " << i;
        }
    }
}

TEST_F(TtfFontGlTest, ShapingAppliesKerningAndLigatures)
{
    TtfFontPtr font = import();
    // The test builds no atlas for size 32: shaping works from the font's face and needs no glyph
    // bitmaps.
    const std::vector<ShapedGlyph> a = font->shapeLine("A", 32);
    const std::vector<ShapedGlyph> av = font->shapeLine("AV", 32);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(av.size(), 2u);
    // The kerning of a pair is carried by the advance of its first glyph, so the A of "AV" is
    // compared with an A standing alone.
    EXPECT_LT(av[0].xAdvance, a[0].xAdvance) << "V tucks under A";
    EXPECT_EQ(av[0].glyphIndex, font->getGlyphIndex('A'));

    const std::vector<ShapedGlyph> fi = font->shapeLine("fi", 32);
    ASSERT_EQ(fi.size(), 1u) << "f and i become one ligature";
    // The ligature is a glyph of its own, and its cluster is the byte offset of the first
    // character it replaces.
    EXPECT_NE(fi[0].glyphIndex, font->getGlyphIndex('f'));
    EXPECT_EQ(fi[0].cluster, 0);

    // Clusters are byte offsets: the two bytes of é make one character.
    const std::vector<ShapedGlyph> word = font->shapeLine("a\xC3\xA9 b", 32);
    // Five bytes give four glyphs: a at byte 0, é at bytes 1 and 2, the space at 3 and b at 4. The
    // bytes C3 A9 decode to 3 * 64 + 41 = 233.
    ASSERT_EQ(word.size(), 4u);
    EXPECT_EQ(word[1].cluster, 1);
    EXPECT_EQ(word[1].glyphIndex, font->getGlyphIndex(233));
    EXPECT_EQ(word[2].cluster, 3);
    EXPECT_EQ(word[3].cluster, 4);

    EXPECT_TRUE(font->shapeLine("", 32).empty());
}

TEST_F(TtfFontGlTest, LinesStandSizePlusTwoApartAndMeasureDownToTheDescent)
{
    TtfFontPtr font = import();
    // Importing has built only size 12, and the expected positions below need the bitmap offsets
    // of size 20.
    font->buildGlyphAtlas(20);
    const GlyphAtlas* atlas = font->getGlyphAtlas(20);
    ASSERT_NE(atlas, nullptr);

    Size box;
    font->computeGlyphPositions("", 20, Fw::AlignTopLeft, &box);
    // Empty text still measures one line high, though it has no width and leaves no shaped lines
    // behind.
    EXPECT_EQ(box, Size(0, 20));
    EXPECT_TRUE(font->getShapedLines().empty());

    const std::vector<Point> single = font->computeGlyphPositions("y", 20, Fw::AlignTopLeft);
    const std::vector<Point> both = font->computeGlyphPositions("y\ny", 20, Fw::AlignTopLeft, &box);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], single[0]);
    // The second line starts size + 2 = 22 pixels further down, at the same x.
    EXPECT_EQ(both[1], Point(single[0].x, single[0].y + 22));
    const float descent = atlas->glyphs[font->getGlyphIndex('y')].offsetY;
    EXPECT_GT(descent, 0);
    // The first line counts with its size, the second with the line step, and the lowest glyph's
    // reach below the baseline is added before the sum is cut to whole pixels. With a descent of 5
    // the box would be 47 high.
    EXPECT_EQ(box.height(), static_cast<int>(20 + 22 + descent));
    EXPECT_EQ(box.width(), static_cast<int>(font->shapeLine("y", 20)[0].xAdvance));

    // The bitmap's left edge sits at the pen plus its bearing, its top at the line's top plus
    // size - 1 minus its top bearing.
    const GlyphInfo& y = atlas->glyphs[font->getGlyphIndex('y')];
    // offsetX is the left bearing negated, and offsetY is the part of the bitmap below the
    // baseline. A bitmap 15 high with a top bearing of 11 has offsetY 4 and lands at 4 - 1 + (20 -
    // 15) = 8, the same as 20 - 1 - 11.
    EXPECT_FLOAT_EQ(font->getGlyphPositionsF()[0].x, -y.offsetX);
    EXPECT_FLOAT_EQ(font->getGlyphPositionsF()[0].y, y.offsetY - 1 + (20 - y.bitmapHeight));
}

TEST_F(TtfFontGlTest, AlignedLinesStartAtTheExactFreeSpace)
{
    TtfFontPtr font = import();
    const std::string text = "Wide line\nab";
    float first = 0, second = 0;
    for (const ShapedGlyph& g : font->shapeLine("Wide line", 12))
        first += g.xAdvance;
    for (const ShapedGlyph& g : font->shapeLine("ab", 12))
        second += g.xAdvance;
    // The text width is cut to whole pixels before the free space is taken from it, while the
    // line's own width keeps its fraction. With widths of 52.7 and 14.5 the right-aligned line
    // starts at 52 - 14.5 = 37.5 and the centred one at 18.75.
    const int textWidth = static_cast<int>(first);
    const GlyphInfo& a = font->getGlyphAtlas(12)->glyphs[font->getGlyphIndex('a')];

    struct Case {
        int align;
        float start;
    };
    for (const Case& c : { Case { Fw::AlignLeft, 0 }, Case { Fw::AlignRight, textWidth - second },
             Case { Fw::AlignHorizontalCenter, (textWidth - second) / 2 } }) {
        font->computeGlyphPositions(text, 12, c.align);
        // The newline has no position of its own: the nine characters of "Wide line" take indices
        // 0 to 8, so index 9 is the a of the second line.
        const PointF& position = font->getGlyphPositionsF().at(9);
        EXPECT_FLOAT_EQ(position.x, c.start - a.offsetX) << c.align;
    }
}

TEST_F(TtfFontGlTest, GlyphSpacingWidensTheGapsAfterItsCharactersAtItsSizeOnly)
{
    TtfFontPtr plain = import();
    plain->buildGlyphAtlas(16);
    std::vector<PointF> before;
    plain->computeGlyphPositions("aab\nab", 16, Fw::AlignTopLeft);
    // Positions are kept in the font and belong to its latest layout, so they are copied before
    // the next call replaces them.
    before = plain->getGlyphPositionsF();
    Size plainBox;
    plain->computeGlyphPositions("aab\nab", 16, Fw::AlignTopLeft, &plainBox);
    plain->computeGlyphPositions("ab", 12, Fw::AlignTopLeft);
    const std::vector<PointF> before12 = plain->getGlyphPositionsF();

    // Sizes stand below glyph-spacing and the character tags below their size. The 12 entry names
    // only z, so an a at size 12 must keep its plain gap.
    TtfFontPtr spaced = import("  glyph-spacing\n    16\n      a: 1.5\n      \xC3\xA9: 4\n    12\n      z: 1\n");
    spaced->buildGlyphAtlas(16);
    Size box;
    spaced->computeGlyphPositions("aab\nab", 16, Fw::AlignTopLeft, &box);
    const std::vector<PointF>& after = spaced->getGlyphPositionsF();
    ASSERT_EQ(after.size(), 5u);
    // Spacing goes behind a character, so the first a stays put, the second moves by 1.5 and b by
    // twice that. The sum starts anew on each line: index 3 is the second line's a, and the b at
    // index 4 has moved by 1.5 only.
    EXPECT_FLOAT_EQ(after[0].x, before[0].x);
    EXPECT_FLOAT_EQ(after[1].x, before[1].x + 1.5f);
    EXPECT_FLOAT_EQ(after[2].x, before[2].x + 3.0f);
    EXPECT_FLOAT_EQ(after[4].x, before[4].x + 1.5f) << "on later lines too";
    EXPECT_EQ(box, plainBox) << "the measured width leaves spacing out";
    EXPECT_FLOAT_EQ(spaced->getGlyphSpacing(16, 233), 4) << "the tag \\xC3\\xA9 names 233";

    // after is bound as a reference to the positions, so the checks on it come before this further
    // layout.
    spaced->computeGlyphPositions("ab", 12, Fw::AlignTopLeft);
    EXPECT_FLOAT_EQ(spaced->getGlyphPositionsF()[1].x, before12[1].x) << "other sizes are untouched";
}

TEST_F(TtfFontGlTest, ASpacingSizeThatIsNoNumberFailsTheImport)
{
    // Written by hand instead of through import(), which expects the import to succeed.
    writeFile("/fonts/dejavu.ttffont", "Font\n  name: DejaVu\n  glyph-spacing\n    big\n      a: 1\n");
    LogCapture log;
    EXPECT_FALSE(g_fonts.importTTFFont("/fonts/dejavu"));
    EXPECT_TRUE(log.contains("ERROR: Unable to load font from file '/fonts/dejavu.ttffont': glyph-spacing size 'big' is not a number"))
        << log.text();
    // The settings are read before the font is registered, so a failed import leaves no
    // half-loaded font in the list.
    EXPECT_TRUE(g_fonts.getTtfFonts().empty());

    // All digits, but beyond a 32-bit integer's 2147483647, which is reported apart from text that
    // is no number.
    writeFile("/fonts/dejavu.ttffont", "Font\n  name: DejaVu\n  glyph-spacing\n    99999999999\n      a: 1\n");
    EXPECT_FALSE(g_fonts.importTTFFont("/fonts/dejavu"));
    EXPECT_TRUE(log.contains("glyph-spacing size '99999999999' is out of range")) << log.text();

    // Blanks, a sign and trailing text around the digits are read as the leading number.
    import("  glyph-spacing\n    +16px\n      a: 2\n");
    EXPECT_FLOAT_EQ(g_fonts.getTtfFont("DejaVu")->getGlyphSpacing(16, 'a'), 2);
}

TEST_F(TtfFontGlTest, ASizeWithoutAtlasDrawsNothingUntilItIsBuilt)
{
    TtfFontPtr font = import();
    CoordsBuffer coords;
    font->drawText(coords, "abc", Rect(0, 0, 200, 50), 30, Fw::AlignTopLeft);
    EXPECT_EQ(coords.getVertexCount(), 0);
    std::vector<Rect> glyphs, textures;
    font->computeGlyphRects(glyphs, textures, "abc", Rect(0, 0, 200, 50), 30, Fw::AlignTopLeft);
    // One default rectangle per glyph is still returned, so the results keep matching the
    // characters by index.
    EXPECT_EQ(glyphs, std::vector<Rect>(3));
    // Neither drawing nor measuring builds an atlas on demand.
    EXPECT_EQ(font->getGlyphAtlas(30), nullptr);

    font->buildGlyphAtlas(30);
    ASSERT_NE(font->getGlyphAtlas(30), nullptr);
    font->drawText(coords, "abc", Rect(0, 0, 200, 50), 30, Fw::AlignTopLeft);
    // Two triangles per glyph: 3 glyphs times 6 vertices, each with a texture coordinate of its
    // own.
    EXPECT_EQ(coords.getVertexCount(), 18);
    EXPECT_EQ(coords.getTextureCoordCount(), 18);
}

TEST_F(TtfFontGlTest, QuadsAreWidenedByOnePixelAndCrossTheEdgesWhileRectanglesAreCropped)
{
    TtfFontPtr font = import();
    const GlyphAtlas* atlas = font->getGlyphAtlas(12);
    const GlyphInfo& w = atlas->glyphs[font->getGlyphIndex('W')];
    // Six pixels are too narrow for a W of size 12. Integer rectangles include their right edge,
    // so this one ends at 10 + 6 - 1 = 15.
    const Rect screen(10, 20, 6, 30);

    CoordsBuffer coords;
    font->drawText(coords, "W", screen, 12, Fw::AlignTopLeft);
    const std::vector<RectF> drawn = quads(coords);
    ASSERT_EQ(drawn.size(), 1u);
    const PointF position = font->getGlyphPositionsF()[0];
    EXPECT_FLOAT_EQ(drawn[0].left(), 10 + position.x - 1);
    // The extra pixel on each side adds two to the width: a bitmap 11 wide at position 0 is drawn
    // from 9 to 22.
    EXPECT_FLOAT_EQ(drawn[0].right(), 10 + position.x - 1 + w.bitmapWidth + 2) << "drawn whole past the right edge";
    EXPECT_GT(drawn[0].right(), screen.right() + 1);
    const float* uv = coords.getTextureCoordArray();
    EXPECT_FLOAT_EQ(uv[0], static_cast<float>(w.left - 1));
    // Texture coordinates are in texels, and the far edge is exclusive: one for the inclusive
    // right edge and one for the widening. The span is then bitmapWidth + 2, equal to the quad's
    // width, so one texel covers one pixel.
    EXPECT_FLOAT_EQ(uv[2], static_cast<float>(w.right + 2));
    EXPECT_FLOAT_EQ(uv[1], static_cast<float>(w.top));
    // Without widening in height, the exclusive bottom edge is one past the last row.
    EXPECT_FLOAT_EQ(uv[11], static_cast<float>(w.bottom + 1));

    std::vector<Rect> glyphs, textures;
    font->computeGlyphRects(glyphs, textures, "W", screen, 12, Fw::AlignTopLeft);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].right(), screen.right());
    EXPECT_EQ(textures[0].left(), w.left);
    EXPECT_EQ(textures[0].right(), w.left + glyphs[0].width() - 1) << "the texture is cut by as much";

    // Wholly outside: neither draws.
    coords.clear();
    // The second W stands five line steps of 12 + 2 down, at 70, far below a rectangle 12 high, so
    // only the first one yields a quad.
    font->drawText(coords, "W\n\n\n\n\nW", Rect(10, 20, 200, 12), 12, Fw::AlignTopLeft);
    EXPECT_EQ(quads(coords).size(), 1u);
}

TEST_F(TtfFontGlTest, DrawnTextLightsTheGlyphsInThePaintersColour)
{
    TtfFontPtr font = import();
    font->buildGlyphAtlas(24);
    CoordsBuffer coords;
    const Rect screen(20, 20, 200, 40);
    font->drawText(coords, "Hello", screen, 24, Fw::AlignTopLeft);
    g_painter->setColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
    g_painter->drawTextureCoords(coords, font->getGlyphAtlas(24)->texture);

    int lit = 0, wrongColour = 0;
    for (const Rgba& p : pixels(Rect(0, 0, 240, 80))) {
        // Edge pixels are only partly covered, so just those above half brightness count as lit.
        // The bound of 8 on the other channels leaves room for rounding.
        if (p.g > 128)
            ++lit;
        if (p.r > 8 || p.b > 8)
            ++wrongColour;
    }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(wrongColour, 0);
    // Rows 0 to 17 end just above the rectangle's top at 20.
    for (const Rgba& p : pixels(Rect(0, 0, 240, 18)))
        ASSERT_LT(p.g, 8) << "nothing above the line";
}

TEST_F(TtfFontGlTest, WrappingCutsWordsOnlyBetweenCharacters)
{
    TtfFontPtr font = import();
    // Six characters of two bytes and two of three bytes, 18 bytes without a space, so every break
    // has to fall inside the word.
    const std::string word = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC";
    const std::string wrapped = font->wrapText(word, 20, 12);
    std::string joined;
    for (std::string line : stdext::split(wrapped, "\n")) {
        ASSERT_FALSE(line.empty());
        // In UTF-8 a following byte has the top bits 10: A9 & C0 is 80, while the lead byte C3
        // gives C0.
        EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xC0, 0x80) << "a line starts inside a character";
        // A hyphen marks a cut inside a word and counts towards the line's width. The word has
        // none itself, so removing the added ones and joining the pieces must give it back
        // exactly.
        if (line.back() == '-') {
            line.pop_back();
            Size box;
            font->computeGlyphPositions(line + "-", 12, Fw::AlignTopLeft, &box);
            EXPECT_LE(box.width(), 20);
        }
        joined += line;
    }
    EXPECT_EQ(joined, word);
    EXPECT_GT(stdext::split(wrapped, "\n").size(), 2u);

    EXPECT_EQ(font->wrapText("one two three", 1000, 12), "one two three");
    // Too narrow for the whole text, so at least one line break has to appear.
    const std::string twoLines = font->wrapText("one two three", 40, 12);
    EXPECT_NE(twoLines.find('\n'), std::string::npos);
}

TEST_F(TtfFontGlTest, FilesFreeTypeCannotReadLeaveAFontWithoutFace)
{
    // Too short for FreeType to look at is another error than a format it does not know.
    writeFile("/fonts/short.ttf", "no font");
    writeFile("/fonts/short.ttffont", "Font\n  name: Short\n");
    writeFile("/fonts/broken.ttf", std::string(1000, 'x'));
    writeFile("/fonts/broken.ttffont", "Font\n  name: Broken\n");
    LogCapture log;
    // The import succeeds although the file is unusable: the font is registered under its name
    // without a face, and the log alone tells of the error.
    EXPECT_TRUE(g_fonts.importTTFFont("/fonts/short"));
    EXPECT_TRUE(log.contains("ERROR: Unable to load font Short")) << log.text();
    EXPECT_TRUE(g_fonts.importTTFFont("/fonts/broken"));
    EXPECT_TRUE(log.contains("ERROR: Unable to load font from file: /fonts/broken.ttf wrong format")) << log.text();
    TtfFontPtr broken = g_fonts.getTtfFont("Broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->hasFace());
    // Without a face, building and drawing do nothing and add no vertices.
    broken->buildGlyphAtlas(12);
    EXPECT_EQ(broken->getGlyphAtlas(12), nullptr);
    CoordsBuffer coords;
    broken->drawText(coords, "abc", Rect(0, 0, 100, 100), 12, Fw::AlignTopLeft);
    EXPECT_EQ(coords.getVertexCount(), 0);

    writeFile("/fonts/nofile.ttffont", "Font\n  name: NoFile\n");
    // A font file that does not exist fails the import itself, unlike one that cannot be read as a
    // font. That is why only Short and Broken are counted below.
    EXPECT_FALSE(g_fonts.importTTFFont("/fonts/nofile"));
    EXPECT_TRUE(log.contains("ERROR: Unable to load font from file '/fonts/nofile.ttffont': ")) << log.text();
    EXPECT_EQ(g_fonts.getTtfFonts().size(), 2u);
}

TEST_F(TtfFontGlTest, TheFontFileIsTheDescriptionWithTheTtfExtension)
{
    // A directory named "ttf" in the path must not cut it short.
    writeFile("/fonts/ttf/sans.ttf", readNativeFile(dejaVuSansPath()));
    writeFile("/fonts/ttf/sans.ttffont", "Font\n  name: Sans\n");
    LogCapture log;
    ASSERT_TRUE(g_fonts.importTTFFont("/fonts/ttf/sans"));
    ASSERT_NE(g_fonts.getTtfFont("Sans"), nullptr);
    // Looking for the first "ttf" in the path would hit the directory and open the wrong file,
    // which would show here as a font without a face.
    EXPECT_TRUE(g_fonts.getTtfFont("Sans")->hasFace()) << log.text();
    EXPECT_FALSE(g_fonts.fontExists("Sans")) << "TrueType fonts are not bitmap fonts";
    EXPECT_EQ(g_fonts.getDefaultFontName(), "emptyfont") << "a TrueType font never becomes the default";

    log.clear();
    EXPECT_EQ(g_fonts.getTtfFont("Serif"), nullptr);
    EXPECT_TRUE(log.contains("ERROR: True Type Font 'Serif' not found")) << log.text();
}

} // namespace
