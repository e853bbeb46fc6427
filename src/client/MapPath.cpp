#include "client/Map.h"
#include "client/Minimap.h"
#include "client/MinimapBlock.h"

#include <queue>

#include <algorithm>
#include <array>
#include <functional>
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

// Both searches stay on one floor: a square is known by its column and row.
uint64_t squareKey(const Position& pos)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(pos.x)) << 32) | static_cast<uint32_t>(pos.y);
}

int groundSpeedOf(const Tile& tile)
{
    const ItemPtr ground = tile.getGround();
    return ground ? ground->getThingType()->getGroundSpeed() : kNoGroundSpeed;
}

// The eight squares around pos on its floor, column by column from the west and north to south
// within a column, each with its step; squares off the map's coordinates are left out.
template <class Visit> void forEachNeighbour(const Position& pos, Visit&& visit)
{
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            const Position next(pos.x + dx, pos.y + dy, pos.z);
            if ((dx != 0 || dy != 0) && next.x >= 0 && next.y >= 0)
                visit(next, dx, dy);
        }
    }
}

// The min-heap both searches pop from: (total, node index) pairs; a node pushed again sits in
// it twice, and its older pair finds the node as it is now.
using OpenEntry = std::pair<float, int>;
using OpenList = std::priority_queue<OpenEntry, std::vector<OpenEntry>, std::greater<OpenEntry>>;

struct FindNode {
    float cost;
    float total;
    Position position;
    int previous;
    Kzn::Direction direction;
    // The square's ground speed, kept so that a square is looked at once.
    int speed;
};
// A square findPath refused: it is not looked at again, and it is not a node of its budget.
constexpr int kRefused = -1;

struct SearchNode {
    float cost;
    float total;
    Position position;
    int previous;
    int distance;
    int unseen;
};

// The one place the automatic walk reads the base minimap; Minimap::getTile holds the block
// lock while it finds the square's block, which a loader on another thread may be creating.
MinimapTile readBaseMinimapSquare(const Minimap& minimap, const Position& pos) { return minimap.getTile(pos); }

} // namespace

int Map::getGroundSpeedAt(const Position& pos)
{
    const TilePtr& tile = getTile(pos);
    if (!tile)
        return -1;
    const ItemPtr ground = tile->getGround();
    return ground ? ground->getThingType()->getGroundSpeed() : -1;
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
    const auto squareAt = [this](const Position& pos) {
        Square square;
        if (isAwareOfPosition(pos)) {
            square.seen = true;
            if (const TilePtr& tile = getTile(pos)) {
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
    const auto accepts = [&](const Position& pos, const Square& square) {
        if (!square.seen)
            return (flags & Kzn::PathFindAllowNotSeenTiles) != 0;
        if (pos == goal)
            return (flags & Kzn::PathFindAllowNonWalkable) != 0 || !square.notWalkable;
        if (!(flags & Kzn::PathFindAllowCreatures) && square.hasCreature)
            return false;
        if (!(flags & Kzn::PathFindAllowNonPathable) && square.notPathable)
            return false;
        if (!(flags & Kzn::PathFindAllowNonWalkable) && square.notWalkable)
            return false;
        return true;
    };

    std::vector<FindNode> nodes;
    std::unordered_map<uint64_t, int> table;
    OpenList open;
    nodes.push_back({ 0.0f, 0.0f, start, -1, Kzn::InvalidDirection, kNoGroundSpeed });
    table.emplace(squareKey(start), 0);
    int current = 0;
    int best = -1;
    Kzn::PathFindResult result = Kzn::PathFindResultNoWay;

    for (;;) {
        if (static_cast<int64_t>(nodes.size()) > maxComplexity) {
            result = Kzn::PathFindResultTooFar;
            break;
        }
        const FindNode here = nodes[current];
        if (here.position == goal && (best < 0 || nodes[best].cost > here.cost))
            best = current;
        if (best >= 0 && here.total >= nodes[best].cost)
            break;

        forEachNeighbour(here.position, [&](const Position& pos, int dx, int dy) {
            // What decides about a square does not change during the search: it is read once.
            const auto [it, made] = table.emplace(squareKey(pos), static_cast<int>(nodes.size()));
            if (!made && it->second == kRefused)
                return;
            int speed = 0;
            if (made) {
                const Square square = squareAt(pos);
                if (!accepts(pos, square)) {
                    it->second = kRefused;
                    return;
                }
                speed = square.speed;
            } else {
                speed = nodes[it->second].speed;
            }
            const Kzn::Direction direction = stepDirection(dx, dy);
            const float step = static_cast<float>(speed) * (isDiagonal(direction) ? 1.5f : 1.0f) / 100.0f;
            const float cost = here.cost + step;
            if (made) {
                const float total = cost + pos.distance(goal);
                nodes.push_back({ cost, total, pos, current, direction, speed });
                open.emplace(total, it->second);
            } else if (FindNode& node = nodes[it->second]; node.cost > cost) {
                node.cost = cost;
                node.previous = current;
                node.direction = direction;
                node.total = cost + pos.distance(goal);
                open.emplace(node.total, it->second);
            }
        });

        if (open.empty())
            break;
        current = open.top().second;
        open.pop();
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

    std::vector<SearchNode> nodes;
    // A square's node, or -1 for a square known to be blocked.
    std::unordered_map<uint64_t, int> table;
    const auto addSeed = [&](const Position& pos, float cost, float total) {
        if (table.emplace(squareKey(pos), static_cast<int>(nodes.size())).second)
            nodes.push_back({ cost, total, pos, -1, 0, 0 });
    };
    if (seeds) {
        for (const PathSeed& seed : *seeds) {
            if (seed.position.z == start.z)
                addSeed(seed.position, seed.cost, seed.total);
        }
    } else {
        const TileVector tiles = getTiles(start.z);
        nodes.reserve(tiles.size() * 2);
        table.reserve(tiles.size() * 2);
        for (const TilePtr& tile : tiles) {
            const Position& pos = tile->getPosition();
            if (pos == start)
                continue;
            const bool open = (tile->isWalkable(false) && tile->isPathable()) || pos == goal;
            addSeed(pos, static_cast<float>(groundSpeedOf(*tile)), open ? kOpenTotal : 0.0f);
        }
    }

    const int startIndex = static_cast<int>(nodes.size());
    nodes.push_back({ 1.0f, 0.0f, start, -1, 0, 0 });
    table[squareKey(start)] = startIndex;
    OpenList open;
    open.emplace(0.0f, startIndex);
    const float startDistance = start.distance(goal);

    int budget = kSearchPathBudget;
    int reached = -1;
    while (!open.empty()) {
        if (--budget <= 0)
            break;
        const int index = open.top().second;
        open.pop();
        const SearchNode here = nodes[index];
        if (here.position == goal) {
            reached = index;
            break;
        }
        if (here.position.distance(goal) > startDistance + kDetourLimit)
            continue;

        forEachNeighbour(here.position, [&](const Position& pos, int dx, int dy) {
            auto it = table.find(squareKey(pos));
            if (it == table.end()) {
                const MinimapTile square = readBaseMinimapSquare(*minimap, pos);
                constexpr uint8_t kBlocking = MinimapTile::FlagNotPathable | MinimapTile::FlagNotWalkable | MinimapTile::FlagNoTile;
                if ((square.flags & kBlocking) != 0 && pos != goal) {
                    it = table.emplace(squareKey(pos), -1).first;
                } else {
                    const bool seen = square.hasFlag(MinimapTile::FlagSeen);
                    const float cost = seen ? static_cast<float>(square.speed * kMinimapSpeedUnit) : kUnseenCost;
                    it = table.emplace(squareKey(pos), static_cast<int>(nodes.size())).first;
                    nodes.push_back({ cost, kOpenTotal, pos, index, here.distance + 1, seen ? 0 : 1 });
                }
            }
            if (it->second < 0)
                return;
            SearchNode& node = nodes[it->second];
            // At most 50 unseen squares in a row: a square first met counts 1 until reached,
            // so the count it would have along this route is what is bounded.
            const int unseen = node.unseen != 0 ? here.unseen + 1 : 0;
            if (node.unseen > kMaxUnseenSteps || unseen > kMaxUnseenSteps)
                return;

            const float factor = dx != 0 && dy != 0 ? kDiagonalStepFactor : 1.0f;
            const float total
                = std::max(pos.distance(goal), kMinHeuristicDistance) * kHeuristicWeight * factor + factor * node.cost + here.total;
            if (node.total > total + kImprovementMargin) {
                node.total = total;
                node.previous = index;
                node.unseen = unseen;
                node.distance = here.distance + 1;
                open.emplace(total, it->second);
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
                path.push_back(
                    stepDirection(node.position.x - nodes[node.previous].position.x, node.position.y - nodes[node.previous].position.y));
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
