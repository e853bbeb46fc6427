// Both path searches across a 100 x 100 floor with 30 % walls, from one corner to the farthest
// square reachable from it, each beside a plain breadth-first search over a boolean grid of
// the same floor (eight neighbours, no costs, no node tables):
// - Map::findPath, the scripts' search, with the whole floor in the aware range;
// - Map::searchPath, the automatic walk's, seeded with every tile of the floor and the base
//   minimap walled around it;
// - 1,000 Map::findPath searches between squares drawn at random (a fixed seed), beside a plain
//   A* with std::priority_queue over flat arrays with the same step costs and distance.
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/Item.h"
#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/map/MinimapBlock.h"
#include "client/map/Tile.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "support/ThingDataWriter.h"

#include <benchmark/benchmark.h>

#include <queue>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <vector>

using embr::test::ThingDataWriter;

namespace {

constexpr int kSide = 100;
constexpr uint16_t kGround = 100;
constexpr uint16_t kWall = 101;
const Position kOrigin(1000, 1000, 7);

// The floor as the breadth-first search sees it, walls true.
using WallGrid = std::vector<bool>;

int cellOf(int x, int y) { return y * kSide + x; }

// Squares reached from the start, by steps; -1 for none. The floor of both benchmarks.
std::vector<int> breadthFirst(const WallGrid& walls, int start)
{
    std::vector<int> steps(walls.size(), -1);
    std::deque<int> queue { start };
    steps[start] = 0;
    while (!queue.empty()) {
        const int cell = queue.front();
        queue.pop_front();
        const int x = cell % kSide;
        const int y = cell / kSide;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= kSide || ny >= kSide)
                    continue;
                const int next = cellOf(nx, ny);
                if (walls[next] || steps[next] >= 0)
                    continue;
                steps[next] = steps[cell] + 1;
                queue.push_back(next);
            }
        }
    }
    return steps;
}

// A ground and a wall, the floor of 100 x 100 squares with walls at random (a fixed seed), the
// start in the top-left corner and the goal the reachable square farthest from it.
class PathScope {
public:
    PathScope()
    {
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_map.clean();
        m_minimap.clean();
        g_map.setBaseMinimap(&m_minimap);
        g_map.setCentralPosition(Position(kOrigin.x + kSide / 2, kOrigin.y + kSide / 2, kOrigin.z));
        g_map.setAwareRange(AwareRange { kSide / 2, kSide / 2, kSide / 2, kSide / 2 });
    }
    ~PathScope()
    {
        g_map.setBaseMinimap(nullptr);
        g_map.resetAwareRange();
        g_map.clean();
        g_map.setCentralPosition(Position());
    }

    bool build()
    {
        ThingDataWriter writer;
        writer.setCounts(kWall, 0, 0, 0);
        ThingDataWriter::Record ground;
        ground.attributes = { ThingDataWriter::withU16(Kzn::ThingAttrGround, 100) };
        ThingDataWriter::Record wall;
        wall.attributes = { ThingDataWriter::flag(Kzn::ThingAttrNotWalkable) };
        writer.addRecord(ground);
        writer.addRecord(wall);
        embr::test::writeEnciphered("/things.edpx", writer.bytes());
        if (!g_things.loadDat("/things"))
            return false;

        std::mt19937 random(20261227);
        std::bernoulli_distribution isWall(0.3);
        walls.assign(kSide * kSide, false);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const bool blocked = (x > 1 || y > 1) && isWall(random);
                walls[cellOf(x, y)] = blocked;
                const TilePtr& tile = g_map.createTile(Position(kOrigin.x + x, kOrigin.y + y, kOrigin.z));
                tile->addThing(Item::create(kGround), -1);
                if (blocked)
                    tile->addThing(Item::create(kWall), -1);
            }
        }
        // The minimap knows nothing of the floor but the ring of walls around it.
        for (int i = -1; i <= kSide; ++i) {
            for (const Position& pos :
                { Position(kOrigin.x + i, kOrigin.y - 1, kOrigin.z), Position(kOrigin.x + i, kOrigin.y + kSide, kOrigin.z),
                    Position(kOrigin.x - 1, kOrigin.y + i, kOrigin.z), Position(kOrigin.x + kSide, kOrigin.y + i, kOrigin.z) }) {
                MinimapTile& square = m_minimap.getBlock(pos).getTile(pos);
                square.flags = MinimapTile::FlagSeen | MinimapTile::FlagNotWalkable;
            }
        }

        const std::vector<int> steps = breadthFirst(walls, cellOf(0, 0));
        int farthest = 0;
        for (int cell = 0; cell < kSide * kSide; ++cell) {
            if (steps[cell] > steps[farthest])
                farthest = cell;
        }
        goalCell = farthest;
        goalSteps = steps[farthest];
        start = kOrigin;
        goal = Position(kOrigin.x + farthest % kSide, kOrigin.y + farthest / kSide, kOrigin.z);
        return goalSteps > kSide / 2;
    }

    WallGrid walls;
    int goalCell = 0;
    int goalSteps = 0;
    Position start;
    Position goal;

private:
    embr::bench::ClientBenchScope m_scope { 860 };
    Minimap m_minimap;
};

void reportRoute(benchmark::State& state, const PathScope& scope, size_t pathLength)
{
    state.counters["squares"] = double(kSide * kSide);
    state.counters["fewest_steps"] = double(scope.goalSteps);
    state.counters["path_steps"] = double(pathLength);
}

void BM_FindPath(benchmark::State& state)
{
    PathScope scope;
    if (!scope.build()) {
        state.SkipWithError("the generated floor did not load or has no far square");
        return;
    }
    const auto [directions, result] = g_map.findPath(scope.start, scope.goal, kSide * kSide * 2, 0);
    if (result != Kzn::PathFindResultOk) {
        state.SkipWithError("findPath did not reach the goal");
        return;
    }

    FloorRatio ratio("over_boolean_bfs");
    for (auto _ : state) {
        ratio.run([&] { benchmark::DoNotOptimize(g_map.findPath(scope.start, scope.goal, kSide * kSide * 2, 0)); },
            [&] { benchmark::DoNotOptimize(breadthFirst(scope.walls, cellOf(0, 0))); });
    }
    ratio.report(state, 1.0);
    reportRoute(state, scope, directions.size());
}
BENCHMARK(BM_FindPath)->Unit(benchmark::kMillisecond);

void BM_SearchPath(benchmark::State& state)
{
    PathScope scope;
    if (!scope.build()) {
        state.SkipWithError("the generated floor did not load or has no far square");
        return;
    }
    const PathFindResultPtr first = g_map.searchPath(scope.start, scope.goal);
    if (first->status != Kzn::PathFindResultOk) {
        state.SkipWithError("searchPath did not reach the goal");
        return;
    }

    FloorRatio ratio("over_boolean_bfs");
    for (auto _ : state) {
        ratio.run([&] { benchmark::DoNotOptimize(g_map.searchPath(scope.start, scope.goal)); },
            [&] { benchmark::DoNotOptimize(breadthFirst(scope.walls, cellOf(0, 0))); });
    }
    ratio.report(state, 1.0);
    reportRoute(state, scope, first->path.size());
    state.counters["pops"] = double(first->complexity);
}
BENCHMARK(BM_SearchPath)->Unit(benchmark::kMillisecond);

// Steps of 1 straight and 1.5 diagonal (ground speed 100) and the straight-line distance to the
// goal, as findPath counts them; the number of steps of the route found, -1 for none.
int plainAStar(const WallGrid& walls, int start, int goal, std::vector<float>& cost, std::vector<int>& previous)
{
    constexpr float kUnmetCost = 1e30f;
    cost.assign(walls.size(), kUnmetCost);
    previous.assign(walls.size(), -1);
    const int gx = goal % kSide;
    const int gy = goal / kSide;
    const auto distance = [&](int x, int y) { return std::sqrt(float((gx - x) * (gx - x) + (gy - y) * (gy - y))); };
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    cost[start] = 0.0f;
    open.emplace(distance(start % kSide, start / kSide), start);
    while (!open.empty()) {
        const auto [total, cell] = open.top();
        open.pop();
        if (cell == goal)
            break;
        const int x = cell % kSide;
        const int y = cell / kSide;
        if (total > cost[cell] + distance(x, y))
            continue;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                const int nx = x + dx;
                const int ny = y + dy;
                if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= kSide || ny >= kSide)
                    continue;
                const int next = cellOf(nx, ny);
                if (walls[next])
                    continue;
                const float step = cost[cell] + (dx != 0 && dy != 0 ? 1.5f : 1.0f);
                if (step < cost[next]) {
                    cost[next] = step;
                    previous[next] = cell;
                    open.emplace(step + distance(nx, ny), next);
                }
            }
        }
    }
    if (previous[goal] < 0)
        return -1;
    int steps = 0;
    for (int cell = goal; cell != start; cell = previous[cell])
        ++steps;
    return steps;
}

void BM_FindPathSearches(benchmark::State& state)
{
    PathScope scope;
    if (!scope.build()) {
        state.SkipWithError("the generated floor did not load or has no far square");
        return;
    }
    // Pairs of open squares of the corner's region, so that every search has a route.
    const std::vector<int> steps = breadthFirst(scope.walls, cellOf(0, 0));
    std::vector<int> open;
    for (int cell = 0; cell < kSide * kSide; ++cell) {
        if (steps[cell] > 0)
            open.push_back(cell);
    }
    constexpr int kSearches = 1000;
    std::mt19937 random(4610);
    std::uniform_int_distribution<size_t> pick(0, open.size() - 1);
    std::vector<std::pair<int, int>> pairs;
    while (pairs.size() < kSearches) {
        const int from = open[pick(random)];
        const int to = open[pick(random)];
        if (from != to)
            pairs.emplace_back(from, to);
    }
    const auto positionOf = [](int cell) { return Position(kOrigin.x + cell % kSide, kOrigin.y + cell / kSide, kOrigin.z); };

    std::vector<float> cost;
    std::vector<int> previous;
    int64_t ourSteps = 0;
    int64_t floorSteps = 0;
    FloorRatio ratio("over_plain_a_star");
    for (auto _ : state) {
        ratio.run(
            [&] {
                ourSteps = 0;
                for (const auto& [from, to] : pairs)
                    ourSteps += int64_t(std::get<0>(g_map.findPath(positionOf(from), positionOf(to), kSide * kSide * 2, 0)).size());
            },
            [&] {
                floorSteps = 0;
                for (const auto& [from, to] : pairs)
                    floorSteps += plainAStar(scope.walls, from, to, cost, previous);
            });
    }
    ratio.report(state, double(kSearches));
    state.counters["our_steps"] = double(ourSteps);
    state.counters["floor_steps"] = double(floorSteps);
}
BENCHMARK(BM_FindPathSearches)->Unit(benchmark::kMillisecond);

} // namespace
