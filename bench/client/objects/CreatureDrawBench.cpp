// Creatures drawn in one frame: 100 monsters of two-layer outfits with colour masks, each with
// its name and health bar, through Creature::draw and drawInformation into the recording
// painter, beside issuing the same textured rectangles and drawing the same cached name texts
// directly. The ratio is what choosing frames, pictures, fonts and places costs over the bare
// calls. The same frame then on Mesa under $DISPLAY, in milliseconds, beside the same replay.
#include "framework/core/Clock.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/graphics/CachedText.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PngEncoder.h"
#include "framework/graphics/TextureManager.h"

#include "client/objects/Creature.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Monster.h"
#include "client/objects/Player.h"
#include "client/BenchPictures.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "support/FakeSession.h"
#include "support/RecordingPainter.h"
#include "support/SpriteFileWriter.h"
#include "support/TempDir.h"
#include "support/ThingDataWriter.h"
#include "support/VfsFixture.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using embr::test::SpriteRun;
using embr::test::ThingDataWriter;

namespace {

constexpr int kCreatures = 100;
const std::vector<std::string> kFonts { "creature-name-font-green", "creature-name-font-yellow", "creature-name-font-orange",
    "creature-name-font-lightred", "creature-name-font-red" };

// The frame's creatures, their outfits and pictures, in a data directory of the benchmark's own.
class CreatureScope {
public:
    bool load()
    {
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Creature, Thing>();
        g_lua.exposeClass<Monster, Creature>();
        g_lua.exposeClass<Player, Creature>();
        g_lua.exposeClass<LocalPlayer, Player>();
        embr::test::SpriteFileWriter sprites(1, false, 4);
        const int base = sprites.addSprite({ SpriteRun(0, std::vector<SpriteRun::Pixel>(32 * 32, { 200, 200, 200 })) });
        const int mask = sprites.addSprite({ SpriteRun(0, std::vector<SpriteRun::Pixel>(32 * 32, { 255, 0, 0 })) });
        ThingDataWriter writer;
        writer.setCounts(99, 1, 0, 0);
        ThingDataWriter::Record record;
        ThingDataWriter::Group group;
        group.layers = 2;
        group.patternX = 4;
        for (int i = 0; i < 4; ++i) {
            group.sprites.push_back(uint32_t(base));
            group.sprites.push_back(uint32_t(mask));
        }
        record.groups = { group };
        writer.addRecord(record);
        if (!embr::bench::ClientBenchScope::loadFiles(writer.bytes(), sprites.bytes()))
            return false;
        const std::vector<std::pair<std::string, uint8_t>> fills { { "empty", 10 }, { "green", 20 }, { "yellow", 30 }, { "orange", 40 },
            { "light_red", 50 }, { "red", 60 } };
        for (const auto& [name, shade] : fills) {
            if (!embr::bench::writeBenchPng("/images/game/hpbar/normal/" + name, Size(37, 7), shade))
                return false;
        }
        return embr::bench::writeBenchPng("/images/game/hpbar/difficulty/difficulty_levels", Size(51, 126), 255)
            && embr::bench::writeBenchFonts(FONTSHEET, kFonts);
    }
    ~CreatureScope()
    {
        embr::test::FakeSession::session().localPlayer = nullptr;
        g_fonts.clearFonts();
        g_textures.clearCache();
    }

private:
    embr::bench::ClientBenchScope m_scope { 860, { Kzn::GameSpritesAlphaChannel } };
};

struct PlacedCreature {
    CreaturePtr creature;
    Point dest;
};

// Ten rows of ten monsters, each with its name and a health of its own.
std::vector<PlacedCreature> placeCreatures()
{
    LocalPlayerPtr player(new LocalPlayer);
    player->setId(1);
    player->setLevel(100, 0, 0);
    player->setPosition(Position(1000, 1000, 7));
    embr::test::FakeSession::session().localPlayer = player;
    std::vector<PlacedCreature> placed;
    for (int i = 0; i < kCreatures; ++i) {
        CreaturePtr creature(new Monster);
        creature->setId(uint32_t(100 + i));
        creature->setName("Creature " + std::to_string(i));
        creature->setHealthPercent(uint8_t(1 + i % 100));
        creature->setPosition(Position(1000 + i % 10, 1000 + i / 10, 7));
        Outfit outfit;
        outfit.setId(1);
        outfit.setHead(i % 133);
        outfit.setBody((i * 7) % 133);
        creature->setOutfit(outfit);
        placed.push_back({ creature, Point(48 + (i % 10) * 96, 48 + (i / 10) * 96) });
    }
    return placed;
}

const Rect kParent(0, 0, 1024, 1024);

void drawFrame(const std::vector<PlacedCreature>& placed)
{
    for (const PlacedCreature& p : placed) {
        p.creature->draw(p.dest, 1.0f, true, nullptr);
        p.creature->drawInformation(p.dest, false, kParent, Kzn::DrawBars | Kzn::DrawNames);
    }
}

// The floor's frame: the textured rectangles one frame drew, and a cached text per creature in
// the font and at the place its name took.
struct ReplayFrame {
    std::vector<embr::test::RecordingPainter::Draw> quads;
    std::vector<CachedText> names;
    std::vector<Rect> nameRects;

    void draw()
    {
        for (const auto& quad : quads)
            g_painter->drawTexturedRect(quad.dest, quad.texture, quad.src);
        for (size_t i = 0; i < names.size(); ++i)
            names[i].draw(nameRects[i]);
    }
};

bool recordFrame(const std::vector<PlacedCreature>& placed, embr::test::RecordingPainter& painter, ReplayFrame& replay)
{
    drawFrame(placed);
    painter.clearDraws();
    drawFrame(placed);
    for (const auto& draw : painter.draws()) {
        if (draw.kind == embr::test::RecordingPainter::Kind::TexturedRect)
            replay.quads.push_back(draw);
    }
    for (const PlacedCreature& p : placed) {
        const CachedText& source = p.creature->getNameText();
        CachedText text;
        text.setFont(source.getFont());
        text.setText(source.getText());
        const Size size = text.getTextSize();
        replay.names.push_back(text);
        replay.nameRects.push_back(Rect(Point(p.dest.x - size.width() / 2, p.dest.y - 17), size));
    }
    // Five textured rectangles a creature: the base, four masks; two for the bar but where the
    // health leaves no fill.
    return replay.quads.size() >= size_t(kCreatures) * 6;
}

bool graphics() { return embr::bench::initBenchGraphics(Size(1024, 1024)) && g_painter != nullptr; }

// The context, the files and the frame's replay, or the reason the benchmark is skipped.
bool prepare(benchmark::State& state, CreatureScope& scope, std::vector<PlacedCreature>& placed, ReplayFrame& replay)
{
    if (!graphics()) {
        state.SkipWithError("no GL context on $DISPLAY");
        return false;
    }
    if (!scope.load()) {
        state.SkipWithError("the generated files or fonts did not load (fontsheet, DejaVu Sans)");
        return false;
    }
    placed = placeCreatures();
    embr::test::RecordingPainter painter;
    if (!recordFrame(placed, painter, replay)) {
        state.SkipWithError("a creature drew fewer rectangles than its outfit and bar");
        return false;
    }
    return true;
}

void BM_CreatureDrawOf100WithNamesAndBars(benchmark::State& state)
{
    CreatureScope scope;
    std::vector<PlacedCreature> placed;
    ReplayFrame replay;
    if (!prepare(state, scope, placed, replay))
        return;
    embr::test::RecordingPainter painter;
    painter.setRecording(false);

    FloorRatio ratio("over_plain_quads_and_texts");
    for (auto _ : state)
        ratio.run([&] { drawFrame(placed); }, [&] { replay.draw(); });
    ratio.report(state, double(kCreatures));
    state.counters["creatures"] = double(kCreatures);
    state.counters["quads_per_frame"] = double(replay.quads.size());
}
BENCHMARK(BM_CreatureDrawOf100WithNamesAndBars)->Unit(benchmark::kMicrosecond);

// The same frame on the real painter, each run finished on the GPU (Mesa's software rasteriser
// under Xvfb): milliseconds per frame, ours and the replay's.
void BM_CreatureFrameOnMesa(benchmark::State& state)
{
    CreatureScope scope;
    std::vector<PlacedCreature> placed;
    ReplayFrame replay;
    if (!prepare(state, scope, placed, replay))
        return;
    FloorRatio ratio("over_plain_quads_and_texts", FloorRatio::Timing::Wall);
    double oursMs = 0;
    int frames = 0;
    for (auto _ : state) {
        ratio.run(
            [&] {
                const auto start = std::chrono::steady_clock::now();
                embr::bench::inFrame([&] { drawFrame(placed); });
                glFinish();
                oursMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                ++frames;
            },
            [&] {
                embr::bench::inFrame([&] { replay.draw(); });
                glFinish();
            });
    }
    ratio.report(state, double(kCreatures));
    state.counters["draw_calls_per_frame"] = double(embr::bench::drawCallsOf([&] { drawFrame(placed); }));
    state.counters["floor_draw_calls_per_frame"] = double(embr::bench::drawCallsOf([&] { replay.draw(); }));
    if (frames > 0)
        state.counters["frame_ms"] = oursMs / frames;
}
BENCHMARK(BM_CreatureFrameOnMesa)->Unit(benchmark::kMillisecond);

} // namespace
