#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"

#include "client/things/ThingDrawGlFixture.h"
#include "client/things/ThingType.h"
#include "client/objects/LightView.h"

#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace embr::test;

namespace {

using Pixel = SpriteRun::Pixel;

// The light map multiplies the scene already drawn: a scene of one colour, then the light view
// drawn over the same 256 x 256 square.
class LightViewGlTest : public EngineGlTest {
protected:
    static constexpr int kSide = 256;

    void SetUp() override
    {
        EngineGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        m_view = LightViewPtr(new LightView);
        m_view->resize(Size(kSide, kSide));
    }

    void TearDown() override
    {
        m_view = nullptr;
        EngineGlTest::TearDown();
    }

    void drawOver(const Color& scene)
    {
        g_painter->setColor(scene);
        g_painter->drawFilledRect(Rect(0, 0, kSide, kSide));
        g_painter->setColor(Color());
        m_view->draw(Rect(0, 0, kSide, kSide), Rect(0, 0, kSide, kSide));
    }

    LightViewPtr m_view;
};

INSTANTIATE_TEST_SUITE_P(Engines, LightViewGlTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

struct GlobalCase {
    const char* name;
    Light global;
    Rgba expected;
};

// Without sources or shades only the global light's colour, scaled by its intensity, multiplies
// the scene; the default leaves it as it was.
TEST_P(LightViewGlTest, MultipliesTheSceneByTheGlobalLight)
{
    const GlobalCase cases[] = {
        { "default", Light { 255, 215 }, rgba(200, 100, 50) },
        { "half intensity", Light { 128, 215 }, rgba(100, 50, 25) },
        { "red", Light { 255, 180 }, rgba(200, 0, 0) },
        { "index 0 is black", Light { 255, 0 }, rgba(0, 0, 0) },
    };
    for (const GlobalCase& c : cases) {
        clearScreen();
        m_view->setGlobalLight(c.global);
        drawOver(Color(200, 100, 50, 255));
        EXPECT_TRUE(near(pixel(10, 10), c.expected, 2)) << c.name;
        EXPECT_TRUE(near(pixel(200, 130), c.expected, 2)) << c.name;
    }
    // Outside dest the screen is untouched.
    EXPECT_EQ(pixel(kSide + 5, 10), rgba(0, 0, 0));
    EXPECT_EQ(g_painter->getCompositionMode(), Painter::CompositionMode::Normal);
}

// In the dark, a full light lights its center and nothing past its radius.
TEST_P(LightViewGlTest, LightsTheSceneAroundASource)
{
    m_view->setGlobalLight(Light { 0, 215 });
    // Intensity 2: radius 64 around (128, 128), white at 2 / 20 x 0.5 + 0.5 = 0.55 of full.
    m_view->addLightSource(Point(128, 128), 1.0f, Light { 2, 215 });
    m_view->addLightSource(Point(32, 32), 0.1f, Light { 20, 180 });
    drawOver(Color(255, 255, 255, 255));
    EXPECT_TRUE(near(pixel(128, 128), rgba(140, 140, 140), 3));
    // The second, radius 64 at scale 0.1, is red.
    EXPECT_TRUE(near(pixel(32, 32), rgba(255, 0, 0), 3));
    EXPECT_TRUE(near(pixel(250, 250), rgba(0, 0, 0), 1));
    EXPECT_TRUE(near(pixel(32, 128), rgba(0, 0, 0), 1));
}

// A shade darkens the global light to the shade bubble's grey in its middle.
TEST_P(LightViewGlTest, DarkensUnderAShade)
{
    m_view->addShade(Point(128, 128), 100);
    drawOver(Color(255, 255, 255, 255));
    EXPECT_TRUE(near(pixel(128, 128), rgba(63, 63, 63), 3));
    EXPECT_TRUE(near(pixel(5, 5), rgba(255, 255, 255), 1));
}

// Two overlapping sources of 0.7 white: added they saturate, under Max the brighter one counts.
TEST_P(LightViewGlTest, CombinesSourcesByItsBlendEquation)
{
    for (Painter::BlendEquation equation : { Painter::BlendEquation::Add, Painter::BlendEquation::Max }) {
        clearScreen();
        m_view->reset();
        m_view->setBlendEquation(equation);
        m_view->setGlobalLight(Light { 0, 215 });
        m_view->addLightSource(Point(128, 128), 1.0f, Light { 8, 215 });
        m_view->addLightSource(Point(128, 128), 1.0f, Light { 8, 214 });
        ASSERT_EQ(m_view->getLightSources().size(), 2u);
        drawOver(Color(255, 255, 255, 255));
        const bool add = equation == Painter::BlendEquation::Add;
        // 0.7 of 255 is 178, of 204 (the blue of index 214) 142.
        EXPECT_TRUE(near(pixel(128, 128), add ? rgba(255, 255, 255) : rgba(178, 178, 178), 3)) << (add ? "Add" : "Max");
    }
    // Two half greys added: white under the Add equation, grey had Max been left on.
    clearScreen();
    g_painter->setCompositionMode(Painter::CompositionMode::Add);
    g_painter->setColor(Color(0.5f, 0.5f, 0.5f, 1.0f));
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    g_painter->setCompositionMode(Painter::CompositionMode::Normal);
    EXPECT_TRUE(near(pixel(1, 1), rgba(255, 255, 255), 2)) << "Max blending was left on";
}

// The calls behind the pixels, recorded while the frame buffer is real: the global light filled
// in Replace, the shades in Multiply and white, the sources in Add under the view's equation and
// in their colours, then the buffer over dest in Modulate, and the painter's state put back.
TEST_P(LightViewGlTest, PaintsFillShadesAndSourcesThenModulates)
{
    m_view->setGlobalLight(Light { 51, 180 });
    m_view->setBlendEquation(Painter::BlendEquation::Max);
    m_view->addShade(Point(50, 60), 10);
    m_view->addLightSource(Point(100, 110), 1.0f, Light { 1, 215 });
    m_view->addLightSource(Point(7, 8), 2.0f, Light { 2, 5 });
    using Mode = Painter::CompositionMode;
    using Kind = RecordingPainter::Kind;
    std::vector<RecordingPainter::Draw> draws;
    {
        RecordingPainter painter;
        painter.setCompositionMode(Mode::Add);
        painter.setColor(Color(0.1f, 0.2f, 0.3f, 1.0f));
        m_view->draw(Rect(10, 20, 100, 90), Rect(5, 6, 100, 90));
        EXPECT_EQ(painter.savedStates(), 0u);
        EXPECT_EQ(painter.getCompositionMode(), Mode::Add);
        EXPECT_EQ(painter.getColor(), Color(0.1f, 0.2f, 0.3f, 1.0f));
        EXPECT_EQ(painter.getBlendEquation(), Painter::BlendEquation::Add);
        draws = painter.draws();
    }
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(draws[0].kind, Kind::FilledRect);
    EXPECT_EQ(draws[0].dest, Rect(0, 0, kSide, kSide));
    EXPECT_EQ(draws[0].compositionMode, Mode::Replace);
    EXPECT_EQ(draws[0].color, Color(0.2f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(draws[0].resolution, Size(kSide, kSide));

    EXPECT_EQ(draws[1].dest, Rect(40, 50, 20, 20));
    EXPECT_EQ(draws[1].compositionMode, Mode::Multiply);
    EXPECT_EQ(draws[1].color, Color());
    const TexturePtr shadeTexture = draws[1].texture;

    const Rect lights[2] = { Rect(68, 78, 64, 64), Rect(7 - 128, 8 - 128, 256, 256) };
    // Index 5 is (0, 0, 1): blue at 2 / 20 x 0.5 + 0.5.
    const Color colors[2] = { Color(0.525f, 0.525f, 0.525f, 1.0f), Color(0.0f, 0.0f, 0.55f, 1.0f) };
    for (int i = 0; i < 2; ++i) {
        const RecordingPainter::Draw& draw = draws[2 + i];
        EXPECT_EQ(draw.kind, Kind::TexturedRect);
        EXPECT_EQ(draw.dest, lights[i]) << i;
        EXPECT_EQ(draw.compositionMode, Mode::Add) << i;
        EXPECT_EQ(draw.blendEquation, Painter::BlendEquation::Max) << i;
        EXPECT_NEAR(draw.color.r(), colors[i].r(), 1e-5) << i;
        EXPECT_NEAR(draw.color.b(), colors[i].b(), 1e-5) << i;
        ASSERT_TRUE(draw.texture);
        EXPECT_NE(draw.texture, shadeTexture);
        EXPECT_EQ(draw.src, Rect(Point(0, 0), draw.texture->getSize()));
    }

    EXPECT_EQ(draws[4].dest, Rect(10, 20, 100, 90));
    EXPECT_EQ(draws[4].src, Rect(5, 6, 100, 90));
    EXPECT_EQ(draws[4].texture, m_view->getLightBuffer()->getTexture());
    EXPECT_EQ(draws[4].compositionMode, Mode::Modulate);
    EXPECT_EQ(draws[4].blendEquation, Painter::BlendEquation::Add);
}

// Thing types of generated sprites drawn on screen through their atlases: the pictures their
// sprites make, at their places.
class ThingDrawGlTest : public ThingDrawGlFixture<EngineGlTest> { };

INSTANTIATE_TEST_SUITE_P(Engines, ThingDrawGlTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

TEST_P(ThingDrawGlTest, DrawsTheSpritesOfAFrameWhereTheyBelong)
{
    Things& t = *m_things;
    const int a = t.solidSprite(Pixel(255, 0, 0));
    const int b = t.solidSprite(Pixel(0, 255, 0));
    const int c = t.solidSprite(Pixel(0, 0, 255));
    const int d = t.dotSprite(10, 12, Pixel(255, 255, 0));
    ThingDrawFixture::Group group;
    group.width = 2;
    group.height = 2;
    group.patternX = 2;
    // Pattern 0: red bottom-right, green bottom-left, blue top-right, top-left empty; pattern 1: one dot.
    group.sprites = { uint32_t(a), uint32_t(b), uint32_t(c), 0, uint32_t(d), 0, 0, 0 };
    const int id = t.addItem(ThingDrawFixture::recordOf(group));
    ASSERT_NO_FATAL_FAILURE(t.load());
    const ThingTypePtr& type = ThingDrawFixture::item(id);

    type->draw(Point(100, 100), 1.0f, 0, 0, 0, 0, 0);
    ASSERT_FALSE(ThingDrawFixture::idle(type)->getTexture(0)->isEmpty());
    EXPECT_EQ(pixel(110, 110), rgba(255, 0, 0));
    EXPECT_EQ(pixel(80, 110), rgba(0, 255, 0));
    EXPECT_EQ(pixel(110, 80), rgba(0, 0, 255));
    EXPECT_EQ(pixel(80, 80), rgba(0, 0, 0));
    EXPECT_EQ(pixel(131, 110), rgba(255, 0, 0));
    EXPECT_EQ(pixel(132, 110), rgba(0, 0, 0));

    // The dot of pattern 1 lies at (10, 12) of the bottom-right tile: the trimmed frame is that
    // one pixel, drawn at dest + (10, 12).
    type->draw(Point(200, 20), 1.0f, 0, 1, 0, 0, 0);
    EXPECT_EQ(pixel(210, 32), rgba(255, 255, 0));
    EXPECT_EQ(pixel(211, 32), rgba(0, 0, 0));

    // At scale 2 the whole cell is drawn twice as large, the bottom-right tile's top-left still at
    // dest - (32, 32) x 2 + (64, 64).
    clearScreen();
    type->draw(Point(200, 200), 2.0f, 0, 0, 0, 0, 0);
    EXPECT_EQ(pixel(200 + 10, 200 + 10), rgba(255, 0, 0));
    EXPECT_EQ(pixel(200 - 50, 200 + 50), rgba(0, 255, 0));
    EXPECT_EQ(pixel(200 - 50, 200 - 50), rgba(0, 0, 0));
}

// An item with a light drawn into the scene, its light map laid over it: lit around the item,
// dark elsewhere.
TEST_P(ThingDrawGlTest, DrawnLightsReachTheLightMap)
{
    Things& t = *m_things;
    const int lamp = t.solidSprite(Pixel(255, 255, 255));
    ThingDrawFixture::Group group;
    group.sprites = { uint32_t(lamp) };
    const int id = t.addItem(ThingDrawFixture::recordOf(group, { ThingDataWriter::withTwoU16(Kzn::ThingAttrLight, 3, 215) }));
    ASSERT_NO_FATAL_FAILURE(t.load());

    LightViewPtr view(new LightView);
    view->resize(Size(256, 256));
    view->setGlobalLight(Light { 0, 215 });
    g_painter->setColor(Color(255, 255, 255, 255));
    g_painter->drawFilledRect(Rect(0, 0, 256, 256));
    g_painter->setColor(Color());
    ThingDrawFixture::item(id)->draw(Point(128, 128), 1.0f, 0, 0, 0, 0, 0, view.get());
    ASSERT_EQ(view->getLightSources().size(), 1u);
    EXPECT_EQ(view->getLightSources()[0].center, Point(143, 143));
    view->draw(Rect(0, 0, 256, 256), Rect(0, 0, 256, 256));
    // Intensity 3: 3 / 20 x 0.5 + 0.5 = 0.575 of white at the center.
    EXPECT_TRUE(near(pixel(143, 143), rgba(147, 147, 147), 3));
    EXPECT_TRUE(near(pixel(20, 20), rgba(0, 0, 0), 1));
}

} // namespace
