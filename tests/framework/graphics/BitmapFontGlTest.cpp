// Bitmap fonts drawing on a real GL context: the glyph quads with scale, extra width and
// clipping, and text that reaches the screen; and cached texts that rebuild their quads only
// when something changed.
#include "framework/const.h"
#include "framework/graphics/CachedText.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/FontFixtures.h"
#include "framework/graphics/FontGlTest.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Painter.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace embr::test;

namespace {

// Rectangles back from the six vertices addRect writes per rectangle.
std::vector<Rect> rectsOf(const float* v, int floats)
{
    std::vector<Rect> rects;
    for (int i = 0; i + 12 <= floats; i += 12)
        rects.emplace_back(Point(static_cast<int>(v[i]), static_cast<int>(v[i + 1])),
            Point(static_cast<int>(v[i + 10]) - 1, static_cast<int>(v[i + 11]) - 1));
    return rects;
}

class BitmapFontGlTest : public FontGlTest {
protected:
    void SetUp() override
    {
        FontGlTest::SetUp();
        writePng("/fonts/sheet.efx", m_sheet.image());
    }

    BitmapFontPtr import(const std::string& extra = {})
    {
        writeFile("/fonts/test.ezx", bitmapDescription("test", "sheet", m_sheet, "  default: true\n" + extra));
        EXPECT_TRUE(g_fonts.importFont("/fonts/test"));
        return g_fonts.getFont("test");
    }

    // Every glyph is 4 wide except 'b', which is 6; 10 high.
    GlyphSheet m_sheet { .width = [](int code) { return code == 'b' ? 6 : 4; } };
};

TEST_F(BitmapFontGlTest, QuadsFollowTheLayoutInsideTheRectangle)
{
    BitmapFontPtr font = import("  spacing: 1 0\n");
    CoordsBuffer coords;
    font->fillTextCoords(coords, "ab", Rect(10, 20, 100, 30), Fw::AlignTopLeft);
    EXPECT_EQ(
        rectsOf(coords.getVertexArray(), coords.getVertexArraySize()), std::vector<Rect>({ Rect(10, 20, 4, 10), Rect(15, 20, 6, 10) }));
    EXPECT_EQ(rectsOf(coords.getTextureCoordArray(), coords.getTextureCoordArraySize()),
        std::vector<Rect>({ font->getGlyphsTextureCoords()['a'], font->getGlyphsTextureCoords()['b'] }));

    coords.clear();
    font->fillTextCoords(coords, "ab", Rect(10, 20, -1, 30), Fw::AlignTopLeft);
    font->fillTextCoords(coords, "ab", Rect(10, 20, 100, 0), Fw::AlignTopLeft);
    EXPECT_EQ(coords.getVertexCount(), 0) << "an empty rectangle gets nothing";

    // A glyph below the rectangle is cut with its texture; one wholly outside is dropped.
    font->fillTextCoords(coords, "a\na", Rect(10, 20, 100, 6), Fw::AlignTopLeft);
    const std::vector<Rect> cut = rectsOf(coords.getVertexArray(), coords.getVertexArraySize());
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0], Rect(10, 20, 4, 6));
    EXPECT_EQ(rectsOf(coords.getTextureCoordArray(), coords.getTextureCoordArraySize())[0].height(), 6);
}

TEST_F(BitmapFontGlTest, ScaledQuadsGrowApartWhileTheirTexturesStay)
{
    BitmapFontPtr font = import("  spacing: 1 0\n");
    font->setScale(2, 2);
    CoordsBuffer coords;
    font->fillTextCoords(coords, "ab", Rect(0, 0, 200, 100), Fw::AlignTopLeft);
    font->setScale(1, 1);
    EXPECT_EQ(rectsOf(coords.getVertexArray(), coords.getVertexArraySize()), std::vector<Rect>({ Rect(0, 0, 8, 20), Rect(10, 0, 12, 20) }));
    EXPECT_EQ(rectsOf(coords.getTextureCoordArray(), coords.getTextureCoordArraySize()),
        std::vector<Rect>({ font->getGlyphsTextureCoords()['a'], font->getGlyphsTextureCoords()['b'] }));
}

TEST_F(BitmapFontGlTest, ExtraWidthMovesTheEdgesOfScreenAndTexture)
{
    BitmapFontPtr font = import("  glyph-extra-width: -1 2\n");
    font->setScale(2, 1);
    CoordsBuffer coords;
    // The scaled box is 8 wide, so the glyph starts (100 - 8) / 2 = 46 into the rectangle.
    font->fillTextCoords(coords, "a", Rect(10, 0, 100, 100), Fw::AlignHorizontalCenter | Fw::AlignTop);
    font->setScale(1, 1);
    const Rect texture = font->getGlyphsTextureCoords()['a'];
    EXPECT_EQ(rectsOf(coords.getVertexArray(), coords.getVertexArraySize())[0], Rect(Point(56 - 1, 0), Point(56 + 7 + 2, 9)))
        << "the extra width is not scaled";
    EXPECT_EQ(rectsOf(coords.getTextureCoordArray(), coords.getTextureCoordArraySize())[0],
        Rect(Point(texture.left() - 1, texture.top()), Point(texture.right() + 2, texture.bottom())));
}

TEST_F(BitmapFontGlTest, DrawnTextShowsTheSheetsPixelsInThePaintersColour)
{
    BitmapFontPtr font = import();
    g_painter->setColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    font->drawText("a", Rect(0, 0, 40, 40), Fw::AlignBottomRight);
    EXPECT_TRUE(near(pixel(39, 39), rgba(255, 0, 0)));
    EXPECT_TRUE(near(pixel(36, 30), rgba(255, 0, 0)));
    EXPECT_TRUE(near(pixel(35, 39), rgba(0, 0, 0))) << "left of the 4-pixel glyph";
    EXPECT_TRUE(near(pixel(39, 29), rgba(0, 0, 0))) << "above the 10-pixel glyph";
}

TEST_F(BitmapFontGlTest, CachedTextMeasuresTopLeftAndDrawsCentred)
{
    BitmapFontPtr font = import("  spacing: 1 0\n");
    CachedText text;
    EXPECT_EQ(text.getFont(), font) << "the default font";
    EXPECT_EQ(text.getAlign(), Fw::AlignCenter);
    text.setText("ab");
    EXPECT_EQ(text.getTextSize(), Size(11, 10));

    g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    text.draw(Rect(0, 0, 31, 30));
    // Centred: (31 - 11) / 2 = 10 from the left, (30 - 10) / 2 = 10 from the top.
    EXPECT_TRUE(near(pixel(10, 10), rgba(255, 255, 255)));
    EXPECT_TRUE(near(pixel(9, 10), rgba(0, 0, 0)));
    EXPECT_TRUE(near(pixel(20, 19), rgba(255, 255, 255)));
    EXPECT_TRUE(near(pixel(21, 19), rgba(0, 0, 0)));

    text.wrapText(5);
    EXPECT_EQ(text.getText(), "a-\nb") << "wrapped with its font";
}

TEST_F(BitmapFontGlTest, CachedTextRebuildsItsQuadsOnlyOnChange)
{
    BitmapFontPtr font = import();
    CachedText text;
    text.setText("a");
    g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    const Rect place(0, 0, 30, 30);
    text.draw(place);
    const std::vector<Rgba> first = pixels(Rect(0, 0, 40, 40));

    // The font's scale changes behind the cached text's back: as long as nothing of the text
    // changes, the old quads are drawn again.
    font->setScale(2, 2);
    clearScreen();
    text.draw(place);
    text.setText("a");
    text.setFont(font);
    text.draw(place);
    EXPECT_EQ(pixels(Rect(0, 0, 40, 40)), first);

    // One pixel further the quads are rebuilt, now scaled: 8 x 20 centred in the rectangle.
    clearScreen();
    text.draw(Rect(1, 0, 30, 30));
    font->setScale(1, 1);
    Rect lit;
    const std::vector<Rgba> after = pixels(Rect(0, 0, 40, 40));
    for (int i = 0; i < 40 * 40; ++i) {
        if (after[i].r <= 128)
            continue;
        const Point p(i % 40, i / 40);
        lit = lit.isNull() ? Rect(p, p)
                           : Rect(Point(std::min(lit.left(), p.x), std::min(lit.top(), p.y)),
                               Point(std::max(lit.right(), p.x), std::max(lit.bottom(), p.y)));
    }
    EXPECT_EQ(lit, Rect(12, 5, 8, 20));
}

TEST_F(BitmapFontGlTest, CachedTextWithoutAFontDrawsNothing)
{
    CachedText text;
    text.setFont(nullptr);
    text.setText("abc");
    EXPECT_EQ(text.getTextSize(), Size(-1, -1)) << "nothing to measure with";
    text.draw(Rect(0, 0, 50, 50));
    text.wrapText(1);
    EXPECT_EQ(text.getText(), "abc");
    EXPECT_TRUE(near(pixel(25, 25), rgba(0, 0, 0)));

    // The empty default font has no texture: it measures but draws nothing.
    CachedText empty;
    empty.setText("abc");
    empty.draw(Rect(0, 0, 50, 50));
    EXPECT_TRUE(near(pixel(25, 25), rgba(0, 0, 0)));
}

} // namespace
