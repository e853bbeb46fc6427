// The minimap widget without GL: start values, zoom and scale with their refusals, the camera
// and floors with their callbacks, tile points, rectangles and positions, children anchored to
// map positions, the discoverable minimap on the map's list, the KSMM round trips of both
// minimaps, and a markup file making both map widgets with their style keys.
#include "client/widgets/UIMinimap.h"

#include "framework/core/ResourceManager.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/ui/UIAnchorLayout.h"

#include "client/widgets/MapWidgetFixture.h"
#include "client/widgets/UIMapAnchorLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// Both coordinates lie far from 0 and from 65535, so the offsets the tests add, at most 200
// squares, never run into the wrap at the map's edges.
const Position kCamera(1000, 1000, 7);

// Tests build on two helpers: one gives a minimap that already has room and a camera, which the
// tile geometry needs, the other a child with a known start rectangle. A test that uses
// makeMinimap directly gets neither room nor camera and must set what it needs.
class UIMinimapTest : public MapWidgetFixture {
protected:
    // A minimap of 200 x 150 pixels inside a padding of 5 at (10, 20), on the camera.
    UIMinimapPtr placedMinimap()
    {
        const UIMinimapPtr minimap = makeMinimap();
        // The padding takes 5 pixels from each side of the outer rectangle, so 210 x 160 leaves
        // 210 - 10 = 200 by 160 - 10 = 150 pixels for the map.
        minimap->setPadding(5);
        place(minimap, Rect(10, 20, 210, 160));
        minimap->setCameraPosition(kCamera);
        return minimap;
    }
    UIWidgetPtr childOf(const UIWidgetPtr& parent, const Size& size = Size(10, 10))
    {
        const UIWidgetPtr child = keep(UIWidgetPtr(new UIWidget));
        child->setId("child");
        parent->addChild(child);
        // The rectangle at the origin is a known start value: a test can see from it that a
        // refused anchor moved nothing, and the centring test relies on the size given here.
        child->setRect(Rect(Point(0, 0), size));
        return child;
    }
    // A square of the ground item as the map would hand it to a minimap.
    static TilePtr groundAt(const Position& pos) { return tileWith(pos, { item(Ground) }); }
};

TEST_F(UIMinimapTest, ANewWidgetHasTheStartValuesAndTriedTheShippedFile)
{
    // The capture must exist before the widget does, because the constructor itself tries to load
    // the base minimap and logs the failure.
    LogCapture log;
    const UIMinimapPtr minimap = keep(UIMinimapPtr(new UIMinimap));
    EXPECT_TRUE(log.contains("unable to load minimap ksmm file"));
    EXPECT_EQ(minimap->getZoom(), 0);
    EXPECT_FLOAT_EQ(minimap->getScale(), 1.0f);
    EXPECT_EQ(minimap->getMinZoom(), -5);
    EXPECT_EQ(minimap->getMaxZoom(), 5);
    EXPECT_FALSE(minimap->getUseSepia());
    EXPECT_TRUE(minimap->hasFloorTransparency());
    EXPECT_EQ(minimap->getIgnoredColor(), 255);
    // A new widget has no camera at all, which is why the first camera change reports no old
    // position and the floor calls refuse until one is set.
    EXPECT_FALSE(minimap->getCameraPosition().isValid());
    EXPECT_FALSE(minimap->getDiscoverableMinimap());
    ASSERT_TRUE(minimap->getBaseMinimap());
    EXPECT_EQ(minimap->getColor(), Color(0.0f, 0.0f, 0.0f, 1.0f));
    // The widget hands out its layout by its base type, so the cast shows that it is the kind able
    // to anchor to map positions. An ordinary anchor layout would make the position calls fail
    // with a warning.
    const auto* layout = dynamic_cast<UIMapAnchorLayout*>(minimap->getLayout().get());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->getParentWidget(), minimap);
}

TEST_F(UIMinimapTest, TheBaseMinimapIsReadFromTheShippedFile)
{
    // The directory has to be there before the save, and the file before the widget, since the
    // constructor is the one moment at which the widget reads it here.
    ASSERT_TRUE(g_resources.makeDir("/things"));
    {
        // The writer lives in its own scope and is gone before the widget is made, so the tile
        // found later can only have come from the file.
        Minimap shipped;
        shipped.updateTile(kCamera, groundAt(kCamera));
        shipped.saveKsmm(UIMinimap::kBaseMinimapFile, true);
    }
    LogCapture log;
    const UIMinimapPtr minimap = keep(UIMinimapPtr(new UIMinimap));
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(minimap->getBaseMinimap()->getTile(kCamera), (MinimapTile { 0x1, 0x10, 15 }));
}

// --- zoom and scale -------------------------------------------------------------------------

TEST_F(UIMinimapTest, EachZoomLevelDoublesTheScaleAndIsReported)
{
    const UIMinimapPtr minimap = makeMinimap();
    expose(minimap, "mm");
    // The handler asks for the id at the moment of the call, so it sees the one set after the
    // handler was defined.
    run("function mm:onZoomChange(zoom, old) note(self:getId() .. ' ' .. zoom .. ' from ' .. old) end");
    minimap->setId("mm");
    // A new widget stands at zoom 0, so the first step is a jump, noted as "mm -5 from 0". The
    // steps after it move by one, the next being "mm -4 from -5".
    int previous = 0;
    for (int zoom = -5; zoom <= 5; ++zoom) {
        clearNotes();
        EXPECT_TRUE(minimap->setZoom(zoom)) << zoom;
        EXPECT_EQ(minimap->getZoom(), zoom);
        // ldexp gives 2 to the power of the zoom: 1/32 at -5, 1 at 0 and 32 at 5.
        EXPECT_FLOAT_EQ(minimap->getScale(), std::ldexp(1.0f, zoom)) << zoom;
        const std::string expected = zoom == previous ? "" : "mm " + std::to_string(zoom) + " from " + std::to_string(previous);
        EXPECT_EQ(notes(), expected);
        previous = zoom;
    }
}

// Success and change are two different things here: asking for the current zoom returns true but
// runs no callback, while a zoom outside the bounds returns false and leaves zoom, scale and notes
// as they were.
TEST_F(UIMinimapTest, AZoomOutsideTheBoundsOrTheSameZoomChangesNothing)
{
    const UIMinimapPtr minimap = makeMinimap();
    expose(minimap, "mm");
    run("function mm:onZoomChange(zoom, old) note(zoom .. ' from ' .. old) end");
    EXPECT_TRUE(minimap->setZoom(-3));
    EXPECT_FLOAT_EQ(minimap->getScale(), 0.125f);
    EXPECT_EQ(notes(), "-3 from 0");
    clearNotes();
    EXPECT_TRUE(minimap->setZoom(-3)) << "the same zoom succeeds";
    EXPECT_EQ(notes(), "");
    // The start bounds are -5 and 5, so 6 and -6 are the nearest refused values on either side.
    EXPECT_FALSE(minimap->setZoom(6));
    EXPECT_FALSE(minimap->setZoom(-6));
    EXPECT_EQ(minimap->getZoom(), -3);
    EXPECT_EQ(notes(), "");
    EXPECT_TRUE(minimap->zoomIn());
    EXPECT_EQ(minimap->getZoom(), -2);
    EXPECT_TRUE(minimap->zoomOut());
    EXPECT_EQ(minimap->getZoom(), -3);
    // New bounds leave the zoom where it is, even outside them.
    minimap->setMixZoom(0);
    minimap->setMaxZoom(2);
    EXPECT_EQ(minimap->getZoom(), -3);
    // With the zoom at -3 and the bounds now 0 to 2, a single step leads to -4 or -2, both still
    // below 0. Stepping can't bring the zoom back in, so only a direct setZoom to a value within
    // the bounds, such as 1 below, gets it out.
    EXPECT_FALSE(minimap->zoomOut());
    EXPECT_FALSE(minimap->zoomIn()) << "-2 is below the new bound too";
    EXPECT_EQ(minimap->getZoom(), -3);
    EXPECT_TRUE(minimap->setZoom(1));
}

TEST_F(UIMinimapTest, FarZoomLevelsGiveExactPowersOrAreRefused)
{
    const UIMinimapPtr minimap = makeMinimap();
    // The bounds are opened far beyond the usable scales, so that the refusals below come from the
    // limits on the scale and not from the zoom bounds.
    minimap->setMixZoom(-100);
    minimap->setMaxZoom(100);
    EXPECT_TRUE(minimap->setZoom(-16));
    // Powers of two are exact in a float, so plain equality is right here: 2 to the -16 is
    // 1/65536, and 2 to the 10 is 1024.
    EXPECT_EQ(minimap->getScale(), 1.0f / 65536.0f);
    EXPECT_TRUE(minimap->setZoom(10));
    EXPECT_EQ(minimap->getScale(), 1024.0f);
    LogCapture log;
    // -17 and 11 lie one step past the last accepted zooms, and -100 and 100 are the bounds
    // themselves. The values around 32 matter because shifting a 32-bit number by its full width
    // or more is undefined, so a scale worked out by shifts must refuse them first.
    for (const int zoom : { -17, -31, -32, -33, -100, 11, 31, 100 }) {
        EXPECT_FALSE(minimap->setZoom(zoom)) << zoom;
        EXPECT_EQ(minimap->getZoom(), 10) << zoom;
        EXPECT_EQ(minimap->getScale(), 1024.0f) << zoom;
    }
    EXPECT_TRUE(log.contains("minimap zoom -32 is out of the scales a minimap can show"));
}

// The scale can be set apart from the zoom: after zoom 2, whose scale is 4, a scale of 3 is taken
// though no zoom level gives it, and the zoom still reads 2. The next successful change of zoom
// works the scale out anew.
TEST_F(UIMinimapTest, SetScaleTakesAUsableScaleOnlyAndLeavesTheZoom)
{
    const UIMinimapPtr minimap = makeMinimap();
    minimap->setZoom(2);
    minimap->setScale(3.0f);
    EXPECT_FLOAT_EQ(minimap->getScale(), 3.0f);
    EXPECT_EQ(minimap->getZoom(), 2);
    // NaN compares false with every number, so a check that only looks for values too small or too
    // large would let it through. 1e-9 and 2048 are positive and finite, but lie beyond the scales
    // of zoom -16 and zoom 10.
    for (const float bad : { 0.0f, -0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity(), 1e-9f, 2048.0f }) {
        // Each value gets a fresh capture, so the warning for one can't pass for the warning of
        // the next.
        LogCapture log;
        minimap->setScale(bad);
        EXPECT_FLOAT_EQ(minimap->getScale(), 3.0f) << bad;
        EXPECT_TRUE(log.contains("minimap scale")) << bad;
    }
}

// At the smallest scale one pixel spans very many squares, so a pixel far from the middle gives an
// offset no int can hold. The test asks for the floor only, which must stay the camera's however
// far out the pixel is.
TEST_F(UIMinimapTest, NoTileComputationFailsAtTheScaleLimits)
{
    const UIMinimapPtr minimap = placedMinimap();
    for (const float scale : { UIMinimap::kMinScale, UIMinimap::kMaxScale }) {
        minimap->setScale(scale);
        EXPECT_EQ(minimap->getTilePosition(Point(100, 100)).z, 7) << scale;
        EXPECT_EQ(minimap->getTilePosition(Point(std::numeric_limits<int>::max(), std::numeric_limits<int>::min())).z, 7) << scale;
        // An x of -1 is half of the point that stands for a square not shown. A square on the
        // camera's floor must get a real point even when it lies at the far corner of the map.
        EXPECT_EQ(minimap->getTilePoint(Position(0, 65535, 7)).x == -1, false) << scale;
        // The result isn't compared: at the largest scale the square at the map's edge lies
        // millions of pixels away, and the call only has to get through that arithmetic.
        minimap->getTileRect(Position(65535, 0, 7));
    }
}

// --- camera and floors ----------------------------------------------------------------------

TEST_F(UIMinimapTest, EveryCameraMoveIsReportedWithTheOldPosition)
{
    const UIMinimapPtr minimap = makeMinimap();
    expose(minimap, "mm");
    // An old position that isn't valid reaches Lua as nil, which the helper writes as 'none'.
    // Without that case the very first camera change would raise an error in the handler.
    run("local function text(p) return p and (p.x .. ',' .. p.y .. ',' .. p.z) or 'none' end\n"
        "function mm:onCameraPositionChange(pos, old) note(text(pos) .. ' from ' .. text(old)) end");
    minimap->setCameraPosition(Position(100, 200, 7));
    // Unlike the zoom, a camera set to the place it already has is still reported, so this call
    // adds a note of its own and the four calls give four notes.
    minimap->setCameraPosition(Position(100, 200, 7));
    // Going up lowers z: from floor 7 up is 6, and down again is 7.
    EXPECT_TRUE(minimap->floorUp());
    EXPECT_TRUE(minimap->floorDown());
    EXPECT_EQ(notes(), "100,200,7 from none;100,200,7 from 100,200,7;100,200,6 from 100,200,7;100,200,7 from 100,200,6");
    EXPECT_EQ(minimap->getCameraPosition(), Position(100, 200, 7));
}

// Floors run from 0 at the top to 15 at the bottom. A refused step returns false and leaves the
// camera alone, and a step from the last floor back towards the middle still works.
TEST_F(UIMinimapTest, FloorsStopAtTheTopAndTheBottom)
{
    const UIMinimapPtr minimap = makeMinimap();
    EXPECT_FALSE(minimap->floorUp()) << "the invalid camera has no floor above";
    EXPECT_FALSE(minimap->floorDown());
    minimap->setCameraPosition(Position(5, 5, 0));
    EXPECT_FALSE(minimap->floorUp());
    EXPECT_EQ(minimap->getCameraPosition().z, 0);
    minimap->setCameraPosition(Position(5, 5, 15));
    EXPECT_FALSE(minimap->floorDown());
    EXPECT_EQ(minimap->getCameraPosition().z, 15);
    EXPECT_TRUE(minimap->floorUp());
    EXPECT_EQ(minimap->getCameraPosition().z, 14);
    minimap->setCameraPosition(Position(5, 5, 14));
    EXPECT_TRUE(minimap->floorDown());
    EXPECT_EQ(minimap->getCameraPosition().z, 15);
}

// --- tile geometry --------------------------------------------------------------------------

class UIMinimapRoundTripTest : public UIMinimapTest, public ::testing::WithParamInterface<int> { };

// getTilePosition must undo getTilePoint for each square of a grid around the camera that falls
// inside the padding rectangle. This can hold only where a square has at least one pixel of its
// own, that is from scale 1 upwards, so the suite is run with no negative zoom.
TEST_P(UIMinimapRoundTripTest, APositionsPointLeadsBackToItAndItsRectangleHoldsIt)
{
    const UIMinimapPtr minimap = placedMinimap();
    ASSERT_TRUE(minimap->setZoom(GetParam()));
    const float scale = minimap->getScale();
    const Rect screen = minimap->getPaddingRect();
    // Counts the squares compared. At high zooms most of the grid falls outside and is skipped,
    // and without this count a run that skipped everything would pass.
    int shown = 0;
    // Rows go -40, -37 and so on to -1, 2, so no row is the camera's own; its square is looked at
    // separately after the loops.
    for (int dy = -40; dy <= 40; dy += 3) {
        for (int dx = -60; dx <= 60; dx += 3) {
            const Position pos(kCamera.x + dx, kCamera.y + dy, 7);
            const Point point = minimap->getTilePoint(pos);
            if (point.x < screen.left() || point.x > screen.right() || point.y < screen.top() || point.y > screen.bottom())
                continue;
            ++shown;
            ASSERT_EQ(minimap->getTilePosition(point), pos) << "zoom " << GetParam() << " at " << point;
            const Rect rect = minimap->getTileRect(pos);
            // The rectangle is 32 times the scale, while neighbouring squares are only one scale
            // apart. At zoom 0 points lie 1 pixel from each other and rectangles are 32 pixels
            // wide, so rectangles of neighbours overlap.
            ASSERT_EQ(rect.width(), int(32 * scale)) << pos;
            ASSERT_EQ(rect.height(), int(32 * scale)) << pos;
            ASSERT_EQ(rect.center(), point) << pos;
        }
    }
    EXPECT_GT(shown, 0);
    // The camera's square is at the middle of the padding rectangle.
    const Point middle = minimap->getTilePoint(kCamera);
    // The padding rectangle has an even width and height and so no middle pixel, and a square
    // covers several pixels at higher zooms. The point may therefore be off by up to one square's
    // size.
    EXPECT_LE(std::abs(middle.x - screen.center().x), int(scale));
    EXPECT_LE(std::abs(middle.y - screen.center().y), int(scale));
}

INSTANTIATE_TEST_SUITE_P(Zooms, UIMinimapRoundTripTest, ::testing::Values(0, 1, 2, 3, 5));

TEST_F(UIMinimapTest, TileRectanglesAreThirtyTwoTimesTheScale)
{
    const UIMinimapPtr minimap = placedMinimap();
    minimap->setZoom(1);
    Rect rect = minimap->getTileRect(kCamera);
    EXPECT_EQ(rect.size(), Size(64, 64));
    // The point is the rectangle's centre, found by whole division over inclusive edges: 64 pixels
    // run from 0 to 63, and 63 / 2 is 31. For 16 pixels below it is 15 / 2 = 7.
    EXPECT_EQ(rect.topLeft(), minimap->getTilePoint(kCamera) - Point(31, 31));
    minimap->setZoom(-1);
    rect = minimap->getTileRect(kCamera);
    EXPECT_EQ(rect.size(), Size(16, 16));
    EXPECT_EQ(rect.topLeft(), minimap->getTilePoint(kCamera) - Point(7, 7));
}

TEST_F(UIMinimapTest, AnotherFloorOrNoRoomShowsNoTile)
{
    const UIMinimapPtr minimap = placedMinimap();
    // A square that can't be shown has the point (-1, -1) and an empty, invalid rectangle. Callers
    // have to test for these, since no error is raised.
    EXPECT_EQ(minimap->getTilePoint(Position(1000, 1000, 6)), Point(-1, -1));
    EXPECT_EQ(minimap->getTileRect(Position(1000, 1000, 6)), Rect());
    EXPECT_FALSE(minimap->getTileRect(Position(1000, 1000, 6)).isValid());
    // Squares and cameras off the map's coordinates show nowhere.
    EXPECT_EQ(minimap->getTilePoint(Position(-5, 1000, 7)), Point(-1, -1));
    EXPECT_EQ(minimap->getTilePoint(Position(std::numeric_limits<int32_t>::max(), 1000, 7)), Point(-1, -1));
    // Subtracting the smallest int32 from 1000 would overflow, so a camera outside the map's
    // coordinates has to be turned away before any difference is taken.
    minimap->setCameraPosition(Position(std::numeric_limits<int32_t>::min(), 1000, 7));
    EXPECT_EQ(minimap->getTilePoint(Position(1000, 1000, 7)), Point(-1, -1));
    EXPECT_FALSE(minimap->getTilePosition(Point(100, 100)).isValid());

    // This widget was never placed, but it has a valid camera, so the lack of room is the sole
    // reason for the refusals below.
    const UIMinimapPtr empty = makeMinimap();
    empty->setCameraPosition(kCamera);
    EXPECT_FALSE(empty->getTilePosition(Point(0, 0)).isValid()) << "no padding rectangle";
    EXPECT_EQ(empty->getTileRect(kCamera), Rect());
    EXPECT_EQ(empty->getTilePoint(kCamera), Point(-1, -1));
}

// Coordinates are taken modulo 65536. The camera stands in a corner at zoom 0, where one pixel is
// one square: one to the left of x 0 is 65535, one below y 65535 is 0, and two above it is 65533.
TEST_F(UIMinimapTest, TilePositionsWrapAtTheMapsEdges)
{
    const UIMinimapPtr minimap = placedMinimap();
    minimap->setCameraPosition(Position(0, 65535, 7));
    const Point origin = minimap->getTilePoint(Position(0, 65535, 7));
    EXPECT_EQ(minimap->getTilePosition(origin - Point(1, 0)), Position(65535, 65535, 7));
    EXPECT_EQ(minimap->getTilePosition(origin + Point(0, 1)), Position(0, 0, 7));
    EXPECT_EQ(minimap->getTilePosition(origin + Point(3, -2)), Position(3, 65533, 7));
}

// --- position anchors -----------------------------------------------------------------------

TEST_F(UIMinimapTest, AFilledChildCoversItsSquareAndFollowsZoomAndCamera)
{
    const UIMinimapPtr minimap = placedMinimap();
    minimap->setZoom(2);
    const UIWidgetPtr child = childOf(minimap);
    const Position flag(1003, 998, 7);
    // One call is enough: the anchor stays with the layout, and the later changes of zoom and
    // camera move and resize the child with no further call. The sizes follow from the scale, 32 x
    // 4 = 128 at zoom 2 and 32 x 2 = 64 at zoom 1.
    minimap->fillPosition(child, flag);
    EXPECT_EQ(child->getRect(), minimap->getTileRect(flag));
    EXPECT_EQ(child->getRect().size(), Size(128, 128));
    minimap->setZoom(1);
    EXPECT_EQ(child->getRect(), minimap->getTileRect(flag));
    EXPECT_EQ(child->getRect().size(), Size(64, 64));
    minimap->setCameraPosition(Position(1001, 1000, 7));
    EXPECT_EQ(child->getRect(), minimap->getTileRect(flag));
    EXPECT_EQ(child->getRect().left(), minimap->getTileRect(flag).left());
}

TEST_F(UIMinimapTest, ACentredChildKeepsItsSizeOnTheSquaresMiddle)
{
    const UIMinimapPtr minimap = placedMinimap();
    minimap->setZoom(3);
    // The odd size gives the child a true middle pixel, and its difference from the square's 256
    // pixels shows that centring doesn't stretch it.
    const UIWidgetPtr child = childOf(minimap, Size(11, 7));
    const Position mark(998, 1001, 7);
    minimap->centerInPosition(child, mark);
    const Rect square = minimap->getTileRect(mark);
    EXPECT_EQ(child->getRect().size(), Size(11, 7));
    EXPECT_EQ(child->getRect().center(), square.center());
    // Seen from here the mark is 8 columns and 11 rows away, which at scale 8 is 64 and 88 pixels.
    minimap->setCameraPosition(Position(990, 990, 7));
    EXPECT_EQ(child->getRect().center(), minimap->getTileRect(mark).center());
}

// One pairing of a child's edge with an edge of a map square. The two functions read those same
// edges back from the finished rectangles, so they must match the anchors named beside them.
struct EdgeCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // The edge of the child that is moved.
    Fw::AnchorEdge anchored;
    // The edge of the square it is tied to. It has to be of the same axis as the anchored edge.
    Fw::AnchorEdge hooked;
    std::function<int(const Rect& child)> childEdge;
    std::function<int(const Rect& square)> squareEdge;
};

class UIMinimapEdgeTest : public UIMinimapTest, public ::testing::WithParamInterface<EdgeCase> { };

TEST_P(UIMinimapEdgeTest, OneAnchorTiesOneEdgeToOneEdgeOfTheSquare)
{
    const EdgeCase& c = GetParam();
    const UIMinimapPtr minimap = placedMinimap();
    minimap->setZoom(1);
    const UIWidgetPtr child = childOf(minimap);
    const Position pos(1002, 1001, 7);
    // Only one edge is tied, so the test compares that edge alone and says nothing about the rest
    // of the child's rectangle.
    minimap->anchorPosition(child, c.anchored, pos, c.hooked);
    EXPECT_EQ(c.childEdge(child->getRect()), c.squareEdge(minimap->getTileRect(pos)));
}

// The centre cases work out the middle as the tile rectangles do, by whole division: a 64 pixel
// square with its left edge at 100 has its right edge at 163, and 63 / 2 + 100 is 131.
INSTANTIATE_TEST_SUITE_P(Edges, UIMinimapEdgeTest,
    ::testing::Values(EdgeCase { "LeftToLeft", Fw::AnchorLeft, Fw::AnchorLeft, [](const Rect& r) { return r.left(); },
                          [](const Rect& r) { return r.left(); } },
        EdgeCase { "LeftToRight", Fw::AnchorLeft, Fw::AnchorRight, [](const Rect& r) { return r.left(); },
            [](const Rect& r) { return r.right(); } },
        EdgeCase { "TopToBottom", Fw::AnchorTop, Fw::AnchorBottom, [](const Rect& r) { return r.top(); },
            [](const Rect& r) { return r.bottom(); } },
        EdgeCase { "BottomToTop", Fw::AnchorBottom, Fw::AnchorTop, [](const Rect& r) { return r.bottom(); },
            [](const Rect& r) { return r.top(); } },
        EdgeCase { "RightToHorizontalCentre", Fw::AnchorRight, Fw::AnchorHorizontalCenter, [](const Rect& r) { return r.right(); },
            [](const Rect& r) { return (r.right() - r.left()) / 2 + r.left(); } },
        EdgeCase { "TopToVerticalCentre", Fw::AnchorTop, Fw::AnchorVerticalCenter, [](const Rect& r) { return r.top(); },
            [](const Rect& r) { return (r.bottom() - r.top()) / 2 + r.top(); } }),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST_F(UIMinimapTest, AnAnchorTakesTheChildsMarginsAndASquareNotShownResolvesToZero)
{
    const UIMinimapPtr minimap = placedMinimap();
    const UIWidgetPtr child = childOf(minimap);
    child->setMarginLeft(3);
    const Position pos(1001, 1001, 7);
    minimap->anchorPosition(child, Fw::AnchorLeft, pos, Fw::AnchorLeft);
    EXPECT_EQ(child->getRect().left(), minimap->getTileRect(pos).left() + 3);
    // The camera is on floor 7, so this square on floor 8 has no rectangle. The anchor is kept all
    // the same and its edge counts as 0.
    minimap->anchorPosition(child, Fw::AnchorTop, Position(1001, 1001, 8), Fw::AnchorTop);
    EXPECT_EQ(child->getRect().top(), 0);
    // Changing the floor swaps the two: the top anchor now finds its square, while the left one
    // falls back to 0, to which the margin of 3 is still added.
    minimap->setCameraPosition(Position(1000, 1000, 8));
    EXPECT_EQ(child->getRect().left(), 3) << "the first anchor's square is now on another floor";
    EXPECT_EQ(child->getRect().top(), minimap->getTileRect(Position(1001, 1001, 8)).top());
}

// The three calls on a widget, each with the warning it should log.
void anchorAllWays(const UIMinimapPtr& minimap, const UIWidgetPtr& child, const std::string& why)
{
    // One capture serves all three calls, so each warning has to carry the name of its own
    // operation to be told apart.
    LogCapture log;
    minimap->fillPosition(child, kCamera);
    minimap->centerInPosition(child, kCamera);
    minimap->anchorPosition(child, Fw::AnchorLeft, kCamera, Fw::AnchorLeft);
    for (const std::string operation : { "fillPosition", "centerInPosition", "anchorPosition" })
        EXPECT_TRUE(log.contains(operation + ": " + why)) << log.text();
}

TEST_F(UIMinimapTest, TheMinimapItselfOrAForeignLayoutIsRefusedWithAWarning)
{
    const UIMinimapPtr minimap = placedMinimap();
    const Rect before = minimap->getRect();
    // A widget can't be laid out by the layout it owns for its children, so passing the minimap as
    // its own child must leave its rectangle alone.
    anchorAllWays(minimap, minimap, "minimap");
    EXPECT_EQ(minimap->getRect(), before);
    const UIWidgetPtr child = childOf(minimap);
    // Replacing the layout takes away the one that knows map positions. The child is already in
    // the minimap, so the refusal can only be due to the layout.
    minimap->setLayout(UILayoutPtr(new UIAnchorLayout));
    anchorAllWays(minimap, child, "the layout of minimap");
    EXPECT_EQ(child->getRect(), Rect(0, 0, 10, 10));
    // A refused call must not leave a layout pass waiting either, as that could still move the
    // child later.
    EXPECT_FALSE(minimap->getLayout()->isUpdateScheduled());
}

TEST_F(UIMinimapTest, ANullChildIsIgnored)
{
    const UIMinimapPtr minimap = placedMinimap();
    LogCapture log;
    // A null child is passed over silently, unlike the refusals above, which warn.
    minimap->fillPosition(nullptr, kCamera);
    EXPECT_EQ(log.text(), "");
}

// --- minimaps -------------------------------------------------------------------------------

TEST_F(UIMinimapTest, OneDiscoverableMinimapHearsTheMapWhileTheWidgetLives)
{
    UIMinimapPtr minimap = makeMinimap();
    const TilePtr tile = groundAt(kCamera);
    minimap->createDiscoverable();
    // The test holds its own pointer, so this minimap outlives the widget and can still be asked
    // afterwards whether updates reach it.
    const MinimapPtr discoverable = minimap->getDiscoverableMinimap();
    ASSERT_TRUE(discoverable);
    minimap->createDiscoverable();
    EXPECT_EQ(minimap->getDiscoverableMinimap(), discoverable) << "one is made once";
    g_map.notifyTileUpdate(kCamera);
    EXPECT_EQ(discoverable->getTile(kCamera), (MinimapTile { 0x1, 0x10, 15 }));
    EXPECT_FALSE(minimap->getBaseMinimap()->hasBlock(kCamera)) << "the base minimap is not on the list";

    // Destroying the widget isn't enough to end its life: the fixture's list and the local pointer
    // hold it too, and both must let go before its destructor can run.
    minimap->destroy();
    m_made.clear();
    minimap = nullptr;
    // The widget's minimap left the list: this update reaches it no more.
    const Position next(1001, 1000, 7);
    // The map gets a real square here, so a minimap still on the list would have something to
    // store and the check below would notice.
    groundAt(next);
    g_map.notifyTileUpdate(next);
    EXPECT_EQ(discoverable->getTile(next), Minimap::getNewTile());
}

TEST_F(UIMinimapTest, TheBaseMinimapIsHandedToTheMapUntilTheWidgetGoes)
{
    UIMinimapPtr minimap = makeMinimap();
    minimap->updateBaseMinimap();
    // The map holds a bare pointer to a minimap that the widget owns. The widget must take it back
    // when it goes, or the map would be left pointing at freed memory.
    EXPECT_EQ(g_map.getBaseMinimap(), minimap->getBaseMinimap().get());
    minimap->destroy();
    m_made.clear();
    minimap = nullptr;
    EXPECT_EQ(g_map.getBaseMinimap(), nullptr);
}

TEST_F(UIMinimapTest, IgnoredColourAndCleaningTouchTheMinimapTheyName)
{
    const UIMinimapPtr minimap = makeMinimap();
    minimap->clean(false) /* nothing to clean yet */;
    minimap->getBaseMinimap()->updateTile(kCamera, groundAt(kCamera));
    minimap->createDiscoverable();
    minimap->getDiscoverableMinimap()->updateTile(kCamera, groundAt(kCamera));
    // The ignored colour goes to the base minimap alone. The discoverable one already exists at
    // this point, so its unchanged colour shows that it is passed over rather than absent.
    minimap->setIgnoredColor(0x10);
    EXPECT_EQ(minimap->getIgnoredColor(), 0x10);
    EXPECT_EQ(minimap->getBaseMinimap()->getIgnoredColor(), 0x10);
    EXPECT_EQ(minimap->getDiscoverableMinimap()->getIgnoredColor(), MinimapTile::kNoColor);

    // The flag picks the minimap as it does for saving and loading: false is the discoverable one,
    // true the base.
    minimap->clean(false);
    EXPECT_FALSE(minimap->getDiscoverableMinimap()->hasBlock(kCamera));
    EXPECT_TRUE(minimap->getBaseMinimap()->hasBlock(kCamera));
    minimap->clean(true);
    EXPECT_FALSE(minimap->getBaseMinimap()->hasBlock(kCamera));
}

TEST_F(UIMinimapTest, BothMinimapsComeBackFromTheirFiles)
{
    ASSERT_TRUE(g_resources.makeDir("/minimap"));
    // A place far from the camera's and on another floor, so that a tile read into the wrong
    // minimap would show up.
    const Position seen(1200, 800, 6);
    const UIMinimapPtr writer = makeMinimap();
    writer->getBaseMinimap()->updateTile(kCamera, groundAt(kCamera));
    writer->saveKsmm("/minimap/base", true);
    writer->createDiscoverable();
    // The returned tile isn't kept: the update names only a position, and the square is found on
    // the map by it.
    groundAt(seen);
    g_map.notifyTileUpdate(seen);
    writer->saveKsmm("/minimap/seen", false);

    const UIMinimapPtr reader = makeMinimap();
    EXPECT_TRUE(reader->loadKsmm("/minimap/base", true));
    EXPECT_EQ(reader->getBaseMinimap()->getTile(kCamera), (MinimapTile { 0x1, 0x10, 15 }));
    EXPECT_FALSE(reader->getDiscoverableMinimap());
    EXPECT_TRUE(reader->loadKsmm("/minimap/seen", false));
    ASSERT_TRUE(reader->getDiscoverableMinimap()) << "loading makes the discoverable minimap";
    EXPECT_EQ(reader->getDiscoverableMinimap()->getTile(seen), (MinimapTile { 0x1, 0x10, 15 }));
    EXPECT_EQ(reader->getBaseMinimap()->getTile(seen), Minimap::getNewTile());
    // The base file's flag makes its minimap deaf to updates; the discoverable one's does not.
    EXPECT_TRUE(reader->getBaseMinimap()->isIgnoringTileUpdates());
    EXPECT_FALSE(reader->getDiscoverableMinimap()->isIgnoringTileUpdates());
}

TEST_F(UIMinimapTest, SavingWithoutADiscoverableMinimapWritesNothingAndAMissingFileFails)
{
    ASSERT_TRUE(g_resources.makeDir("/minimap"));
    const UIMinimapPtr minimap = makeMinimap();
    // The flag asks for the discoverable minimap, which hasn't been made, so there is nothing to
    // write and no empty file may appear.
    minimap->saveKsmm("/minimap/none", false);
    EXPECT_FALSE(g_resources.fileExists("/minimap/none.eox"));
    LogCapture log;
    EXPECT_FALSE(minimap->loadKsmm("/minimap/missing", true));
    EXPECT_FALSE(minimap->loadKsmm("/minimap/missing", false));
    EXPECT_TRUE(log.contains("unable to load minimap ksmm file"));
    // Loading with false makes the discoverable minimap first and reads second, so a caller can't
    // take its presence as a sign that the load succeeded.
    EXPECT_TRUE(minimap->getDiscoverableMinimap()) << "made before the load was tried";
}

// --- style keys and markup ------------------------------------------------------------------

KSMLNodePtr styleOf(const std::vector<std::pair<std::string, std::string>>& entries)
{
    KSMLNodePtr node = KSMLNode::create("UIMinimap");
    // The entries come as a list of pairs and not as a map, because a map would sort the tags and
    // lose the order that the style test depends on.
    for (const auto& [tag, value] : entries) {
        KSMLNodePtr child = KSMLNode::create(tag);
        child->setValue(value);
        node->addChild(child);
    }
    return node;
}

TEST_F(UIMinimapTest, StyleKeysApplyInTheirOrder)
{
    const UIMinimapPtr minimap = makeMinimap();
    // Keys are applied one after the other. The zoom of 7 meets the old bound of 5 and is refused,
    // and raising the bound to 8 afterwards doesn't try it again.
    minimap->onStyleApply("UIMinimap", styleOf({ { "zoom", "7" }, { "max-zoom", "8" } }));
    EXPECT_EQ(minimap->getZoom(), 0) << "7 was above the bound of its moment";
    EXPECT_EQ(minimap->getMaxZoom(), 8);
    // With the bound first, the same kind of pair works. A style that sets a zoom beyond the
    // present bounds has to name the bound before it.
    minimap->onStyleApply("UIMinimap", styleOf({ { "min-zoom", "-8" }, { "zoom", "-7" } }));
    EXPECT_EQ(minimap->getZoom(), -7);
    EXPECT_EQ(minimap->getMinZoom(), -8);
    minimap->onStyleApply("UIMinimap", styleOf({ { "map-scale", "2.5" }, { "ignore-color", "40" }, { "floor-transparency", "false" } }));
    EXPECT_FLOAT_EQ(minimap->getScale(), 2.5f);
    EXPECT_EQ(minimap->getZoom(), -7);
    EXPECT_EQ(minimap->getIgnoredColor(), 40);
    EXPECT_EQ(minimap->getBaseMinimap()->getIgnoredColor(), 40);
    EXPECT_FALSE(minimap->hasFloorTransparency());
    LogCapture log;
    minimap->onStyleApply("UIMinimap", styleOf({ { "map-scale", "0" } }));
    EXPECT_FLOAT_EQ(minimap->getScale(), 2.5f);
    EXPECT_TRUE(log.contains("minimap scale"));
}

TEST_F(UIMinimapTest, AMarkupFileMakesBothMapWidgetsWithTheirKeys)
{
    // The order of the minimap's keys matters: bounds before the zoom, and the scale last. Zoom 3
    // sets the scale to 8, which map-scale then replaces with 6; the other way round 8 would
    // remain.
    write("/ui/world.eux",
        "UIWidget\n"
        "  id: world\n"
        "  UIMap\n"
        "    id: map\n"
        "    multifloor: false\n"
        "    auto-view-mode: false\n"
        "    draw-texts: false\n"
        "    draw-lights: true\n"
        "    animated: false\n"
        "  UIMinimap\n"
        "    id: minimap\n"
        "    min-zoom: -2\n"
        "    max-zoom: 3\n"
        "    zoom: 3\n"
        "    map-scale: 6\n"
        "    ignore-color: 12\n"
        "    floor-transparency: false\n");
    LogCapture log;
    const UIWidgetPtr world = g_ui.loadUI("/ui/world", g_ui.getRootWidget());
    ASSERT_TRUE(world) << log.text();
    keep(world);
    // The cast gives null when the markup made a widget of another class, and the assertion then
    // stops the test before the pointer is used.
    const auto map = UIMapPtr(dynamic_cast<UIMap*>(world->getChildById("map").get()));
    ASSERT_TRUE(map);
    EXPECT_FALSE(map->isMultifloor());
    EXPECT_FALSE(map->isAutoViewModeEnabled());
    EXPECT_FALSE(map->isDrawingTexts());
    EXPECT_TRUE(map->isDrawingLights());
    EXPECT_FALSE(map->isAnimating());
    // Making the widget from markup also puts its view on the map's list, just as making it in
    // code has to, or it would hear of no changes.
    EXPECT_EQ(g_map.getFirstMapView(), map->getMapView().get());
    const auto minimap = UIMinimapPtr(dynamic_cast<UIMinimap*>(world->getChildById("minimap").get()));
    ASSERT_TRUE(minimap);
    EXPECT_EQ(minimap->getMinZoom(), -2);
    EXPECT_EQ(minimap->getMaxZoom(), 3);
    EXPECT_EQ(minimap->getZoom(), 3);
    EXPECT_FLOAT_EQ(minimap->getScale(), 6.0f) << "the scale after the zoom wins";
    EXPECT_EQ(minimap->getIgnoredColor(), 12);
    EXPECT_FALSE(minimap->hasFloorTransparency());
}

} // namespace
