// The map's hot paths, each beside its floor:
// - a map description's worth of work: 26 x 22 x 8 squares cleaned and given three items each
//   through g_map, beside pushing the same pointers into vectors reserved beforehand, with the
//   heap allocations per square counted;
// - getSpectators over the default aware range with 50 creatures, beside the same 572 tile
//   lookups alone;
// - removeUnawareThings after one step with 512 x 512 explored squares, beside walking the same
//   blocks without releasing anything;
// - Tile::draw of a three-item square through the recording painter, beside the three item draws
//   issued directly.
#include "client/map/Map.h"

#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/things/SpriteManager.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/map/Tile.h"
#include "client/ClientBenchSupport.h"
#include "client/CreatureCrowd.h"

#include "common/FloorRatio.h"
#include "common/HeapAllocations.h"
#include "support/FakeSession.h"
#include "support/RecordingPainter.h"
#include "support/SpriteFileWriter.h"
#include "support/TempDir.h"
#include "support/ThingDataWriter.h"
#include "support/VfsFixture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

using embr::test::SpriteRun;
using embr::test::ThingDataWriter;

namespace {

// Ids follow the order in which load() adds its records, counting from 100: the first record
// becomes 100, the second 101, the third 102. kCommon is also the highest item id given to
// setCounts, so a fourth type needs both a new record and a new highest id there.
constexpr uint16_t kGround = 100;
constexpr uint16_t kBorder = 101;
constexpr uint16_t kCommon = 102;
const Position kCentre(1000, 1000, 7);

// A ground, a border and a plain item with a sprite each, and the script classes of the things.
class MapScope {
public:
    MapScope()
    {
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_lua.exposeClass<Creature, Thing>();
        // g_map is a global shared by the benchmarks, so it is emptied on the way in as well as on
        // the way out. The centre decides which squares the map is aware of, and the scenes below
        // are laid out around it.
        g_map.clean();
        g_map.setCentralPosition(kCentre);
    }
    ~MapScope()
    {
        g_map.clean();
        g_map.setCentralPosition(Position());
    }

    bool load()
    {
        embr::test::SpriteFileWriter sprites(1, false, 4);
        ThingDataWriter writer;
        writer.setCounts(kCommon, 0, 0, 0);
        // The list index picks the id: 0 gives item 100 its ground attribute, 1 gives item 101 its
        // border flag, and the empty list leaves item 102 plain.
        const std::vector<std::vector<ThingDataWriter::Attribute>> attributes
            = { { ThingDataWriter::withU16(Kzn::ThingAttrGround, 150) }, { ThingDataWriter::flag(Kzn::ThingAttrGroundBorder) }, {} };
        for (size_t type = 0; type < attributes.size(); ++type) {
            ThingDataWriter::Record record;
            record.attributes = attributes[type];
            ThingDataWriter::Group group;
            // One run from pixel 0 over all 32 x 32 pixels fills the sprite. The first channel is
            // 0, 60 or 120 by type, so the three sprites differ and the product still fits in a
            // byte. The number addSprite returns is what ties the record to its sprite.
            group.sprites = { uint32_t(
                sprites.addSprite({ SpriteRun(0, std::vector<SpriteRun::Pixel>(32 * 32, { uint8_t(60 * type), 80, 160 })) })) };
            record.groups = { group };
            writer.addRecord(record);
        }
        return embr::bench::ClientBenchScope::loadFiles(writer.bytes(), sprites.bytes());
    }

private:
    // As a member, this is built before the constructor body and destroyed after the destructor
    // body, so the client setup is in place both when the map is first cleaned and when it is
    // cleaned for the last time.
    embr::bench::ClientBenchScope m_scope { 860, { Kzn::GameSpritesAlphaChannel } };
};

// The squares of a map description around the centre: 26 x 22 on floors 0 to 7.
std::vector<Position> descriptionSquares()
{
    // Both ends of the ranges are included: -10 to 11 is 22 rows and -12 to 13 is 26 columns, so
    // eight floors give 4,576 squares. The floors use the same x and y, without a shift per floor.
    std::vector<Position> squares;
    for (uint8_t z = 0; z <= 7; ++z)
        for (int y = -10; y <= 11; ++y)
            for (int x = -12; x <= 13; ++x)
                squares.emplace_back(kCentre.x + x, kCentre.y + y, z);
    return squares;
}

void BM_MapDescription(benchmark::State& state)
{
    MapScope scope;
    if (!scope.load()) {
        state.SkipWithError("the generated files did not load");
        return;
    }
    const std::vector<Position> squares = descriptionSquares();
    // The items are made once and put back on their own square in each pass, so neither side of
    // the ratio pays for creating them.
    std::vector<std::array<ItemPtr, 3>> items;
    for (size_t i = 0; i < squares.size(); ++i)
        items.push_back({ Item::create(kGround), Item::create(kBorder), Item::create(kCommon) });
    std::vector<std::vector<ThingPtr>> floorStacks(squares.size());
    for (auto& stack : floorStacks)
        stack.reserve(3);

    // Cleaning comes first because the same three items return to the square; without it each pass
    // would add to what the previous one left.
    auto describe = [&] {
        for (size_t i = 0; i < squares.size(); ++i) {
            g_map.cleanTile(squares[i]);
            for (const ItemPtr& item : items[i])
                g_map.addThing(item, squares[i], -1);
        }
    };
    // clear() drops the pointers of the last pass but keeps the capacity for three, so the pushes
    // copy pointers without allocating.
    auto floor = [&] {
        for (size_t i = 0; i < squares.size(); ++i) {
            std::vector<ThingPtr>& stack = floorStacks[i];
            stack.clear();
            for (const ItemPtr& item : items[i])
                stack.push_back(item);
        }
        benchmark::DoNotOptimize(floorStacks.data());
    };

    // The squares exist after the first description; the count is of the steady state.
    describe();
    // The counter is read on either side of one whole pass, so the difference covers the cleaning
    // and the adding alike. For example, 9,152 allocations over 4,576 squares would be reported as
    // 2.0.
    const uint64_t before = embr::bench::heapAllocations();
    describe();
    const double allocationsPerSquare = double(embr::bench::heapAllocations() - before) / double(squares.size());

    FloorRatio ratio("over_reserved_vectors");
    for (auto _ : state)
        ratio.run(describe, floor);
    ratio.report(state, double(squares.size()));
    state.counters["squares"] = double(squares.size());
    state.counters["allocations_per_square"] = allocationsPerSquare;
}
BENCHMARK(BM_MapDescription)->Unit(benchmark::kMillisecond);

void BM_Spectators(benchmark::State& state)
{
    MapScope scope;
    if (!scope.load()) {
        state.SkipWithError("the generated files did not load");
        return;
    }
    // One copy of the range serves the crowd's placement, the floor's loops and the reported
    // count, so all three speak of the same squares.
    const AwareRange range = g_map.getAwareRange();
    // The centre's floor alone is filled, 572 of the 4,576 squares, each with a single ground, so
    // the floor's lookups find a tile on each square.
    for (const Position& pos : descriptionSquares())
        if (pos.z == kCentre.z)
            g_map.addThing(Item::create(kGround), pos, -1);
    embr::bench::placeCreatureCrowd(kCentre, range, 50);
    // Any count other than 50 would make the ratio describe a different load, so the benchmark is
    // skipped instead of reporting it.
    if (g_map.getSpectators(kCentre, false).size() != 50) {
        state.SkipWithError("the creatures are not all in range");
        return;
    }

    FloorRatio ratio("over_tile_lookups");
    for (auto _ : state) {
        ratio.run([&] { benchmark::DoNotOptimize(g_map.getSpectators(kCentre, false)); },
            [&] {
                // Adding up the raw addresses uses the result of each lookup, which keeps the
                // compiler from dropping the loop. The total means nothing, and unsigned
                // wrap-around does no harm.
                uintptr_t sum = 0;
                for (int dy = -range.top; dy <= range.bottom; ++dy)
                    for (int dx = -range.left; dx <= range.right; ++dx)
                        sum += uintptr_t(g_map.getTile(Position(kCentre.x + dx, kCentre.y + dy, kCentre.z)).get());
                benchmark::DoNotOptimize(sum);
            });
    }
    ratio.report(state, double(range.horizontal() * range.vertical()));
}
BENCHMARK(BM_Spectators)->Unit(benchmark::kMicrosecond);

void BM_RemoveUnawareAfterStep(benchmark::State& state)
{
    MapScope scope;
    if (!scope.load()) {
        state.SkipWithError("the generated files did not load");
        return;
    }
    // Centred on x and y 1000, the area runs from 744 to 1255 both ways, which is 262,144 squares.
    constexpr int kSide = 512;
    const Position start(kCentre.x, kCentre.y, kCentre.z);
    const Position stepped(kCentre.x + 1, kCentre.y, kCentre.z);
    // The same blocks as the map's, held apart for the floor's walk.
    std::unordered_map<uint32_t, TileBlock> explored;
    // The centre returns to the start before the tiles are made. Moving it afterwards would itself
    // release the squares out of range and leave nothing for the timed step.
    auto explore = [&] {
        g_map.setCentralPosition(start);
        explored.clear();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const Position pos(kCentre.x - kSide / 2 + x, kCentre.y - kSide / 2 + y, kCentre.z);
                const TilePtr& tile = g_map.createTile(pos);
                // keyOf chooses the block and slotOf the place inside it; the first square of a
                // block creates its entry. The stored pointer shares the tile, so one that the map
                // drops lives on until the next explore() clears it, outside the timing.
                explored[TileBlock::keyOf(pos)].tiles[TileBlock::slotOf(pos)] = tile;
            }
    };

    FloorRatio ratio("over_walking_the_blocks");
    for (auto _ : state) {
        // A step uses up its scene, since the squares it releases are gone, so the area is
        // explored anew for each iteration while the clock is stopped.
        state.PauseTiming();
        explore();
        state.ResumeTiming();
        ratio.run([&] { g_map.setCentralPosition(stepped); },
            [&] {
                size_t aware = 0;
                // Slots that no square filled are null and must be tested before the position is
                // read.
                for (const auto& [key, block] : explored)
                    for (const TilePtr& tile : block.tiles)
                        if (tile && g_map.isAwareOfPosition(tile->getPosition()))
                            ++aware;
                benchmark::DoNotOptimize(aware);
            });
    }
    ratio.report(state, double(kSide * kSide));
    state.counters["explored_squares"] = double(kSide * kSide);
}
// The iteration count is fixed because the library would otherwise choose it from the timed part
// alone, while each iteration also carries an untimed rebuild of 262,144 squares.
BENCHMARK(BM_RemoveUnawareAfterStep)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TileDraw(benchmark::State& state)
{
    MapScope scope;
    if (!scope.load()) {
        state.SkipWithError("the generated files did not load");
        return;
    }
    const std::array<ItemPtr, 3> items = { Item::create(kGround), Item::create(kBorder), Item::create(kCommon) };
    const TilePtr& tile = g_map.createTile(kCentre);
    for (const ItemPtr& item : items)
        tile->addThing(item, -1);
    // The painter has to exist before the first draw, because the check below counts what that
    // draw sent to it.
    embr::test::RecordingPainter painter;
    const Point dest(320, 320);
    constexpr int kFlags
        = Kzn::DrawGround | Kzn::DrawGroundBorders | Kzn::DrawOnBottom | Kzn::DrawOnTop | Kzn::DrawItems | Kzn::DrawCreatures;
    // The atlases are built by the first draw; both sides draw the same three rectangles.
    tile->draw(dest, 1.0f, kFlags);
    // The floor issues three draws, so the comparison holds just when the tile also sends three. A
    // missing or extra rectangle ends the benchmark here.
    if (painter.draws().size() != 3) {
        state.SkipWithError("the square drew other than three rectangles");
        return;
    }
    // Recording is needed for the check alone; switched off, the timed draws do not also pay for
    // being written down.
    painter.setRecording(false);

    FloorRatio ratio("over_three_draws");
    for (auto _ : state) {
        ratio.run([&] { tile->draw(dest, 1.0f, kFlags); },
            [&] {
                // The items are drawn in the order they were added, at the same point and scale,
                // so what the tile costs beyond this is its own work around the draws.
                for (const ItemPtr& item : items)
                    item->draw(dest, 1.0f, false, nullptr);
            },
            1);
    }
    ratio.report(state, 1.0);
}
BENCHMARK(BM_TileDraw);

} // namespace
