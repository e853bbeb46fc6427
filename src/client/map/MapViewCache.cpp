/*
 * Gathers the tiles for the next frame into m_cachedVisibleTiles and remembers which of them are
 * covered from above. Outside HugeView one call gathers the whole picture, reading the map through
 * a grid of tile references that lives for that call. In HugeView squares come from a spiral
 * around the centre in batches, and m_floorResume tells the next call where a floor goes on. A
 * call with start 0 has to come first, as it settles the floor range that the gathering and the
 * cover test read.
 */
#include "client/things/ThingTypeManager.h"
#include "client/map/MapView.h"

#include <algorithm>

// The cache holds the tiles of the lowest visible floor first and the first visible floor last;
// within a floor every square comes after the squares above it and to its left, so drawing the
// cache in order lets nearer things cover farther ones.
void MapView::updateVisibleTilesCache(int start)
{
    if (start == 0) {
        m_cachedFirstVisibleFloor = calcFirstVisibleFloor();
        // The last floor is clamped to the first, so the floor loops below run at least once; the
        // first floor must be settled before this line.
        m_cachedLastVisibleFloor = std::max(calcLastVisibleFloor(), m_cachedFirstVisibleFloor);
        m_cachedFloorVisibleCreatures.clear();
        m_cachedVisibleTiles.clear();
        m_mustDrawVisibleTilesCache = true;
        m_mustCleanFramebuffer = true;
        m_mustUpdateVisibleTilesCache = false;
        m_updateTilesPos = 0;
        m_floorResume.fill(0);
        m_cacheBuildPending = false;
    } else {
        // A continued build adds its squares to the picture drawn so far, which clearing the
        // buffer would wipe out.
        m_mustCleanFramebuffer = false;
    }

    const Position camera = getCameraPosition();
    // Without a valid camera a continued build stays pending, and its tiles and resume points are
    // kept for the next call.
    if (!camera.isValid())
        return;

    m_cachedVisibleTiles.clear();
    // A new cache may have as many tiles as the old one, and the size test in isCachedTileCovered
    // would then keep stale answers.
    m_coveredAnswers.clear();
    m_mustDrawVisibleTilesCache = true;
    m_updateTilesPos = 0;
    bool stopped = false;

    if (m_viewMode == HugeView) {
        if (start == 0)
            rebuildSpiral();
        for (int iz = m_cachedLastVisibleFloor; iz >= m_cachedFirstVisibleFloor && !stopped; --iz)
            gatherFloorInSpiral(iz, camera, stopped);
        // Finished floors have their resume point at the end of the spiral, so the next call
        // passes them without a visit and goes on at the floor that stopped.
        m_cacheBuildPending = stopped;
    } else {
        fillGatherGrid(camera);
        for (int iz = m_cachedLastVisibleFloor; iz >= m_cachedFirstVisibleFloor && !stopped; --iz)
            gatherFloorDiagonally(iz, camera, start);
        // The references point into the map's blocks, which may go once the gather is over.
        m_gatherGrid.clear();
    }
    if (!stopped)
        m_updateTilesPos = 0;

    // Creatures are looked up on a full rebuild, not on a continued one. The range is narrower
    // than the aware range: 8 squares to the left become 7.
    if (start == 0 && m_viewMode == NearView) {
        const AwareRange range = g_map.getAwareRange();
        m_cachedFloorVisibleCreatures
            = g_map.getSpectatorsInRangeEx(camera, false, range.left - 1, range.right - 2, range.top - 1, range.bottom - 2);
    }
}

// Looks up the tile shown at buffer square (ix, iy) and caches it if there is something to draw.
// Empty means no tile, Skipped a tile with nothing to show or hidden from above; the diagonal
// gather counts the first in its position but not the second.
MapView::Visit MapView::visitSquare(int ix, int iy, int floor, const Position& camera, bool skipCovered)
{
    Position pos(camera.x + ix - m_virtualCenterOffset.x, camera.y + iy - m_virtualCenterOffset.y, camera.z);
    // A floor d levels above the camera shows a square d further along x and y at the same place:
    // with the camera on floor 7, (100, 100) becomes (102, 102) on floor 5.
    const int d = camera.z - floor;
    if (pos.x + d >= 0 && pos.x + d <= 65535 && pos.y + d >= 0 && pos.y + d <= 65535 && floor >= 0 && floor <= Map::kMaxZ)
        pos = Position(pos.x + d, pos.y + d, static_cast<uint8_t>(floor));

    const GatheredSquare* square = gatheredSquare(pos);
    const TilePtr& tile = square ? *square->tile : g_map.getTile(pos);
    if (!tile)
        return Visit::Empty;
    const bool hasEffects = tile->hasEffects();
    if (tile->isEmpty() && !hasEffects && !tile->hasWalkingCreatures())
        return Visit::Skipped;
    auto opaqueAt = [this](const Position& at) {
        if (const GatheredSquare* above = gatheredSquare(at))
            return above->opaque;
        const TilePtr& above = g_map.getTile(at);
        return above && above->isFullyOpaque();
    };
    // A covered tile with effects is kept, since drawFloors draws effects on covered tiles too.
    if (skipCovered && !hasEffects && Map::isCompletelyCoveredBy(pos, m_cachedFirstVisibleFloor, tile.get(), opaqueAt))
        return Visit::Skipped;
    m_cachedVisibleTiles.push_back(tile);
    return Visit::Accepted;
}

// Reads the map once per square and floor, so the cover tests need not look the same tiles up
// again. Columns and rows start at -1: a buffer 18 wide gives 19 columns, -1 to 17. Cells run by
// floor, row and column, the order gatheredSquare computes its index by.
void MapView::fillGatherGrid(const Position& camera)
{
    m_gatherCamera = camera;
    const int w = m_drawDimension.width() + 1;
    const int h = m_drawDimension.height() + 1;
    const int floors = m_cachedLastVisibleFloor - m_cachedFirstVisibleFloor + 1;
    m_gatherGrid.resize(static_cast<size_t>(std::max(w, 0) * std::max(h, 0) * std::max(floors, 0)));
    size_t cell = 0;
    for (int floor = m_cachedFirstVisibleFloor; floor <= m_cachedLastVisibleFloor; ++floor) {
        const int d = camera.z - floor;
        for (int iy = -1; iy < h - 1; ++iy) {
            for (int ix = -1; ix < w - 1; ++ix) {
                const Position pos(
                    camera.x + ix - m_virtualCenterOffset.x + d, camera.y + iy - m_virtualCenterOffset.y + d, static_cast<uint8_t>(floor));
                const TilePtr& tile = g_map.getTile(pos);
                m_gatherGrid[cell++] = { &tile, tile && tile->isFullyOpaque() };
            }
        }
    }
}

// Undoes the floor shift to find a position's cell; null sends the caller to the map. With a
// buffer of 18 by 14, square (0, 0) of the first floor is cell (0 + 1) * 19 + 1 = 20. In HugeView
// the grid is empty and the answer is null.
const MapView::GatheredSquare* MapView::gatheredSquare(const Position& pos) const
{
    const int floor = pos.z;
    if (m_gatherGrid.empty() || floor < m_cachedFirstVisibleFloor || floor > m_cachedLastVisibleFloor)
        return nullptr;
    const int w = m_drawDimension.width() + 1;
    const int h = m_drawDimension.height() + 1;
    const int d = m_gatherCamera.z - floor;
    const int ix = pos.x - (m_gatherCamera.x - m_virtualCenterOffset.x + d);
    const int iy = pos.y - (m_gatherCamera.y - m_virtualCenterOffset.y + d);
    if (ix < -1 || ix >= w - 1 || iy < -1 || iy >= h - 1)
        return nullptr;
    return &m_gatherGrid[(static_cast<size_t>(floor - m_cachedFirstVisibleFloor) * h + (iy + 1)) * w + (ix + 1)];
}

void MapView::gatherFloorDiagonally(int floor, const Position& camera, int start)
{
    const int w = m_drawDimension.width();
    const int h = m_drawDimension.height();
    // With w = 3 and h = 2, the diagonal d = 2 visits (0, 2), (1, 1) and (2, 0).
    for (int d = 0; d <= w + h - 2; ++d) {
        // From the lower-left end of the anti-diagonal upwards; for d >= h its first square lies
        // one row below the buffer, which finds no tile of interest but is visited all the same.
        for (int ix = std::max(d - h, 0), iy = d - ix; iy >= 0 && ix < w; ++ix, --iy) {
            if (m_updateTilesPos < start) {
                ++m_updateTilesPos;
                continue;
            }
            if (visitSquare(ix, iy, floor, camera, true) != Visit::Skipped)
                ++m_updateTilesPos;
        }
    }
}

// Lists squares in rings from the centre outwards, so the first batches fill the middle of the
// picture. For q = 2 the four strips of two squares make up the eight around the centre.
void MapView::rebuildSpiral()
{
    const int w = m_drawDimension.width();
    const int h = m_drawDimension.height();
    m_spiral.clear();
    m_spiral.reserve(static_cast<size_t>(std::max(w * h, 0)));
    m_spiral.emplace_back(w / 2 - 1, h / 2 - 1);
    auto append = [&](int x, int y, int width, int height) {
        for (int ix = std::max(x, 0); ix < std::min(x + width, w); ++ix)
            for (int iy = std::max(y, 0); iy < std::min(y + height, h); ++iy)
                m_spiral.emplace_back(ix, iy);
    };
    for (int tx = w / 2 - 2, ty = h / 2 - 2, q = 2; tx >= 0 || ty >= 0; --tx, --ty, q += 2) {
        append(tx, ty, q, 1);
        append(tx + q, ty, 1, q);
        append(tx + 1, ty + q, q, 1);
        append(tx, ty + 1, 1, q);
    }
}

// Goes on from the floor's resume point until the spiral ends or the batch is full. The size is
// tested before the visit, so a batch can hold one tile more than kMaxTilesPerHugeBuild.
void MapView::gatherFloorInSpiral(int floor, const Position& camera, bool& stopped)
{
    int& resume = m_floorResume[static_cast<size_t>(floor)];
    const int entries = static_cast<int>(m_spiral.size());
    m_updateTilesPos = resume;
    for (int i = resume; i < entries; ++i) {
        if (m_cachedVisibleTiles.size() > kMaxTilesPerHugeBuild) {
            resume = i;
            // The draw continues while the position is above 0; a floor stopped before its first
            // square still has to say so.
            m_updateTilesPos = std::max(i, 1);
            stopped = true;
            return;
        }
        visitSquare(m_spiral[static_cast<size_t>(i)].x, m_spiral[static_cast<size_t>(i)].y, floor, camera, false);
        ++m_updateTilesPos;
    }
    resume = entries;
}

// Answers are worked out on first use: 0 is not asked yet, 1 is uncovered, 2 is covered. The index
// must lie within the cache.
bool MapView::isCachedTileCovered(size_t index)
{
    // A draw may change a square (an item's animation moves it to its next type): the answers
    // are checked against the generations at every question, not once a frame.
    const uint32_t grounds = g_map.getGroundGeneration();
    const uint32_t things = g_things.getGeneration();
    if (m_coveredAnswers.size() != m_cachedVisibleTiles.size() || grounds != m_coveredGroundGeneration
        || things != m_coveredThingsGeneration) {
        m_coveredAnswers.assign(m_cachedVisibleTiles.size(), 0);
        m_coveredGroundGeneration = grounds;
        m_coveredThingsGeneration = things;
    }
    uint8_t& answer = m_coveredAnswers[index];
    if (answer == 0)
        answer = static_cast<uint8_t>(1 + (g_map.isCovered(m_cachedVisibleTiles[index]->getPosition(), m_cachedFirstVisibleFloor) ? 1 : 0));
    return answer == 2;
}
