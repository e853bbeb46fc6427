// Thing-type drawing and the light view, each beside its floor: the first-draw atlas build of a
// two-layer outfit in four directions and of a 4,096-sprite group beside blitting the same
// sprites into one image without masks or trimming; a light view frame of 300 lights and 50
// shades (Mesa under $DISPLAY) beside drawing the same quads with one texture into a frame
// buffer; and the first painting into an image on a 100,000-sprite file, which decodes and keeps
// every sprite, beside decoding them without keeping any (time and resident memory).
#include "framework/luaengine/LuaInterface.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/FrameBufferManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"

#include "client/things/FrameAtlas.h"
#include "client/things/FrameGroup.h"
#include "client/things/GameConfig.h"
#include "client/things/SpriteManager.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/LightView.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "support/FakeSession.h"
#include "support/GlContext.h"
#include "support/SpriteFileWriter.h"
#include "support/TempDir.h"
#include "support/ThingDataWriter.h"
#include "support/VfsFixture.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using embr::test::SpriteRun;
using embr::test::ThingDataWriter;

namespace {

// A data directory, a Lua state for the load callbacks and the thing tables, for one benchmark.
class ThingScope {
public:
    // Writes and loads a sprite file of `sprites` sprites and the records given (items from 100,
    // then creatures from 1); false when either does not load.
    bool load(const embr::test::SpriteFileWriter& sprites, const std::vector<ThingDataWriter::Record>& items,
        const std::vector<ThingDataWriter::Record>& creatures)
    {
        // Sprite ids are as wide as the sprite file's count.
        ThingDataWriter writer(0x4A10, { true, g_gameConfig.getFeature(Kzn::GameSpritesU32) });
        writer.setCounts(uint16_t(99 + items.size()), uint16_t(creatures.size()), 0, 0);
        for (const auto& record : items)
            writer.addRecord(record);
        for (const auto& record : creatures)
            writer.addRecord(record);
        return embr::bench::ClientBenchScope::loadFiles(writer.bytes(), sprites.bytes());
    }

private:
    embr::bench::ClientBenchScope m_scope { 860, { Kzn::GameSpritesAlphaChannel } };
};

// A sprite of a figure's shape: rows of coloured pixels inside a transparent border, some in the
// four mask colours, as outfit colour layers hold them.
std::vector<SpriteRun> figureSprite(int seed)
{
    static const SpriteRun::Pixel palette[] = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 0 }, { 90, 60, 30 } };
    std::vector<SpriteRun> runs;
    int pos = 0;
    for (int row = 4; row < 30; ++row) {
        std::vector<SpriteRun::Pixel> pixels;
        for (int x = 6; x < 26; ++x)
            pixels.push_back(palette[(x / 5 + row / 7 + seed) % 5]);
        const int start = row * 32 + 6;
        runs.emplace_back(uint16_t(start - pos), pixels);
        pos = start + int(pixels.size());
    }
    return runs;
}

ThingDataWriter::Record recordOf(const ThingDataWriter::Group& group)
{
    ThingDataWriter::Record record;
    record.groups = { group };
    return record;
}

// The floor of an atlas build: each sprite of the group decoded and blitted once into an image
// of the atlas's size, cell after cell, with no masks and no trimming.
void blitSprites(const FrameGroup& group, const Size& atlas)
{
    ImagePtr image(new Image(atlas));
    const int perRow = atlas.width() / 32;
    int cell = 0;
    for (int id : group.getSprites()) {
        image->blit(Point((cell % perRow) * 32, (cell / perRow) * 32), g_sprites.getSpriteImage(id));
        cell = (cell + 1) % (perRow * (atlas.height() / 32));
    }
    benchmark::DoNotOptimize(image->getPixels().data());
}

void runAtlasBench(benchmark::State& state, const FrameGroupPtr& group)
{
    const FrameAtlas::Built first = FrameAtlas::build(*group, 0);
    if (!first.image) {
        state.SkipWithError("the atlas could not be built");
        return;
    }
    const Size atlas = first.image->getSize();
    FloorRatio ratio("over_plain_blits");
    for (auto _ : state) {
        ratio.run([&] { benchmark::DoNotOptimize(FrameAtlas::build(*group, 0).image); }, [&] { blitSprites(*group, atlas); });
    }
    ratio.report(state, double(group->getSprites().size()));
    state.counters["sprites"] = double(group->getSprites().size());
    state.counters["frames"] = double(first.framesRects.size());
}

void BM_AtlasOfATwoLayerOutfitInFourDirections(benchmark::State& state)
{
    ThingScope scope;
    embr::test::SpriteFileWriter sprites(1, false, 4);
    ThingDataWriter::Group group;
    group.width = 2;
    group.height = 2;
    group.layers = 2;
    group.patternX = 4;
    for (int i = 0; i < 2 * 2 * 2 * 4; ++i)
        group.sprites.push_back(uint32_t(sprites.addSprite(figureSprite(i))));
    if (!scope.load(sprites, {}, { recordOf(group) })) {
        state.SkipWithError("the generated files did not load");
        return;
    }
    runAtlasBench(state, g_things.getThingType(1, Kzn::ThingCategoryCreature)->getFrameGroup(Kzn::FrameGroupIdle));
}
BENCHMARK(BM_AtlasOfATwoLayerOutfitInFourDirections)->Unit(benchmark::kMicrosecond);

// The most one group holds: 1,024 frames of four layers, every cell of a 32 x 32-cell atlas.
void BM_AtlasOf4096Sprites(benchmark::State& state)
{
    ThingScope scope;
    embr::test::SpriteFileWriter sprites(1, false, 4);
    for (int i = 0; i < 64; ++i)
        sprites.addSprite(figureSprite(i));
    ThingDataWriter::Group group;
    group.layers = 4;
    group.patternX = 32;
    group.patternY = 32;
    for (int i = 0; i < 4096; ++i)
        group.sprites.push_back(uint32_t(1 + (i * 7) % 64));
    if (!scope.load(sprites, { recordOf(group) }, {})) {
        state.SkipWithError("the generated files did not load");
        return;
    }
    runAtlasBench(state, g_things.getThingType(100, Kzn::ThingCategoryItem)->getFrameGroup(Kzn::FrameGroupIdle));
}
BENCHMARK(BM_AtlasOf4096Sprites)->Unit(benchmark::kMillisecond);

// One context and graphics manager for the run (Mesa under $DISPLAY).
bool graphics() { return embr::bench::initBenchGraphics(Size(1024, 1024)) && g_painter != nullptr; }

// A map view's frame: 832 x 704 pixels, lights of intensities 1 to 8 (radii up to 256) and shades.
void BM_LightViewFrameOf300LightsAnd50Shades(benchmark::State& state)
{
    if (!graphics()) {
        state.SkipWithError("no GL context on $DISPLAY");
        return;
    }
    const Size size(832, 704);
    const Rect area(Point(0, 0), size);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, size.width() - 1), y(0, size.height() - 1), intensity(1, 8), color(1, 215);
    std::vector<std::pair<Point, Light>> lights;
    for (int i = 0; i < 300; ++i)
        lights.push_back({ Point(x(random), y(random)), Light { uint8_t(intensity(random)), uint8_t(color(random)) } });
    std::vector<std::pair<Point, int>> shades;
    for (int i = 0; i < 50; ++i)
        shades.push_back({ Point(x(random), y(random)), 32 * intensity(random) });

    LightViewPtr view(new LightView);
    view->resize(size);
    // The floor: the same quads, one texture, into a frame buffer of the same size, then that
    // buffer over the screen.
    FrameBufferPtr buffer = g_framebuffers.createFrameBuffer();
    buffer->resize(size);
    TexturePtr texture(new Texture(LightView::generateLightBubble(0.1f), true, false));
    texture->setSmooth(true);
    std::vector<Rect> quads;
    for (const auto& [center, radius] : shades)
        quads.push_back(Rect(center.x - radius, center.y - radius, radius * 2, radius * 2));
    for (const auto& [center, light] : lights) {
        const int radius = light.intensity * 32;
        quads.push_back(Rect(center.x - radius, center.y - radius, radius * 2, radius * 2));
    }

    auto ours = [&] {
        view->reset();
        for (const auto& [center, light] : lights)
            view->addLightSource(center, 1.0f, light);
        for (const auto& [center, radius] : shades)
            view->addShade(center, radius);
        view->draw(area, area);
    };
    auto floor = [&] {
        buffer->bind();
        for (const Rect& quad : quads)
            g_painter->drawTexturedRect(quad, texture);
        buffer->release();
        buffer->draw(area, area);
    };
    FloorRatio ratio("over_plain_quads", FloorRatio::Timing::Wall);
    for (auto _ : state) {
        ratio.run(
            [&] {
                embr::bench::inFrame(ours);
                glFinish();
            },
            [&] {
                embr::bench::inFrame(floor);
                glFinish();
            });
    }
    ratio.report(state, double(quads.size()));
    state.counters["draw_calls_per_frame"] = double(embr::bench::drawCallsOf(ours));
    state.counters["floor_draw_calls_per_frame"] = double(embr::bench::drawCallsOf(floor));
}
BENCHMARK(BM_LightViewFrameOf300LightsAnd50Shades)->Unit(benchmark::kMillisecond);

// Resident pages of the process, in bytes.
double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// Runs once: the list of decoded sprites is made on the first painting of the process and kept.
// Sprites of 8 to 40 pixels, every tenth id empty, as in the sprite file's load benchmark.
void BM_DrawToImageFirstCallOn100000Sprites(benchmark::State& state)
{
    ThingScope scope;
    embr::test::SpriteFileWriter sprites(1, true, 4);
    for (int i = 0; i < 100000; ++i) {
        if (i % 10 == 0)
            sprites.addEmpty();
        else
            sprites.addSprite({ SpriteRun(uint16_t(i % 500), std::vector<SpriteRun::Pixel>(8 + i % 33, SpriteRun::Pixel(1, 2, 3))) });
    }
    ThingDataWriter::Group group;
    group.sprites = { 2 };
    embr::test::FakeSession wide(860, { Kzn::GameSpritesAlphaChannel, Kzn::GameSpritesU32 });
    if (!scope.load(sprites, { recordOf(group) }, {}) || g_sprites.getSpritesCount() != 100000) {
        state.SkipWithError("the generated files did not load");
        return;
    }
    const ThingTypePtr& type = g_things.getThingType(100, Kzn::ThingCategoryItem);
    ImagePtr image(new Image(Size(32, 32)));
    for (auto _ : state) {
        const auto floor = FloorRatio::timed(FloorRatio::Timing::ThreadCpu, [] {
            for (int id = 1; id <= 100000; ++id)
                benchmark::DoNotOptimize(g_sprites.getSpriteImage(id));
        });
        const double before = residentBytes();
        const auto ours = FloorRatio::timed(FloorRatio::Timing::ThreadCpu, [&] { type->drawToImage(Point(0, 0), 0, 0, 0, image); });
        const double grown = residentBytes() - before;
        state.counters["first_call_ms"] = std::chrono::duration<double, std::milli>(ours).count();
        state.counters["decode_only_ms"] = std::chrono::duration<double, std::milli>(floor).count();
        state.counters["over_decoding_alone"] = std::chrono::duration<double>(floor) / std::chrono::duration<double>(ours);
        state.counters["resident_growth_MiB"] = grown / (1024.0 * 1024.0);
        state.counters["resident_bytes_per_sprite"] = grown / 100000.0;
    }
}
BENCHMARK(BM_DrawToImageFirstCallOn100000Sprites)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
