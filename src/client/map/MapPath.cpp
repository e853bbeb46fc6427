#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/map/MinimapBlock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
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

int groundSpeedOf(const Tile::WalkFacts& facts) { return facts.groundSpeed < 0 ? kNoGroundSpeed : facts.groundSpeed; }

// The min-heap both searches pop from: (total, node index) keys, the smaller index first among
// equal totals; a node pushed again sits in it twice, and its older key finds the node as it is
// now. The order is total, so what is popped does not depend on how the heap keeps its keys: a
// key is one integer, the total's bits made to order as the float does (no total pushed is -0,
// which would sort before +0) above the index, in a four-ary heap, half the levels of a binary one.
using OpenEntry = uint64_t;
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
        const OpenEntry key = keyOf(total, index);
        size_t hole = m_heap.size();
        m_heap.push_back(key);
        while (hole > 0) {
            const size_t parent = (hole - 1) / kArity;
            if (m_heap[parent] < key)
                break;
            m_heap[hole] = m_heap[parent];
            hole = parent;
        }
        m_heap[hole] = key;
    }
    int pop()
    {
        const OpenEntry top = m_heap.front();
        const OpenEntry last = m_heap.back();
        m_heap.pop_back();
        const size_t size = m_heap.size();
        if (size > 0) {
            size_t hole = 0;
            for (;;) {
                const size_t first = hole * kArity + 1;
                if (first >= size)
                    break;
                size_t smallest = first;
                if (first + kArity <= size) {
                    // Which child is least is anybody's guess: picked without branches.
                    const size_t low = m_heap[first + 1] < m_heap[first] ? first + 1 : first;
                    const size_t high = m_heap[first + 3] < m_heap[first + 2] ? first + 3 : first + 2;
                    smallest = m_heap[high] < m_heap[low] ? high : low;
                } else {
                    for (size_t child = first + 1; child < size; ++child) {
                        if (m_heap[child] < m_heap[smallest])
                            smallest = child;
                    }
                }
                if (last < m_heap[smallest])
                    break;
                m_heap[hole] = m_heap[smallest];
                hole = smallest;
            }
            m_heap[hole] = last;
        }
        return static_cast<int>(static_cast<uint32_t>(top));
    }

private:
    static constexpr size_t kArity = 4;
    static OpenEntry keyOf(float total, int index)
    {
        uint32_t bits = std::bit_cast<uint32_t>(total);
        bits = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
        return static_cast<OpenEntry>(bits) << 32 | static_cast<uint32_t>(index);
    }

    std::vector<OpenEntry>& m_heap;
};

struct FindNode {
    float cost;
    int x;
    int y;
    int previous;
    // The square's distance to the goal (0 for the start, which needs none) and the costs of a
    // straight and a diagonal step onto it, kept so that a square is looked at once.
    float goalDistance;
    float straightStep;
    float diagonalStep;
    uint8_t direction;
    // Expanded at its present cost.
    bool expanded;

    float total() const { return cost + goalDistance; }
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

// The tiles of one floor looked up by square. A search asks about the neighbours of squares it
// just asked about, so the blocks of the last few block columns and rows met are kept, missing
// ones too: the map does not change during a search.
template <class Blocks> class TileCursor {
public:
    explicit TileCursor(const Blocks* blocks)
        : m_blocks(blocks)
    {
    }
    const Tile* find(int x, int y, uint8_t z)
    {
        if (!m_blocks || x < 0 || y < 0 || x >= 65535 || y >= 65535 || z > Map::kMaxZ)
            return nullptr;
        const int column = x / TileBlock::kSize;
        const int row = y / TileBlock::kSize;
        const uint32_t key = static_cast<uint32_t>(row) * 2048u + static_cast<uint32_t>(column);
        Slot& slot = m_slots[(column & 3) | (row & 3) << 2];
        if (slot.key != key) {
            const auto it = m_blocks->find(key);
            slot.key = key;
            slot.block = it == m_blocks->end() ? nullptr : &it->second;
        }
        if (!slot.block)
            return nullptr;
        return slot.block->tiles[x % TileBlock::kSize + (y % TileBlock::kSize) * TileBlock::kSize].get();
    }

private:
    struct Slot {
        // No block's key: column and row are below 2048.
        uint32_t key = UINT32_MAX;
        const TileBlock* block = nullptr;
    };
    const Blocks* m_blocks;
    std::array<Slot, 16> m_slots {};
};

// Map::isAwareOfPosition for the squares of one floor, a rectangle on the central floor.
class AwareSquares {
public:
    AwareSquares(const Map& map, uint8_t floor)
        : m_map(map)
        , m_floor(floor)
    {
        const Position& centre = map.getCentralPosition();
        const AwareRange& range = map.getAwareRange();
        m_centralFloor = floor == centre.z;
        m_awareFloor = floor >= map.getFirstAwareFloor() && floor <= map.getLastAwareFloor();
        m_left = centre.x - range.left;
        m_right = centre.x + range.right;
        m_top = centre.y - range.top;
        m_bottom = centre.y + range.bottom;
    }
    bool contains(int x, int y) const
    {
        if (!m_centralFloor)
            return m_map.isAwareOfPosition(Position(x, y, m_floor));
        return m_awareFloor && x >= m_left && x <= m_right && y >= m_top && y <= m_bottom;
    }

private:
    const Map& m_map;
    uint8_t m_floor;
    bool m_centralFloor;
    bool m_awareFloor;
    int m_left;
    int m_right;
    int m_top;
    int m_bottom;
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
    // A square of the window has the cell of its column and row modulo the side: the same squares
    // keep the same cells from one search to the next, whatever their start, and stay in cache.
    static constexpr int kWindowRadius = 128;
    static constexpr int kWindowSide = 2 * kWindowRadius;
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
            constexpr uint32_t kMask = kWindowSide - 1;
            Cell& cell = cells[(static_cast<uint32_t>(y) & kMask) * kWindowSide + (static_cast<uint32_t>(x) & kMask)];
            // Without a branch: whether a neighbour was met already is anybody's guess.
            cell.entry = cell.search == search ? cell.entry : kUnmet;
            cell.search = search;
            return cell.entry;
        }
        return beyondEntry(x, y);
    }
    // Kept out of the window's path, which every neighbour of every square takes.
    [[gnu::noinline]] int32_t& beyondEntry(int x, int y) { return beyond.try_emplace(squareKey(x, y), kUnmet).first->second; }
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
    const AwareSquares aware(*this, floor);
    // A square in the aware range is read from its tile (none: a wall), one beyond it from the
    // minimap.
    const auto tileSquare = [](const Tile* tile) {
        Square square;
        square.seen = true;
        if (tile) {
            const Tile::WalkFacts facts = tile->getWalkFacts();
            square.hasCreature = tile->hasCreature();
            square.notWalkable = !facts.walkable;
            square.notPathable = !facts.pathable;
            square.speed = groundSpeedOf(facts);
        } else {
            square.notWalkable = square.notPathable = true;
        }
        return square;
    };
    const auto minimapSquare = [&](int x, int y) {
        Square square;
        const MinimapTile& mini = g_minimap.findTile(Position(x, y, floor));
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
    const float startStraight = static_cast<float>(kNoGroundSpeed) / 100.0f;
    const float startDiagonal = static_cast<float>(kNoGroundSpeed) * 1.5f / 100.0f;
    nodes.push_back({ 0.0f, start.x, start.y, -1, 0.0f, startStraight, startDiagonal, static_cast<uint8_t>(Kzn::InvalidDirection), false });
    scratch.entry(start.x, start.y) = 0;
    int current = 0;
    int best = -1;
    Kzn::PathFindResult result = Kzn::PathFindResultNoWay;

    // The neighbours of the square being expanded, found first: the tiles of those met for the
    // first time are fetched together, so that their reads from memory overlap, while the costs
    // of those met before are brought down. Heap keys are totally ordered and node indices go to
    // new squares in the neighbours' order, so doing the two kinds apart changes no route.
    struct Met {
        int32_t entry;
        Kzn::Direction direction;
    };
    struct Fresh {
        int32_t* entry;
        const Tile* tile;
        int x;
        int y;
        Kzn::Direction direction;
        bool aware;
    };
    std::array<Met, 8> met;
    std::array<Fresh, 8> fresh;

    for (;;) {
        if (static_cast<int64_t>(nodes.size()) > maxComplexity) {
            result = Kzn::PathFindResultTooFar;
            break;
        }
        const FindNode here = nodes[current];
        if (here.x == goal.x && here.y == goal.y && (best < 0 || nodes[best].cost > here.cost))
            best = current;
        if (best >= 0 && here.total() >= nodes[best].cost)
            break;

        // A node popped again at the cost it was expanded at would improve none of its
        // neighbours, which were all met then: only the checks above matter for it.
        if (!here.expanded) {
            nodes[current].expanded = true;
            size_t metCount = 0;
            size_t freshCount = 0;
            forEachNeighbour(here.x, here.y, [&](int x, int y, int dx, int dy) {
                int32_t& entry = scratch.entry(x, y);
                if (entry >= 0) {
                    met[metCount++] = { entry, stepDirection(dx, dy) };
                } else if (entry == kUnmet) {
                    Fresh& square = fresh[freshCount++];
                    square = { &entry, nullptr, x, y, stepDirection(dx, dy), aware.contains(x, y) };
                    if (square.aware) {
                        square.tile = tiles.find(x, y, floor);
                        if (square.tile)
                            square.tile->prefetchWalkFacts();
                    }
                }
            });
            for (size_t i = 0; i < metCount; ++i) {
                FindNode& node = nodes[met[i].entry];
                const float cost = here.cost + (isDiagonal(met[i].direction) ? node.diagonalStep : node.straightStep);
                if (node.cost > cost) {
                    node.cost = cost;
                    node.previous = current;
                    node.direction = static_cast<uint8_t>(met[i].direction);
                    node.expanded = false;
                    open.push(node.total(), met[i].entry);
                }
            }
            for (size_t i = 0; i < freshCount; ++i) {
                // What decides about a square does not change during the search: it is read once.
                const Fresh& neighbour = fresh[i];
                const int x = neighbour.x;
                const int y = neighbour.y;
                const Square square = neighbour.aware ? tileSquare(neighbour.tile) : minimapSquare(x, y);
                if (!accepts(x == goal.x && y == goal.y, square)) {
                    *neighbour.entry = kRefused;
                    continue;
                }
                const float straightStep = static_cast<float>(square.speed) / 100.0f;
                const float diagonalStep = static_cast<float>(square.speed) * 1.5f / 100.0f;
                const float cost = here.cost + (isDiagonal(neighbour.direction) ? diagonalStep : straightStep);
                const int32_t entry = static_cast<int32_t>(nodes.size());
                *neighbour.entry = entry;
                const float goalDistance = distanceTo(x, y, goal);
                nodes.push_back(
                    { cost, x, y, current, goalDistance, straightStep, diagonalStep, static_cast<uint8_t>(neighbour.direction), false });
                open.push(cost + goalDistance, entry);
            }
        }

        if (open.empty())
            break;
        current = open.pop();
    }

    if (best >= 0) {
        for (int index = best; nodes[index].previous >= 0; index = nodes[index].previous)
            directions.push_back(static_cast<Kzn::Direction>(nodes[index].direction));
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
        // A floor's tiles lie all over memory: each is asked for ahead of its turn.
        constexpr size_t kFetchAhead = 8;
        for (const auto& [key, block] : m_tileBlocks[start.z]) {
            const auto& tiles = block.tiles;
            for (size_t slot = 0; slot < tiles.size(); ++slot) {
                if (slot + kFetchAhead < tiles.size()) {
                    if (const Tile* ahead = tiles[slot + kFetchAhead].get()) {
                        __builtin_prefetch(&ahead->getPosition());
                        ahead->prefetchWalkFacts();
                    }
                }
                const Tile* tile = tiles[slot].get();
                if (!tile)
                    continue;
                const Position& pos = tile->getPosition();
                if (pos == start)
                    continue;
                const Tile::WalkFacts facts = tile->getWalkFacts();
                const bool open = (facts.walkable && facts.pathable) || pos == goal;
                addSeed(pos.x, pos.y, static_cast<float>(groundSpeedOf(facts)), open ? kOpenTotal : 0.0f);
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
