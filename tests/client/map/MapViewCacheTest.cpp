/*
 * Drives MapView::updateVisibleTilesCache and compares the tiles it gathers from g_map, their
 * order and the flags it leaves for the next frame. A test lays out squares, points a view at the
 * camera square and builds the cache by hand. The near, mid and far modes gather each floor along
 * anti-diagonals in one go. The huge mode runs outwards along a spiral and may spread a build over
 * several calls, each resumed with the view's own getUpdateTilesPosition. The expected numbers
 * rest on a default buffer 26 squares wide, with the camera 12 from its left edge, and a huge one
 * of 132 x 132.
 */
#include "client/map/MapFixture.h"
#include "client/map/MapView.h"
#include "client/map/MapViewRangeCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <tuple>
#include <vector>

using namespace embr::test;

namespace {

// The views made here are not registered with g_map, so changes to the map do not reach them
// unless a test adds them itself. Both camera helpers leave the cache unbuilt, which lets a test
// set modes and floors before the first build.
class MapViewCacheTest : public MapFixture {
protected:
    static MapViewPtr viewAt(const Position& camera)
    {
        MapViewPtr view(new MapView);
        view->setCameraPosition(camera);
        return view;
    }

    // Keeps the order of the cache, since several tests compare it with an exact sequence.
    static std::vector<Position> cachedPositions(const MapView& view)
    {
        std::vector<Position> positions;
        for (const TilePtr& tile : view.getCachedVisibleTiles())
            positions.push_back(tile->getPosition());
        return positions;
    }

    // A huge-mode view: 129 x 129 squares at tile size 8 (a draw dimension of 132 x 132).
    static MapViewPtr hugeViewAt(const Position& camera)
    {
        MapViewPtr view(new MapView);
        // The camera ends up at square (65, 65) of the buffer, so a floor filled from 100 - 65 =
        // 35 starts at the buffer's first square.
        view->updateGeometry(Size(129, 129), Size(900, 900));
        view->setCameraPosition(camera);
        return view;
    }

    static void fillFloor(const Position& from, int width, int height)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                tileWith(Position(from.x + x, from.y + y, from.z), { item(Ground) });
    }

    const Position m_camera { 100, 100, 7 };
};

TEST_F(MapViewCacheTest, AnInvalidCameraLeavesTheCacheEmpty)
{
    tileWith(m_camera, { item(Ground) });
    MapViewPtr view(new MapView);
    // The view was given no camera position. The build still has to take the pending request off,
    // or the view would go on asking for the same empty cache.
    view->updateVisibleTilesCache(0);
    EXPECT_TRUE(view->getCachedVisibleTiles().empty());
    EXPECT_FALSE(view->mustUpdateVisibleTilesCache());
    EXPECT_TRUE(view->mustCleanFramebuffer());
}

TEST_F(MapViewCacheTest, WithMultifloorOffOnlyTheCameraFloorIsCached)
{
    tileWith(m_camera, { item(Ground) });
    tileWith(Position(101, 101, 6), { item(Common) });
    tileWith(Position(99, 99, 8), { item(Common) });
    const MapViewPtr view = viewAt(m_camera);
    // Both other squares lie on the view diagonal through the camera and would be in reach of a
    // multifloor view, so their absence is due to this switch.
    view->setMultifloor(false);
    view->updateVisibleTilesCache(0);
    EXPECT_EQ(cachedPositions(*view), std::vector<Position>({ m_camera }));
    EXPECT_EQ(view->getCachedFirstVisibleFloor(), 7);
    EXPECT_EQ(view->getCachedLastVisibleFloor(), 7);
}

TEST_F(MapViewCacheTest, FloorsAboveAreLookedAtOneSquareSouthEastPerFloor)
{
    // The floor-6 square drawn over the camera's square is (x + 1, y + 1, 6); the one at the
    // camera's own x and y appears one square up and left of it.
    tileWith(Position(101, 101, 6), { item(Common) });
    // Common items are used because they do not cover: a full ground at (102, 102, 5) would hide
    // (101, 101, 6), which lies one step down the same diagonal.
    tileWith(Position(102, 102, 5), { item(Common) });
    tileWith(Position(101, 101, 7), { item(Common) });
    const MapViewPtr view = viewAt(m_camera);
    view->updateVisibleTilesCache(0);
    const std::vector<Position> cached = cachedPositions(*view);
    ASSERT_EQ(cached.size(), 3u);
    // Lowest floor first.
    EXPECT_EQ(cached[0], Position(101, 101, 7));
    EXPECT_EQ(cached[1], Position(101, 101, 6));
    EXPECT_EQ(cached[2], Position(102, 102, 5));
    for (const Position& pos : { Position(101, 101, 6), Position(102, 102, 5) })
        EXPECT_EQ(view->transformPositionTo2D(pos, m_camera), view->transformPositionTo2D(m_camera, m_camera)) << pos;
}

TEST_F(MapViewCacheTest, SquaresOfAFloorComeAlongAntiDiagonalsFromTheLowerLeftUp)
{
    fillFloor(Position(98, 98, 7), 5, 5);
    const MapViewPtr view = viewAt(m_camera);
    view->updateVisibleTilesCache(0);
    const std::vector<Position> cached = cachedPositions(*view);
    ASSERT_EQ(cached.size(), 25u);
    // Sorting the cached squares themselves tests just the order; the count of 25 above guards the
    // content. By x + y and then x the sequence starts (98, 98), (98, 99), (99, 98), (98, 100).
    std::vector<Position> expected = cached;
    std::sort(expected.begin(), expected.end(),
        [](const Position& a, const Position& b) { return std::make_tuple(a.x + a.y, a.x) < std::make_tuple(b.x + b.y, b.x); });
    EXPECT_EQ(cached, expected);
    // Every square after the ones above it and to its left.
    for (size_t i = 0; i < cached.size(); ++i) {
        for (size_t j = i + 1; j < cached.size(); ++j)
            EXPECT_FALSE(cached[j].x <= cached[i].x && cached[j].y <= cached[i].y) << cached[i] << " before " << cached[j];
    }
}

TEST_F(MapViewCacheTest, TheSameOrderHoldsInTheMidAndFarModes)
{
    fillFloor(Position(97, 99, 7), 4, 3);
    for (const MapView::ViewMode mode : { MapView::NearView, MapView::MidView, MapView::FarView }) {
        const MapViewPtr view = viewAt(m_camera);
        // The automatic choice is turned off first so that the mode set by hand is the one the
        // build uses.
        view->setAutoViewMode(false);
        view->setViewMode(mode);
        view->updateVisibleTilesCache(0);
        const std::vector<Position> cached = cachedPositions(*view);
        ASSERT_EQ(cached.size(), 12u) << mode;
        EXPECT_EQ(cached.front(), Position(97, 99, 7));
        EXPECT_EQ(cached[1], Position(97, 100, 7));
        EXPECT_EQ(cached[2], Position(98, 99, 7));
        EXPECT_EQ(cached.back(), Position(100, 101, 7));
    }
}

TEST_F(MapViewCacheTest, EmptySquaresAndSquaresOutsideTheBufferAreLeftOut)
{
    // A tile without things, to show that being in the map is not enough to be cached.
    g_map.createTile(Position(101, 100, 7));
    tileWith(Position(100, 100, 7), { item(Ground) });
    // The buffer reaches 12 squares west and 13 east of the camera (draw dimension 26).
    tileWith(Position(88, 100, 7), { item(Ground) });
    tileWith(Position(87, 100, 7), { item(Ground) });
    tileWith(Position(113, 100, 7), { item(Ground) });
    tileWith(Position(114, 100, 7), { item(Ground) });
    const MapViewPtr view = viewAt(m_camera);
    view->updateVisibleTilesCache(0);
    std::set<std::tuple<int, int>> cached;
    for (const Position& pos : cachedPositions(*view))
        cached.emplace(pos.x, pos.y);
    const std::set<std::tuple<int, int>> expected = { { 88, 100 }, { 100, 100 }, { 113, 100 } };
    EXPECT_EQ(cached, expected);
}

TEST_F(MapViewCacheTest, CompletelyCoveredSquaresAreSkippedUnlessTheyShowEffects)
{
    const Position hidden(105, 105, 7);
    const Position hiddenEffect(108, 105, 7);
    tileWith(hidden, { item(Common) });
    g_map.createTile(hiddenEffect)->addThing(kindThing(KindThing::Kind::Effect, 7), -1);
    // Each hidden square gets the four grounds that cover even a wide thing: for (105, 105, 7)
    // they are x 105 and 106 by y 105 and 106 on floor 6. The two groups do not overlap, which
    // gives the 8 cached tiles above plus the one with the effect.
    for (const Position& under : { hidden, hiddenEffect })
        for (int dx = 0; dx < 2; ++dx)
            for (int dy = 0; dy < 2; ++dy)
                tileWith(Position(under.x + dx, under.y + dy, 6), { item(Ground) });
    const MapViewPtr view = viewAt(m_camera);
    view->updateVisibleTilesCache(0);
    // If the view began at a lower floor, the grounds on floor 6 would not be gathered and the
    // counts below would say nothing about cover.
    ASSERT_EQ(view->getCachedFirstVisibleFloor(), 0);
    const std::vector<Position> cached = cachedPositions(*view);
    EXPECT_EQ(std::count(cached.begin(), cached.end(), hidden), 0);
    EXPECT_EQ(std::count(cached.begin(), cached.end(), hiddenEffect), 1);
    EXPECT_EQ(cached.size(), 1u + 8u);

    // The huge mode does not look at cover.
    const MapViewPtr huge = hugeViewAt(m_camera);
    huge->setAutoViewMode(false);
    // Floor 6 has to be part of the huge build as well, or the hidden square would be cached
    // simply for having nothing above it.
    huge->setMultifloor(true);
    huge->updateVisibleTilesCache(0);
    const std::vector<Position> all = cachedPositions(*huge);
    EXPECT_EQ(std::count(all.begin(), all.end(), hidden), 1);
}

// Squares on the buffer's edges are covered by squares of the floors above that lie one column
// left or one row above what the view shows: the gather answers as the map does for each.
TEST_F(MapViewCacheTest, CoverAtTheBuffersEdgesReadsTheSquaresBeyondThem)
{
    const MapViewPtr view = viewAt(m_camera);
    const Size draw = view->getDrawDimension();
    const Point centre = view->getVirtualCenterOffset();
    // Turns a buffer cell into a floor 7 position: with the centre at column 12, column 0 is x 88
    // and column 25 is x 113.
    auto square = [&](int ix, int iy) { return Position(m_camera.x + ix - centre.x, m_camera.y + iy - centre.y, 7); };
    // Cells of the floor up floors above: bit 0 the square straight above, 1 the one to its
    // north, 2 to its west, 3 to its north-west.
    struct Case {
        const char* name;
        int ix, iy;
        uint16_t thing;
        int up;
        int cells;
        bool hidden;
    };
    // Common fits its square, so one ground straight above hides it; Corpse needs all four. 0xf
    // sets all four bits, 0x7 lacks the north-west square and 0x1 has just the one straight above.
    const Case cases[] = {
        { "a wide thing in the top-left corner", 0, 0, Corpse, 1, 0xf, true },
        { "a wide thing on the left edge, one ground short", 0, 5, Corpse, 2, 0x7, false },
        { "a small thing on the top edge", 7, 0, Common, 2, 0x1, true },
        { "a wide thing in the bottom-right corner", draw.width() - 1, draw.height() - 1, Corpse, 1, 0xf, true },
        { "a wide thing under a single ground", 4, draw.height() - 5, Corpse, 1, 0x1, false },
    };
    for (const Case& c : cases) {
        const Position at = square(c.ix, c.iy);
        tileWith(at, { item(c.thing) });
        for (int cell = 0; cell < 4; ++cell) {
            if ((c.cells & (1 << cell)) != 0)
                tileWith(Position(at.x + c.up - cell / 2, at.y + c.up - cell % 2, static_cast<uint8_t>(7 - c.up)), { item(Ground) });
        }
    }
    view->updateVisibleTilesCache(0);
    ASSERT_EQ(view->getCachedFirstVisibleFloor(), 0);
    const std::vector<Position> cached = cachedPositions(*view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Position at = square(c.ix, c.iy);
        // The map's own answer is checked beside the cache, so the two ways of working out cover
        // cannot drift apart unnoticed.
        EXPECT_EQ(g_map.isCompletelyCovered(at, 0), c.hidden);
        EXPECT_EQ(std::count(cached.begin(), cached.end(), at), c.hidden ? 0 : 1);
    }
}

TEST_F(MapViewCacheTest, WalkingCreaturesAndEffectsAloneKeepASquareInTheCache)
{
    const TilePtr walked = g_map.createTile(Position(99, 100, 7));
    walked->addWalkingCreature(creature(5));
    g_map.createTile(Position(98, 100, 7))->addThing(kindThing(KindThing::Kind::Effect, 3), -1);
    const MapViewPtr view = viewAt(m_camera);
    view->updateVisibleTilesCache(0);
    // Neither tile has a ground or an item. Both lie in one row, so the smaller x + y, 198 against
    // 199, puts the effect's square first.
    EXPECT_EQ(cachedPositions(*view), std::vector<Position>({ Position(98, 100, 7), Position(99, 100, 7) }));
    walked->removeWalkingCreature(walked->getWalkingCreatures().front());
}

TEST_F(MapViewCacheTest, TheMapsChangesAskRegisteredViewsForANewCache)
{
    const MapViewPtr view = viewAt(m_camera);
    // The map gets a bare pointer, so the view has to be taken off again at the end, before view
    // lets go of it.
    g_map.addMapView(view.get());
    view->updateVisibleTilesCache(0);
    EXPECT_TRUE(view->getCachedVisibleTiles().empty());
    EXPECT_FALSE(view->mustUpdateVisibleTilesCache());

    g_map.addThing(item(Ground), Position(101, 100, 7), -1);
    EXPECT_TRUE(view->mustUpdateVisibleTilesCache());
    view->updateVisibleTilesCache(0);
    EXPECT_EQ(cachedPositions(*view), std::vector<Position>({ Position(101, 100, 7) }));

    // Moving the centre by one square asks for a new cache even though the ground at (101, 100, 7)
    // stays in range.
    g_map.setCentralPosition(Position(101, 101, 7));
    EXPECT_TRUE(view->mustUpdateVisibleTilesCache());
    view->updateVisibleTilesCache(0);
    EXPECT_FALSE(view->mustUpdateVisibleTilesCache());

    // The ground is still on the map but far outside the buffer around (200, 200), so the rebuild
    // has to drop the old entry and not add to it.
    view->setCameraPosition(Position(200, 200, 7));
    view->updateVisibleTilesCache(0);
    EXPECT_TRUE(view->getCachedVisibleTiles().empty());
    g_map.removeMapView(view.get());
}

TEST_F(MapViewCacheTest, TheNearModeKeepsTheCreaturesAroundTheCameraOnItsFloor)
{
    std::vector<CreaturePtr> listed;
    uint32_t id = 1;
    // Ids rise in the order of the table, so listed is already sorted by id. The view's own order
    // is not part of the check, which is why got is sorted the same way before comparing.
    for (const RangeCase& c : viewRangeCases()) {
        auto placed = placeCreature(id++, c.pos);
        if (c.inRange)
            listed.push_back(placed);
    }
    const MapViewPtr view = viewAt(m_camera);
    view->updateVisibleTilesCache(0);
    CreatureVector got = view->getCachedFloorVisibleCreatures();
    auto byId = [](const CreaturePtr& a, const CreaturePtr& b) { return a->getId() < b->getId(); };
    std::sort(got.begin(), got.end(), byId);
    EXPECT_EQ(got, listed);

    // The other modes keep none.
    view->setAutoViewMode(false);
    view->setViewMode(MapView::MidView);
    view->updateVisibleTilesCache(0);
    EXPECT_TRUE(view->getCachedFloorVisibleCreatures().empty());
}

TEST_F(MapViewCacheTest, TheSpiralRunsOutwardsFromTheCentreAndEachViewKeepsItsOwn)
{
    const MapViewPtr view = hugeViewAt(m_camera);
    ASSERT_EQ(view->getViewMode(), MapView::HugeView);
    view->updateVisibleTilesCache(0);
    const std::vector<Point>& spiral = view->getSpiral();
    ASSERT_GT(spiral.size(), 9u);
    EXPECT_EQ(spiral[0], Point(65, 65));
    // The first ring: the eight squares around the centre, in the ring's own order.
    const std::vector<Point> ring(spiral.begin() + 1, spiral.begin() + 9);
    EXPECT_EQ(ring,
        std::vector<Point>(
            { Point(64, 64), Point(65, 64), Point(66, 64), Point(66, 65), Point(65, 66), Point(66, 66), Point(64, 65), Point(64, 66) }));
    // Ring k holds the squares k away from the centre: the rings only grow, and no square comes
    // twice.
    std::set<std::pair<int, int>> seen;
    int lastRing = 0;
    for (const Point& p : spiral) {
        const int ring = std::max(std::abs(p.x - 65), std::abs(p.y - 65));
        EXPECT_GE(ring, lastRing) << p.x << "," << p.y;
        lastRing = ring;
        EXPECT_TRUE(seen.emplace(p.x, p.y).second) << p.x << "," << p.y;
        // Squares outside the 132 x 132 buffer must not be listed.
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < 132 && p.y < 132);
    }
    // The last ring reaches the buffer's first row and column; the last row and column lie in
    // the margin beyond the visible part, which no ring reaches.
    EXPECT_EQ(spiral.size(), 131u * 131u);

    // A second huge view of another size has a table of its own; the first keeps its table.
    MapViewPtr other(new MapView);
    other->updateGeometry(Size(131, 131), Size(900, 900));
    other->setCameraPosition(m_camera);
    ASSERT_EQ(other->getViewMode(), MapView::HugeView);
    other->updateVisibleTilesCache(0);
    EXPECT_EQ(other->getSpiral()[0], Point(66, 66));
    EXPECT_EQ(other->getSpiral().size(), 133u * 133u);
    // Asked after the second view has built its spiral: a table shared between views would now
    // start at (66, 66).
    EXPECT_EQ(view->getSpiral()[0], Point(65, 65));
}

TEST_F(MapViewCacheTest, AHugeBuildStopsPastTheLimitAndResumesOnTheNextFrame)
{
    // 132 x 132 = 17424 squares on the camera floor, every one with a ground.
    fillFloor(Position(100 - 65, 100 - 65, 7), 132, 132);
    const MapViewPtr view = hugeViewAt(m_camera);
    view->updateVisibleTilesCache(0);
    // The limit is noticed once it has been passed, hence one tile more than
    // kMaxTilesPerHugeBuild. As each square of the spiral gives one tile here, the resume index
    // equals the number of tiles, 7169.
    EXPECT_EQ(view->getCachedVisibleTiles().size(), MapView::kMaxTilesPerHugeBuild + 1);
    EXPECT_TRUE(view->isCacheBuildPending());
    EXPECT_EQ(view->getUpdateTilesPosition(), 7169);
    EXPECT_TRUE(view->mustCleanFramebuffer());
    EXPECT_EQ(view->getCachedVisibleTiles().front()->getPosition(), m_camera);

    std::set<std::tuple<int, int, int>> seen;
    // Each build replaces the cache with its own part, so the parts are collected here; a square
    // that comes back in a later part fails the emplace.
    auto take = [&] {
        for (const Position& pos : cachedPositions(*view))
            EXPECT_TRUE(seen.emplace(pos.x, pos.y, pos.z).second) << pos;
    };
    take();
    view->updateVisibleTilesCache(view->getUpdateTilesPosition());
    // A resumed build adds to the picture of the first part; cleaning the framebuffer in between
    // would wipe what that part had drawn.
    EXPECT_FALSE(view->mustCleanFramebuffer());
    EXPECT_EQ(view->getCachedVisibleTiles().size(), MapView::kMaxTilesPerHugeBuild + 1);
    EXPECT_TRUE(view->isCacheBuildPending());
    take();
    // Two full parts make 14338 tiles, which leaves 17161 - 14338 = 2823 for this last one. The
    // resume index then returns to 0, ready for a new build. The 17424 - 17161 = 263 grounds in
    // the last row and column are not visited.
    view->updateVisibleTilesCache(view->getUpdateTilesPosition());
    take();
    EXPECT_FALSE(view->isCacheBuildPending());
    EXPECT_EQ(view->getUpdateTilesPosition(), 0);
    EXPECT_EQ(seen.size(), view->getSpiral().size());
}

TEST_F(MapViewCacheTest, AHugeBuildResumesEachFloorWhereItLeftThatFloor)
{
    // Floor 7 alone fills more than one frame; floor 6 has squares at the centre of its spiral,
    // which a single resume index for all floors would skip.
    fillFloor(Position(100 - 65, 100 - 65, 7), 131, 80);
    const Position centreAbove(m_camera.x + 1, m_camera.y + 1, 6);
    fillFloor(Position(centreAbove.x - 1, centreAbove.y - 1, 6), 3, 3);
    const MapViewPtr view = hugeViewAt(m_camera);
    view->setAutoViewMode(false);
    view->setMultifloor(true);
    // Fixes the topmost floor at 6, so just floors 6 and 7 take part and the total can be worked
    // out.
    view->lockVisibleFloor(6);
    view->updateVisibleTilesCache(0);
    ASSERT_EQ(view->getCachedFirstVisibleFloor(), 6);
    ASSERT_EQ(view->getCachedLastVisibleFloor(), 7);

    std::set<std::tuple<int, int, int>> seen;
    // Ten frames are more than enough for 10489 tiles; the bound makes a build that never finishes
    // fail the check below instead of looping for ever.
    for (int frame = 0; frame < 10; ++frame) {
        for (const Position& pos : cachedPositions(*view))
            EXPECT_TRUE(seen.emplace(pos.x, pos.y, pos.z).second) << pos << " frame " << frame;
        if (!view->isCacheBuildPending())
            break;
        view->updateVisibleTilesCache(view->getUpdateTilesPosition());
    }
    EXPECT_FALSE(view->isCacheBuildPending());
    EXPECT_EQ(seen.size(), 131u * 80u + 9u);
    EXPECT_EQ(seen.count({ centreAbove.x, centreAbove.y, 6 }), 1u);
}

TEST_F(MapViewCacheTest, TheDiagonalModesHaveNoTileLimit)
{
    // 120 * 70 = 8400 squares, more than a huge build takes in one part, so a limit applied to
    // this mode too would show as a short cache.
    fillFloor(Position(100 - 60, 100 - 60, 7), 120, 70);
    MapViewPtr view(new MapView);
    view->updateGeometry(Size(129, 129), Size(5000, 5000));
    ASSERT_EQ(view->getTileSize(), 32);
    view->setAutoViewMode(false);
    // The buffer is as large as in the huge tests; the mode alone decides that the floor is
    // gathered in one call.
    view->setViewMode(MapView::FarView);
    view->setCameraPosition(m_camera);
    view->updateVisibleTilesCache(0);
    EXPECT_EQ(view->getCachedVisibleTiles().size(), 120u * 70u);
    EXPECT_FALSE(view->isCacheBuildPending());
}

} // namespace
