// The map widget and the minimap drawn on a real GL context (Mesa under Xvfb) with both painter
// engines, the pixels read back: the map widget's frame and hole in the foreground pane, the map
// in the background pane, both in one pass; the minimap's upper floors over the ground floor
// with and without floor transparency.
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/bindings/ClassBindings.h"

#include "client/things/ShaderManager.h"
#include "client/things/ThingDrawGlFixture.h"
#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/map/Map.h"
#include "client/map/MinimapBlock.h"
#include "client/widgets/UIMap.h"
#include "client/widgets/UIMinimap.h"

#include "support/DispatcherScope.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

using Pixel = SpriteRun::Pixel;

// Blue is the colour drawPane() clears to, so a pixel that still reads kScreen was left alone by
// the widget.
const Rgba kScreen = rgba(0, 0, 255);
// Alpha 0 is what tells the punched hole from the opaque kBlack frame, as both have the same red,
// green and blue.
const Rgba kClear = rgba(0, 0, 0, 0);
const Rgba kBlack = rgba(0, 0, 0);
const Rgba kGreen = rgba(0, 255, 0);
const Rgba kRed = rgba(255, 0, 0);
const Rgba kYellow = rgba(255, 255, 0);

// Runs against the real g_map, g_ui and g_lua, so what SetUp() puts into these globals is taken
// back in TearDown(). Both item types are solid colours, which lets a single pixel tell which
// ground was drawn there.
class MapWidgetGlTest : public ThingDrawGlFixture<EngineGlTest> {
protected:
    void SetUp() override
    {
        ThingDrawGlFixture<EngineGlTest>::SetUp();
        // The base set-up can end without m_things or with a fatal failure. Nothing below may run
        // then, as it dereferences m_things, and the test bodies need the loaded types.
        if (!m_things || HasFatalFailure())
            return;
        // Held in an optional so that the scope opens after the base set-up and closes before the
        // base tear-down, instead of living as long as the fixture object.
        m_dispatcher.emplace();
        registerUIWidgetClass();
        // A base class is declared before the classes that name it as their parent: Thing before
        // Item and Creature, and UIWidget, by the call above, before the two map widgets.
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_lua.exposeClass<Creature, Thing>();
        g_lua.exposeClass<UIMap, UIWidget>();
        g_lua.exposeClass<UIMinimap, UIWidget>();
        g_ui.init();
        Creature::setMapAccess(&g_map);
        Things& t = *m_things;
        // Adds an item type with one solid sprite and the ground attribute, and returns its id for
        // Item::create(). The id is kept as an int, hence the casts to uint16_t where items are
        // made.
        auto ground = [&](const Pixel& pixel) {
            ThingDrawFixture::Group group;
            group.sprites = { uint32_t(t.solidSprite(pixel)) };
            return t.addItem(ThingDrawFixture::recordOf(group, { ThingDataWriter::withU16(Kzn::ThingAttrGround, 100) }));
        };
        // Both types have to be added before t.load(), which makes them available to the items the
        // tests create.
        m_red = ground(Pixel(255, 0, 0));
        m_yellow = ground(Pixel(255, 255, 0));
        ASSERT_NO_FATAL_FAILURE(t.load());
        g_map.clean();
        g_map.setCentralPosition(kCamera);
        g_map.setLight(Light { 255, 215 });
    }

    void TearDown() override
    {
        // Widgets go before g_ui.terminate(). A test may have destroyed one itself, so those
        // already destroyed are passed over; clearing the list then drops the fixture's
        // references.
        for (const UIWidgetPtr& w : m_made) {
            if (!w->isDestroyed())
                w->destroy();
        }
        m_made.clear();
        // Without m_things, SetUp() returned before g_ui.init(), so there is no UI or map state to
        // undo.
        if (m_things) {
            g_ui.terminate();
            g_map.clean();
            g_map.setCentralPosition(Position());
            g_map.setLight(Light());
            // Takes back only the access to g_map that SetUp() gave; a different one set in the
            // meantime stays.
            if (Creature::getMapAccess() == &g_map)
                Creature::setMapAccess(nullptr);
        }
        // Comes after the widgets and the UI are gone, and before the base class takes down what
        // it set up. Resetting an empty optional does nothing, so an early return from SetUp()
        // needs no check.
        m_dispatcher.reset();
        ThingDrawGlFixture<EngineGlTest>::TearDown();
    }

    // Stores the widget as a plain UIWidgetPtr for TearDown() but hands back the caller's own
    // pointer type, so a new widget can be created and registered in one expression.
    template <class W> stdext::shared_object_ptr<W> keep(const stdext::shared_object_ptr<W>& w)
    {
        m_made.push_back(w);
        return w;
    }
    // The map's picture replaces the alpha under it with the frame buffer's: its colours are
    // compared without it.
    static Rgba colourAt(int x, int y)
    {
        Rgba p = pixel(x, y);
        p.a = 255;
        return p;
    }
    static void place(const UIWidgetPtr& w, const Rect& rect)
    {
        w->setRect(rect);
        // setRect() leaves its geometry notification with the dispatcher. Polling here lets the
        // widget react to its new rectangle before a test reads the map rectangle or draws.
        g_dispatcher.poll();
    }

    // One pane in one frame over a screen of opaque blue whose alpha is written, as the
    // application draws its foreground cache.
    static void drawPane(const UIWidgetPtr& w, Fw::DrawPane pane)
    {
        // Without alpha writing the hole's zero alpha would not reach the buffer, and the
        // comparisons with kClear could not hold.
        g_painter->setAlphaWriting(true);
        clearScreen(Color(0.0f, 0.0f, 1.0f, 1.0f));
        g_painter->beginRender();
        g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
        w->draw(w->getRect(), pane);
        g_painter->endRender();
        g_painter->flush();
    }

    // Fills a square of 2 * radius + 1 grounds a side on the floor of the center. With radius 14
    // around kCamera that is 29 x 29, from (86, 86) to (114, 114), enough to leave no sampled
    // point of the map without a ground.
    void groundsAround(const Position& center, int radius, int id)
    {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                g_map.addThing(Item::create(uint16_t(id)), Position(center.x + dx, center.y + dy, center.z), -1);
    }

    // A map widget at (0, 0), 760 x 640 with a padding of 10 and a green background: its map
    // rectangle is (11, 11) to (748, 628), its frame one pixel around that.
    UIMapPtr mapWidget()
    {
        // The widget covers pixels 0 to 759 by 0 to 639. Padding of 10 leaves (10, 10) to (749,
        // 629), and the one-pixel frame takes the outermost ring of that, leaving 738 x 618 pixels
        // for the map.
        const UIMapPtr map = keep(UIMapPtr(new UIMap));
        map->setBackgroundColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
        map->setPadding(10);
        place(map, Rect(0, 0, 760, 640));
        map->setCameraPosition(kCamera);
        return map;
    }

    static inline const Position kCamera { 100, 100, 7 };
    // Both corners belong to the rectangle: the tests expect map at (748, 628) and frame at (749,
    // 629). It must be kept in step with the size and padding in mapWidget().
    const Rect kMapRect { Point(11, 11), Point(748, 628) };
    int m_red = 0;
    int m_yellow = 0;
    std::optional<DispatcherScope> m_dispatcher;
    std::vector<UIWidgetPtr> m_made;
};

// Runs each map widget test twice, once for each painter engine.
INSTANTIATE_TEST_SUITE_P(Engines, MapWidgetGlTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

TEST_P(MapWidgetGlTest, TheForegroundPaneDrawsTheFrameAndPunchesTheMapOut)
{
    // The red grounds make the hole check count: if this pane drew the map, the points inside
    // would be red instead of clear.
    groundsAround(kCamera, 14, m_red);
    const UIMapPtr map = mapWidget();
    ASSERT_EQ(map->getMapRect(), kMapRect);
    drawPane(map, Fw::ForegroundPane);
    EXPECT_EQ(pixel(5, 5), kGreen) << "the widget's own background";
    EXPECT_EQ(pixel(759, 639), kGreen);
    for (const Point& frame : { Point(10, 10), Point(749, 10), Point(10, 629), Point(749, 629), Point(300, 10), Point(10, 300) })
        EXPECT_EQ(pixel(frame.x, frame.y), kBlack) << frame;
    for (const Point& hole : { Point(11, 11), Point(748, 628), Point(380, 320), Point(11, 628) })
        EXPECT_EQ(pixel(hole.x, hole.y), kClear) << hole << ": no map in this pane";
    // The widget is 760 wide, so x = 759 is its last column and 760 the first one outside.
    EXPECT_EQ(pixel(760, 300), kScreen);
}

TEST_P(MapWidgetGlTest, TheBackgroundPaneDrawsTheMapOnly)
{
    groundsAround(kCamera, 14, m_red);
    const UIMapPtr map = mapWidget();
    drawPane(map, Fw::BackgroundPane);
    // The first two points are opposite corners of the map rectangle, so a picture one pixel short
    // on any side would fail.
    for (const Point& inside : { Point(11, 11), Point(748, 628), Point(380, 320) })
        EXPECT_EQ(colourAt(inside.x, inside.y), kRed) << inside;
    EXPECT_EQ(pixel(5, 5), kScreen) << "no background in this pane";
    EXPECT_EQ(pixel(10, 10), kScreen) << "no frame in this pane";
}

TEST_P(MapWidgetGlTest, BothPanesInOnePassDrawTheFrameAndTheMapWithoutAHole)
{
    groundsAround(kCamera, 14, m_red);
    const UIMapPtr map = mapWidget();
    drawPane(map, Fw::BothPanes);
    EXPECT_EQ(pixel(5, 5), kGreen);
    EXPECT_EQ(pixel(10, 10), kBlack);
    EXPECT_EQ(pixel(749, 629), kBlack);
    // colourAt() discards alpha, but a hole left over the map would still show, as black instead
    // of red.
    EXPECT_EQ(colourAt(380, 320), kRed);
    EXPECT_EQ(colourAt(11, 11), kRed);
}

TEST_P(MapWidgetGlTest, EachGroundShowsWhereItsPositionIsUnderThePointer)
{
    groundsAround(kCamera, 14, m_red);
    const Position marked(kCamera.x + 3, kCamera.y - 2, 7);
    // The red ground has to go first, so that the yellow one is the only ground on this square.
    g_map.cleanTile(marked);
    g_map.addThing(Item::create(uint16_t(m_yellow)), marked, -1);
    const UIMapPtr map = mapWidget();
    drawPane(map, Fw::BackgroundPane);
    int yellow = 0;
    // The margin of 4 keeps the neighbours tested below, 3 pixels away, inside the map rectangle:
    // x starts at 15, so x - 3 is 12, still right of the left edge at 11.
    for (int y = kMapRect.top() + 4; y < kMapRect.bottom() - 4; y += 9) {
        for (int x = kMapRect.left() + 4; x < kMapRect.right() - 4; x += 9) {
            const Position pos = map->getPosition(Point(x, y));
            // Points near a square's edge may fall either side once the frame is scaled.
            bool inner = true;
            // A point counts only if the points 3 pixels to its left, right, top and bottom map to
            // the same position, which keeps it clear of the square's edges.
            for (const Point& near : { Point(x - 3, y), Point(x + 3, y), Point(x, y - 3), Point(x, y + 3) })
                inner = inner && map->getPosition(near) == pos;
            if (!inner)
                continue;
            const bool isMarked = pos == marked;
            yellow += isMarked;
            ASSERT_EQ(colourAt(x, y), isMarked ? kYellow : kRed) << Point(x, y) << " " << pos;
        }
    }
    // Without this the loop could pass with the marked square never sampled.
    EXPECT_GT(yellow, 0);
}

TEST_P(MapWidgetGlTest, TheTileUnderAPointIsTheOneDrawnThere)
{
    // Red grounds on the camera's floor, one yellow ground a floor up and one a floor further up,
    // away from the squares around the camera that would hide the upper floors.
    groundsAround(kCamera, 14, m_red);
    // The two yellow grounds are at (104, 97) on floor 6 and (95, 102) on floor 5, on opposite
    // sides of the camera, so each can be found separately.
    const Position upper(kCamera.x + 4, kCamera.y - 3, 6);
    const Position top(kCamera.x - 5, kCamera.y + 2, 5);
    g_map.addThing(Item::create(uint16_t(m_yellow)), upper, -1);
    g_map.addThing(Item::create(uint16_t(m_yellow)), top, -1);
    const UIMapPtr map = mapWidget();
    drawPane(map, Fw::BackgroundPane);
    // If floor 5 were not among the visible floors, the ground at top could not be drawn and the
    // counts below would mean nothing.
    ASSERT_LE(map->getMapView()->getCachedFirstVisibleFloor(), 5);
    int found[2] = { 0, 0 };
    for (int y = kMapRect.top() + 4; y < kMapRect.bottom() - 4; y += 5) {
        for (int x = kMapRect.left() + 4; x < kMapRect.right() - 4; x += 5) {
            // Unlike the test above, no point near an edge is skipped: the tile returned has to
            // agree with the pixel at each sample, and the field of red grounds means there is
            // always a tile to return.
            const TilePtr tile = map->getTile(Point(x, y));
            ASSERT_TRUE(tile) << Point(x, y);
            const Rgba colour = colourAt(x, y);
            if (colour == kYellow) {
                const Position pos = tile->getPosition();
                ASSERT_TRUE(pos == upper || pos == top) << Point(x, y) << " " << pos;
                // Index 0 counts hits on floor 6 and index 1 hits on floor 5; both must end above
                // zero, so neither ground can be missed unnoticed.
                ++found[pos == upper ? 0 : 1];
            } else {
                ASSERT_EQ(colour, kRed) << Point(x, y);
                ASSERT_EQ(tile->getPosition().z, 7) << Point(x, y);
            }
        }
    }
    EXPECT_GT(found[0], 0);
    EXPECT_GT(found[1], 0);
}

TEST_P(MapWidgetGlTest, TheMapShaderTakesTheFadeOutTimeFirst)
{
    // Nothing is drawn here, so the three programs serve only as distinct pointers to follow
    // through the switch.
    const UIMapPtr map = mapWidget();
    const PainterShaderProgramPtr first(new PainterShaderProgram);
    const PainterShaderProgramPtr second(new PainterShaderProgram);
    const PainterShaderProgramPtr third(new PainterShaderProgram);
    map->setMapShader(first, 0.0f, 0.0f);
    EXPECT_EQ(map->getMapShader(), first);
    // A fade-out with a shader current: the new one waits for it.
    map->setMapShader(second, 0.5f, 0.0f);
    EXPECT_EQ(map->getMapShader(), first);
    EXPECT_EQ(map->getMapView()->getNextShader(), second);
    EXPECT_FALSE(map->getMapView()->isShaderSwitchDone());
    // A fade-in alone switches at once.
    map->setMapShader(third, 0.0f, 0.5f);
    // The second shader was still waiting when this one was set. With no fade-out the third takes
    // over directly, and the switch counts as done.
    EXPECT_EQ(map->getMapShader(), third);
    EXPECT_TRUE(map->getMapView()->isShaderSwitchDone());
    map->setMapShader(nullptr, 0.0f, 0.0f);
}

// --- minimap --------------------------------------------------------------------------------

constexpr uint8_t kMinimapRed = 180; // (255, 0, 0)
constexpr uint8_t kMinimapBlue = 5; // (0, 0, 255)
constexpr uint8_t kMinimapGreen = 30; // (0, 255, 0)

// Sets one square's colour in the given minimap. The block is taken by reference so the change
// lands in the minimap itself, and it is flagged for update so that the next draw shows the new
// colour.
void paint(Minimap& minimap, const Position& pos, uint8_t color)
{
    MinimapBlock& block = minimap.getBlock(pos);
    block.getTile(pos).color = color;
    block.setMustUpdate();
}

// Builds on the map widget fixture for its set-up, drawPane() and the list of widgets to destroy.
// It needs its own instantiation below, since the parameters belong to a suite and not to the
// fixture class.
class MinimapWidgetGlTest : public MapWidgetGlTest {
protected:
    // A minimap at (20, 30), 200 x 160, at 8 pixels a square, its base minimap holding a red
    // square on the ground floor and a green one on floor 6 beside it, and a discoverable one
    // holding a blue square on floor 6.
    UIMinimapPtr minimapWidget()
    {
        // Captures the line a minimap logs when it finds no file to load; it is of no interest to
        // these tests.
        LogCapture quiet;
        const UIMinimapPtr minimap = keep(UIMinimapPtr(new UIMinimap));
        place(minimap, Rect(20, 30, 200, 160));
        // At 8 pixels a square the widget shows 25 x 20 squares, so the positions the tests read,
        // at most 3 squares from the camera, are well inside it.
        minimap->setZoom(3);
        paint(*minimap->getBaseMinimap(), kGround, kMinimapRed);
        paint(*minimap->getBaseMinimap(), kUpper, kMinimapGreen);
        // Has to come before getDiscoverableMinimap() is dereferenced on the next line.
        minimap->createDiscoverable();
        paint(*minimap->getDiscoverableMinimap(), kSeen, kMinimapBlue);
        return minimap;
    }
    // The point depends on the camera, so the camera must be set before this is called. The tests
    // ask only for positions on the camera's own floor.
    Rgba at(const UIMinimapPtr& minimap, const Position& pos) const
    {
        const Point point = minimap->getTilePoint(pos);
        return pixel(point.x, point.y);
    }

    // Three neighbours in one row, x = 999, 1000 and 1001, so no painted square covers another
    // unless a test paints a further one.
    static inline const Position kGround { 1000, 1000, 7 };
    static inline const Position kUpper { 1001, 1000, 6 };
    static inline const Position kSeen { 999, 1000, 6 };
};

INSTANTIATE_TEST_SUITE_P(Engines, MinimapWidgetGlTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

TEST_P(MinimapWidgetGlTest, OnTheGroundFloorOnlyThatFloorIsDrawn)
{
    const UIMinimapPtr minimap = minimapWidget();
    minimap->setCameraPosition(kGround);
    drawPane(minimap, Fw::ForegroundPane);
    EXPECT_EQ(at(minimap, kGround), kRed);
    // kUpper has the same x and y one floor up, so this also shows that floor 6 was not drawn.
    EXPECT_EQ(at(minimap, Position(1001, 1000, 7)), kScreen) << "an unseen square shows what lies under the widget";
}

TEST_P(MinimapWidgetGlTest, AnUpperFloorLiesOverTheGroundFloorSeenThroughAtThreeTenths)
{
    const UIMinimapPtr minimap = minimapWidget();
    // The camera is right above kGround, whose red is seen through floor 6: 0.3 * 255 is 76.5,
    // hence the expected 77, with a tolerance of 2 for rounding.
    minimap->setCameraPosition(Position(1000, 1000, 6));
    drawPane(minimap, Fw::ForegroundPane);
    // The ground floor at 0.3 over the widget's black, the upper floor's squares at full strength.
    EXPECT_TRUE(near(at(minimap, Position(1000, 1000, 6)), rgba(77, 0, 0), 2)) << toString(at(minimap, Position(1000, 1000, 6)));
    EXPECT_EQ(at(minimap, kUpper), kGreen);
    // The cleared screen is blue too, but the widget's black fill covers it here, so blue can only
    // come from the painted square.
    EXPECT_EQ(at(minimap, kSeen), rgba(0, 0, 255)) << "the discoverable minimap's square";
    EXPECT_EQ(at(minimap, Position(1003, 1003, 6)), kBlack) << "nothing seen: the widget's colour";
    EXPECT_EQ(pixel(19, 100), kScreen) << "nothing outside the widget";
    // The reduced opacity of the ground floor must not leak into whatever is drawn after the
    // minimap.
    EXPECT_FLOAT_EQ(g_painter->getOpacity(), 1.0f);
}

TEST_P(MinimapWidgetGlTest, WithoutFloorTransparencyTheGroundFloorShowsAtFullStrength)
{
    const UIMinimapPtr minimap = minimapWidget();
    minimap->setFloorTransparency(false);
    // The ground floor is drawn first: the upper floor's square covers it.
    paint(*minimap->getBaseMinimap(), Position(kUpper.x, kUpper.y, 7), kMinimapRed);
    minimap->setCameraPosition(Position(1000, 1000, 6));
    drawPane(minimap, Fw::ForegroundPane);
    // Exactly 255 here, against about 77 when floor transparency is on.
    EXPECT_EQ(at(minimap, Position(1000, 1000, 6)), kRed);
    EXPECT_EQ(at(minimap, kUpper), kGreen);
    // The black fill stays when floor transparency is off; the setting changes only how strongly
    // the ground floor shows.
    EXPECT_EQ(at(minimap, Position(1003, 1003, 6)), kBlack);
}

TEST_P(MinimapWidgetGlTest, AFloorBelowTheGroundDrawsOnlyItself)
{
    const UIMinimapPtr minimap = minimapWidget();
    paint(*minimap->getBaseMinimap(), Position(1000, 1000, 8), kMinimapGreen);
    minimap->setCameraPosition(Position(1000, 1000, 8));
    drawPane(minimap, Fw::ForegroundPane);
    EXPECT_EQ(at(minimap, Position(1000, 1000, 8)), kGreen);
    // On floor 6 an unseen square reads black; here the screen shows through. The exact green
    // above also rules out the red ground square at the same x and y.
    EXPECT_EQ(at(minimap, Position(1001, 1000, 8)), kScreen) << "no fill under floors below the ground";
}

TEST_P(MinimapWidgetGlTest, SepiaTintsTheBaseMinimapOnly)
{
    // The sepia program of the shader manager, for the engine that can run it.
    struct Shaders {
        Shaders() { g_shaders.init(); }
        ~Shaders()
        {
            // The painter lets go of its program before the manager is terminated. Being in a
            // destructor, this also runs when the test ends early.
            g_painter->setShaderProgram(nullptr);
            g_shaders.terminate();
        }
    } shaders;
    const UIMinimapPtr minimap = minimapWidget();
    minimap->setUseSepia(true);
    // With transparency on, the ground floor's red would be dimmed anyway and the check below
    // would pass without any tint.
    minimap->setFloorTransparency(false);
    minimap->setCameraPosition(Position(1000, 1000, 6));
    drawPane(minimap, Fw::ForegroundPane);
    EXPECT_FALSE(near(at(minimap, Position(1000, 1000, 6)), kRed, 20)) << "the ground floor's base square is tinted";
    EXPECT_FALSE(near(at(minimap, kUpper), kGreen, 20)) << "and so is the upper floor's";
    EXPECT_EQ(at(minimap, kSeen), rgba(0, 0, 255)) << "the discoverable minimap is never tinted";
    // The same widget must return to the exact green, so the tint may not be left behind in the
    // painter or in the minimap.
    minimap->setUseSepia(false);
    drawPane(minimap, Fw::ForegroundPane);
    EXPECT_EQ(at(minimap, kUpper), kGreen);
}

TEST_P(MinimapWidgetGlTest, TheBackgroundPaneDrawsNoMinimap)
{
    const UIMinimapPtr minimap = minimapWidget();
    // Floor 6 is the case where the foreground pane fills the widget with black, so a blue pixel
    // at (1003, 1003) shows that the fill is left out as well as the squares.
    minimap->setCameraPosition(Position(1000, 1000, 6));
    drawPane(minimap, Fw::BackgroundPane);
    EXPECT_EQ(at(minimap, kUpper), kScreen);
    EXPECT_EQ(at(minimap, Position(1003, 1003, 6)), kScreen);
}

} // namespace
