#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"

#include "client/things/AtlasPage.h"
#include "client/things/FrameAtlas.h"
#include "client/things/FrameGroup.h"
#include "client/things/ThingDrawGlFixture.h"
#include "client/things/ThingType.h"
#include "client/objects/LightView.h"

#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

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

// A frame drawn at scale 1 from its shared page must look as drawn from its group's own
// texture. The second, for reference, draws the frame with the group's own texture where
// ThingType::draw would put it (types without displacement).
void drawFromOwnTexture(
    const ThingTypePtr& type, const FrameGroupPtr& group, const Point& dest, int layer, int x, int y, int z, int phase = 0)
{
    const TexturePtr& texture = group->getTexture(phase);
    const int i = FrameAtlas::frameIndex(*group, layer, x, y, z);
    const Rect& rect = group->framesRects()[phase][i];
    const Point& offset = group->framesOffsets()[phase][i];
    const Rect screen(
        dest.x + offset.x - (group->getWidth() - 1) * 32, dest.y + offset.y - (group->getHeight() - 1) * 32, rect.width(), rect.height());
    ASSERT_FALSE(texture->isEmpty()) << type->getId();
    g_painter->drawTexturedRect(screen, texture, rect);
}

struct FrameAt {
    int type;
    int x, y;
};

// Five types of 32 x 32 patterns: each phase atlas is a quarter of a page, so four share the
// first page and the fifth opens a second. Frames in a page's last column and row, and on both
// pages, drawn in one frame at scale 1, look as drawn from the types' own textures, and the
// frames of one page go out in one draw call.
TEST_P(ThingDrawGlTest, FramesOnSharedPagesDrawAsFromTheirOwnTextures)
{
    ASSERT_GE(AtlasPage::side(), 2048) << "the quarters below assume pages of 2048 pixels";
    Things& t = *m_things;
    // Corner pixels of a sprite: where a frame in a page's last column or row has its edge.
    const int corners = t.sprite({ { 0, Pixel(255, 0, 0) }, { 31, Pixel(0, 255, 0) }, { 31 * 32, Pixel(0, 0, 255) },
        { 32 * 32 - 1, Pixel(255, 255, 0) }, { 16 * 32 + 31, Pixel(0, 255, 255) } });
    std::vector<int> ids;
    for (int k = 0; k < 5; ++k) {
        ThingDrawFixture::Group group;
        group.patternX = 32;
        group.patternY = 32;
        group.sprites.assign(32 * 32, uint32_t(t.solidSprite(Pixel(uint8_t(40 * k + 20), uint8_t(200 - 30 * k), 90))));
        for (int index : { 31, 31 * 32, 31 * 32 + 31, 5 * 32 + 31 })
            group.sprites[size_t(index)] = uint32_t(corners);
        ids.push_back(t.addItem(ThingDrawFixture::recordOf(group)));
    }
    ASSERT_NO_FATAL_FAILURE(t.load());

    const Point frames[] = { { 0, 0 }, { 31, 0 }, { 0, 31 }, { 31, 31 }, { 31, 5 } };
    const int shift = 240;
    ASSERT_GE(drawableSize().width(), shift + 200);
    auto place = [](int k, int j) { return Point(8 + j * 36, 8 + k * 36); };
    g_painter->beginRender();
    for (int k = 0; k < 5; ++k) {
        for (int j = 0; j < 5; ++j)
            ThingDrawFixture::item(ids[size_t(k)])->draw(place(k, j), 1.0f, 0, frames[j].x, frames[j].y, 0, 0);
    }
    g_painter->endRender();
    for (int k = 0; k < 5; ++k) {
        const ThingTypePtr& type = ThingDrawFixture::item(ids[size_t(k)]);
        for (int j = 0; j < 5; ++j)
            ASSERT_NO_FATAL_FAILURE(
                drawFromOwnTexture(type, ThingDrawFixture::idle(type), place(k, j) + Point(shift, 0), 0, frames[j].x, frames[j].y, 0));
    }
    EXPECT_EQ(pixels(Rect(0, 0, 200, 200)), pixels(Rect(shift, 0, 200, 200)));
    // The corners of the frame at the first page's bottom-right cell.
    EXPECT_EQ(pixel(place(3, 3).x + 31, place(3, 3).y + 31), rgba(255, 255, 0));
    EXPECT_EQ(pixel(place(1, 1).x + 31, place(1, 1).y), rgba(0, 255, 0));

    std::vector<FrameGroup::Placement> placements;
    for (int id : ids)
        placements.push_back(ThingDrawFixture::idle(ThingDrawFixture::item(id))->getPlacement(0));
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(placements[size_t(k)].page, placements[0].page) << k;
    EXPECT_NE(placements[4].page, placements[0].page);
    EXPECT_EQ(placements[1].origin, Point(1024, 0));
    EXPECT_EQ(placements[3].origin, Point(1024, 1024));
    EXPECT_EQ(placements[4].origin, Point(0, 0));

    // Once built, the frames of the first page's four types are one draw call.
    const std::vector<Rgba> reference = pixels(Rect(shift, 0, 200, 4 * 36));
    clearScreen();
    const uint64_t before = g_painter->getDrawCalls();
    g_painter->beginRender();
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 5; ++j)
            ThingDrawFixture::item(ids[size_t(k)])->draw(place(k, j), 1.0f, 0, frames[j].x, frames[j].y, 0, 0);
    }
    g_painter->endRender();
    EXPECT_EQ(g_painter->getDrawCalls() - before, 1u);
    EXPECT_EQ(pixels(Rect(0, 0, 200, 4 * 36)), reference);
}

// An outfit's colour layers multiplied over its base as a creature draws them: from the shared
// page inside a frame the same pixels as from the outfit's own texture, for every direction.
TEST_P(ThingDrawGlTest, OutfitMasksDrawAsFromTheirOwnTexture)
{
    Things& t = *m_things;
    // The base a gradient, the colour layer cut into the four mask colours and a part of none.
    std::map<int, Pixel> base;
    std::map<int, Pixel> colours;
    const Pixel maskColours[] = { Pixel(255, 255, 0), Pixel(255, 0, 0), Pixel(0, 255, 0), Pixel(0, 0, 255), Pixel(255, 0, 255) };
    for (int y = 2; y < 30; ++y) {
        for (int x = 4; x < 28; ++x) {
            base.insert_or_assign(y * 32 + x, Pixel(uint8_t(120 + x * 4), uint8_t(100 + y * 5), uint8_t(200 - x * 3)));
            colours.insert_or_assign(y * 32 + x, maskColours[(y / 6) % 5]);
        }
    }
    ThingDrawFixture::Group group;
    group.layers = 2;
    group.patternX = 4;
    for (int x = 0; x < 4; ++x) {
        group.sprites.push_back(uint32_t(t.sprite(base)));
        group.sprites.push_back(uint32_t(t.sprite(colours)));
    }
    // A plain item before it, so that the outfit does not start its page.
    ThingDrawFixture::Group plain;
    plain.sprites = { uint32_t(t.solidSprite(Pixel(10, 20, 30))) };
    const int item = t.addItem(ThingDrawFixture::recordOf(plain));
    const int outfit = t.addCreature(ThingDrawFixture::recordOf(group));
    ASSERT_NO_FATAL_FAILURE(t.load());
    const ThingTypePtr& type = ThingDrawFixture::creature(outfit);
    const FrameGroupPtr idle = ThingDrawFixture::idle(type);
    g_painter->beginRender();
    ThingDrawFixture::item(item)->draw(Point(300, 300), 1.0f, 0, 0, 0, 0, 0);
    g_painter->endRender();

    const std::pair<int, Color> masks[]
        = { { 4, Color(255, 200, 0) }, { 1, Color(30, 90, 250) }, { 2, Color(0, 160, 60) }, { 3, Color(120, 40, 200) } };
    auto drawOutfit = [&](const Point& dest, int x, bool own) {
        g_painter->setColor(Color());
        if (own)
            drawFromOwnTexture(type, idle, dest, 0, x, 0, 0);
        else
            type->draw(dest, 1.0f, 0, x, 0, 0, 0, nullptr, 0, 0, idle);
        g_painter->setCompositionMode(Painter::CompositionMode::Multiply);
        for (const auto& [layer, colour] : masks) {
            g_painter->setColor(colour);
            if (own)
                drawFromOwnTexture(type, idle, dest, layer, x, 0, 0);
            else
                type->draw(dest, 1.0f, layer, x, 0, 0, 0, nullptr, 0, 0, idle);
        }
        g_painter->setCompositionMode(Painter::CompositionMode::Normal);
        g_painter->setColor(Color());
    };
    clearScreen(Color(0.3f, 0.5f, 0.7f, 1.0f));
    g_painter->beginRender();
    for (int x = 0; x < 4; ++x)
        drawOutfit(Point(10 + x * 40, 10), x, false);
    g_painter->endRender();
    for (int x = 0; x < 4; ++x)
        drawOutfit(Point(10 + x * 40, 60), x, true);
    ASSERT_TRUE(idle->getPlacement(0).page);
    EXPECT_NE(idle->getPlacement(0).origin, Point(0, 0));
    EXPECT_EQ(pixels(Rect(0, 0, 170, 50)), pixels(Rect(0, 50, 170, 50)));
    // The head mask multiplies the base by its colour: never the base itself.
    EXPECT_NE(pixel(10 + 10, 10 + 3), pixel(10 + 10, 10 + 3 + 6));
}

// Lamps among batched quads of other types: in one frame and outside one, the same light
// sources reach the light map and the lit picture is the same.
TEST_P(ThingDrawGlTest, LightsOverBatchedQuadsLightAsUnbatched)
{
    Things& t = *m_things;
    ThingDrawFixture::Group ground;
    ground.sprites = { uint32_t(t.solidSprite(Pixel(200, 180, 160))) };
    ThingDrawFixture::Group lamp;
    lamp.sprites = { uint32_t(t.dotSprite(16, 16, Pixel(255, 255, 255))) };
    const int groundId = t.addItem(ThingDrawFixture::recordOf(ground));
    const int lampIds[] = { t.addItem(ThingDrawFixture::recordOf(lamp, { ThingDataWriter::withTwoU16(Kzn::ThingAttrLight, 2, 215) })),
        t.addItem(ThingDrawFixture::recordOf(lamp, { ThingDataWriter::withTwoU16(Kzn::ThingAttrLight, 3, 180) })) };
    ASSERT_NO_FATAL_FAILURE(t.load());

    auto scene = [&](const Point& at, LightView* view, bool batched) {
        if (batched)
            g_painter->beginRender();
        for (int i = 0; i < 16; ++i) {
            const Point dest = at + Point(i % 4 * 32, i / 4 * 32);
            ThingDrawFixture::item(groundId)->draw(dest, 1.0f, 0, 0, 0, 0, 0, view);
            if (i % 5 == 0)
                ThingDrawFixture::item(lampIds[i % 2])->draw(dest, 1.0f, 0, 0, 0, 0, 0, view);
        }
        if (batched)
            g_painter->endRender();
    };
    std::vector<Rgba> lit[2];
    std::vector<Point> centers[2];
    for (int batched = 0; batched < 2; ++batched) {
        clearScreen();
        LightViewPtr view(new LightView);
        view->resize(Size(128, 128));
        view->setGlobalLight(Light { 40, 215 });
        scene(Point(0, 0), view.get(), batched == 1);
        for (const auto& source : view->getLightSources())
            centers[batched].push_back(source.center);
        view->draw(Rect(0, 0, 128, 128), Rect(0, 0, 128, 128));
        lit[batched] = pixels(Rect(0, 0, 128, 128));
    }
    EXPECT_EQ(centers[1], centers[0]);
    EXPECT_EQ(centers[0].size(), 4u);
    EXPECT_EQ(lit[1], lit[0]);
    // The global light alone leaves the ground at 200 x 40 / 255 of red; the first lamp lights it.
    EXPECT_GT(lit[0][size_t(16 * 128 + 16)].r, 60) << "the lamps light the scene";
}

} // namespace
