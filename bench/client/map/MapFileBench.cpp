// The map files, each beside its floor:
// - loadKsbm of a 256 x 256 floor with three items per square (a ground by server id, two item
//   nodes), beside walking the same node tree with BinaryTree reads only;
// - saveKscm and loadKscm of 50,000 squares of two items each, beside writing and reading the
//   same records with FileStream alone.
#include "framework/core/BinaryTree.h"
#include "framework/core/FileStream.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Item.h"
#include "client/map/Map.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "support/KsbFileWriter.h"
#include "support/KsbmWriter.h"
#include "support/ThingDataWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using embr::test::KsbmItem;
using embr::test::KsbmTile;
using embr::test::KsbmWriter;
using embr::test::ThingDataWriter;

namespace {

constexpr uint16_t kGround = 100;
constexpr uint16_t kBorder = 101;
constexpr uint16_t kCommon = 102;
// The two map formats name items differently: the KSBM file is written with server ids, 1100 to
// 1102, while the cache records carry the client ids 100 to 102 as they are.
constexpr uint16_t kServerOffset = 1000;

// A ground, a border and a plain item, in the thing data and the items file (server id = client
// id + 1000), and the script classes of the things.
class MapFileScope {
public:
    MapFileScope()
    {
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        // The global map may still hold squares from an earlier benchmark, and the cache
        // benchmarks rely on starting empty: fillCacheMap adds to whatever is there.
        g_map.clean();
    }
    ~MapFileScope() { g_map.clean(); }

    // False, the benchmark skipped with the reason, when the files do not load.
    bool load(benchmark::State& state)
    {
        if (loadFiles())
            return true;
        state.SkipWithError("the generated thing data and items file did not load");
        return false;
    }

private:
    bool loadFiles()
    {
        // The records carry attributes but no sprite groups, since nothing in these benchmarks is
        // drawn.
        ThingDataWriter things;
        things.setCounts(kCommon, 0, 0, 0);
        const std::vector<std::vector<ThingDataWriter::Attribute>> attributes
            = { { ThingDataWriter::withU16(Kzn::ThingAttrGround, 150) }, { ThingDataWriter::flag(Kzn::ThingAttrGroundBorder) }, {} };
        for (const auto& list : attributes) {
            ThingDataWriter::Record record;
            record.attributes = list;
            things.addRecord(record);
        }
        // The file is written with its extension, while loadDat is given the path without it.
        embr::test::writeEnciphered("/things.edpx", things.bytes());
        if (!g_things.loadDat("/things"))
            return false;
        // The items file pairs 1100 with 100, 1101 with 101 and 1102 with 102. The cast is needed
        // because adding two uint16_t values gives an int.
        embr::test::KsbFileWriter items;
        for (uint16_t id = kGround; id <= kCommon; ++id)
            items.add(static_cast<uint16_t>(id + kServerOffset), id, "item");
        if (!g_resources.writeFileContents("/items.ksb", items.bytes()))
            return false;
        // Whether the items file was accepted is asked afterwards through isKsbLoaded, and that
        // answer becomes the result of the load.
        g_things.loadKsb("/items.ksb");
        return g_things.isKsbLoaded();
    }

    // Built before the constructor body and destroyed after the destructor body, so the map is
    // emptied while the client setup still stands.
    embr::bench::ClientBenchScope m_scope { 860 };
};

// The floor of the map file: every node visited and every field of its payload read, nothing
// made of them.
uint64_t walkKsbm(const std::string& file)
{
    // Reads must follow the file's field order and widths exactly, since each one moves the node's
    // position. The values are summed and returned so that the caller can keep the compiler from
    // discarding the work.
    const FileStreamPtr fin = g_resources.openFile(file);
    fin->cache();
    fin->skip(4);
    uint64_t sum = 0;
    const BinaryTreePtr root = fin->getBinaryTree();
    // The root's first byte is read and dropped; the five fields after it take 4, 2, 2, 4 and 4
    // bytes.
    root->getU8();
    sum += root->getU32();
    sum += root->getU16();
    sum += root->getU16();
    sum += root->getU32();
    sum += root->getU32();
    const BinaryTreePtr mapData = root->getChildren().at(0);
    mapData->getU8();
    // The map data holds pairs of one byte and a string up to the end of its payload, so their
    // number need not be known.
    while (mapData->canRead()) {
        sum += mapData->getU8();
        sum += mapData->getString().size();
    }
    for (const BinaryTreePtr& area : mapData->getChildren()) {
        // A child whose first byte is not 4 is passed over together with its own children.
        if (area->getU8() != 4)
            continue;
        sum += area->getU16();
        sum += area->getU16();
        sum += area->getU8();
        for (const BinaryTreePtr& tile : area->getChildren()) {
            // Three single bytes open a tile. What follows varies in length, as with the ground id
            // stored in the tile itself, so the rest is read byte by byte until the payload ends.
            for (int field = 0; field < 3; ++field)
                sum += tile->getU8();
            while (tile->canRead())
                sum += tile->getU8();
            for (const BinaryTreePtr& item : tile->getChildren()) {
                // An item has one byte and a two-byte id, then optional bytes: the plain item
                // carries a count here and the border does not, so the loop may run zero times.
                sum += item->getU8();
                sum += item->getU16();
                while (item->canRead())
                    sum += item->getU8();
            }
        }
    }
    return sum;
}

void BM_LoadKsbm(benchmark::State& state)
{
    MapFileScope scope;
    if (!scope.load(state))
        return;
    // 256 is the largest side a single area can hold, because a tile stores its offsets in one
    // byte each. They run from 0 to 255; an offset of 256 would wrap to 0 and land on the first
    // column again.
    constexpr int kSide = 256;
    KsbmWriter writer;
    writer.width = kSide;
    writer.height = kSide;
    // With the area based at 0, 0 on floor 7, a tile's offsets are also its map coordinates, which
    // is why the check below looks at 255, 255, 7.
    writer.area(0, 0, 7);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            KsbmTile tile(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
            tile.plainItem(kGround + kServerOffset);
            tile.item(KsbmItem(kBorder + kServerOffset));
            tile.item(KsbmItem(kCommon + kServerOffset).count(1));
            writer.areas[0].tiles.push_back(tile);
        }
    }
    if (!g_resources.writeFileContents("/bench.ksbm", writer.bytes())) {
        state.SkipWithError("the map file could not be written");
        return;
    }
    // One load before the timing proves the file usable. The corner is the last tile written, so
    // finding its three items shows that the load reached the end.
    g_map.loadKsbm("/bench.ksbm");
    const TilePtr& corner = g_map.getTile(Position(kSide - 1, kSide - 1, 7));
    if (!corner || corner->getItems().size() != 3) {
        state.SkipWithError("the map file did not load");
        return;
    }

    FloorRatio ratio("over_node_tree_walk");
    for (auto _ : state)
        ratio.run([] { g_map.loadKsbm("/bench.ksbm"); }, [] { benchmark::DoNotOptimize(walkKsbm("/bench.ksbm")); });
    ratio.report(state, double(kSide * kSide));
    state.counters["squares"] = double(kSide * kSide);
}
BENCHMARK(BM_LoadKsbm)->Unit(benchmark::kMillisecond);

// 50,000 squares of a ground and a plain item each, 250 x 200 on the ground floor.
constexpr int kCacheWidth = 250;
constexpr int kCacheHeight = 200;

// Each call puts two more items on each square, so it is meant for an empty map and is called once
// per benchmark.
void fillCacheMap()
{
    for (int y = 0; y < kCacheHeight; ++y) {
        for (int x = 0; x < kCacheWidth; ++x) {
            const Position pos(x, y, 7);
            g_map.addThing(Item::create(kGround), pos, -1);
            g_map.addThing(Item::create(kCommon), pos, -1);
        }
    }
}

// The floor of the map cache: the same header and records through FileStream alone.
void writeCacheRecords(const std::string& file)
{
    const FileStreamPtr out = g_resources.createFile(file);
    out->cache();
    // These header fields are matched one by one in readCacheRecords: four bytes, two U16, a U32,
    // a string, a U32, a U16 and a string. A change to one function must be made in the other.
    out->write("KSCM", 4);
    out->addU16(0);
    out->addU16(1);
    out->addU32(0);
    out->addString("KSCM 1.0");
    out->addU32(0);
    out->addU16(0);
    out->addString("");
    for (int y = 0; y < kCacheHeight; ++y) {
        for (int x = 0; x < kCacheWidth; ++x) {
            // A square takes 13 bytes: five for the position, three for each of two items, and two
            // for the end mark. The 50,000 squares come to 650,000 bytes.
            out->addU16(static_cast<uint16_t>(x));
            out->addU16(static_cast<uint16_t>(y));
            out->addU8(7);
            out->addU16(kGround);
            out->addU8(1);
            out->addU16(kCommon);
            out->addU8(1);
            // 0xFFFF stands where the next item id would be and ends the square's list, so it
            // cannot serve as an item id.
            out->addU16(0xFFFF);
        }
    }
    // A position with all bits set closes the file. The reader's loop has no other way out, so
    // this record must come last.
    out->addU16(0xFFFF);
    out->addU16(0xFFFF);
    out->addU8(0xFF);
    out->flush();
    out->close();
}

uint64_t readCacheRecords(const std::string& file)
{
    const FileStreamPtr in = g_resources.openFile(file);
    in->cache();
    in->skip(4);
    uint64_t sum = in->getU16();
    sum += in->getU16();
    sum += in->getU32();
    sum += in->getString().size();
    sum += in->getU32();
    sum += in->getU16();
    sum += in->getString().size();
    for (;;) {
        const uint16_t x = in->getU16();
        const uint16_t y = in->getU16();
        const uint8_t z = in->getU8();
        // All three parts must match; a square with just one coordinate at 0xFFFF would still be
        // read as a square.
        if (x == 0xFFFF && y == 0xFFFF && z == 0xFF)
            break;
        sum += x + y + z;
        // The id is read before the test, so the end mark is consumed without a count byte after
        // it, and the stream then stands at the next position.
        for (uint16_t id = in->getU16(); id != 0xFFFF; id = in->getU16()) {
            sum += id;
            sum += in->getU8();
        }
    }
    return sum;
}

void BM_SaveKscm(benchmark::State& state)
{
    MapFileScope scope;
    if (!scope.load(state))
        return;
    fillCacheMap();
    FloorRatio ratio("over_file_stream_writes");
    // The two sides write to different files, so neither replaces the other's output, and saving
    // the same map again gives each iteration the same work.
    for (auto _ : state)
        ratio.run([] { g_map.saveKscm("/bench.kscm"); }, [] { writeCacheRecords("/floor.kscm"); });
    ratio.report(state, double(kCacheWidth * kCacheHeight));
}
BENCHMARK(BM_SaveKscm)->Unit(benchmark::kMillisecond);

void BM_LoadKscm(benchmark::State& state)
{
    MapFileScope scope;
    if (!scope.load(state))
        return;
    fillCacheMap();
    g_map.saveKscm("/bench.kscm");
    writeCacheRecords("/floor.kscm");
    // The map is emptied between saving and loading; otherwise the 50,000 squares put there by
    // fillCacheMap would satisfy the count below even if the load had added nothing.
    g_map.clean();
    if (!g_map.loadKscm("/bench.kscm") || g_map.getTiles(7).size() != size_t(kCacheWidth * kCacheHeight)) {
        state.SkipWithError("the map cache did not load");
        return;
    }
    FloorRatio ratio("over_file_stream_reads");
    // Each side reads the file prepared for it above: the map's own save for loadKscm, the
    // hand-written records for the floor.
    for (auto _ : state)
        ratio.run([] { g_map.loadKscm("/bench.kscm"); }, [] { benchmark::DoNotOptimize(readCacheRecords("/floor.kscm")); });
    ratio.report(state, double(kCacheWidth * kCacheHeight));
}
BENCHMARK(BM_LoadKscm)->Unit(benchmark::kMillisecond);

} // namespace
