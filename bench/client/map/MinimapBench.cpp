// Minimap paths, each beside its floor:
// - a KSMM save and load of 1,000 changed blocks, beside compressing and uncompressing the same
//   blocks with zlib alone;
// - Minimap::updateTile per square of a real tile, its block lock included, beside storing the
//   same squares into a plain array;
// - drawing a 512 x 512-square view (64 blocks, textures built) on a real GL context, beside the
//   same 64 textured rectangles drawn directly.
#include "client/map/Minimap.h"

#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"

#include "client/objects/Item.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "support/SpriteFileWriter.h"
#include "support/ThingDataWriter.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <zlib.h>

#include <random>
#include <vector>

using embr::test::ThingDataWriter;

namespace {

// The generated data's item ids start at 100, so a count that ends at this id makes the single
// record below the ground item.
constexpr uint16_t kGround = 100;

// A block as a walk leaves it: most squares seen with a few colours and speeds, some never seen.
void fillLikeAWalk(MinimapBlock& block, std::mt19937& random)
{
    // Only raw generator values and remainders are used. The standard fixes mt19937's sequence, so
    // a given seed fills the same squares on every platform.
    for (size_t i = 0; i < MinimapBlock::kTileCount; ++i) {
        MinimapTile& tile = block.getTileAt(i);
        // A skipped square keeps the value it had, which on a fresh block is that of a square
        // never seen; about one in four is left so.
        if (random() % 4 == 0)
            continue;
        tile.flags = MinimapTile::FlagSeen | (random() % 8 == 0 ? MinimapTile::FlagNotWalkable : 0);
        tile.color = uint8_t(std::array<int, 4> { 24, 30, 121, 186 }[random() % 4]);
        tile.speed = uint8_t(random() % 8 == 0 ? 22 : 15);
    }
    // The squares were written straight through getTileAt, so the block is marked by hand as one
    // with something to save.
    block.setChanged(true);
}

void BM_KsmmSaveAndLoad(benchmark::State& state)
{
    embr::bench::ClientBenchScope scope(1000);
    Minimap minimap;
    std::mt19937 random(3);
    // Column i % 40, row i / 40 and floors 7 and 8 in turn give every i a block of its own: i = 41
    // lands at x 64, y 64, floor 8. The check below relies on this when it expects 1,000 blocks
    // over both floors.
    for (int i = 0; i < 1000; ++i)
        fillLikeAWalk(minimap.getBlock(Position((i % 40) * 64, (i / 40) * 64, uint8_t(7 + i % 2))), random);
    // The pointers are taken in a second pass with the same formula, once every block exists, so
    // no block is added between taking a pointer and using it.
    std::vector<const MinimapBlock*> blocks;
    for (int i = 0; i < 1000; ++i)
        blocks.push_back(&minimap.getBlock(Position((i % 40) * 64, (i / 40) * 64, uint8_t(7 + i % 2))));

    Minimap loaded;
    minimap.saveKsmm("/bench", false);
    // One untimed round trip proves that the file is complete. It also leaves the blocks in
    // loaded, so the timed loads go into a minimap that already holds them.
    if (!loaded.loadKsmm("/bench") || loaded.getBlockCount(7) + loaded.getBlockCount(8) != 1000) {
        state.SkipWithError("the saved minimap did not load back");
        return;
    }
    std::vector<uint8_t> compressed(Minimap::kCompressedBound);
    std::vector<uint8_t> tiles(MinimapBlock::kByteCount);
    auto zlibAlone = [&] {
        for (const MinimapBlock* block : blocks) {
            // zlib reads this as the buffer's capacity and overwrites it with the compressed size,
            // so it is set anew for each block; uncompress then needs that written size, not the
            // buffer's.
            uLongf length = compressed.size();
            compress2(compressed.data(), &length, block->data(), MinimapBlock::kByteCount, 3);
            uLongf size = tiles.size();
            uncompress(tiles.data(), &size, compressed.data(), length);
        }
        benchmark::DoNotOptimize(tiles.data());
    };

    FloorRatio ratio("over_zlib_alone");
    for (auto _ : state)
        ratio.run(
            [&] {
                minimap.saveKsmm("/bench", false);
                loaded.loadKsmm("/bench");
            },
            zlibAlone);
    ratio.report(state, 1000.0);
    state.counters["blocks"] = 1000;
}
// The count is fixed at 20 rather than left to the library, which would otherwise repeat until
// enough time had passed.
BENCHMARK(BM_KsmmSaveAndLoad)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_UpdateTile(benchmark::State& state)
{
    embr::bench::ClientBenchScope scope(860, { Kzn::GameSpritesAlphaChannel });
    g_lua.exposeClass<Thing, LuaObject>();
    g_lua.exposeClass<Item, Thing>();
    ThingDataWriter writer;
    writer.setCounts(kGround, 0, 0, 0);
    ThingDataWriter::Record record;
    record.attributes = { ThingDataWriter::withU16(Kzn::ThingAttrGround, 150), ThingDataWriter::withU16(Kzn::ThingAttrMinimapColor, 24) };
    record.groups = { ThingDataWriter::Group {} };
    writer.addRecord(record);
    if (!embr::bench::ClientBenchScope::loadFiles(writer.bytes(), embr::test::SpriteFileWriter(1, false, 4).bytes())) {
        state.SkipWithError("the generated files did not load");
        return;
    }
    // A map description's squares, each with a ground.
    std::vector<std::pair<Position, TilePtr>> squares;
    // Eight floors of 22 rows and 26 columns make 4,576 squares. The list holds the tile pointers,
    // so the tiles live through the whole run.
    for (uint8_t z = 0; z <= 7; ++z)
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 26; ++x) {
                const Position pos(1000 + x, 1000 + y, z);
                const TilePtr tile(new Tile(pos));
                tile->addThing(Item::create(kGround), -1);
                squares.emplace_back(pos, tile);
            }
    Minimap minimap;
    std::vector<MinimapTile> plain(squares.size());
    // What updateTile must record for the ground above: seen and walkable, colour 24 as given, and
    // speed 150 stored as 15. The floor stores this value, and the check at the end compares with
    // it.
    const MinimapTile seen { MinimapTile::FlagSeen, 24, 15 };

    FloorRatio ratio("over_plain_store");
    for (auto _ : state)
        ratio.run(
            [&] {
                // The minimap outlives the iterations, so after the first one updateTile meets
                // squares that already hold these same values.
                for (const auto& [pos, tile] : squares)
                    minimap.updateTile(pos, tile);
            },
            [&] {
                for (size_t i = 0; i < plain.size(); ++i)
                    plain[i] = seen;
                benchmark::DoNotOptimize(plain.data());
            });
    ratio.report(state, double(squares.size()));
    state.counters["squares"] = double(squares.size());
    // Checked after the timing so that it costs nothing there; a mismatch marks the run as failed.
    if (minimap.getTile(squares.front().first) != seen)
        state.SkipWithError("the squares were not recorded");
}
BENCHMARK(BM_UpdateTile)->Unit(benchmark::kMicrosecond);

void BM_Draw512View(benchmark::State& state)
{
    if (!embr::bench::initBenchGraphics(Size(512, 512))) {
        state.SkipWithError("no GL context on $DISPLAY");
        return;
    }
    Minimap minimap;
    std::mt19937 random(5);
    // At scale 1 the view reaches 256 squares either way from 1280, so it covers 1024 to 1535,
    // exactly the eight by eight blocks filled below.
    const Position center(1024 + 256, 1024 + 256, 7);
    for (int by = 0; by < 8; ++by)
        for (int bx = 0; bx < 8; ++bx)
            fillLikeAWalk(minimap.getBlock(Position(1024 + bx * 64, 1024 + by * 64, 7)), random);
    const Rect screen(0, 0, 512, 512);
    // The textures are built by the first draw; the view is then drawn as it is every frame.
    minimap.draw(screen, 1.0f, center, false);
    std::vector<std::pair<Rect, TexturePtr>> direct;
    // This has to follow the first draw, which builds the textures. A block's place on screen is
    // its offset from 1024: bx = 3 starts at square 1216 and is drawn at x 192.
    for (int by = 0; by < 8; ++by)
        for (int bx = 0; bx < 8; ++bx)
            direct.emplace_back(Rect(bx * 64, by * 64, 64, 64), minimap.getBlock(Position(1024 + bx * 64, 1024 + by * 64, 7)).getTexture());

    auto ours = [&] { minimap.draw(screen, 1.0f, center, false); };
    auto floor = [&] {
        for (const auto& [dest, texture] : direct)
            g_painter->drawTexturedRect(dest, texture, Rect(0, 0, 64, 64));
    };
    // Wall time is measured because waiting in glFinish need not show up as processor time of this
    // thread.
    FloorRatio ratio("over_direct_draws", FloorRatio::Timing::Wall);
    for (auto _ : state)
        ratio.run(
            [&] {
                embr::bench::inFrame(ours);
                // GL may queue commands and return early; waiting here keeps one side's drawing
                // from being charged to the other.
                glFinish();
            },
            [&] {
                embr::bench::inFrame(floor);
                glFinish();
            });
    ratio.report(state, 512.0 * 512.0);
    // Draw calls are counted on extra frames after the loop, so the counting stays out of the
    // timing.
    state.counters["draw_calls_per_frame"] = double(embr::bench::drawCallsOf(ours));
    state.counters["floor_draw_calls_per_frame"] = double(embr::bench::drawCallsOf(floor));
    state.counters["blocks"] = double(direct.size());
    minimap.clean();
}
BENCHMARK(BM_Draw512View)->Unit(benchmark::kMicrosecond);

} // namespace
