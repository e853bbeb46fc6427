// Items drawn in one frame: 5,000 items of 40 thing types (stackables with their counts, tiled
// ground by position, three-phase animations) through Item::draw into the recording painter,
// beside issuing the same drawTexturedRect calls from rectangles worked out beforehand. The
// ratio is what choosing patterns and phases and finding the frame costs over the bare calls.
#include "framework/core/Clock.h"
#include "framework/luaengine/LuaInterface.h"

#include "client/things/SpriteManager.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/Item.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "support/FakeSession.h"
#include "support/RecordingPainter.h"
#include "support/SpriteFileWriter.h"
#include "support/TempDir.h"
#include "support/ThingDataWriter.h"
#include "support/VfsFixture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using embr::test::SpriteRun;
using embr::test::ThingDataWriter;

namespace {

constexpr int kItems = 5000;
constexpr int kTypes = 40;

// The thing types of the frame, loaded into a data directory of the benchmark's own.
class ItemScope {
public:
    // Every fourth type a 4 x 2 stackable, every fourth a 2 x 2-pattern ground, every fourth
    // three phases, the rest plain; each sprite a solid colour of its own.
    bool load()
    {
        embr::test::SpriteFileWriter sprites(1, false, 4);
        ThingDataWriter writer;
        writer.setCounts(uint16_t(99 + kTypes), 0, 0, 0);
        for (int type = 0; type < kTypes; ++type) {
            ThingDataWriter::Record record;
            ThingDataWriter::Group group;
            switch (type % 4) {
            case 0:
                record.attributes = { ThingDataWriter::flag(Kzn::ThingAttrStackable) };
                group.patternX = 4;
                group.patternY = 2;
                break;
            case 1:
                group.patternX = 2;
                group.patternY = 2;
                break;
            case 2:
                group.phases = 3;
                break;
            default:
                break;
            }
            for (uint64_t i = 0; i < group.spriteCount(); ++i) {
                const auto shade = uint8_t(type * 5 + i);
                group.sprites.push_back(
                    uint32_t(sprites.addSprite({ SpriteRun(0, std::vector<SpriteRun::Pixel>(32 * 32, { shade, 80, 160 })) })));
            }
            record.groups = { group };
            writer.addRecord(record);
        }
        return embr::bench::ClientBenchScope::loadFiles(writer.bytes(), sprites.bytes());
    }

private:
    embr::bench::ClientBenchScope m_scope { 860, { Kzn::GameSpritesAlphaChannel } };
};

struct PlacedItem {
    ItemPtr item;
    Point dest;
};

// A screen of 100 x 50 squares, one item on each.
std::vector<PlacedItem> placeItems()
{
    std::vector<PlacedItem> placed;
    placed.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        const ItemPtr item = Item::create(100 + i % kTypes);
        item->setCount(1 + i % 60);
        item->setPosition(Position(1000 + i % 100, 1000 + i / 100, 7));
        placed.push_back({ item, Point((i % 100) * 32, (i / 100) * 32) });
    }
    return placed;
}

void drawFrame(const std::vector<PlacedItem>& placed)
{
    for (const PlacedItem& p : placed)
        p.item->draw(p.dest, 1.0f, true, nullptr);
}

void BM_ItemDrawOf5000Items(benchmark::State& state)
{
    ItemScope scope;
    if (!scope.load()) {
        state.SkipWithError("the generated files did not load");
        return;
    }
    const std::vector<PlacedItem> placed = placeItems();
    embr::test::RecordingPainter painter;

    // The floor's calls: what one frame draws, recorded once (the atlases are built by then).
    drawFrame(placed);
    painter.clearDraws();
    drawFrame(placed);
    const std::vector<embr::test::RecordingPainter::Draw> frame = painter.draws();
    if (frame.size() != placed.size()) {
        state.SkipWithError("an item drew other than one rectangle");
        return;
    }
    painter.clearDraws();
    painter.setRecording(false);

    FloorRatio ratio("over_plain_rects");
    for (auto _ : state) {
        ratio.run([&] { drawFrame(placed); },
            [&] {
                for (const auto& draw : frame)
                    painter.drawTexturedRect(draw.dest, draw.texture, draw.src);
            });
    }
    ratio.report(state, double(kItems));
    state.counters["items"] = double(kItems);
}
BENCHMARK(BM_ItemDrawOf5000Items)->Unit(benchmark::kMillisecond);

} // namespace
