#include "client/objects/Effect.h"

#include "framework/graphics/FontFixtures.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Painter.h"

#include "client/objects/AnimatedText.h"
#include "client/objects/EffectFixture.h"
#include "client/objects/Missile.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace embr::test;

namespace {

// Effects, missiles and rising texts drawn on screen with both painter engines, the pixels read
// back: the tinted second draw and the effects opacity, a missile half way, and a rising text in
// a font imported from a sheet made here (opaque white glyph blocks 3 x 8) with its arrow.
class EffectGlTest : public EngineGlTest {
protected:
    struct Types : EffectFixture {
        void TestBody() override { }
        using EffectFixture::advance;
        using EffectFixture::effect;
        using EffectFixture::missile;
        using EffectFixture::risingText;
        using EffectFixture::SetUp;
        using EffectFixture::TearDown;
        using EffectFixture::write;
        ManualClock& clock() { return m_clock; }
    };

    void SetUp() override
    {
        EngineGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        m_types = std::make_unique<Types>();
        m_types->SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(importTextFont());
        ASSERT_NO_FATAL_FAILURE(writeArrow());
    }

    void TearDown() override
    {
        if (m_types) {
            g_fonts.clearFonts();
            m_types->TearDown();
        }
        m_types.reset();
        EngineGlTest::TearDown();
    }

    void writePng(const std::string& name, const ImagePtr& image)
    {
        std::ostringstream png;
        ASSERT_TRUE(savePng(png, uint32_t(image->getSize().width()), uint32_t(image->getSize().height()), image->getPixels().data()));
        m_types->write(name, png.str());
    }

    // The rising texts' font under the name they ask for.
    void importTextFont()
    {
        GlyphSheet sheet;
        sheet.cell = Size(4, 8);
        sheet.glyphHeight = 8;
        sheet.width = [](int code) { return code == 32 ? 0 : 3; };
        ASSERT_NO_FATAL_FAILURE(writePng("/fonts/verdana-11px-rounded.efx", sheet.image()));
        m_types->write("/fonts/verdana-11px-rounded.ezx",
            bitmapDescription("verdana-11px-rounded", "verdana-11px-rounded", sheet, "  space-width: 2\n"));
        ASSERT_TRUE(g_fonts.importFont("/fonts/verdana-11px-rounded"));
    }

    void writeArrow()
    {
        ASSERT_NO_FATAL_FAILURE(writePng("/images/game/damageindicators/green_arrow_up.efx", solidImage(Size(16, 16), rgba(0, 255, 0))));
    }

    std::unique_ptr<Types> m_types;
};

INSTANTIATE_TEST_SUITE_P(Engines, EffectGlTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

TEST_P(EffectGlTest, AColouredEffectIsDrawnAgainInItsColourOverItsPicture)
{
    // Effect 7 is a grey 200 square; drawn again red, red multiplies it.
    struct Case {
        Color color;
        Rgba seen;
    };
    const Case cases[] = {
        { Color(0.0f, 0.0f, 0.0f, 0.0f), rgba(200, 200, 200) },
        { Color(1.0f, 0.0f, 0.0f, 1.0f), rgba(200, 0, 0) },
        { Color(), rgba(200, 200, 200) },
    };
    g_graphics.setEffectsOpacity(1.0f);
    for (const Case& c : cases) {
        clearScreen();
        const EffectPtr made = Types::effect(7);
        made->setColor(c.color);
        made->drawEffect(Point(32, 32), 1.0f, true, 0, 0, nullptr);
        EXPECT_TRUE(near(pixel(40, 40), c.seen, 2)) << int(c.seen.r) << " " << int(c.seen.g);
        EXPECT_EQ(pixel(31, 40), rgba(0, 0, 0));
        EXPECT_EQ(g_painter->getColor(), Color());
    }
}

TEST_P(EffectGlTest, TheEffectsOpacityFadesAllButTheBuiltInEffects)
{
    g_graphics.setEffectsOpacity(0.5f);
    clearScreen();
    const EffectPtr faded = Types::effect(7);
    faded->setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    faded->drawEffect(Point(0, 0), 1.0f, true, 0, 0, nullptr);
    const EffectPtr opaque = Types::effect(4);
    opaque->setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    opaque->drawEffect(Point(64, 0), 1.0f, true, 0, 0, nullptr);
    EXPECT_TRUE(near(pixel(10, 10), rgba(100, 100, 100), 2));
    EXPECT_TRUE(near(pixel(74, 10), rgba(200, 200, 200), 2));
    EXPECT_FLOAT_EQ(g_painter->getOpacity(), 1.0f);
}

TEST_P(EffectGlTest, AMissileHalfWayIsDrawnHalfWayAlongItsPath)
{
    const MissilePtr made = Types::missile(1);
    made->setSpeedFactor(100);
    // Two squares east: sqrt(2) x 100 = 141.4 ms; 70.7 ms is half way, 32 pixels on.
    made->setPath(Position(100, 100, 7), Position(102, 100, 7));
    m_types->clock().advance(71);
    clearScreen();
    made->draw(Point(0, 64), 1.0f, false, nullptr);
    const Rgba drawn = pixel(48, 80);
    EXPECT_NE(drawn, rgba(0, 0, 0));
    EXPECT_EQ(pixel(31, 80), rgba(0, 0, 0));
    EXPECT_EQ(pixel(32, 80), drawn);
    EXPECT_EQ(pixel(63, 80), drawn);
    EXPECT_EQ(pixel(64, 80), rgba(0, 0, 0));
}

TEST_P(EffectGlTest, ARisingTextIsDrawnInItsColourAndFadesAtTheEnd)
{
    const AnimatedTextPtr text = Types::risingText("11");
    text->setColor(Color(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(text->getCachedText().getTextSize(), Size(6, 8));
    // Top-left at (100 + 24 - 3, 100 + 8) at first.
    clearScreen();
    text->drawText(Point(100, 100), Rect(0, 0, 400, 400));
    EXPECT_EQ(pixel(121, 108), rgba(255, 0, 0));
    EXPECT_EQ(pixel(123, 115), rgba(255, 0, 0));
    EXPECT_EQ(pixel(120, 108), rgba(0, 0, 0));
    EXPECT_EQ(pixel(121, 107), rgba(0, 0, 0));
    EXPECT_EQ(g_painter->getColor(), Color());

    // 900 ms on: 43 pixels up and at 0.6 of its alpha.
    m_types->clock().advance(900);
    clearScreen();
    text->drawText(Point(100, 100), Rect(0, 0, 400, 400));
    EXPECT_TRUE(near(pixel(121, 65), rgba(153, 0, 0), 2));
    EXPECT_EQ(pixel(121, 108), rgba(0, 0, 0));
}

TEST_P(EffectGlTest, ARisingTextScalesItsGlyphs)
{
    const AnimatedTextPtr text = Types::risingText("1");
    text->setScale(2.0f);
    clearScreen();
    text->drawText(Point(100, 100), Rect(0, 0, 400, 400));
    // One glyph of 3 x 8 drawn 6 x 16 from (100 + 24 - 1, 108); the sheet is smooth, so only the
    // inside of the block is wholly white.
    EXPECT_EQ(pixel(125, 112), rgba(255, 255, 255));
    EXPECT_EQ(pixel(126, 119), rgba(255, 255, 255));
    EXPECT_EQ(pixel(130, 115), rgba(0, 0, 0));
    EXPECT_EQ(pixel(125, 125), rgba(0, 0, 0));
    EXPECT_FLOAT_EQ(text->getCachedText().getFont()->getScaleX(), 1.0f);
}

TEST_P(EffectGlTest, TheArrowIsDrawnEvenWhereTheTextIsNot)
{
    const AnimatedTextPtr text = Types::risingText("11");
    text->setDamageIndicator(AnimatedText::GreenArrowUp);
    clearScreen();
    // The visible rectangle ends inside the text: the text is not drawn at all.
    text->drawText(Point(100, 100), Rect(0, 0, 124, 400));
    EXPECT_EQ(pixel(121, 108), rgba(0, 0, 0));
    // The arrow's square: (121 - 11, 108 + 1) to (121 - 2, 108 + 10).
    EXPECT_EQ(pixel(110, 109), rgba(0, 255, 0));
    EXPECT_EQ(pixel(119, 118), rgba(0, 255, 0));
    EXPECT_EQ(pixel(109, 109), rgba(0, 0, 0));
    EXPECT_EQ(pixel(120, 118), rgba(0, 0, 0));

    clearScreen();
    text->drawText(Point(100, 100), Rect(0, 0, 400, 400));
    EXPECT_EQ(pixel(121, 108), rgba(255, 255, 255));
    EXPECT_EQ(pixel(110, 109), rgba(0, 255, 0));
}

} // namespace
