// Map views drawing on a real GL context (Mesa under Xvfb) with both painter engines: scenes
// built in code with thing types of generated sprites, the frames read back from the view's
// frame buffer and from the screen.

#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/ui/UIWidget.h"

#include "client/things/GameConfig.h"
#include "client/things/ShaderManager.h"
#include "client/objects/AnimatedText.h"
#include "client/objects/CreatureDrawFixture.h"
#include "client/objects/Item.h"
#include "client/objects/StaticText.h"
#include "client/map/Map.h"
#include "client/map/MapView.h"
#include "client/map/Tile.h"

#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

using Pixel = SpriteRun::Pixel;

// Builds a small world on the global map, seen by one view. SetUp makes the thing types and
// attaches the view, put, groundsAround and creatureAt fill the map, frame draws it, and screenAt
// and bufferAt read back the middle of a square. Each thing type is one plain colour, so a single
// pixel tells which thing was drawn last on a square.
class MapViewDrawGlTest : public CreatureDrawFixture<EngineGlTest> {
protected:
    void SetUp() override
    {
        CreatureDrawFixture<EngineGlTest>::SetUp();
        // A failed assertion in the base SetUp only leaves that function, so the outcome has to be
        // asked for here before m_things is used.
        if (!m_things || HasFatalFailure())
            return;
        // These creatures stand on the real map.
        Creature::setMapAccess(&g_map);
        g_lua.exposeClass<Item, Thing>();
        g_lua.exposeClass<UIWidget, LuaObject>();
        Things& t = *m_things;
        // Makes an item type from a single sprite of one colour and returns its id. The types
        // differ only in colour and attributes, and all of them have to be added before load
        // below.
        auto solid = [&](const Pixel& pixel, std::vector<ThingDataWriter::Attribute> attributes) {
            ThingDrawFixture::Group group;
            group.sprites = { uint32_t(t.solidSprite(pixel)) };
            return t.addItem(ThingDrawFixture::recordOf(group, std::move(attributes)));
        };
        m_ground = solid(Pixel(255, 0, 0), { ThingDataWriter::withU16(Kzn::ThingAttrGround, 100) });
        m_item = solid(Pixel(0, 0, 255), {});
        m_lamp = solid(Pixel(255, 255, 0), { ThingDataWriter::withTwoU16(Kzn::ThingAttrLight, 5, 215) });
        m_roof = solid(
            Pixel(0, 255, 0), { ThingDataWriter::withU16(Kzn::ThingAttrGround, 100), ThingDataWriter::flag(Kzn::ThingAttrFullGround) });
        // One picture for each of the four ways a creature faces.
        ThingDrawFixture::Group outfit;
        // All four facings share one magenta sprite, so the colour read back does not depend on
        // the way a creature happens to face.
        outfit.patternX = 4;
        outfit.sprites = std::vector<uint32_t>(4, uint32_t(t.solidSprite(Pixel(255, 0, 255))));
        m_outfit = t.addCreature(ThingDrawFixture::recordOf(outfit));
        ASSERT_NO_FATAL_FAILURE(t.load());
        g_map.clean();
        g_map.setCentralPosition(m_camera);
        // The scenes start in full light. Tests that need darkness set their own light on the map.
        g_map.setLight(Light { 255, 215 });
        m_view = MapViewPtr(new MapView);
        m_view->setCameraPosition(m_camera);
        // The map is handed a plain pointer while m_view holds the reference, so the view has to
        // be taken off the map before it is released, as TearDown does.
        g_map.addMapView(m_view.get());
    }

    void TearDown() override
    {
        // SetUp may have returned before a view was made, so both the view and the things are
        // checked before they are cleaned up after.
        if (m_view)
            g_map.removeMapView(m_view.get());
        // The view is let go before the base TearDown runs, so that its frame buffer does not
        // outlive what the base set up for drawing.
        m_view = nullptr;
        if (m_things) {
            // The map is global and outlives the test. What is left on it, its centre and its
            // light would otherwise reach the next test.
            g_map.clean();
            g_map.setCentralPosition(Position());
            g_map.setLight(Light());
        }
        m_dispatcher.reset();
        CreatureDrawFixture<EngineGlTest>::TearDown();
    }

    void put(const Position& pos, int id) { g_map.addThing(Item::create(uint16_t(id)), pos, -1); }
    void groundsAround(const Position& center, int radius)
    {
        // Covers a square of 2 * radius + 1 tiles a side: radius 2 around x 100 fills 98 to 102,
        // and radius 0 fills the centre alone.
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                put(Position(center.x + dx, center.y + dy, center.z), m_ground);
    }
    // The id counts where something refers to the creature by number: the speech test finds its
    // creature through the default 50. A second creature in the same scene needs an id of its own.
    stdext::shared_object_ptr<DrawnCreature> creatureAt(const Position& pos, uint32_t id = 50)
    {
        auto creature = monster(id, "Bat");
        Outfit look;
        look.setId(uint16_t(m_outfit));
        creature->setOutfit(look);
        // The creature is made known to the map by its id first and then placed on its tile; these
        // are two separate steps.
        g_map.addCreature(creature);
        g_map.addThing(creature, pos, -1);
        return creature;
    }

    // Draws one whole frame over a cleared screen. The colour is set back to white so that a
    // colour left by earlier drawing does not tint the picture, and the flush brings queued
    // drawing out before any pixel is read.
    void frame()
    {
        clearScreen();
        g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
        m_view->draw(m_rect);
        g_painter->flush();
    }
    // The middle of a square on screen: 1:1 with the frame buffer less the one-square margin.
    Point onScreen(const Position& pos) const { return m_view->transformPositionTo2D(pos, m_camera) - Point(32, 32) + Point(16, 16); }
    // Reads the middle of the square, 16 pixels in from its corner, which keeps clear of its
    // edges. For the camera's square that is (368, 304).
    Rgba screenAt(const Position& pos) const
    {
        const Point p = onScreen(pos);
        return pixel(p.x, p.y);
    }
    // A pixel of the view's frame buffer, in the painter's top-down rows. Its alpha is left out:
    // the painter does not write alpha, and the picture replaces what lies under the widget.
    Rgba bufferAt(const Position& pos) const
    {
        // Tests call this after a frame, since the view has to have its frame buffer by then.
        const FrameBufferPtr& buffer = m_view->getFramebuffer();
        const Size size = buffer->getSize();
        const Point p = m_view->transformPositionTo2D(pos, m_camera) + Point(16, 16);
        // The read takes its pixels from whatever is bound, so the buffer is bound just for the
        // read and released again, leaving later reads on the screen.
        buffer->bind();
        const std::vector<uint8_t> bytes = g_graphics.readScreenPixels(size);
        buffer->release();
        // The rows come bottom-up, four bytes to a pixel, so y is turned over. The camera's square
        // has its middle at (400, 336) in the 832 by 704 buffer: row 704 - 1 - 336 = 367, and the
        // pixel starts at byte (367 * 832 + 400) * 4.
        const size_t at = (size_t(size.height() - 1 - p.y) * size_t(size.width()) + size_t(p.x)) * 4;
        return rgba(bytes[at], bytes[at + 1], bytes[at + 2]);
    }

    int m_ground = 0;
    int m_item = 0;
    int m_lamp = 0;
    int m_roof = 0;
    int m_outfit = 0;
    const Position m_camera { 100, 100, 7 };
    // 23 by 19 squares of 32 pixels, the view's default visible dimension, so the picture is shown
    // unscaled and onScreen can work in whole pixels.
    const Rect m_rect { 0, 0, 736, 608 };
    MapViewPtr m_view;
};

// Every test of the suite runs once for each painter engine.
INSTANTIATE_TEST_SUITE_P(Engines, MapViewDrawGlTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

TEST_P(MapViewDrawGlTest, ASmallSceneLandsInTheBufferAndOnTheScreen)
{
    groundsAround(m_camera, 2);
    put(Position(101, 100, 7), m_item);
    creatureAt(Position(99, 100, 7));
    frame();
    ASSERT_TRUE(m_view->getFramebuffer());
    // The buffer holds three squares more each way than the 23 by 19 visible ones, at 32 pixels a
    // square.
    EXPECT_EQ(m_view->getFramebuffer()->getSize(), Size(26 * 32, 22 * 32));

    struct Case {
        Position pos;
        Rgba color;
    };
    // The ground reaches from 98 to 102 both ways, so (102, 102) is its last corner and (104, 100)
    // lies on empty, black map.
    const Case cases[] = {
        { m_camera, rgba(255, 0, 0) },
        { Position(101, 100, 7), rgba(0, 0, 255) },
        { Position(99, 100, 7), rgba(255, 0, 255) },
        { Position(102, 102, 7), rgba(255, 0, 0) },
        { Position(104, 100, 7), rgba(0, 0, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos);
        EXPECT_TRUE(near(screenAt(c.pos), c.color, 2));
        EXPECT_TRUE(near(bufferAt(c.pos), c.color, 2));
    }
    // Nothing outside the widget's rectangle.
    EXPECT_TRUE(near(pixel(800, 100), rgba(0, 0, 0), 1));
}

TEST_P(MapViewDrawGlTest, AWidgetHalfTheSizeShowsEverySquareAtHalfItsSize)
{
    // Radius 0 puts down only the camera's own square, so the square to its west stays black.
    groundsAround(m_camera, 0);
    put(Position(101, 100, 7), m_item);
    clearScreen();
    m_view->draw(Rect(0, 0, 368, 304));
    g_painter->flush();
    // The camera's square at (176, 144), 16 pixels wide; the item's square east of it.
    EXPECT_TRUE(near(pixel(184, 152), rgba(255, 0, 0), 2));
    // The item's square spans x 192 to 207 at half size, with its middle at 200. The pixel at 168
    // is the middle of the empty square to the west, and 400 lies beyond the 368 pixel wide
    // widget.
    EXPECT_TRUE(near(pixel(200, 152), rgba(0, 0, 255), 2));
    EXPECT_TRUE(near(pixel(168, 152), rgba(0, 0, 0), 2));
    EXPECT_TRUE(near(pixel(400, 152), rgba(0, 0, 0), 1));
}

TEST_P(MapViewDrawGlTest, TheMidModeDrawsGroundAndItemsButNoCreatures)
{
    groundsAround(m_camera, 1);
    creatureAt(Position(99, 100, 7));
    // The view would otherwise be free to choose its mode itself, and the modes set below might
    // not hold.
    m_view->setAutoViewMode(false);
    m_view->setViewMode(MapView::MidView);
    frame();
    // The ground under the creature shows through, which proves that the square itself was drawn
    // and just the creature left out.
    EXPECT_TRUE(near(screenAt(Position(99, 100, 7)), rgba(255, 0, 0), 2));
    m_view->setViewMode(MapView::NearView);
    frame();
    EXPECT_TRUE(near(screenAt(Position(99, 100, 7)), rgba(255, 0, 255), 2));
}

TEST_P(MapViewDrawGlTest, UpperFloorsCoverTheFloorsBelow)
{
    // The ground reaches x 103, so both roofed squares have red ground beneath them that would
    // show if the roof were not drawn over it.
    groundsAround(m_camera, 3);
    // A roof over the squares east of the camera, on floor 6, one square south-east per floor.
    for (int dx = 2; dx <= 3; ++dx)
        put(Position(100 + dx + 1, 101, 6), m_roof);
    frame();
    EXPECT_TRUE(near(screenAt(Position(102, 100, 7)), rgba(0, 255, 0), 2));
    EXPECT_TRUE(near(screenAt(Position(103, 100, 7)), rgba(0, 255, 0), 2));
    // The square next to the roof stays red: a roof tile hides the one square it is drawn over.
    EXPECT_TRUE(near(screenAt(Position(101, 100, 7)), rgba(255, 0, 0), 2));
}

TEST_P(MapViewDrawGlTest, LightDarkensWhatNoLightReaches)
{
    groundsAround(m_camera, 4);
    put(Position(102, 100, 7), m_lamp);
    // With no light from the world, the lamp is the one source left in the scene. The dark square
    // at x 97 lies five squares west of it, still on the ground.
    g_map.setLight(Light { 0, 215 });
    frame();
    // Without the light map the world keeps its colours.
    EXPECT_TRUE(near(screenAt(Position(97, 100, 7)), rgba(255, 0, 0), 2));
    EXPECT_TRUE(near(screenAt(Position(102, 100, 7)), rgba(255, 255, 0), 2));

    m_view->setDrawLights(true);
    frame();
    const Rgba far = screenAt(Position(97, 100, 7));
    const Rgba lit = screenAt(Position(102, 100, 7));
    // The bounds are loose because the strength at a point comes from the light map. What counts
    // is that the far red is nearly gone while the lamp keeps its red and green and gains no blue.
    EXPECT_LT(far.r, 16) << int(far.r);
    EXPECT_GT(lit.r, 100) << int(lit.r);
    EXPECT_GT(lit.g, 100) << int(lit.g);
    EXPECT_LT(lit.b, 16) << int(lit.b);
    // The frame buffer keeps the unlit picture: light is laid over at screen resolution.
    EXPECT_TRUE(near(bufferAt(Position(97, 100, 7)), rgba(255, 0, 0), 2));

    // Full daylight leaves the colours as they are.
    g_map.setLight(Light { 255, 215 });
    frame();
    EXPECT_TRUE(near(screenAt(Position(97, 100, 7)), rgba(255, 0, 0), 3));
}

TEST_P(MapViewDrawGlTest, AViewWithoutACameraDrawsBlack)
{
    groundsAround(m_camera, 1);
    const MapViewPtr blind(new MapView);
    // Cleared to blue so that black can only come from the view itself. The last pixel, at x 900,
    // is outside the widget and has to stay blue.
    clearScreen(Color(0.0f, 0.0f, 1.0f, 1.0f));
    blind->draw(m_rect);
    g_painter->flush();
    EXPECT_TRUE(near(pixel(368, 304), rgba(0, 0, 0), 1));
    EXPECT_TRUE(near(pixel(10, 10), rgba(0, 0, 0), 1));
    EXPECT_TRUE(near(pixel(900, 10), rgba(0, 0, 255), 1));
}

TEST_P(MapViewDrawGlTest, AGeometryNoTileSizeFitsIsRefused)
{
    const int limit = g_graphics.getMaxTextureSize();
    ASSERT_GT(limit, 0);
    // Has to be in place before the dimension is set, since the messages are logged during that
    // call.
    LogCapture log;
    // At tile size 1 the buffer is the draw dimension itself: three squares past the limit.
    const int odd = limit % 2 == 0 ? limit - 1 : limit;
    // With a limit of 16384, odd is 16383 and the buffer would have to be 16383 + 3 = 16386 wide,
    // too much even at one pixel a square. The call is refused and the former dimension and buffer
    // stay in use.
    m_view->setVisibleDimension(Size(odd, 3));
    EXPECT_TRUE(log.contains("reached max zoom out")) << log.text();
    EXPECT_TRUE(log.contains("MapView::updateGeometry")) << log.text();
    EXPECT_EQ(m_view->getVisibleDimension(), Size(23, 19));
    EXPECT_EQ(m_view->getFramebuffer()->getSize(), Size(26 * 32, 22 * 32));
    // The largest that fits takes tile size 1.
    m_view->setVisibleDimension(Size(odd - 4, 3));
    // With the same limit, 16379 squares give a buffer of 16379 + 3 = 16382, which is odd - 1. Two
    // pixels a square would already need 32764. The height is 3 + 3 = 6.
    EXPECT_EQ(m_view->getTileSize(), 1);
    EXPECT_EQ(m_view->getFramebuffer()->getSize(), Size(odd - 1, 6));
}

TEST_P(MapViewDrawGlTest, AShaderSwitchFadesTheOldOutAndTheNewIn)
{
    ManualClock clock;
    const PainterShaderProgramPtr a(new PainterShaderProgram);
    const PainterShaderProgramPtr b(new PainterShaderProgram);
    // No shader is set yet, so this one is current at once and gives the next call something to
    // fade out.
    m_view->setShader(a, 0.0f, 0.0f);
    EXPECT_EQ(m_view->getShader(), a);
    m_view->setShader(b, 2.0f, 1.0f);
    EXPECT_EQ(m_view->getNextShader(), b);
    EXPECT_FALSE(m_view->isShaderSwitchDone());
    // Asking again for the shader already on its way changes nothing. Had the 5 seconds been taken
    // over, the fade after one second would be 0.8 and not 0.5.
    m_view->setShader(b, 5.0f, 5.0f);
    clock.advance(1000);
    frame();
    // One second into a fade-out of two: 1 - 1 / 2.
    EXPECT_NEAR(m_view->getShaderFade(), 0.5f, 1e-4);
    EXPECT_EQ(m_view->getShader(), a);
    // The clock now stands at 2.1 seconds, past the fade-out, and the next frame makes the switch.
    clock.advance(1100);
    frame();
    EXPECT_EQ(m_view->getShader(), b);
    EXPECT_FALSE(m_view->getNextShader());
    EXPECT_TRUE(m_view->isShaderSwitchDone());
    clock.advance(500);
    frame();
    // The fade-in counts from the frame that made the switch, not from the end of the fade-out:
    // 0.5 of 1 second. Counted from 2.0 seconds it would be 0.6.
    EXPECT_NEAR(m_view->getShaderFade(), 0.5f, 1e-4);
    clock.advance(1000);
    frame();
    // 1.5 seconds into a fade-in of one second, the value stays at its upper end.
    EXPECT_NEAR(m_view->getShaderFade(), 1.0f, 1e-4);
    // No current shader: the new one comes at once.
    m_view->setShader(nullptr, 0.0f, 0.0f);
    m_view->setShader(a, 3.0f, 0.0f);
    EXPECT_EQ(m_view->getShader(), a);
    EXPECT_TRUE(m_view->isShaderSwitchDone());
}

TEST_P(MapViewDrawGlTest, TheMapShaderAndTheFogDrawThePictureThroughTheirPrograms)
{
    g_shaders.init();
    groundsAround(m_camera, 1);
    m_view->setShader(g_shaders.getDefaultMapShader(), 0.0f, 0.0f);
    frame();
    // The plain map program leaves the colours; without shaders (OpenGL 1) there is none.
    EXPECT_TRUE(near(screenAt(m_camera), rgba(255, 0, 0), 3));
    // The view has to leave the painter without a program, or whatever is drawn after the map
    // would go through the map's shader too.
    EXPECT_EQ(g_painter->getShaderProgram(), nullptr);

    ManualClock clock;
    g_map.setShaderName("OrvathFog");
    frame();
    EXPECT_TRUE(m_view->isFogRunning());
    EXPECT_NEAR(m_view->getFogOpacity(), 1.0f, 1e-4);
    EXPECT_EQ(g_painter->getShaderProgram(), nullptr);
    // The name lives on the global map, so it is cleared for the tests that follow. The view also
    // drops its shader before the shader manager shuts down.
    g_map.setShaderName("");
    m_view->setShader(nullptr, 0.0f, 0.0f);
    g_shaders.terminate();
}

// The quest pictures, each a colour of its own, and the name fonts.
class MapViewQuestGlTest : public MapViewDrawGlTest {
protected:
    void SetUp() override
    {
        MapViewDrawGlTest::SetUp();
        // Checked again at this level, because a return from the base SetUp does not stop this
        // one.
        if (!m_things || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(importFonts());
        // Written before the first frame, so that the pictures are there when the view asks for
        // them. At 24 by 24 they leave an 8 pixel strip of a square uncovered, which the tests use
        // to see the ground beside them.
        for (const auto& [name, color] : std::vector<std::pair<std::string, Rgba>> { { "arrow_bg", rgba(0, 255, 255) },
                 { "pin", rgba(255, 128, 0) }, { "arrow", rgba(128, 0, 255) }, { "circle", rgba(0, 128, 0) } })
            ASSERT_NO_FATAL_FAILURE(writePicture("/data/images/game/quests/" + name, solidImage(Size(24, 24), color)));
    }
    // The view reads the arrow from the fake session when it draws, so a new position or alpha
    // shows from the next frame on. Alpha goes from 0, unseen, to 100, solid.
    static void questArrowAt(const Position& pos, int alpha = 100) { FakeSession::mapView().questArrow = { pos.x, pos.y, pos.z, alpha }; }
};

// A derived suite does not take over the engines given for its base, so it names them again.
INSTANTIATE_TEST_SUITE_P(Engines, MapViewQuestGlTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

TEST_P(MapViewQuestGlTest, AQuestArrowInViewIsAPinOverItsSquare)
{
    groundsAround(m_camera, 2);
    questArrowAt(Position(101, 99, 7));
    frame();
    // Back from the square's middle to its top-left corner, where the 24 pixel pin starts: 12
    // pixels in is the pin's middle, 30 is already past it on the ground.
    const Point target = onScreen(Position(101, 99, 7)) - Point(16, 16);
    EXPECT_TRUE(near(pixel(target.x + 12, target.y + 12), rgba(255, 128, 0), 2));
    EXPECT_TRUE(near(pixel(target.x + 30, target.y + 12), rgba(255, 0, 0), 2));
    // The same floor shows no floor text.
    EXPECT_EQ(m_view->getFloorTextLayouts(), 0);

    // Half faded: the pin over its background over the red ground.
    questArrowAt(Position(101, 99, 7), 50);
    frame();
    // Two half blends in order: the background (0, 255, 255) over red gives about (128, 128, 128),
    // then the pin (255, 128, 0) over that gives (191, 128, 64). The other way round it would be
    // about (128, 160, 128).
    EXPECT_TRUE(near(pixel(target.x + 12, target.y + 12), rgba(191, 128, 64), 3));
    questArrowAt(Position(101, 99, 7), 0);
    frame();
    EXPECT_TRUE(near(pixel(target.x + 12, target.y + 12), rgba(255, 0, 0), 2));
}

TEST_P(MapViewQuestGlTest, AQuestArrowOutOfViewPointsFromTheBorder)
{
    // Far east, on the camera's floor: the crossing lies on the right edge, 24 pixels in.
    questArrowAt(Position(150, 100, 7));
    frame();
    const Point center = m_rect.center();
    const int y = center.y;
    // The arrow picture covers x 712 to 735 and starts downwards from the middle row, so its own
    // middle is 12 pixels further each way. Four pixels to its left the screen is black, as no
    // ground was put down.
    EXPECT_TRUE(near(pixel(736 - 24 + 12, y + 12), rgba(128, 0, 255), 2));
    EXPECT_TRUE(near(pixel(736 - 24 - 4, y + 12), rgba(0, 0, 0), 2));
}

TEST_P(MapViewQuestGlTest, TheFloorTextNamesTheFloorsBetweenInTheSessionsLanguage)
{
    struct Case {
        int language;
        int questFloor;
        std::string text;
    };
    // The number is the camera's floor less the quest's: 7 - 5 = +2 and 7 - 9 = -2. Language 9 has
    // no word of its own here and takes that of language 1. Neighbouring cases differ in text, so
    // each one calls for a new layout.
    const std::vector<Case> cases = {
        { 1, 5, "Floor: +2" },
        { 2, 5, "Pi\xEAtro: +2" },
        { 3, 6, "Andar: +1" },
        { 4, 9, "Piso: -2" },
        { 9, 8, "Floor: -1" },
    };
    int layouts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_gameConfig.setLanguage(c.language);
        questArrowAt(Position(101, 99, uint8_t(c.questFloor)));
        frame();
        EXPECT_EQ(m_view->getFloorText().getText(), c.text);
        // The counter belongs to the view and runs on through the cases, so the expected count is
        // raised by one for each new text and stays put for the repeated frame.
        EXPECT_EQ(m_view->getFloorTextLayouts(), ++layouts);
        // The same text is not laid out again.
        frame();
        EXPECT_EQ(m_view->getFloorTextLayouts(), layouts);
    }
    EXPECT_EQ(m_view->getFloorText().getFont(), g_fonts.getFont("creature-name-font-orange"));
    // The accented letter is a single byte, not a two-byte UTF-8 sequence, so the word has six
    // bytes for six letters.
    EXPECT_EQ(std::string("Pi\xEAtro").size(), 6u);
}

TEST_P(MapViewQuestGlTest, MarkedQuestItemsShowACircleOnlyOnTheCameraFloorUncovered)
{
    groundsAround(m_camera, 3);
    const Position chest(102, 100, 7);
    put(chest, m_item);
    // The mark is set on the thing type, not on the one item lying here, so it is taken back below
    // and the next frame has to show the plain item again.
    ThingDrawFixture::item(m_item)->setQuestMarked(true);
    frame();
    const Point square = onScreen(chest) - Point(16, 16);
    // The circle's corner sits at the square's middle.
    EXPECT_TRUE(near(pixel(square.x + 20, square.y + 20), rgba(0, 128, 0), 2));
    // The circle covers the lower right from (16, 16) on, so 8 pixels in the item still shows.
    EXPECT_TRUE(near(pixel(square.x + 8, square.y + 8), rgba(0, 0, 255), 2));
    ThingDrawFixture::item(m_item)->setQuestMarked(false);
    frame();
    EXPECT_TRUE(near(pixel(square.x + 20, square.y + 20), rgba(0, 0, 255), 2));
}

// Names, bars and texts over the map, drawn at screen resolution after the picture: the
// fonts and bar pictures are the tests' own, the scene black but for what is asked.
class MapViewTextGlTest : public MapViewQuestGlTest {
protected:
    void SetUp() override
    {
        MapViewQuestGlTest::SetUp();
        if (!m_things || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(writePictures());
    }
    // Pixels in the area that are neither black nor the outfit's magenta.
    int drawnIn(const Rect& area) const
    {
        // Leaving out black and magenta keeps empty map and the creature's body from counting.
        // Other things do count, such as the blue item, so the areas asked for have to stay clear
        // of them.
        int count = 0;
        for (const Rgba& p : pixels(area))
            count += (p.r > 40 || p.g > 40 || p.b > 40) && !(p.r > 200 && p.g < 40 && p.b > 200) ? 1 : 0;
        return count;
    }
    // The band of the screen above a square, where names, bars and speech go.
    Rect above(const Position& pos) const
    {
        const Point square = onScreen(pos) - Point(16, 16);
        // 40 pixels high and ending at the square's top edge, with 40 pixels to spare on each
        // side: 40 + 32 + 40 = 112.
        return Rect(square.x - 40, square.y - 40, 112, 40);
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, MapViewTextGlTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

TEST_P(MapViewTextGlTest, NamesAndBarsFollowTheViewsSwitchesAndItsNearMode)
{
    // Information is drawn as the local player sees it.
    localPlayer();
    creatureAt(m_camera)->setHealthPercent(50);
    struct Case {
        const char* name;
        bool names;
        bool bars;
        MapView::ViewMode mode;
        bool drawn;
    };
    // The order matters a little: "both again" follows "neither" to show that the switches also
    // turn back on, and the mid mode comes last with both switches on, so that only the mode can
    // be what hides them.
    const Case cases[] = {
        { "both", true, true, MapView::NearView, true },
        { "names", true, false, MapView::NearView, true },
        { "bars", false, true, MapView::NearView, true },
        { "neither", false, false, MapView::NearView, false },
        { "both again", true, true, MapView::NearView, true },
        { "mid mode", true, true, MapView::MidView, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_view->setDrawNames(c.names);
        m_view->setDrawHealthBars(c.bars);
        m_view->setAutoViewMode(false);
        m_view->setViewMode(c.mode);
        frame();
        EXPECT_EQ(drawnIn(above(m_camera)) > 0, c.drawn) << drawnIn(above(m_camera));
    }
}

TEST_P(MapViewTextGlTest, SpeechStandsAboveItsSquareWhileTextsAreDrawn)
{
    const Position speaker(100, 102, 7);
    StaticTextPtr speech(new StaticText);
    ASSERT_TRUE(speech->addMessage("Bob", 1, "hello there"));
    speech->setFont("creature-name-font-orange");
    speech->setColor(Color(1.0f, 1.0f, 0.0f, 1.0f));
    g_map.addThing(speech, speaker, -1);
    ASSERT_EQ(g_map.getStaticTexts().size(), 1u);
    frame();
    EXPECT_GT(drawnIn(above(speaker)), 0);
    // This area starts 24 pixels below the square's lower edge, so speech drawn under its square
    // would be caught.
    EXPECT_EQ(drawnIn(Rect(onScreen(speaker) + Point(-16, 40), Size(32, 32))), 0);
    m_view->setDrawTexts(false);
    frame();
    EXPECT_EQ(drawnIn(above(speaker)), 0);
}

TEST_P(MapViewTextGlTest, RisingTextsOnTheCameraFloorAreDrawnOverTheirSquare)
{
    // The clock moves only when told to, so the rising text stays where it is between placing it
    // and reading the frame.
    ManualClock clock;
    const Position hit(102, 100, 7);
    AnimatedTextPtr damage(new AnimatedText);
    damage->setFont("creature-name-font-orange");
    damage->setText("125");
    damage->setColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    g_map.addThing(damage, hit, -1);
    frame();
    const Point square = onScreen(hit) - Point(16, 16);
    EXPECT_GT(drawnIn(Rect(square.x - 16, square.y - 32, 64, 64)), 0);
    // Another floor's text is not drawn.
    g_map.removeThing(damage);
    // One floor up and one square south-east lands on the same screen square as before, so the
    // text would fall into the checked area if it were drawn.
    g_map.addThing(damage, Position(103, 101, 6), -1);
    frame();
    EXPECT_EQ(drawnIn(Rect(square.x - 16, square.y - 32, 64, 64)), 0);
}

TEST_P(MapViewTextGlTest, ItemLabelsStandAboveTheirSquare)
{
    const Position chest(101, 102, 7);
    const ItemPtr labelled = Item::create(uint16_t(m_item));
    labelled->setLabel("Gold");
    g_map.addThing(labelled, chest, -1);
    frame();
    const Point square = onScreen(chest) - Point(16, 16);
    // The label's top-left corner 48 pixels above the square's.
    EXPECT_GT(drawnIn(Rect(square.x, square.y - 48, 40, 20)), 0);
    EXPECT_EQ(drawnIn(Rect(square.x, square.y - 90, 40, 30)), 0);
    labelled->setLabel("");
    frame();
    EXPECT_EQ(drawnIn(Rect(square.x, square.y - 48, 40, 20)), 0);
}

TEST_P(MapViewTextGlTest, SpeechOfACreatureFollowsItsCreatureAndOnlyMode0StaysOnItsFloor)
{
    creatureAt(Position(104, 100, 7));
    // Makes a speech that belongs to the creature with this id, or to none with 0. EXPECT is used
    // since a fatal assertion cannot leave a function that returns a value.
    auto say = [](int mode, int cid) {
        StaticTextPtr speech(new StaticText);
        EXPECT_TRUE(speech->addMessage("Bob", mode, "hello there"));
        speech->setFont("creature-name-font-orange");
        speech->setColor(Color(1.0f, 1.0f, 0.0f, 1.0f));
        speech->setCid(cid);
        return speech;
    };
    const StaticTextPtr byCreature = say(1, 50);
    // Placed eight squares west of its creature, 256 pixels away, so the two 112 pixel bands
    // cannot overlap and the text can be found in just one of them.
    g_map.addThing(byCreature, Position(96, 100, 7), -1);
    frame();
    EXPECT_GT(drawnIn(above(Position(104, 100, 7))), 0);
    EXPECT_EQ(drawnIn(above(Position(96, 100, 7))), 0);
    g_map.removeThing(byCreature);

    // Texts of another floor: mode 0 is left out, any other mode is drawn all the same.
    const Position upstairs(101, 103, 6);
    const Position under(100, 102, 7);
    const StaticTextPtr quiet = say(0, 0);
    g_map.addThing(quiet, upstairs, -1);
    ASSERT_EQ(g_map.getStaticTexts().size(), 1u);
    frame();
    EXPECT_EQ(drawnIn(above(under)), 0);
    g_map.removeThing(quiet);
    const StaticTextPtr loud = say(1, 0);
    g_map.addThing(loud, upstairs, -1);
    frame();
    EXPECT_GT(drawnIn(above(under)), 0);
}

} // namespace
