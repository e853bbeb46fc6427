// Loading 40,000 thing types from the thing data file beside the same typed reads into plain
// vectors, the heap bytes of 12,000 loaded item types beside those of the same plain records,
// and an attribute test beside a plain array index.
#include "framework/core/FileStream.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaInterface.h"

#include "client/things/ThingType.h"
#include "client/things/ThingTypeManager.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "common/HeapAllocations.h"
#include "support/FakeSession.h"
#include "support/TempDir.h"
#include "support/ThingDataWriter.h"
#include "support/VfsFixture.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

using embr::test::ThingDataWriter;

namespace {

constexpr uint16_t kItems = 30099;
constexpr uint16_t kCreatures = 8000;
constexpr uint16_t kEffects = 1000;
constexpr uint16_t kMissiles = 1000;

// Items with a ground speed, two flags and a light, one 1 x 1 sprite; creatures with two
// layers, four directions and three phases; effects and missiles of 1 x 1 and two phases.
std::string thingData(uint16_t items = kItems, uint16_t creatures = kCreatures, uint16_t effects = kEffects, uint16_t missiles = kMissiles)
{
    ThingDataWriter writer(0x5150, ThingDataWriter::Format { true, false });
    writer.setCounts(items, creatures, effects, missiles);
    ThingDataWriter::Record item;
    item.attributes = { ThingDataWriter::withU16(0, 150), ThingDataWriter::flag(5), ThingDataWriter::flag(16),
        ThingDataWriter::withTwoU16(21, 3, 215) };
    for (int id = 100; id <= items; ++id)
        writer.addRecord(item);
    ThingDataWriter::Record creature;
    creature.groups[0].layers = 2;
    creature.groups[0].patternX = 4;
    creature.groups[0].phases = 3;
    for (int id = 1; id <= creatures; ++id)
        writer.addRecord(creature);
    ThingDataWriter::Record effect;
    effect.groups[0].phases = 2;
    for (int id = 1; id <= effects + missiles; ++id)
        writer.addRecord(effect);
    return writer.bytes();
}

struct PlainRecord {
    std::vector<uint8_t> attributes;
    std::vector<uint16_t> values;
    uint8_t layout[7] {};
    std::vector<int> sprites;
};

// The floor: the same typed reads of the same deciphered bytes, kept in plain vectors.
size_t readPlain(const std::string& file, std::vector<PlainRecord>& records)
{
    FileStreamPtr fin = g_resources.openDecodedFile(file);
    fin->getU32();
    uint16_t counts[4];
    for (uint16_t& count : counts)
        count = fin->getU16();
    records.reserve(size_t(counts[0]) - 99 + counts[1] + counts[2] + counts[3]);
    for (int category = 0; category < 4; ++category) {
        for (int id = category == 0 ? 100 : 1; id <= counts[category]; ++id) {
            PlainRecord& record = records.emplace_back();
            for (uint8_t attr = fin->getU8(); attr != 255; attr = fin->getU8()) {
                record.attributes.push_back(attr);
                if (attr == 0)
                    record.values.push_back(fin->getU16());
                else if (attr == 21) {
                    record.values.push_back(fin->getU16());
                    record.values.push_back(fin->getU16());
                }
            }
            for (uint8_t& field : record.layout)
                field = fin->getU8();
            const int count = record.layout[2] * record.layout[3] * record.layout[6];
            record.sprites.resize(count);
            for (int& sprite : record.sprites)
                sprite = fin->getU16();
        }
    }
    return records.size();
}

class ThingsScope : public embr::bench::ClientBenchScope {
public:
    ThingsScope()
        : embr::bench::ClientBenchScope(860)
    {
    }
};

// A first load, as at start-up: what a previous load left is released before the clock runs,
// on both sides.
void BM_LoadDatOf40000ThingTypes(benchmark::State& state)
{
    ThingsScope scope;
    embr::test::writeEnciphered("/things.edpx", thingData());
    constexpr auto cpu = FloorRatio::Timing::ThreadCpu;
    std::vector<PlainRecord> records;
    FloorRatio ratio("over_plain_reads");
    for (auto _ : state) {
        ratio.run(
            [] {
                g_things.init();
                return FloorRatio::timed(cpu, [] { benchmark::DoNotOptimize(g_things.loadDat("/things")); });
            },
            [&] {
                records = {};
                return FloorRatio::timed(cpu, [&] { benchmark::DoNotOptimize(readPlain("/things.edpx", records)); });
            });
    }
    if (!g_things.isDatLoaded() || g_things.getThingTypes(Kzn::ThingCategoryItem).size() != kItems + 1u)
        state.SkipWithError("the generated file did not load");
    ratio.report(state, 40000);
}
BENCHMARK(BM_LoadDatOf40000ThingTypes)->Unit(benchmark::kMillisecond);

constexpr uint16_t kMemoryItems = 12099;
constexpr int kMemoryItemTypes = kMemoryItems - 99;

// What loaded types keep on the heap, as the allocator's chunks: the thing types with their
// groups, attributes and table slots, beside the plain records of the same reads (the ratio is
// ours over the floor's: 1 is as small as the floor). The load runs each round so that the
// figures are those of a fresh table.
void BM_HeapBytesPerItemType(benchmark::State& state)
{
    ThingsScope scope;
    embr::test::writeEnciphered("/items.edpx", thingData(kMemoryItems, 0, 0, 0));
    int64_t ours = 0;
    int64_t floor = 0;
    std::vector<PlainRecord> records;
    for (auto _ : state) {
        g_things.init();
        const int64_t beforeOurs = embr::bench::heapBytesInUse();
        benchmark::DoNotOptimize(g_things.loadDat("/items"));
        ours = embr::bench::heapBytesInUse() - beforeOurs;

        // Assigning {} would keep the capacity, and with it the records' own bytes.
        std::vector<PlainRecord>().swap(records);
        const int64_t beforeFloor = embr::bench::heapBytesInUse();
        benchmark::DoNotOptimize(readPlain("/items.edpx", records));
        floor = embr::bench::heapBytesInUse() - beforeFloor;
    }
    if (!g_things.isDatLoaded() || g_things.getThingTypes(Kzn::ThingCategoryItem).size() != kMemoryItems + 1u
        || records.size() != size_t(kMemoryItemTypes)) {
        state.SkipWithError("the generated file did not load");
        return;
    }
    state.counters["bytes_per_type"] = double(ours) / kMemoryItemTypes;
    state.counters["floor_bytes_per_type"] = double(floor) / kMemoryItemTypes;
    state.counters["over_plain_records"] = floor > 0 ? double(ours) / double(floor) : 0.0;
}
BENCHMARK(BM_HeapBytesPerItemType)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HasAttributePerCall(benchmark::State& state)
{
    ThingsScope scope;
    embr::test::writeEnciphered("/things.edpx", thingData());
    if (!g_things.loadDat("/things")) {
        state.SkipWithError("the generated file did not load");
        return;
    }
    const ThingTypeList& items = g_things.getThingTypes(Kzn::ThingCategoryItem);
    std::vector<std::array<bool, 256>> plain(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        for (int attr = 0; attr < 256; ++attr)
            plain[i][attr] = items[i]->hasAttribute(static_cast<Kzn::ThingAttr>(attr));
    }
    // The questions tiles ask per thing and frame, in turn over every item type.
    constexpr Kzn::ThingAttr asked[] = { Kzn::ThingAttrGround, Kzn::ThingAttrStackable, Kzn::ThingAttrOnTop, Kzn::ThingAttrLight,
        Kzn::ThingAttrPickupable, Kzn::ThingAttrFullGround };
    const size_t calls = items.size() * std::size(asked);
    FloorRatio ratio("over_array_index");
    for (auto _ : state) {
        ratio.run(
            [&] {
                size_t found = 0;
                for (const ThingTypePtr& type : items) {
                    for (Kzn::ThingAttr attr : asked)
                        found += type->hasAttribute(attr);
                }
                benchmark::DoNotOptimize(found);
            },
            [&] {
                size_t found = 0;
                for (const std::array<bool, 256>& flags : plain) {
                    for (Kzn::ThingAttr attr : asked)
                        found += flags[attr];
                }
                benchmark::DoNotOptimize(found);
            });
    }
    ratio.report(state, static_cast<double>(calls));
}
BENCHMARK(BM_HasAttributePerCall)->Unit(benchmark::kMicrosecond);

} // namespace
