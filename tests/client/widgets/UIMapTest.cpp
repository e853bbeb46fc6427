// The map widget without GL: its start values, zoom steps and clamping, the visible dimension
// under each switch, the map rectangle inside the padding, screen points to positions and tiles,
// the style keys, the forwarders and the map's list of views over the widget's life.
#include "client/widgets/UIMap.h"

#include "framework/ksml/KSMLNode.h"
#include "framework/ksml/KSMLTestSupport.h"

#include "client/widgets/MapWidgetFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace embr::test;

namespace {

// Adds nothing to the shared fixture. It gives these tests their own suite name and serves as the
// base for the parameterised and tile fixtures below.
class UIMapTest : public MapWidgetFixture { };

TEST_F(UIMapTest, ANewWidgetStartsFromItsViewsDimension)
{
    const UIMapPtr map = makeMap();
    // The zoom is counted in rows, so it starts equal to the height of the 23 x 19 dimension
    // checked below. The width is derived from it through the aspect ratio.
    EXPECT_EQ(map->getZoom(), 19);
    EXPECT_FLOAT_EQ(map->getAspectRatio(), 23.0f / 19.0f);
    EXPECT_FALSE(map->isKeepAspectRatioEnabled());
    EXPECT_TRUE(map->isLimitVisibleRangeEnabled());
    EXPECT_EQ(map->getMaxZoomIn(), 3);
    EXPECT_EQ(map->getMaxZoomOut(), 513);
    EXPECT_TRUE(map->isDraggable());
    EXPECT_EQ(map->getMapRect(), Rect(0, 0, 1, 1));
    EXPECT_EQ(map->getVisibleDimension(), Size(23, 19));
    ASSERT_TRUE(map->getMapView());
    EXPECT_EQ(map->getMapView()->getOwner(), map.get());
}

// The list is read through its first entry only. Creating a widget must put its view on the list,
// and letting the widget go must take it off, whatever the order in which widgets go.
TEST_F(UIMapTest, TheViewIsOnTheMapsListForTheWidgetsLifeOnly)
{
    EXPECT_EQ(g_map.getFirstMapView(), nullptr);
    UIMapPtr map = makeMap();
    // A raw pointer on purpose: a shared one would keep the view alive after its widget and spoil
    // the checks on the list further down.
    const MapView* view = map->getMapView().get();
    EXPECT_EQ(g_map.getFirstMapView(), view);
    // A tile update reaches the view through the list.
    map->getMapView()->setCameraPosition(Position(100, 100, 7));
    // Rebuilding the cache clears the pending flag. Without this the flag could still be set from
    // the camera move, and the last check of this step would prove nothing about the tile update.
    map->getMapView()->updateVisibleTilesCache(0);
    ASSERT_FALSE(map->getMapView()->mustUpdateVisibleTilesCache());
    g_map.createTile(Position(100, 100, 7));
    g_map.notifyTileUpdate(Position(100, 100, 7));
    EXPECT_TRUE(map->getMapView()->mustUpdateVisibleTilesCache());

    UIMapPtr second = makeMap();
    EXPECT_EQ(g_map.getFirstMapView(), view) << "a second widget's view comes after the first";
    map->destroy();
    // The fixture holds its own reference to each widget it makes, so three steps are needed to
    // let one go: destroy it, drop the fixture's entry and clear the local pointer. The first
    // widget is the first entry.
    m_made.erase(m_made.begin());
    map = nullptr;
    EXPECT_EQ(g_map.getFirstMapView(), second->getMapView().get());
    second->destroy();
    m_made.clear();
    second = nullptr;
    EXPECT_EQ(g_map.getFirstMapView(), nullptr);
    // Nothing is left behind for the map to call.
    g_map.notifyTileUpdate(Position(100, 100, 7));
}

// --- zoom ----------------------------------------------------------------------------------

struct ZoomStep {
    // Becomes the test's name, so it must be unique within the suite and made of letters, digits
    // or underscores, as GoogleTest requires.
    const char* name;
    int maxIn;
    int maxOut;
    int start;
    bool in;
    // What the step answers: true if the zoom moved, even by one, and false if it already stood at
    // the bound.
    bool result;
    int zoom;
};

class UIMapZoomStepTest : public UIMapTest, public ::testing::WithParamInterface<ZoomStep> { };

// A step is two rows, cut short at the bound. From 4 with a bound of 3, zooming in would give 2
// and ends at 3, which still counts as a move. From 3 it stays at 3 and answers false.
TEST_P(UIMapZoomStepTest, OneStepOfTwoOrOneWithinTheBounds)
{
    const ZoomStep& c = GetParam();
    const UIMapPtr map = makeMap();
    map->setMaxZoomIn(c.maxIn);
    map->setMaxZoomOut(c.maxOut);
    map->setZoom(c.start);
    // Guards the row itself: a start outside the bounds would be clamped by setZoom, and the step
    // would then be measured from another value.
    ASSERT_EQ(map->getZoom(), c.start);
    EXPECT_EQ(c.in ? map->zoomIn() : map->zoomOut(), c.result);
    EXPECT_EQ(map->getZoom(), c.zoom);
}

INSTANTIATE_TEST_SUITE_P(Cases, UIMapZoomStepTest,
    ::testing::Values(ZoomStep { "InFrom19", 3, 513, 19, true, true, 17 }, ZoomStep { "InFrom5ByTwo", 3, 513, 5, true, true, 3 },
        ZoomStep { "InFrom4ByOne", 3, 513, 4, true, true, 3 }, ZoomStep { "InAtTheBound", 3, 513, 3, true, false, 3 },
        ZoomStep { "OutFrom19", 3, 513, 19, false, true, 21 }, ZoomStep { "OutFrom511ByTwo", 3, 513, 511, false, true, 513 },
        ZoomStep { "OutFrom512ByOne", 3, 513, 512, false, true, 513 }, ZoomStep { "OutAtTheBound", 3, 513, 513, false, false, 513 },
        ZoomStep { "InAtAnOwnBound", 9, 513, 9, true, false, 9 }, ZoomStep { "OutAtAnOwnBound", 3, 30, 29, false, true, 30 }),
    [](const ::testing::TestParamInfo<ZoomStep>& info) { return std::string(info.param.name); });

// Unlike zoomIn and zoomOut, the answer of setZoom says nothing about success: it is false for the
// clamped values and also for 11, which is taken as it is.
TEST_F(UIMapTest, SetZoomClampsToTheBoundsAndAnswersFalse)
{
    const UIMapPtr map = makeMap();
    EXPECT_FALSE(map->setZoom(1000));
    EXPECT_EQ(map->getZoom(), 513);
    EXPECT_FALSE(map->setZoom(-4));
    EXPECT_EQ(map->getZoom(), 3);
    // 3 x 23 / 19 is 3.6, cut to 3. For zoom 11 below the same sum gives 13.3, cut to 13.
    EXPECT_EQ(map->getVisibleDimension(), Size(3, 3));
    EXPECT_FALSE(map->setZoom(11));
    EXPECT_EQ(map->getZoom(), 11);
    EXPECT_EQ(map->getVisibleDimension(), Size(13, 11));
}

// With the bounds crossed, the zoom-in bound wins. A request of 100 is first held to 5 and then
// raised to 10, and 1 and 7 are raised to 10 as well. A clamp in the other order would give 5.
TEST_F(UIMapTest, BoundsAreNeverComparedWithEachOtherNorReclampTheZoom)
{
    const UIMapPtr map = makeMap();
    map->setMaxZoomIn(10);
    map->setMaxZoomOut(5);
    EXPECT_EQ(map->getZoom(), 19) << "a new bound leaves the zoom";
    for (const int zoom : { 1, 7, 10, 100 }) {
        map->setZoom(zoom);
        EXPECT_EQ(map->getZoom(), 10) << zoom;
    }
    // Both steps land on 10 again, so neither moves the zoom and both answer false.
    EXPECT_FALSE(map->zoomIn());
    EXPECT_FALSE(map->zoomOut());
}

// --- visible dimension ----------------------------------------------------------------------

TEST_F(UIMapTest, TheHeightIsTheZoomMadeOddAndTheWidthFollowsTheRatio)
{
    const UIMapPtr map = makeMap();
    map->setVisibleDimension(Size(33, 21));
    EXPECT_FLOAT_EQ(map->getAspectRatio(), 33.0f / 21.0f);
    EXPECT_EQ(map->getZoom(), 19) << "the zoom is not the dimension's";
    map->setZoom(20);
    // The width comes from the zoom as given, not from the height made odd: 20 x 33 / 21 is 31.4,
    // cut to 31. Working from the height of 21 would give 33, which is what zoom 21 shows below.
    EXPECT_EQ(map->getVisibleDimension(), Size(31, 21));
    // 2k and 2k + 1 show the same rows.
    map->setZoom(21);
    EXPECT_EQ(map->getVisibleDimension(), Size(33, 21));
}

// Follows the ratio through both switches. With the range limit on, the stored ratio shapes the
// dimension. With it off, the map rectangle's ratio does, until keeping the aspect ratio stores a
// ratio of its own.
TEST_F(UIMapTest, WithoutTheRangeLimitTheMapRectanglesRatioDecides)
{
    const UIMapPtr map = makeMap();
    place(map, Rect(0, 0, 402, 302));
    EXPECT_EQ(map->getVisibleDimension(), Size(23, 19)) << "limited: the stored ratio";
    map->setLimitVisibleRange(false);
    // 400 x 300: trunc(19 x 4 / 3) = 25.
    EXPECT_EQ(map->getVisibleDimension(), Size(25, 19));
    map->setZoom(30);
    // 30 x 4 / 3 is 40, and both sides are then made odd: 41 x 31.
    EXPECT_EQ(map->getVisibleDimension(), Size(41, 31));
    // Keeping the aspect ratio takes the view's ratio of the moment, 41 / 31, and keeps it.
    map->setKeepAspectRatio(true);
    EXPECT_FLOAT_EQ(map->getAspectRatio(), 41.0f / 31.0f);
    map->setZoom(19);
    // 19 x 41 / 31 is 25.1, cut to 25. Turning the limit back on changes nothing, as the stored
    // ratio is now the kept one.
    EXPECT_EQ(map->getVisibleDimension(), Size(25, 19));
    map->setLimitVisibleRange(true);
    EXPECT_EQ(map->getVisibleDimension(), Size(25, 19));
    map->setVisibleDimension(Size(23, 19));
    map->setZoom(21);
    // Tells the two ratios apart: 21 x 23 / 19 is 25.4 and gives 25, while the earlier 41 / 31
    // would give 27.
    EXPECT_EQ(map->getVisibleDimension(), Size(25, 21));
}

// The ratio divides by the height, so a height of zero must never reach it. Size(4, 3) has an even
// width, and Size(7, 1) is odd on both sides but too flat. After each refusal the ratio and the
// dimension must both be as before.
TEST_F(UIMapTest, ARefusedOrFlatDimensionLeavesTheRatio)
{
    const UIMapPtr map = makeMap();
    LogCapture log;
    for (const Size& size : { Size(5, 0), Size(0, 0), Size(4, 3), Size(7, 1), Size(-3, -5) }) {
        map->setVisibleDimension(size);
        EXPECT_FLOAT_EQ(map->getAspectRatio(), 23.0f / 19.0f) << size;
        EXPECT_EQ(map->getVisibleDimension(), Size(23, 19)) << size;
    }
    EXPECT_TRUE(log.contains("visible dimension must be odd"));
    EXPECT_TRUE(log.contains("reach max zoom in"));
    // The next zoom works from the old ratio.
    map->setZoom(21);
    // 21 x 23 / 19 is 25.4, cut to 25.
    EXPECT_EQ(map->getVisibleDimension(), Size(25, 21));
    // The same zero height with the aspect ratio kept: the rectangle still fits the old ratio.
    place(map, Rect(0, 0, 402, 302));
    map->setKeepAspectRatio(true);
    map->setVisibleDimension(Size(9, 0));
    // Keeping the aspect ratio took the ratio of the 25 x 21 now shown, not the 23 / 19 stored
    // before. The zero height then left it alone, while 9 x 9 below replaces it.
    EXPECT_FLOAT_EQ(map->getAspectRatio(), 25.0f / 21.0f);
    map->setVisibleDimension(Size(9, 9));
    EXPECT_FLOAT_EQ(map->getAspectRatio(), 1.0f);
}

// The zoom is stored whatever the view makes of the dimension. At the largest int the width would
// be 23 / 19 of that value, which no int can hold, so the zoom must survive each later switch that
// works the dimension out again.
TEST_F(UIMapTest, AHugeZoomOutIsLeftToTheViewToRefuse)
{
    const UIMapPtr map = makeMap();
    map->setMaxZoomOut(std::numeric_limits<int>::max());
    LogCapture log;
    map->setZoom(std::numeric_limits<int>::max());
    EXPECT_EQ(map->getZoom(), std::numeric_limits<int>::max());
    map->setLimitVisibleRange(false);
    map->setKeepAspectRatio(true);
    EXPECT_EQ(map->getZoom(), std::numeric_limits<int>::max());
}

// --- map rectangle ---------------------------------------------------------------------------

struct RectCase {
    const char* name;
    Rect widget;
    int padding;
    // True fits the rectangle to the ratio of the visible dimension, false lets it fill the
    // inside.
    bool keep;
    Size visible;
    Rect expected;
};

class UIMapRectTest : public UIMapTest, public ::testing::WithParamInterface<RectCase> { };

// The inside is the widget less its padding and one more pixel on each side: 402 - 2 x 10 - 2 =
// 380. A kept ratio then shrinks one side, and the rectangle is centred in what is left over.
TEST_P(UIMapRectTest, TheMapRectangleIsCentredInsideThePadding)
{
    const RectCase& c = GetParam();
    const UIMapPtr map = makeMap();
    map->setVisibleDimension(c.visible);
    map->setPadding(c.padding);
    place(map, c.widget);
    // Comes last because it takes the ratio from the dimension shown at that moment. It also has
    // to recompute the rectangle by itself, as the geometry no longer changes after this.
    map->setKeepAspectRatio(c.keep);
    EXPECT_EQ(map->getMapRect(), c.expected);
    // The view is optimised for the rectangle's size.
    EXPECT_EQ(map->getMapView()->getOptimizedSize(), c.expected.size());
}

// Sizes and centring are cut to whole pixels. In KeptWide, 400 - 363 leaves 37 pixels, half of
// that is 18, and with the inside starting at 1 the left edge is 19. In KeptTall, 400 - 82 leaves
// 318, so the top is 1 + 159 = 160.
INSTANTIATE_TEST_SUITE_P(Cases, UIMapRectTest,
    ::testing::Values(RectCase { "FreeFillsTheInside", Rect(0, 0, 402, 302), 0, false, Size(23, 19), Rect(1, 1, 400, 300) },
        // 300 x 23 / 19 = 363.
        RectCase { "KeptWide", Rect(0, 0, 402, 302), 0, true, Size(23, 19), Rect(19, 1, 363, 300) },
        RectCase { "FreeWithPadding", Rect(0, 0, 402, 302), 10, false, Size(23, 19), Rect(11, 11, 380, 280) },
        // 280 x 23 / 19 = 338.
        RectCase { "KeptWithPadding", Rect(0, 0, 402, 302), 10, true, Size(23, 19), Rect(32, 11, 338, 280) },
        // 400 x 23 / 19 is wider than 100: the width decides, 19 x 100 / 23 = 82.
        RectCase { "KeptTall", Rect(0, 0, 102, 402), 0, true, Size(23, 19), Rect(1, 160, 100, 82) },
        RectCase { "KeptSquareOffTheOrigin", Rect(50, 40, 302, 202), 0, true, Size(19, 19), Rect(101, 41, 200, 200) },
        // An odd inside keeps the centre's rounding.
        RectCase { "FreeOdd", Rect(10, 10, 101, 51), 0, false, Size(23, 19), Rect(11, 11, 99, 49) }),
    [](const ::testing::TestParamInfo<RectCase>& info) { return std::string(info.param.name); });

TEST_F(UIMapTest, TheRectangleFollowsEveryGeometryChangeAndScriptsHearOfIt)
{
    const UIMapPtr map = makeMap();
    map->setId("map");
    expose(map, "map");
    // The handler is set before the first placement so that both changes are noted. It reads the
    // id through self, which shows that scripts receive the widget as well as the sizes.
    run("function map:onGeometryChange(old, new) note(self:getId() .. ' ' .. new.width .. 'x' .. new.height) end");
    place(map, Rect(0, 0, 402, 302));
    EXPECT_EQ(map->getMapRect(), Rect(1, 1, 400, 300));
    place(map, Rect(100, 100, 52, 42));
    EXPECT_EQ(map->getMapRect(), Rect(101, 101, 50, 40));
    EXPECT_EQ(notes(), "map 402x302;map 52x42");
}

TEST_F(UIMapTest, WithTheAspectRatioKeptTheRectangleFollowsTheDimension)
{
    const UIMapPtr map = makeMap();
    place(map, Rect(0, 0, 402, 302));
    map->setKeepAspectRatio(true);
    map->setVisibleDimension(Size(19, 19));
    // A ratio of 1 in a 400 x 300 inside gives a 300 square with 50 pixels free on each side, so
    // the left edge is 1 + 50. The zoom below changes the number of squares but not the ratio, so
    // the rectangle stays.
    EXPECT_EQ(map->getMapRect(), Rect(51, 1, 300, 300));
    map->setZoom(9);
    EXPECT_EQ(map->getVisibleDimension(), Size(9, 9));
    EXPECT_EQ(map->getMapRect(), Rect(51, 1, 300, 300));
    // 27 x 9 squares: the width decides, 9 x 400 / 27 = 133 rows of pixels.
    map->setVisibleDimension(Size(33, 11));
    // The zoom is still 9, so a ratio of 3 shows 27 x 9 and not the 33 x 11 asked for. The height
    // of 133 leaves 167 rows free, half of that is 83, and the top is 84.
    EXPECT_EQ(map->getMapRect(), Rect(1, 84, 400, 133));
    EXPECT_EQ(map->getMapView()->getOptimizedSize(), Size(400, 133));
    // Off again: the rectangle fills the inside and the ratio follows the zoom's dimension.
    map->setKeepAspectRatio(false);
    EXPECT_EQ(map->getMapRect(), Rect(1, 1, 400, 300));
    // The range limit is still on, so the stored ratio of 3 decides and not the 4 / 3 of the
    // refilled rectangle.
    EXPECT_EQ(map->getVisibleDimension(), Size(27, 9));
}

// --- points, positions and tiles ------------------------------------------------------------

TEST_F(UIMapTest, APointGivesAPositionInsideTheMapRectangleOnly)
{
    const UIMapPtr map = makeMap();
    place(map, Rect(0, 0, 738, 610));
    const Position camera(100, 100, 7);
    map->setCameraPosition(camera);
    const Rect& rect = map->getMapRect();
    ASSERT_EQ(rect, Rect(1, 1, 736, 608));
    // 23 x 19 squares of 32 pixels: the middle square is the camera's.
    EXPECT_EQ(map->getPosition(Point(1 + 11 * 32 + 16, 1 + 9 * 32 + 16)), camera);
    // The camera's square has 11 columns to its left and 9 rows above it: 100 - 11 = 89 and 100 -
    // 9 = 91. The bottom right corner is the last pixel inside, so it still gives a position, and
    // one pixel further does not.
    EXPECT_EQ(map->getPosition(rect.topLeft()), Position(89, 91, 7));
    EXPECT_EQ(map->getPosition(rect.bottomRight()), Position(111, 109, 7));
    for (const Point& outside : { rect.topLeft() - Point(1, 0), rect.topLeft() - Point(0, 1), rect.bottomRight() + Point(1, 0),
             rect.bottomRight() + Point(0, 1), Point(-500, -500) }) {
        EXPECT_FALSE(map->getPosition(outside).isValid()) << outside;
        EXPECT_EQ(map->getTile(outside), nullptr) << outside;
    }
}

// Sets up a view of 32 pixel squares with a fixed range of drawn floors, so that the tests below
// only have to place tiles and ask for the one under the middle point.
class UIMapTileTest : public UIMapTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up only returns from that function. The wrapper makes
        // this one stop too.
        ASSERT_NO_FATAL_FAILURE(UIMapTest::SetUp());
        map = makeMap();
        place(map, Rect(0, 0, 738, 610));
        map->setCameraPosition(kCamera);
        // Floors 4 to 7 drawn, whatever covers the camera.
        map->lockVisibleFloor(4);
        // Nothing is drawn here, so the cache is rebuilt by hand. This is what turns the lock into
        // the first and last floor that bound the search.
        map->getMapView()->updateVisibleTilesCache(0);
        ASSERT_EQ(map->getMapView()->getCachedFirstVisibleFloor(), 4);
        ASSERT_EQ(map->getMapView()->getCachedLastVisibleFloor(), 7);
    }

    // The square floor f shows over the camera's square: one step along the diagonal per floor up.
    static Position over(int floor) { return Position(kCamera.x + 7 - floor, kCamera.y + 7 - floor, uint8_t(floor)); }
    // The centre of the camera's square: 11 columns and 9 rows in from the rectangle's corner at
    // 1, plus half a square.
    const Point kMiddle { 1 + 11 * 32 + 16, 1 + 9 * 32 + 16 };
    static inline const Position kCamera { 100, 100, 7 };
    UIMapPtr map;
};

// Tiles are added from low to high but for the first, so each new clickable one must hide the
// result before it. The tile on floor 5 stays in place and is passed over each time, so a tile
// that cannot be clicked does not end the search.
TEST_F(UIMapTileTest, TheWalkDownTheFloorsGivesTheTopmostClickableTile)
{
    EXPECT_EQ(map->getTile(kMiddle), nullptr) << "no tile at all";
    tileWith(over(5), { item(Common) });
    EXPECT_EQ(map->getTile(kMiddle), nullptr) << "a tile that is not clickable";
    const TilePtr ground = tileWith(over(7), { item(Ground) });
    EXPECT_EQ(map->getTile(kMiddle), ground);
    const TilePtr wall = tileWith(over(6), { item(Wall) });
    EXPECT_EQ(map->getTile(kMiddle), wall) << "on-bottom things are clickable too";
    const TilePtr top = tileWith(over(4), { item(Ground) });
    EXPECT_EQ(map->getTile(kMiddle), top);
    // A floor above the first drawn one is not looked at.
    tileWith(over(3), { item(Ground) });
    EXPECT_EQ(map->getTile(kMiddle), top);
}

TEST_F(UIMapTileTest, TheWalkEndsAtTheLastDrawnFloor)
{
    // over(8) is 99, 99 on floor 8: in line with the camera's square, but one below the last drawn
    // floor.
    tileWith(over(8), { item(Ground) });
    EXPECT_EQ(map->getTile(kMiddle), nullptr);
}

TEST_F(UIMapTileTest, AWalkThatWouldLeaveTheMapStaysOnItsSquare)
{
    // At the map's west edge the step up is refused: the floors are searched on the same square.
    map->setCameraPosition(Position(0, 0, 7));
    map->getMapView()->updateVisibleTilesCache(0);
    // The same pixel as kMiddle, since the camera's square is in the middle of the view wherever
    // the camera stands. The columns and rows before it would have negative coordinates here.
    const Point corner(1 + 11 * 32 + 16, 1 + 9 * 32 + 16);
    ASSERT_EQ(map->getPosition(corner), Position(0, 0, 7));
    const TilePtr ground = tileWith(Position(0, 0, 7), { item(Ground) });
    EXPECT_EQ(map->getTile(corner), ground);
}

// --- style keys and forwarders -----------------------------------------------------------------

struct StyleCase {
    const char* key;
    std::function<bool(const UIMap&)> read;
};

class UIMapStyleTest : public UIMapTest, public ::testing::WithParamInterface<StyleCase> { };

TEST_P(UIMapStyleTest, EachKeyReachesTheView)
{
    const UIMapPtr map = makeMap();
    // Going off, on and off again makes each key change its switch both ways, so a start value
    // that happens to match cannot hide a key that is ignored.
    for (const bool value : { false, true, false }) {
        KSMLNodePtr style = KSMLNode::create("UIMap");
        KSMLNodePtr entry = KSMLNode::create(GetParam().key);
        entry->setValue(value ? "true" : "false");
        style->addChild(entry);
        map->onStyleApply("UIMap", style);
        EXPECT_EQ(GetParam().read(*map), value) << GetParam().key << " " << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, UIMapStyleTest,
    ::testing::Values(StyleCase { "multifloor", [](const UIMap& m) { return m.isMultifloor(); } },
        StyleCase { "auto-view-mode", [](const UIMap& m) { return m.isAutoViewModeEnabled(); } },
        StyleCase { "draw-texts", [](const UIMap& m) { return m.isDrawingTexts(); } },
        StyleCase { "draw-lights", [](const UIMap& m) { return m.isDrawingLights(); } },
        StyleCase { "animated", [](const UIMap& m) { return m.isAnimating(); } }),
    [](const ::testing::TestParamInfo<StyleCase>& info) {
        std::string name = info.param.key;
        // The keys contain hyphens, which GoogleTest does not accept in test names.
        std::erase(name, '-');
        return name;
    });

TEST_F(UIMapTest, TheCameraAndFloorCallsReachTheView)
{
    const UIMapPtr map = makeMap();
    const MapViewPtr& view = map->getMapView();
    map->setCameraPosition(Position(200, 300, 6));
    EXPECT_EQ(map->getCameraPosition(), Position(200, 300, 6));
    // 40 pixels right and 70 up: one square right, two up, the rest kept as offset.
    map->movePixels(40, -70);
    EXPECT_EQ(map->getCameraPosition(), Position(201, 298, 6));
    // The division cuts towards zero and the rest keeps its sign: 40 is 1 x 32 + 8, and -70 is -2
    // x 32 - 6.
    EXPECT_EQ(map->getMoveOffset(), Point(8, -6));
    map->setMoveOffset(Point(3, 4));
    EXPECT_EQ(view->getMoveOffset(), Point(3, 4));

    const auto followed = creature(9);
    // The creature is made known to the map and put on a square before it is followed, because the
    // camera position checked below is the creature's own.
    g_map.addCreature(followed);
    g_map.addThing(followed, Position(150, 150, 7), -1);
    map->followCreature(followed);
    EXPECT_EQ(map->getFollowingCreature(), followed);
    EXPECT_EQ(map->getCameraPosition(), Position(150, 150, 7));
    EXPECT_TRUE(map->isInRange(Position(151, 150, 7)));
    // 40 squares to the right, far beyond the 11 columns the view shows on that side.
    EXPECT_FALSE(map->isInRange(Position(190, 150, 7)));

    map->lockVisibleFloor(5);
    EXPECT_EQ(view->getLockedFirstVisibleFloor(), 5);
    EXPECT_TRUE(view->mustUpdateVisibleTilesCache());
    map->unlockVisibleFloor();
    // -1 stands for no locked floor.
    EXPECT_EQ(view->getLockedFirstVisibleFloor(), -1);

    map->setAutoViewMode(false);
    map->setViewMode(MapView::FarView);
    EXPECT_EQ(map->getViewMode(), MapView::FarView);
    map->setDrawFlags(5);
    EXPECT_EQ(map->getDrawFlags(), 5u);
    map->setDrawNames(false);
    map->setDrawHealthBars(false);
    EXPECT_FALSE(view->isDrawingNames());
    EXPECT_FALSE(view->isDrawingHealthBars());
    map->setMinimumAmbientLight(0.25f);
    EXPECT_FLOAT_EQ(map->getMinimumAmbientLight(), 0.25f);
}

// The blend setting passes through the light view, which exists only while lights are on. Without
// one the call is dropped, not remembered for later, so scripts must turn lights on first.
TEST_F(UIMapTest, TheLightBlendIsSetOnlyWhileLightsAreOn)
{
    const UIMapPtr map = makeMap();
    ASSERT_FALSE(map->isDrawingLights());
    ASSERT_TRUE(map->getMapView()->isAddLightMethod());
    map->setAddLightMethod(false);
    EXPECT_TRUE(map->getMapView()->isAddLightMethod()) << "no light view: nothing changes";
    EXPECT_FALSE(map->getMapView()->getLightView());

    map->setDrawLights(true);
    ASSERT_TRUE(map->getMapView()->getLightView());
    map->setAddLightMethod(false);
    EXPECT_FALSE(map->getMapView()->isAddLightMethod());
    map->setAddLightMethod(true);
    EXPECT_TRUE(map->getMapView()->isAddLightMethod());
    map->setDrawLights(false);
    EXPECT_FALSE(map->getMapView()->getLightView());
}

} // namespace
