#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/map/MinimapBlock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

namespace {

constexpr int kNoGroundSpeed = 100;
// A minimap square stores its ground speed in tens.
constexpr int kMinimapSpeedUnit = 10;
constexpr float kDiagonalStepFactor = 1.5f;

// Seeds the automatic walk's search starts from: an improvable total for a free square (or the
// goal), and 0 for a blocked one, which no route can undercut.
constexpr float kOpenTotal = 10000000.0f;
// An unseen square costs as much as a very slow ground, so routes keep to seen ones.
constexpr float kUnseenCost = 2000.0f;
constexpr int kMaxUnseenSteps = 50;
constexpr float kDetourLimit = 10000.0f;
constexpr float kMinHeuristicDistance = 5.0f;
constexpr float kHeuristicWeight = 50.0f;
constexpr float kImprovementMargin = 50.0f;

bool isDiagonal(Kzn::Direction direction) { return direction >= Kzn::NorthEast && direction <= Kzn::NorthWest; }

// The direction of a step to a neighbour, by (dx + 1, dy + 1); rows grow southwards.
constexpr std::array<std::array<Kzn::Direction, 3>, 3> kStepDirections = { {
    { Kzn::NorthWest, Kzn::West, Kzn::SouthWest },
    { Kzn::North, Kzn::InvalidDirection, Kzn::South },
    { Kzn::NorthEast, Kzn::East, Kzn::SouthEast },
} };
Kzn::Direction stepDirection(int dx, int dy) { return kStepDirections[dx + 1][dy + 1]; }

// The eight squares around (x, y) on its floor, column by column from the west and north to south
// within a column, each with its step: the order both searches try them in, which decides
// between routes of equal totals. Squares off the map's coordinates are left out.
template <class Visit> void forEachNeighbour(int x, int y, Visit&& visit)
{
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if ((dx != 0 || dy != 0) && x + dx >= 0 && y + dy >= 0)
                visit(x + dx, y + dy, dx, dy);
        }
    }
}

// Both searches stay on one floor: a square is known by its column and row.
uint64_t squareKey(int x, int y) { return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y); }

// Position::distance from (x, y) to goal, worked out the same way so that totals come out the
// same to the last bit.
float distanceTo(int x, int y, const Position& goal)
{
    const double dx = static_cast<double>(goal.x) - x;
    const double dy = static_cast<double>(goal.y) - y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

int groundSpeedOf(const Tile& tile)
{
    const int speed = tile.getGroundSpeed();
    return speed < 0 ? kNoGroundSpeed : speed;
}

// The min-heap both searches pop from: (total, node index) pairs, the smaller index first among
// equal totals; a node pushed again sits in it twice, and its older pair finds the node as it is
// now.
using OpenEntry = std::pair<float, int>;
class OpenList {
public:
    explicit OpenList(std::vector<OpenEntry>& heap)
        : m_heap(heap)
    {
        m_heap.clear();
    }
    bool empty() const { return m_heap.empty(); }
    void push(float total, int index)
    {
        m_heap.emplace_back(total, index);
        std::push_heap(m_heap.begin(), m_heap.end(), std::greater<OpenEntry>());
    }
    int pop()
    {
        std::pop_heap(m_heap.begin(), m_heap.end(), std::greater<OpenEntry>());
        const int index = m_heap.back().second;
        m_heap.pop_back();
        return index;
    }

private:
    std::vector<OpenEntry>& m_heap;
};

struct FindNode {
    float cost;
    float total;
    int x;
    int y;
    int previous;
    Kzn::Direction direction;
    // The square's ground speed and distance to the goal, kept so that a square is looked at once.
    int speed;
    float goalDistance;
};

// A distance to the goal not worked out yet.
constexpr float kNoDistance = -1.0f;
struct SearchNode {
    float cost;
    float total;
    int x;
    int y;
    int previous;
    int distance;
    int unseen;
    float goalDistance;
};

// A search's entry for a square: kUnmet until the search meets it, then kRefused for a square
// findPath refused or searchPath found blocked, and otherwise the index of the square's node.
constexpr int32_t kUnmet = INT32_MIN;
constexpr int32_t kRefused = -1;

// The tiles of one floor looked up by square; the block of the last square is kept, since a search
// asks about neighbours of the squares it just asked about.
template <class Blocks> class TileCursor {
public:
    explicit TileCursor(const Blocks* blocks)
        : m_blocks(blocks)
    {
    }
    const Tile* find(int x, int y, uint8_t z)
    {
        const Position pos(x, y, z);
        if (!m_blocks || !Map::isMapPosition(pos))
            return nullptr;
        const uint32_t key = TileBlock::keyOf(pos);
        if (!m_block || key != m_key) {
            const auto it = m_blocks->find(key);
            if (it == m_blocks->end())
                return nullptr;
            m_key = key;
            m_block = &it->second;
        }
        return m_block->tiles[TileBlock::slotOf(pos)].get();
    }

private:
    const Blocks* m_blocks;
    const TileBlock* m_block = nullptr;
    uint32_t m_key = 0;
};

// The one place the automatic walk reads the base minimap; Minimap::getTile holds the block
// lock while it finds the square's block, which a loader on another thread may be creating.
MinimapTile readBaseMinimapSquare(const Minimap& minimap, const Position& pos) { return minimap.getTile(pos); }

// Holds the map's search buffers for one search; a search that finds them taken (one on another
// thread) works in buffers of its own.
template <class Scratch> class ScratchLease {
public:
    explicit ScratchLease(std::atomic<std::shared_ptr<Scratch>>& home)
        : m_home(home)
        , m_scratch(home.exchange(nullptr))
    {
        if (!m_scratch)
            m_scratch = std::make_shared<Scratch>();
    }
    ~ScratchLease() { m_home.store(std::move(m_scratch)); }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    Scratch& operator*() const { return *m_scratch; }

private:
    std::atomic<std::shared_ptr<Scratch>>& m_home;
    std::shared_ptr<Scratch> m_scratch;
};

} // namespace

// What a search knows of its squares: a flat table over a window of squares around its start,
// where nearly all of a search's squares lie, and a hash table for the few beyond it. A cell
// belongs to the search whose number it carries, so that a new search needs no clearing.
struct Map::PathScratch {
    static constexpr int kWindowRadius = 128;
    static constexpr int kWindowSide = 2 * kWindowRadius + 1;
    struct Cell {
        uint32_t search = 0;
        int32_t entry = kUnmet;
    };

    std::vector<Cell> cells = std::vector<Cell>(static_cast<size_t>(kWindowSide) * kWindowSide);
    std::unordered_map<uint64_t, int32_t> beyond;
    uint32_t search = 0;
    int64_t originX = 0;
    int64_t originY = 0;
    std::vector<FindNode> findNodes;
    std::vector<SearchNode> searchNodes;
    std::vector<OpenEntry> open;

    void begin(const Position& start)
    {
        if (++search == 0) {
            std::fill(cells.begin(), cells.end(), Cell {});
            search = 1;
        }
        // A table that once grew large would cost its size to clear on every search.
        if (beyond.bucket_count() > 4096)
            beyond = {};
        else if (!beyond.empty())
            beyond.clear();
        originX = static_cast<int64_t>(start.x) - kWindowRadius;
        originY = static_cast<int64_t>(start.y) - kWindowRadius;
    }
    // The square's entry, kUnmet when the search has not met it yet; the reference stays valid
    // for the whole search.
    int32_t& entry(int x, int y)
    {
        const uint64_t column = static_cast<uint64_t>(x - originX);
        const uint64_t row = static_cast<uint64_t>(y - originY);
        if (column < kWindowSide && row < kWindowSide) {
            Cell& cell = cells[row * kWindowSide + column];
            if (cell.search != search) {
                cell.search = search;
                cell.entry = kUnmet;
            }
            return cell.entry;
        }
        return beyond.try_emplace(squareKey(x, y), kUnmet).first->second;
    }
};
int Map::getGroundSpeedAt(const Position& pos)
{
    const TilePtr& tile = getTile(pos);
    return tile ? tile->getGroundSpeed() : -1;
}

int Map::getDrawElevationAt(const Position& pos)
{
    const TilePtr& tile = getTile(pos);
    return tile ? tile->getDrawElevation() : 0;
}

Tile* Map::moveWalkingCreature(const CreaturePtr& creature, const Position& from, const Position& to)
{
    if (from.isValid()) {
        if (const TilePtr& oldTile = getTile(from))
            oldTile->removeWalkingCreature(creature);
    }
    if (!to.isValid())
        return nullptr;
    const TilePtr& newTile = getOrCreateTile(to);
    if (!newTile)
        return nullptr;
    newTile->addWalkingCreature(creature);
    // A square with things is redrawn anyway; an empty one would not be looked at.
    if (newTile->isEmpty())
        notifyTileUpdate(to);
    return newTile.get();
}

std::tuple<std::vector<Kzn::Direction>, Kzn::PathFindResult> Map::findPath(
    const Position& start, const Position& goal, int maxComplexity, int flags) const
{
    std::vector<Kzn::Direction> directions;
    if (start == goal)
        return { directions, Kzn::PathFindResultSamePosition };
    if (start.z != goal.z)
        return { directions, Kzn::PathFindResultImpossible };
    if (isAwareOfPosition(goal) && !getTile(goal))
        return { directions, Kzn::PathFindResultNoWay };

    struct Square {
        bool seen = false;
        bool hasCreature = false;
        bool notWalkable = false;
        bool notPathable = false;
        int speed = kNoGroundSpeed;
    };
    const uint8_t floor = start.z;
    TileCursor tiles(floor <= kMaxZ ? &m_tileBlocks[floor] : nullptr);
    const auto squareAt = [&](int x, int y) {
        Square square;
        const Position pos(x, y, floor);
        if (isAwareOfPosition(pos)) {
            square.seen = true;
            if (const Tile* tile = tiles.find(x, y, floor)) {
                square.hasCreature = tile->hasCreature();
                square.notWalkable = !tile->isWalkable(false);
                square.notPathable = !tile->isPathable();
                square.speed = groundSpeedOf(*tile);
            } else {
                square.notWalkable = square.notPathable = true;
            }
            return square;
        }
        const MinimapTile& mini = g_minimap.findTile(pos);
        square.seen = mini.hasFlag(MinimapTile::FlagSeen);
        square.notPathable = mini.hasFlag(MinimapTile::FlagNotPathable);
        square.notWalkable = mini.hasFlag(MinimapTile::FlagNotWalkable);
        square.speed = mini.speed * kMinimapSpeedUnit;
        if (square.notWalkable || square.notPathable)
            square.seen = true;
        return square;
    };
    const auto accepts = [&](bool isGoal, const Square& square) {
        if (!square.seen)
            return (flags & Kzn::PathFindAllowNotSeenTiles) != 0;
        if (isGoal)
            return (flags & Kzn::PathFindAllowNonWalkable) != 0 || !square.notWalkable;
        if (!(flags & Kzn::PathFindAllowCreatures) && square.hasCreature)
            return false;
        if (!(flags & Kzn::PathFindAllowNonPathable) && square.notPathable)
            return false;
        if (!(flags & Kzn::PathFindAllowNonWalkable) && square.notWalkable)
            return false;
        return true;
    };

    ScratchLease<PathScratch> lease(m_pathScratch);
    PathScratch& scratch = *lease;
    scratch.begin(start);
    std::vector<FindNode>& nodes = scratch.findNodes;
    nodes.clear();
    OpenList open(scratch.open);
    nodes.push_back({ 0.0f, 0.0f, start.x, start.y, -1, Kzn::InvalidDirection, kNoGroundSpeed, 0.0f });
    scratch.entry(start.x, start.y) = 0;
    int current = 0;
    int best = -1;
    Kzn::PathFindResult result = Kzn::PathFindResultNoWay;

    for (;;) {
        if (static_cast<int64_t>(nodes.size()) > maxComplexity) {
            result = Kzn::PathFindResultTooFar;
            break;
        }
        const FindNode here = nodes[current];
        if (here.x == goal.x && here.y == goal.y && (best < 0 || nodes[best].cost > here.cost))
            best = current;
        if (best >= 0 && here.total >= nodes[best].cost)
            break;

        forEachNeighbour(here.x, here.y, [&](int x, int y, int dx, int dy) {
            // What decides about a square does not change during the search: it is read once.
            int32_t& entry = scratch.entry(x, y);
            if (entry == kRefused)
                return;
            const bool made = entry == kUnmet;
            int speed = 0;
            if (made) {
                const Square square = squareAt(x, y);
                if (!accepts(x == goal.x && y == goal.y, square)) {
                    entry = kRefused;
                    return;
                }
                speed = square.speed;
            } else {
                speed = nodes[entry].speed;
            }
            const Kzn::Direction direction = stepDirection(dx, dy);
            const float cost = here.cost + static_cast<float>(speed) * (isDiagonal(direction) ? 1.5f : 1.0f) / 100.0f;
            if (made) {
                entry = static_cast<int32_t>(nodes.size());
                const float goalDistance = distanceTo(x, y, goal);
                const float total = cost + goalDistance;
                nodes.push_back({ cost, total, x, y, current, direction, speed, goalDistance });
                open.push(total, entry);
            } else if (FindNode& node = nodes[entry]; node.cost > cost) {
                node.cost = cost;
                node.previous = current;
                node.direction = direction;
                node.total = cost + node.goalDistance;
                open.push(node.total, entry);
            }
        });

        if (open.empty())
            break;
        current = open.pop();
    }

    if (best >= 0) {
        for (int index = best; nodes[index].previous >= 0; index = nodes[index].previous)
            directions.push_back(nodes[index].direction);
        std::reverse(directions.begin(), directions.end());
        result = Kzn::PathFindResultOk;
    }
    return { directions, result };
}

PathFindResultPtr Map::searchPath(const Position& start, const Position& goal, const PathSeeds& seeds) const
{
    auto result = std::make_shared<PathFindResult>();
    result->start = start;
    result->destination = goal;
    if (start == goal) {
        result->status = Kzn::PathFindResultSamePosition;
        return result;
    }
    const auto* minimap = dynamic_cast<const Minimap*>(m_baseMinimap);
    if (start.z != goal.z || !minimap)
        return result;

    ScratchLease<PathScratch> lease(m_pathScratch);
    PathScratch& scratch = *lease;
    scratch.begin(start);
    std::vector<SearchNode>& nodes = scratch.searchNodes;
    nodes.clear();
    const auto addSeed = [&](int x, int y, float cost, float total) {
        if (int32_t& entry = scratch.entry(x, y); entry == kUnmet) {
            entry = static_cast<int32_t>(nodes.size());
            nodes.push_back({ cost, total, x, y, -1, 0, 0, kNoDistance });
        }
    };
    if (seeds) {
        for (const PathSeed& seed : *seeds) {
            if (seed.position.z == start.z)
                addSeed(seed.position.x, seed.position.y, seed.cost, seed.total);
        }
    } else if (start.z <= kMaxZ) {
        // Every tile of the floor, in the order getTiles lists them: the order gives the nodes
        // their indices, which decide between equal totals.
        for (const auto& [key, block] : m_tileBlocks[start.z]) {
            for (const TilePtr& tile : block.tiles) {
                if (!tile)
                    continue;
                const Position& pos = tile->getPosition();
                if (pos == start)
                    continue;
                const bool open = (tile->isWalkable(false) && tile->isPathable()) || pos == goal;
                addSeed(pos.x, pos.y, static_cast<float>(groundSpeedOf(*tile)), open ? kOpenTotal : 0.0f);
            }
        }
    }

    const int startIndex = static_cast<int>(nodes.size());
    const float startDistance = start.distance(goal);
    nodes.push_back({ 1.0f, 0.0f, start.x, start.y, -1, 0, 0, startDistance });
    scratch.entry(start.x, start.y) = startIndex;
    OpenList open(scratch.open);
    open.push(0.0f, startIndex);
    const auto goalDistanceOf = [&](SearchNode& node) {
        if (node.goalDistance == kNoDistance)
            node.goalDistance = distanceTo(node.x, node.y, goal);
        return node.goalDistance;
    };

    int budget = kSearchPathBudget;
    int reached = -1;
    while (!open.empty()) {
        if (--budget <= 0)
            break;
        const int index = open.pop();
        const SearchNode here = nodes[index];
        if (here.x == goal.x && here.y == goal.y) {
            reached = index;
            break;
        }
        if (goalDistanceOf(nodes[index]) > startDistance + kDetourLimit)
            continue;

        forEachNeighbour(here.x, here.y, [&](int x, int y, int dx, int dy) {
            int32_t& entry = scratch.entry(x, y);
            if (entry == kUnmet) {
                const MinimapTile square = readBaseMinimapSquare(*minimap, Position(x, y, start.z));
                constexpr uint8_t kBlocking = MinimapTile::FlagNotPathable | MinimapTile::FlagNotWalkable | MinimapTile::FlagNoTile;
                if ((square.flags & kBlocking) != 0 && (x != goal.x || y != goal.y)) {
                    entry = kRefused;
                } else {
                    const bool seen = square.hasFlag(MinimapTile::FlagSeen);
                    const float cost = seen ? static_cast<float>(square.speed * kMinimapSpeedUnit) : kUnseenCost;
                    entry = static_cast<int32_t>(nodes.size());
                    nodes.push_back({ cost, kOpenTotal, x, y, index, here.distance + 1, seen ? 0 : 1, kNoDistance });
                }
            }
            if (entry < 0)
                return;
            SearchNode& node = nodes[entry];
            // At most 50 unseen squares in a row: a square first met counts 1 until reached,
            // so the count it would have along this route is what is bounded.
            const int unseen = node.unseen != 0 ? here.unseen + 1 : 0;
            if (node.unseen > kMaxUnseenSteps || unseen > kMaxUnseenSteps)
                return;

            const float factor = dx != 0 && dy != 0 ? kDiagonalStepFactor : 1.0f;
            const float total
                = std::max(goalDistanceOf(node), kMinHeuristicDistance) * kHeuristicWeight * factor + factor * node.cost + here.total;
            if (node.total > total + kImprovementMargin) {
                node.total = total;
                node.previous = index;
                node.unseen = unseen;
                node.distance = here.distance + 1;
                open.push(total, entry);
            }
        });
    }

    if (reached >= 0) {
        // The route is cut before its first unseen square: only what was seen can be walked.
        std::vector<Kzn::Direction>& path = result->path;
        for (int index = reached; nodes[index].previous >= 0; index = nodes[index].previous) {
            const SearchNode& node = nodes[index];
            if (node.unseen != 0)
                path.clear();
            else
                path.push_back(stepDirection(node.x - nodes[node.previous].x, node.y - nodes[node.previous].y));
        }
        std::reverse(path.begin(), path.end());
        result->status = Kzn::PathFindResultOk;
    }
    result->complexity = kSearchPathBudget - budget;
    return result;
}

Creature::MapAccess::WalkPath Map::searchWalkPath(const Position& start, const Position& goal)
{
    const PathFindResultPtr found = searchPath(start, goal);
    WalkPath path;
    path.status = found->status;
    path.directions = found->path;
    path.start = found->start;
    path.destination = found->destination;
    return path;
}
