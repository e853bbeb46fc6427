/*
 * Checks a map view's state and arithmetic without drawing a frame: geometry, view mode, source
 * rectangle, conversion between widget points and squares, camera, panning, pinned widgets and
 * visible floors. Size and the map's aware range give the tile size, which in turn steers the
 * automatic mode and the scale of offsets. Many tests turn on the flag that asks for a new tile
 * cache: updateVisibleTilesCache(0) lowers it, one call is made, and the flag is read again. The
 * map and its list of views are global, so tests that change them put them back.
 */
#include "client/map/MapView.h"

#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/ui/UIWidget.h"

#include "client/map/MapFixture.h"
#include "client/map/MapViewRangeCases.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

// A creature caught between two squares of a step or a dash, as the movement code leaves it.
class GlidingCreature : public TestCreature {
public:
    GlidingCreature()
        : TestCreature(77)
    {
    }
    // Writes the two offsets directly, so a test gets a creature in mid-step without running any
    // movement over time.
    void glide(const Point& walk, const Point& dash)
    {
        m_walkOffset = walk;
        m_dashOffset = dash;
    }
};

// Views are made without a graphics manager: no frame buffer, and no texture-size limit known.
class MapViewTest : public MapFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MapFixture::SetUp());
        g_lua.exposeClass<UIWidget, LuaObject>();
        g_lua.exposeClass<GlidingCreature, TestCreature>();
    }

    // The view is not on the map's list. Tests that need the map's notifications have to add it
    // themselves.
    static MapViewPtr makeView() { return MapViewPtr(new MapView); }

    // A view on a camera of its own, with the geometry the test gives.
    static MapViewPtr viewAt(const Position& camera, const Size& visible = Size(23, 19))
    {
        // 23 x 19 is also what a new view starts with, so with the default argument the size call
        // changes nothing and the tile size stays 32.
        MapViewPtr view = makeView();
        view->setVisibleDimension(visible);
        view->setCameraPosition(camera);
        return view;
    }

    static UIWidgetPtr widget() { return UIWidgetPtr(new UIWidget); }
};

TEST_F(MapViewTest, ANewViewHasTheDefaultGeometryAndSettings)
{
    const MapViewPtr view = makeView();
    EXPECT_EQ(view->getVisibleDimension(), Size(23, 19));
    // Three squares more than the visible size each way: 23 + 3 = 26 and 19 + 3 = 22.
    EXPECT_EQ(view->getDrawDimension(), Size(26, 22));
    EXPECT_EQ(view->getOptimizedSize(), Size(832, 704));
    EXPECT_EQ(view->getTileSize(), 32);
    EXPECT_EQ(view->getVirtualCenterOffset(), Point(12, 10));
    // Half of the odd visible size, rounded up: (23 + 1) / 2 = 12 and (19 + 1) / 2 = 10. An odd
    // size is what gives the camera a middle square.
    EXPECT_EQ(view->getVisibleCenterOffset(), Point(12, 10));
    EXPECT_EQ(view->getViewMode(), MapView::NearView);
    EXPECT_TRUE(view->isMultifloor());
    EXPECT_TRUE(view->isAnimated());
    EXPECT_TRUE(view->isAutoViewMode());
    EXPECT_TRUE(view->isDrawingTexts());
    EXPECT_TRUE(view->isDrawingNames());
    EXPECT_TRUE(view->isDrawingHealthBars());
    EXPECT_FALSE(view->isDrawingLights());
    EXPECT_FALSE(view->getLightView());
    EXPECT_EQ(view->getLockedFirstVisibleFloor(), -1);
    EXPECT_FALSE(view->getCustomCameraPosition().isValid());
    EXPECT_FALSE(view->getCameraPosition().isValid());
    EXPECT_TRUE(view->mustUpdateVisibleTilesCache());
    EXPECT_EQ(view->getCachedFirstVisibleFloor(), 7);
    EXPECT_EQ(view->getCachedLastVisibleFloor(), 7);
    EXPECT_FLOAT_EQ(view->getMinimumAmbientLight(), 0.0f);
    EXPECT_EQ(view->getMoveOffset(), Point(0, 0));
}

TEST_F(MapViewTest, TheOptimizedSizeFollowsTheMapsAwareRange)
{
    g_map.setAwareRange(AwareRange { 5, 7, 6, 6 });
    const MapViewPtr view = makeView();
    // Reset before the checks, which also shows that the view keeps the range it was made with: 6
    // + 7 + 1 = 14 squares wide and 5 + 6 + 1 = 12 high.
    g_map.resetAwareRange();
    EXPECT_EQ(view->getOptimizedSize(), Size(14 * 32, 12 * 32));
    EXPECT_EQ(view->getAwareRange().right, 7);
}

TEST_F(MapViewTest, VisibleDimensionsThatAreEvenOrTooSmallAreRefusedWithTheirLogLine)
{
    struct Case {
        Size size;
        const char* line;
    };
    // Oddness is tested before size, so 2 x 2 is reported as even although it is also too small.
    // One even side is enough to refuse, and -1 counts as not odd, in keeping with C++, where -1 %
    // 2 is -1 and not 1.
    const Case cases[] = {
        { Size(16, 11), "visible dimension must be odd" },
        { Size(15, 10), "visible dimension must be odd" },
        { Size(2, 2), "visible dimension must be odd" },
        { Size(1, 11), "reach max zoom in" },
        { Size(11, 1), "reach max zoom in" },
        { Size(-1, 5), "visible dimension must be odd" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        const MapViewPtr view = makeView();
        // A new view already asks for a cache. Lowering the flag first is what lets the last check
        // show that a refused size leaves it alone.
        view->updateVisibleTilesCache(0);
        LogCapture log;
        view->setVisibleDimension(c.size);
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        EXPECT_TRUE(log.contains("MapView::setVisibleDimension")) << log.text();
        EXPECT_EQ(view->getVisibleDimension(), Size(23, 19));
        EXPECT_FALSE(view->mustUpdateVisibleTilesCache());
    }
}

TEST_F(MapViewTest, TheSameVisibleDimensionChangesNothing)
{
    const MapViewPtr view = makeView();
    view->updateVisibleTilesCache(0);
    // Setting the present size must not cost a new gathering of the tiles, whereas the real change
    // to 21 below has to ask for one.
    view->setVisibleDimension(Size(23, 19));
    EXPECT_FALSE(view->mustUpdateVisibleTilesCache());
    view->setVisibleDimension(Size(21, 19));
    EXPECT_TRUE(view->mustUpdateVisibleTilesCache());
}

// Tile sizes are powers of two from 1 to 32, and both sides have to exceed the widget. For 101 x
// 51 in 400 x 300, size 4 gives 404 x 204, which is too low, so 8 is taken; with a height of 200
// the same 204 is enough. If even 32 is too small, as with 15 * 32 = 480 against 480, it stays 32.
TEST_F(MapViewTest, TheTileSizeIsTheSmallestWhoseVisiblePartExceedsTheWidget)
{
    struct Case {
        Size visible;
        Size optimized;
        int tileSize;
        Size drawDimension;
        Point center;
    };
    const Case cases[] = {
        { Size(15, 11), Size(480, 352), 32, Size(18, 14), Point(8, 6) },
        { Size(23, 19), Size(832, 704), 32, Size(26, 22), Point(12, 10) },
        { Size(23, 19), Size(300, 300), 16, Size(26, 22), Point(12, 10) },
        // 26 x 8 = 208 - 24 = 184 visible wide: a widget 183 wide fits, 184 does not.
        { Size(23, 19), Size(183, 100), 8, Size(26, 22), Point(12, 10) },
        { Size(23, 19), Size(184, 100), 16, Size(26, 22), Point(12, 10) },
        { Size(23, 19), Size(10, 10), 1, Size(26, 22), Point(12, 10) },
        { Size(3, 3), Size(1000, 1000), 32, Size(6, 6), Point(2, 2) },
        { Size(101, 51), Size(400, 300), 8, Size(104, 54), Point(51, 26) },
        { Size(101, 51), Size(400, 200), 4, Size(104, 54), Point(51, 26) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible.width() << "x" << c.visible.height() << " in " << c.optimized.width() << "x"
                                        << c.optimized.height());
        const MapViewPtr view = makeView();
        view->updateGeometry(c.visible, c.optimized);
        EXPECT_EQ(view->getTileSize(), c.tileSize);
        EXPECT_EQ(view->getDrawDimension(), c.drawDimension);
        EXPECT_EQ(view->getVirtualCenterOffset(), c.center);
        EXPECT_EQ(view->getVisibleCenterOffset(), c.center);
        EXPECT_EQ(view->getOptimizedSize(), c.optimized);
        EXPECT_EQ(view->getVisibleDimension(), c.visible);
    }
}

// Two things can push the mode outward: smaller tiles and more of them. 23 x 19 leaves the near
// mode at tile size 16 although it has few squares, and 33 x 33 leaves it at 32 because of its
// 1089 squares. From the far mode on, a single floor is drawn.
TEST_F(MapViewTest, TheAutomaticViewModeFollowsTileSizeAndCount)
{
    struct Case {
        Size visible;
        Size optimized;
        MapView::ViewMode mode;
        bool multifloor;
    };
    const Case cases[] = {
        { Size(31, 33), Size(5000, 5000), MapView::NearView, true }, // 1023 tiles at 32
        { Size(33, 33), Size(5000, 5000), MapView::MidView, true }, // 1089 tiles at 32
        { Size(65, 65), Size(5000, 5000), MapView::FarView, false }, // 4225 tiles at 32
        { Size(129, 129), Size(5000, 5000), MapView::HugeView, false }, // 16641 tiles at 32
        { Size(23, 19), Size(300, 300), MapView::MidView, true }, // tile size 16
        { Size(65, 65), Size(1000, 1000), MapView::FarView, false }, // tile size 16, 4225 tiles
        { Size(23, 19), Size(183, 100), MapView::FarView, false }, // tile size 8
        { Size(129, 129), Size(900, 900), MapView::HugeView, false }, // tile size 8, 16641 tiles
        { Size(23, 19), Size(10, 10), MapView::HugeView, false }, // tile size 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible.width() << "x" << c.visible.height() << " in " << c.optimized.width());
        const MapViewPtr view = makeView();
        view->updateGeometry(c.visible, c.optimized);
        EXPECT_EQ(view->getViewMode(), c.mode) << "tile size " << view->getTileSize();
        EXPECT_EQ(view->isMultifloor(), c.multifloor);
    }
}

TEST_F(MapViewTest, WithoutAutomaticModeTheViewModeAndMultifloorStay)
{
    const MapViewPtr view = makeView();
    view->setAutoViewMode(false);
    // A mode this geometry would not get by itself, so it shows whether the geometry update leaves
    // the mode alone.
    view->setViewMode(MapView::FarView);
    view->updateGeometry(Size(23, 19), Size(832, 704));
    EXPECT_EQ(view->getViewMode(), MapView::FarView);
    EXPECT_TRUE(view->isMultifloor());
    // Switching it on fits the mode at once.
    view->setAutoViewMode(true);
    // No geometry call is needed in between: the view still knows its tile size of 32 and its 23 x
    // 19 squares.
    EXPECT_EQ(view->getViewMode(), MapView::NearView);
}

// The widget's shape is fitted into the visible part and centred there. A square widget takes 608
// of the 736 wide, so it starts at 32 + (736 - 608) / 2 = 96. One of 1472 x 608 takes 736 * 608 /
// 1472 = 304 of the height, from 32 + (608 - 304) / 2 = 184. A widget with an empty side has no
// aspect and gets the whole visible part.
TEST_F(MapViewTest, TheSourceRectangleFitsTheWidgetsAspectInsideTheVisiblePart)
{
    struct Case {
        Size dest;
        Rect expected;
    };
    // 23 x 19 at 32: the visible part is 736 x 608, one tile in from the buffer's corner.
    const Case cases[] = {
        { Size(736, 608), Rect(32, 32, 736, 608) },
        { Size(368, 304), Rect(32, 32, 736, 608) },
        { Size(608, 608), Rect(96, 32, 608, 608) }, // square: narrower, centred
        { Size(1472, 608), Rect(32, 184, 736, 304) }, // wide: lower, centred
        { Size(0, 100), Rect(32, 32, 736, 608) },
        { Size(100, 0), Rect(32, 32, 736, 608) },
    };
    const MapViewPtr view = makeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dest.width() << "x" << c.dest.height());
        EXPECT_EQ(view->getFramebufferSourceRect(c.dest), c.expected);
    }
}

TEST_F(MapViewTest, TheSourceRectangleGlidesWithTheMoveOffsetAndTheFollowedWalk)
{
    const MapViewPtr view = makeView();
    view->updateGeometry(Size(23, 19), Size(300, 300)); // tile size 16: half scale
    view->setMoveOffset(Point(10, -7));
    // Offsets are given for 32-pixel tiles and scaled to the tile size. Integer division cuts
    // toward zero, so -7 / 2 is -3 and not -4.
    EXPECT_EQ(view->getFramebufferSourceRect(Size(368, 304)), Rect(16 + 5, 16 - 3, 368, 304));
    view->setMoveOffset(Point(0, 0));
    EXPECT_EQ(view->getFramebufferSourceRect(Size(368, 304)), Rect(16, 16, 368, 304));
}

TEST_F(MapViewTest, TheSourceRectangleFollowsTheWalkAndDashOfTheFollowedCreatureOnly)
{
    const MapViewPtr view = makeView();
    view->updateGeometry(Size(23, 19), Size(300, 300)); // tile size 16: half scale
    const stdext::shared_object_ptr<GlidingCreature> walker(new GlidingCreature);
    walker->setPosition(Position(100, 100, 7));
    walker->glide(Point(-13, 6), Point(4, 0));
    view->followCreature(walker);
    // Following a creature asks for a new cache. The flag is lowered here so that the later check
    // speaks of gliding alone.
    view->updateVisibleTilesCache(0);
    // Each offset is halved and cut on its own: -6 + 2 across, 3 down.
    EXPECT_EQ(view->getFramebufferSourceRect(Size(368, 304)), Rect(16 - 6 + 2, 16 + 3, 368, 304));
    // Gliding asks for no new cache.
    EXPECT_FALSE(view->mustUpdateVisibleTilesCache());
    // A camera that stands does not glide.
    view->setCameraPosition(Position(100, 100, 7));
    // The walker still carries its offsets, but setCameraPosition has ended the following, so the
    // rectangle is back at its resting place.
    EXPECT_EQ(view->getFramebufferSourceRect(Size(368, 304)), Rect(16, 16, 368, 304));
}

// The two conversions have to agree, or a click would name another square than the one drawn under
// it. pointToPosition works from widget points, transformPositionTo2D gives frame-buffer points,
// and the source rectangle's corner is the difference between them.
TEST_F(MapViewTest, PointToPositionAndTransformTo2DMeetAtTheCamera)
{
    const Position camera(100, 100, 7);
    const MapViewPtr view = viewAt(camera);
    const Size map(736, 608);
    EXPECT_EQ(view->pointToPosition(Point(368, 304), map), camera);
    EXPECT_EQ(view->pointToPosition(Point(368 + 32, 304), map), Position(101, 100, 7));
    EXPECT_EQ(view->pointToPosition(Point(368, 304 - 32), map), Position(100, 99, 7));
    // The widget's corner shows column 1 and row 1 of the buffer, because column 0 and row 0 are
    // the hidden border. So x is 100 + 1 - 12 = 89 and y is 100 + 1 - 10 = 91.
    EXPECT_EQ(view->pointToPosition(Point(0, 0), map), Position(89, 91, 7));
    EXPECT_EQ(view->pointToPosition(Point(735, 607), map), Position(111, 109, 7));
    // A widget twice as large maps the same squares.
    EXPECT_EQ(view->pointToPosition(Point(736 + 64, 608), Size(1472, 1216)), Position(101, 100, 7));

    EXPECT_EQ(view->transformPositionTo2D(camera, camera), Point(12 * 32, 10 * 32));
    EXPECT_EQ(view->transformPositionTo2D(Position(101, 99, 7), camera), Point(13 * 32, 9 * 32));
    // One floor up: one square up and left.
    EXPECT_EQ(view->transformPositionTo2D(Position(101, 101, 6), camera), Point(12 * 32, 10 * 32));
    // One floor down is the mirror case: the square moves one to the right and one down, to column
    // 12 + 1 = 13 and row 10 + 1 = 11.
    EXPECT_EQ(view->transformPositionTo2D(Position(100, 100, 8), camera), Point(13 * 32, 11 * 32));

    // Back and forth: the frame-buffer point of a square lies inside that square on screen.
    const Rect src = view->getFramebufferSourceRect(map);
    for (const Position& pos : { Position(95, 97, 7), Position(104, 108, 7), Position(90, 92, 7) }) {
        // Adding 16 aims at the middle of the square, so the way back does not hang on which
        // square owns a shared edge. (95, 97, 7) sits at (224, 224), becomes (208, 208) on the
        // widget and comes back as the same square.
        const Point fb = view->transformPositionTo2D(pos, camera) - src.topLeft() + Point(16, 16);
        EXPECT_EQ(view->pointToPosition(fb, map), pos) << pos;
    }
}

// With the camera at x 5, the widget's left edge shows x = 5 + 1 - 12 = -6. Such a square must
// come back as the invalid position and not wrap round to a large coordinate. With the camera at
// (11, 9) the corner is exactly (0, 0), which is valid.
TEST_F(MapViewTest, PointToPositionOffTheMapsWestOrNorthEdgeIsInvalid)
{
    const Size map(736, 608);
    struct Case {
        Position camera;
        Point point;
        Position expected;
    };
    const Case cases[] = {
        // Squares west of x 0 or north of y 0, one axis alone or both.
        { Position(5, 100, 7), Point(0, 304), Position() },
        { Position(100, 5, 7), Point(368, 0), Position() },
        { Position(5, 5, 7), Point(0, 0), Position() },
        // The edge itself is on the map.
        { Position(11, 9, 7), Point(0, 0), Position(0, 0, 7) },
        { Position(65534, 100, 7), Point(368, 304), Position(65534, 100, 7) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.camera << " at " << c.point.x << "," << c.point.y);
        const MapViewPtr view = viewAt(c.camera);
        EXPECT_EQ(view->pointToPosition(c.point, map), c.expected);
    }
    // Without a camera there is no square under any point.
    EXPECT_FALSE(makeView()->pointToPosition(Point(368, 304), map).isValid());
}

// A followed creature is asked for its position each time, so the camera moves along without a
// call to the view. A camera set by hand takes over until followCreature is called again.
TEST_F(MapViewTest, TheCameraFollowsACreatureOrStandsWhereItWasSet)
{
    const MapViewPtr view = makeView();
    const auto walker = placeCreature(1, Position(100, 100, 7));
    view->followCreature(walker);
    EXPECT_TRUE(view->isFollowingCreature());
    EXPECT_EQ(view->getCameraPosition(), Position(100, 100, 7));
    // Adding a creature that already stands on the map moves it to the new square.
    g_map.addThing(walker, Position(101, 100, 7), -1);
    EXPECT_EQ(view->getCameraPosition(), Position(101, 100, 7));

    view->updateVisibleTilesCache(0);
    view->setCameraPosition(Position(50, 60, 6));
    EXPECT_TRUE(view->mustUpdateVisibleTilesCache());
    EXPECT_FALSE(view->isFollowingCreature());
    // The creature is remembered after following has ended, so this getter alone does not tell
    // whether the view follows it; isFollowingCreature() does.
    EXPECT_EQ(view->getFollowingCreature(), walker);
    EXPECT_EQ(view->getCameraPosition(), Position(50, 60, 6));
    EXPECT_EQ(view->getCustomCameraPosition(), Position(50, 60, 6));

    view->updateVisibleTilesCache(0);
    view->followCreature(walker);
    EXPECT_TRUE(view->mustUpdateVisibleTilesCache());
    EXPECT_EQ(view->getCameraPosition(), Position(101, 100, 7));
}

TEST_F(MapViewTest, TheRangeTestHasItsOwnBoundsPerSide)
{
    const Position camera(100, 100, 7);
    const MapViewPtr view = viewAt(camera);
    for (const RangeCase& c : viewRangeCases())
        EXPECT_EQ(view->isInRange(c.pos), c.inRange) << c.pos;
    // Without a camera there is no range, so even the square the other view is centred on is
    // outside.
    EXPECT_FALSE(makeView()->isInRange(camera));
}

// Pixels collect in the move offset, and each full 32 turns into one square of the custom camera.
// The steps build on each other: 10 + 25 = 35 gives one square and 3 left, and 3 - 70 = -67 gives
// two squares west and -3 left. The remainder keeps the sign of the sum.
TEST_F(MapViewTest, PanningMovesTheCustomCameraBySquaresAndKeepsTheRemainder)
{
    struct Step {
        int dx, dy;
        Point offset;
        Position camera;
        bool cacheUpdate;
    };
    const Step steps[] = {
        { 10, -5, Point(10, -5), Position(100, 100, 7), false },
        { 25, 0, Point(3, -5), Position(101, 100, 7), true },
        { 0, -60, Point(3, -1), Position(101, 98, 7), true },
        { -70, 0, Point(-3, -1), Position(99, 98, 7), true },
        { 0, 1, Point(-3, 0), Position(99, 98, 7), false },
        { 0, 32, Point(-3, 0), Position(99, 99, 7), true },
    };
    const MapViewPtr view = viewAt(Position(100, 100, 7));
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.dx << "," << step.dy);
        // Lowered before each step, since a flag left up by an earlier crossing would hide that a
        // step inside one square asks for nothing.
        view->updateVisibleTilesCache(0);
        view->movePixels(step.dx, step.dy);
        EXPECT_EQ(view->getMoveOffset(), step.offset);
        EXPECT_EQ(view->getCustomCameraPosition(), step.camera);
        EXPECT_EQ(view->mustUpdateVisibleTilesCache(), step.cacheUpdate);
    }
}

// What changes the set of gathered tiles has to raise the flag, or frames would go on showing the
// old set. Settings read at drawing time must not raise it, as they would cause needless
// gathering. Unlocking asks even when no floor was locked, and setMoveOffset asks for any new
// value, unlike a small step of movePixels.
TEST_F(MapViewTest, SettingsThatChangeWhatIsGatheredAskForANewCache)
{
    struct Case {
        const char* name;
        std::function<void(MapView&)> change;
        bool cacheUpdate;
    };
    const std::vector<Case> cases = {
        { "lock", [](MapView& v) { v.lockVisibleFloor(5); }, true },
        { "unlock", [](MapView& v) { v.unlockVisibleFloor(); }, true },
        { "multifloor", [](MapView& v) { v.setMultifloor(false); }, true },
        { "animated", [](MapView& v) { v.setAnimated(false); }, true },
        { "view mode", [](MapView& v) { v.setViewMode(MapView::MidView); }, true },
        { "draw flags", [](MapView& v) { v.setDrawFlags(0x10); }, true },
        { "move offset", [](MapView& v) { v.setMoveOffset(Point(4, 4)); }, true },
        { "same move offset", [](MapView& v) { v.setMoveOffset(Point(0, 0)); }, false },
        { "texts", [](MapView& v) { v.setDrawTexts(false); }, false },
        { "names", [](MapView& v) { v.setDrawNames(false); }, false },
        { "bars", [](MapView& v) { v.setDrawHealthBars(false); }, false },
        { "ambient", [](MapView& v) { v.setMinimumAmbientLight(0.5f); }, false },
        { "a tile of the map", [](MapView&) { g_map.notifyTileUpdate(Position(100, 100, 7)); }, true },
        { "the map's centre", [](MapView&) { g_map.setCentralPosition(Position(101, 100, 7)); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MapViewPtr view = viewAt(Position(100, 100, 7));
        // The last two cases change the map and not the view, and the news reaches only views on
        // the map's list.
        g_map.addMapView(view.get());
        view->updateVisibleTilesCache(0);
        c.change(*view);
        EXPECT_EQ(view->mustUpdateVisibleTilesCache(), c.cacheUpdate);
        // Taken off the list before the centre is put back, so that restoring it does not reach
        // this view. The next case then starts from the same centre.
        g_map.removeMapView(view.get());
        g_map.setCentralPosition(Position(100, 100, 7));
    }
}

// The map's list holds bare pointers, so a view has to take itself off when its last owner lets
// go. The closing notification walks the list and would otherwise reach a view that no longer
// exists.
TEST_F(MapViewTest, AViewLeavesTheMapsListWhenItGoes)
{
    MapViewPtr view = makeView();
    g_map.addMapView(view.get());
    EXPECT_EQ(g_map.getFirstMapView(), view.get());
    view = nullptr;
    EXPECT_EQ(g_map.getFirstMapView(), nullptr);
    g_map.notifyTileUpdate(Position(100, 100, 7));
}

TEST_F(MapViewTest, TheLightViewLivesWhileLightsAreDrawnAndKeepsTheBlendingMethod)
{
    const MapViewPtr view = makeView();
    EXPECT_TRUE(view->isAddLightMethod());
    // Set while lights are off, the method waits for the next light view.
    view->setAddLightMethod(false);
    EXPECT_FALSE(view->isAddLightMethod());
    view->setDrawLights(true);
    ASSERT_TRUE(view->getLightView());
    EXPECT_EQ(view->getLightView()->getBlendEquation(), Painter::BlendEquation::Max);
    view->setAddLightMethod(true);
    EXPECT_EQ(view->getLightView()->getBlendEquation(), Painter::BlendEquation::Add);
    // Holding the first light view keeps its memory in use, so a later one cannot be given the
    // same address and the comparison by pointer stays meaningful.
    const LightViewPtr first = view->getLightView();
    view->setDrawLights(true);
    // Switching on lights that are already on must keep the light view and not build another.
    EXPECT_EQ(view->getLightView(), first);
    view->setDrawLights(false);
    EXPECT_FALSE(view->getLightView());
    EXPECT_FALSE(view->isDrawingLights());
    view->setDrawLights(true);
    EXPECT_NE(view->getLightView(), first);
    // The method outlives the light view: it was last set to Add on the first one, and the new one
    // starts with it.
    EXPECT_EQ(view->getLightView()->getBlendEquation(), Painter::BlendEquation::Add);
}

TEST_F(MapViewTest, PinnedWidgetsAreFoundRemovedAndDestroyed)
{
    const MapViewPtr view = makeView();
    int64_t now = 5000;
    view->setWallClock([&] { return now; });
    const UIWidgetPtr a = widget();
    const UIWidgetPtr b = widget();
    view->addWidget("a", a, Position(100, 100, 7), 0, Point(1, 2), true);
    view->addWidget("b", b, Position(101, 100, 7), 30, Point(), false);
    EXPECT_EQ(view->getWidgetById("a"), a);
    EXPECT_EQ(view->getWidgetById("b"), b);
    EXPECT_FALSE(view->getWidgetById("c"));
    // A duration of 0 is stored as 0 and means no expiry, not an expiry at the present moment.
    // Other durations are added to the clock: 5000 + 30 = 5030.
    EXPECT_EQ(view->getWidgets().at("a").expiry, 0);
    EXPECT_EQ(view->getWidgets().at("a").offset, Point(1, 2));
    EXPECT_TRUE(view->getWidgets().at("a").flag);
    EXPECT_EQ(view->getWidgets().at("b").expiry, 5030);

    // An id that exists keeps its old record.
    const UIWidgetPtr other = widget();
    // Nothing of the second call is taken over, neither widget nor position nor duration. To
    // replace a pinned widget, its id has to be removed first.
    view->addWidget("a", other, Position(1, 1, 7), 10, Point(), false);
    EXPECT_EQ(view->getWidgetById("a"), a);
    EXPECT_EQ(view->getWidgets().at("a").position, Position(100, 100, 7));

    EXPECT_TRUE(view->removeWidgetById("b"));
    EXPECT_FALSE(view->removeWidgetById("b"));
    // Removing by id just forgets the widget, which is why b can be pinned again below. Only
    // destroyWidgets() ends the widgets themselves.
    EXPECT_FALSE(b->isDestroyed());
    EXPECT_FALSE(view->getWidgetById("b"));

    view->addWidget("b", b, Position(101, 100, 7), 0, Point(), false);
    view->destroyWidgets();
    EXPECT_TRUE(a->isDestroyed());
    EXPECT_TRUE(b->isDestroyed());
    // This one was turned away because its id was taken, so the view has no hold on it and must
    // leave it alone.
    EXPECT_FALSE(other->isDestroyed());
    EXPECT_TRUE(view->getWidgets().empty());
}

// FNV-1a combines each byte by XOR first and multiplies by 16777619 afterwards; the other order
// would give different values. For "a" that is (2166136261 ^ 0x61) * 16777619, cut to 32 bits. The
// casts compare just those 32 bits, whatever width the hash returns.
TEST_F(MapViewTest, WidgetIdsHashWithFnv1a)
{
    const MapView::IdHash hash;
    EXPECT_EQ(static_cast<uint32_t>(hash("")), 2166136261u);
    EXPECT_EQ(static_cast<uint32_t>(hash("a")), 0xe40c292cu);
    EXPECT_EQ(static_cast<uint32_t>(hash("foobar")), 0xbf9cf968u);
}

TEST_F(MapViewTest, ADroppedViewLeavesItsPinnedWidgetsAlone)
{
    const UIWidgetPtr a = widget();
    {
        const MapViewPtr view = makeView();
        view->addWidget("a", a, Position(100, 100, 7), 0, Point(), false);
    }
    EXPECT_FALSE(a->isDestroyed());
    // Only the test's own pointer is left, so the view has given up its reference without
    // destroying the widget.
    EXPECT_EQ(a->getUseCount(), 1);
}

// Floors: the squares above the camera decide how far up one sees.
class MapViewFloorTest : public MapViewTest { };

// Above ground one sees from floor 0 down to 7 unless a roof stops the look. Underground it is two
// floors each way, held between 8 and 15: camera 9 gives 8 to 11, and 14 gives 12 to 15. A lock
// replaces the first floor, and the last is never above it, so a lock at 10 from floor 7 gives 10
// and 10.
TEST_F(MapViewFloorTest, FirstAndLastVisibleFloors)
{
    struct Case {
        const char* name;
        Position camera;
        std::vector<std::pair<Position, uint16_t>> items;
        // -1 stands for no lock; the value is then not passed to the view at all.
        int lock;
        bool multifloor;
        int first;
        int last;
    };
    // A ground on floor 5 hides floor 5 and what is above it, so the first visible floor is 6. A
    // roof beside the camera counts only if the square next to it on the camera's floor can be
    // looked through: Ground lets the look pass, Wall does not. Diagonal neighbours are not asked.
    const std::vector<Case> cases = {
        { "open sky", Position(100, 100, 7), {}, -1, true, 0, 7 },
        { "ground straight above", Position(100, 100, 7), { { Position(100, 100, 6), Ground } }, -1, true, 7, 7 },
        { "ground south-east above (covering)", Position(100, 100, 7), { { Position(101, 101, 6), Ground } }, -1, true, 7, 7 },
        { "ground two floors up", Position(100, 100, 7), { { Position(100, 100, 5), Ground } }, -1, true, 6, 7 },
        { "a roof beside, seen through a lookable square", Position(100, 100, 7),
            { { Position(100, 99, 7), Ground }, { Position(100, 99, 5), Ground } }, -1, true, 6, 7 },
        { "a roof beside a square that blocks the look", Position(100, 100, 7),
            { { Position(100, 99, 7), Wall }, { Position(100, 99, 5), Ground } }, -1, true, 0, 7 },
        { "a diagonal roof is never looked at", Position(100, 100, 7),
            { { Position(101, 101, 7), Ground }, { Position(101, 101, 5), Ground } }, -1, true, 0, 7 },
        { "underground", Position(100, 100, 9), {}, -1, true, 8, 11 },
        { "deep underground", Position(100, 100, 14), {}, -1, true, 12, 15 },
        { "locked", Position(100, 100, 9), {}, 3, true, 3, 11 },
        { "locked below the last", Position(100, 100, 7), {}, 10, true, 10, 10 },
        { "single floor", Position(100, 100, 9), {}, -1, false, 9, 9 },
        { "single floor locked", Position(100, 100, 9), {}, 3, false, 3, 3 },
        { "no camera", Position(), {}, -1, true, 7, 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tiles belong to the global map, so a roof from the case before would still limit the
        // view.
        g_map.clean();
        for (const auto& [pos, id] : c.items)
            tileWith(pos, { item(id) });
        const MapViewPtr view = makeView();
        // The automatic mode sets multifloor by itself to suit the geometry, so it is switched off
        // before the case's own value is set.
        view->setAutoViewMode(false);
        view->setMultifloor(c.multifloor);
        if (c.camera.isValid())
            view->setCameraPosition(c.camera);
        if (c.lock >= 0)
            view->lockVisibleFloor(c.lock);
        EXPECT_EQ(view->calcFirstVisibleFloor(), c.first);
        EXPECT_EQ(view->calcLastVisibleFloor(), c.last);
        // The cached floors of a new view are both 7 and change only when the cache is built, so
        // this call is needed before they can be compared with the computed ones.
        view->updateVisibleTilesCache(0);
        EXPECT_EQ(view->getCachedFirstVisibleFloor(), c.first);
        EXPECT_EQ(view->getCachedLastVisibleFloor(), c.last);
    }
}

} // namespace
