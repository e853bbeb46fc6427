// Widget text drawn on a real GL context with both painter engines and read back as pixels: plain
// text with its shadow and outline, brace markup with its colours, shadows, mouse-button glyphs
// and mixed font heights, and DejaVu Sans.
#include "framework/graphics/FontFixtures.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ui/UIFontFixture.h"
#include "framework/ui/UIGlWidgetFixture.h"
#include "framework/ui/UIWidget.h"

#include <gtest/gtest.h>

#include <optional>

namespace embr::test {
namespace {

    // A widget at (10, 10) drawing its text top-left in the tests' 16-pixel bitmap font, whose
    // glyphs are solid blocks 7 wide.
    class UIWidgetTextDraw : public UIGlWidgetFixture {
    protected:
        void SetUp() override
        {
            setUpWidget(true);
            if (!isUp() || HasFatalFailure())
                return;
            w = UIWidgetPtr(new UIWidget);
            w->setRect(Rect(10, 10, 100, 60));
            w->setFont("ui-16");
            w->setTextAlign(Fw::AlignTopLeft);
        }

        // Pixels of the rectangle that are not black.
        static int lit(const Rect& rect)
        {
            int count = 0;
            for (const Rgba& p : pixels(rect))
                count += p != kBlack;
            return count;
        }
    };

    INSTANTIATE_TEST_SUITE_P(Engines, UIWidgetTextDraw, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

    TEST_P(UIWidgetTextDraw, PlainTextDrawsItsGlyphsInTheWidgetColour)
    {
        w->setColor(Color(255, 0, 0));
        w->setText("ab");
        draw();
        // Two 7 x 16 blocks side by side from (10, 10).
        EXPECT_EQ(pixel(10, 10), kRed);
        EXPECT_EQ(pixel(23, 25), kRed);
        EXPECT_EQ(pixel(24, 15), kBlack);
        EXPECT_EQ(pixel(15, 26), kBlack);
        EXPECT_EQ(lit(Rect(0, 0, 120, 80)), 14 * 16);

        w->setText("a b");
        draw();
        EXPECT_EQ(pixel(18, 15), kBlack) << "the space draws nothing";
        EXPECT_EQ(pixel(21, 15), kRed) << "and moves the next glyph by its 4 pixels";
    }

    TEST_P(UIWidgetTextDraw, TheShadowLiesUnderTheTextAtItsOffset)
    {
        w->setText("a");
        w->setTextShadowOffset(Point(2, 2));
        w->setTextShadowColor(Color(0, 255, 0));
        draw();
        EXPECT_EQ(pixel(13, 13), kWhite) << "the text is drawn over its shadow";
        EXPECT_EQ(pixel(18, 20), kGreen);
        EXPECT_EQ(pixel(14, 27), kGreen);
        EXPECT_EQ(pixel(11, 11), kWhite);
        EXPECT_EQ(pixel(19, 20), kBlack);
    }

    TEST_P(UIWidgetTextDraw, TheOutlineRingsTheGlyphs)
    {
        w->setText("a");
        w->setTextOutlineWidth(1);
        w->setTextOutlineColor(Color(255, 0, 0));
        draw();
        EXPECT_EQ(pixel(9, 15), kRed);
        EXPECT_EQ(pixel(17, 15), kRed);
        EXPECT_EQ(pixel(13, 9), kRed);
        EXPECT_EQ(pixel(13, 26), kRed);
        EXPECT_EQ(pixel(13, 15), kWhite);
        EXPECT_EQ(pixel(18, 15), kBlack);
        EXPECT_EQ(w->getTextLayers().size(), 9u);
    }

    TEST_P(UIWidgetTextDraw, AColourGroupDrawsItsTextCommaIncluded)
    {
        w->setText("{#ff0000, Hello, world}", false, true);
        EXPECT_EQ(w->getText(), "Hello, world");
        draw();
        EXPECT_EQ(pixel(10, 10), kRed);
        EXPECT_EQ(lit(Rect(0, 0, 120, 80)), 11 * 7 * 16) << "eleven glyphs and one space";
        for (const Rgba& p : pixels(Rect(10, 10, 81, 16)))
            ASSERT_TRUE(p == kRed || p == kBlack);
    }

    TEST_P(UIWidgetTextDraw, AShadowGroupDrawsHalfBlackTwoPixelsDownAndRight)
    {
        w->setBackgroundColor(Color(0, 0, 255));
        w->setText("{text-shadow=2, x}", false, true);
        draw();
        EXPECT_EQ(pixel(13, 13), kWhite);
        EXPECT_TRUE(near(pixel(18, 20), rgba(0, 0, 127), 2)) << "black at 128/255 over blue";
        EXPECT_EQ(pixel(19, 20), rgba(0, 0, 255));
    }

    TEST_P(UIWidgetTextDraw, MouseButtonGroupsDrawTheirGlyphFromTheNamedFont)
    {
        const UITestFont buttons { "rajdhani-16px", 3, 16, 2, "" };
        writeUITestFont(*data, buttons);
        ASSERT_TRUE(g_fonts.importFont("/fonts/rajdhani-16px"));
        w->setText("{lmb}", false, true);
        EXPECT_EQ(w->getText(), "\xCA");
        draw();
        EXPECT_EQ(pixel(12, 15), kWhite);
        EXPECT_EQ(pixel(13, 15), kBlack) << "three pixels wide: the button font, not the widget's";
        ASSERT_FALSE(w->getTextLayers().empty());
        EXPECT_EQ(w->getTextLayers().back().texture, g_fonts.getFont("rajdhani-16px")->getTexture());
    }

    TEST_P(UIWidgetTextDraw, FontsOfOneWrappedLineShareTheirBottomEdge)
    {
        w->setFont("ui-12");
        w->setTextWrap(true);
        w->setText("{font=ui-12, aa}{font=ui-16, bb}\n{font=ui-12, c}", false, true);
        EXPECT_EQ(w->getDrawText(), "aabb\nc");
        draw();
        // Line one is 16 high: the 12-pixel glyphs start 4 lower and end with the 16-pixel ones.
        EXPECT_EQ(pixel(11, 13), kBlack);
        EXPECT_EQ(pixel(11, 14), kWhite);
        EXPECT_EQ(pixel(11, 25), kWhite);
        EXPECT_EQ(pixel(21, 10), kWhite) << "bb follows aa's 10 pixels";
        EXPECT_EQ(pixel(21, 25), kWhite);
        EXPECT_EQ(pixel(21, 26), kBlack);
        // Line two starts 16 + 2 lower, at 28. The line break ends the 16-pixel segment, whose
        // empty rest belongs to line two as well: "c" stands on a 16-pixel line too.
        EXPECT_EQ(pixel(11, 31), kBlack);
        EXPECT_EQ(pixel(11, 32), kWhite);
        EXPECT_EQ(pixel(11, 43), kWhite);
        EXPECT_EQ(pixel(11, 44), kBlack);
    }

    TEST_P(UIWidgetTextDraw, ATransparentWidgetColourDrawsNoText)
    {
        w->setText("ab");
        w->setColor(Color(255, 255, 255, 0));
        draw();
        EXPECT_EQ(lit(Rect(0, 0, 120, 80)), 0);
    }

    TEST_P(UIWidgetTextDraw, TrueTypeTextDrawsInsideItsAreaAndSizesTheLine)
    {
        data->writeFile("/fonts/dejavu.ttf", readNativeFile(dejaVuSansPath()));
        data->writeFile("/fonts/dejavu.ttffont", "Font\n  name: DejaVu\n");
        ASSERT_TRUE(g_fonts.importTTFFont("/fonts/dejavu")) << "DejaVu Sans from fonts-dejavu-core at " << dejaVuSansPath();

        UIWidgetPtr label(new UIWidget);
        label->setPosition(Point(10, 10));
        // The size first: choosing the font then builds its atlas for that size.
        label->setTtfFontSize(16);
        label->setTtfFont("DejaVu");
        label->setTextAlign(Fw::AlignTopLeft);
        label->setText("Hi");
        EXPECT_EQ(label->getHeight(), 16) << "a TrueType line is its pixel size high";
        const Size textSize = label->getTextSize();
        EXPECT_GT(textSize.width(), 8);
        g_painter->clear(Color(0.0f, 0.0f, 0.0f, 1.0f));
        label->draw(label->getRect(), Fw::ForegroundPane);
        EXPECT_GT(lit(label->getRect()), 20);
        EXPECT_EQ(lit(Rect(10 + textSize.width() + 2, 0, 60, 60)), 0);
        EXPECT_EQ(lit(Rect(0, 30, 60, 30)), 0);

        // A TrueType group of its own size on the wrapped line, at the sizes the client built:
        // markup never has a font build another atlas.
        label->setTextWrap(true);
        label->setTextVerticalAutoResize(true);
        label->setWidth(200);
        const TtfFontPtr dejaVu = g_fonts.getTtfFont("DejaVu");
        dejaVu->buildGlyphAtlas(24);
        label->setText("{font-ttf=DejaVu, size=24, Big}{#ff0000, small}", false, true);
        EXPECT_EQ(label->getHeight(), 24 + 2 + 2);
        label->setText("{font-ttf=DejaVu, size=40, Big}{#ff0000, small}", false, true);
        EXPECT_EQ(label->getHeight(), 16 + 2 + 2) << "a size without an atlas takes the widget's";
        label->draw(label->getRect(), Fw::ForegroundPane);
        EXPECT_EQ(dejaVu->getGlyphAtlas(40), nullptr);
        label->destroy();
    }

} // namespace
} // namespace embr::test
