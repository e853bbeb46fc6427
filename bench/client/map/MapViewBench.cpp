// Map views, each beside its floor: one frame of a dense scene on Mesa under $DISPLAY (23 x 19
// squares shown, 8 floors of 3 to 5 things a square, 50 creatures with names and bars, 100
// lights) beside drawing as many textured quads of one atlas into a frame buffer in one pass; the
// game screen (18 x 14 squares, 8 floors of about 3 things a square, 20 walking creatures with
// names and bars) by the wall clock and by the main thread's processor time beside the same; the
// visible tiles gathered again after one square changed beside looking up the same squares; and
// a frame with 500 live effects and 300 rising texts beside the same frame's quads replayed.
// Every frame, ours and the floor's, is drawn between beginRender and endRender as the
// application draws it, and each reports the draw calls it sent.
#include "client/map/MapView.h"

#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/FrameBufferManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"

#include "client/objects/AnimatedText.h"
#include "client/objects/Effect.h"
#include "client/objects/Item.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Monster.h"
#include "client/objects/Player.h"
#include "client/map/Map.h"
#include "client/BenchPictures.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "support/FakeSession.h"
#include "support/LogCapture.h"
#include "support/RecordingPainter.h"
#include "support/SpriteFileWriter.h"
#include "support/ThingDataWriter.h"
#include "support/VfsFixture.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using embr::test::SpriteRun;
using embr::test::ThingDataWriter;

namespace {

const std::vector<std::string> kFonts { "creature-name-font-green", "creature-name-font-yellow", "creature-name-font-orange",
    "creature-name-font-lightred", "creature-name-font-red", "verdana-11px-rounded" };
const Position kCamera(1000, 1000, 7);
const Rect kWidget(0, 0, 736, 608);
constexpr int kCreatures = 50;
constexpr int kLights = 100;
constexpr int kEffects = 500;
constexpr int kTexts = 300;

// Item ids in load order from 100, the outfit and the effect.
enum : uint16_t { Ground = 100, Stone, Leaf, Barrel, Lamp };

ThingDataWriter::Record solid(int sprite, std::vector<ThingDataWriter::Attribute> attributes = {}, int patternX = 1)
{
    ThingDataWriter::Record record;
    ThingDataWriter::Group group;
    group.patternX = uint8_t(patternX);
    group.sprites = std::vector<uint32_t>(size_t(patternX), uint32_t(sprite));
    record.groups = { group };
    record.attributes = std::move(attributes);
    return record;
}

// The thing types, pictures, fonts and the map of one benchmark.
class SceneScope {
public:
    bool load()
    {
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_lua.exposeClass<Creature, Thing>();
        g_lua.exposeClass<Monster, Creature>();
        g_lua.exposeClass<Player, Creature>();
        g_lua.exposeClass<LocalPlayer, Player>();
        g_lua.exposeClass<Effect, Thing>();
        g_lua.exposeClass<AnimatedText, Thing>();
        embr::test::SpriteFileWriter sprites(1, false, 4);
        auto sprite = [&](uint8_t r, uint8_t g, uint8_t b) {
            return sprites.addSprite({ SpriteRun(0, std::vector<SpriteRun::Pixel>(32 * 32, { r, g, b })) });
        };
        // A small thing: an 8 x 8 block in the middle of its square.
        auto small = [&](uint8_t r, uint8_t g, uint8_t b) {
            std::vector<SpriteRun> runs;
            for (int row = 12; row < 20; ++row)
                runs.emplace_back(uint16_t(row == 12 ? 12 * 32 + 12 : 24), std::vector<SpriteRun::Pixel>(8, { r, g, b }));
            return sprites.addSprite(runs);
        };
        ThingDataWriter writer;
        writer.setCounts(Lamp, 1, 1, 0);
        writer.addRecord(solid(sprite(90, 140, 60), { ThingDataWriter::withU16(Kzn::ThingAttrGround, 150) }));
        writer.addRecord(solid(small(120, 120, 120)));
        writer.addRecord(solid(small(30, 160, 30)));
        writer.addRecord(solid(small(140, 90, 40)));
        writer.addRecord(solid(small(255, 240, 160), { ThingDataWriter::withTwoU16(Kzn::ThingAttrLight, 4, 215) }));
        writer.addRecord(solid(sprite(200, 60, 60), {}, 4));
        writer.addRecord(solid(small(60, 120, 255)));
        if (!embr::bench::ClientBenchScope::loadFiles(writer.bytes(), sprites.bytes()))
            return false;
        for (const std::string fill : { "empty", "green", "yellow", "orange", "light_red", "red" }) {
            if (!embr::bench::writeBenchPng("/images/game/hpbar/normal/" + fill, Size(37, 7), 128))
                return false;
        }
        if (!embr::bench::writeBenchPng("/images/game/hpbar/difficulty/difficulty_levels", Size(51, 126), 255))
            return false;
        if (!embr::bench::writeBenchFonts(FONTSHEET, kFonts))
            return false;
        Creature::setMapAccess(&g_map);
        g_map.clean();
        g_map.setCentralPosition(kCamera);
        g_map.setLight(Light { 120, 215 });
        return true;
    }
    ~SceneScope()
    {
        g_map.clean();
        g_map.setCentralPosition(Position());
        embr::test::FakeSession::session().localPlayer = nullptr;
        g_fonts.clearFonts();
        g_textures.clearCache();
    }

private:
    embr::bench::ClientBenchScope m_scope { 860, { Kzn::GameSpritesAlphaChannel } };
};

// The squares of the frame buffer on floor z, as the view looks at them (one square south-east
// per floor above the camera).
std::vector<Position> squaresOf(const MapView& view, int z)
{
    std::vector<Position> squares;
    const int d = kCamera.z - z;
    const Size draw = view.getDrawDimension();
    const Point centre = view.getVirtualCenterOffset();
    for (int iy = 0; iy < draw.height(); ++iy)
        for (int ix = 0; ix < draw.width(); ++ix)
            squares.emplace_back(kCamera.x + ix - centre.x + d, kCamera.y + iy - centre.y + d, uint8_t(z));
    return squares;
}

// The creatures' information is drawn as a local player sees it; the player stands apart.
void placeLocalPlayerApart()
{
    LocalPlayerPtr player(new LocalPlayer);
    player->setId(1);
    player->setLevel(100, 0, 0);
    player->setPosition(Position(kCamera.x + 500, kCamera.y, 7));
    embr::test::FakeSession::session().localPlayer = player;
}

// The i-th creature of a scene: a named monster with a health bar, known to the map, not placed.
CreaturePtr addSceneCreature(int i)
{
    CreaturePtr creature(new Monster);
    creature->setId(uint32_t(100 + i));
    creature->setName("Creature " + std::to_string(i));
    creature->setHealthPercent(uint8_t(1 + (i * 13) % 100));
    Outfit outfit;
    outfit.setId(1);
    creature->setOutfit(outfit);
    g_map.addCreature(creature);
    return creature;
}

// Eight floors full: grounds on the camera's floor, and on the floors above only small things,
// which hide nothing, so all eight stay visible. 3 to 5 things a square; 100 of them lamps; 50
// creatures with names around the camera.
std::vector<Position> buildScene(const MapView& view)
{
    std::vector<Position> all;
    int n = 0;
    for (int z = 0; z <= 7; ++z) {
        for (const Position& pos : squaresOf(view, z)) {
            const int things = 3 + n % 3;
            int placed = 0;
            if (z == 7) {
                g_map.addThing(Item::create(Ground), pos, -1);
                ++placed;
            }
            for (; placed < things; ++placed)
                g_map.addThing(Item::create(uint16_t(Stone + (n + placed) % 3)), pos, -1);
            all.push_back(pos);
            ++n;
        }
    }
    for (int i = 0; i < kLights; ++i)
        g_map.addThing(Item::create(Lamp), Position(kCamera.x - 10 + (i * 7) % 21, kCamera.y - 8 + (i * 3) % 17, 7), -1);
    placeLocalPlayerApart();
    for (int i = 0; i < kCreatures; ++i) {
        const CreaturePtr creature = addSceneCreature(i);
        g_map.addThing(creature, Position(kCamera.x - 10 + i % 10 * 2, kCamera.y - 8 + i / 10 * 3, 7), -1);
    }
    return all;
}

bool graphics() { return embr::bench::initBenchGraphics(Size(1024, 1024)) && g_painter != nullptr; }

// A view on the camera with lights on, on the map's list while the benchmark runs.
struct ViewScope {
    MapViewPtr view { new MapView };
    ViewScope()
    {
        view->setCameraPosition(kCamera);
        view->setDrawLights(true);
        g_map.addMapView(view.get());
    }
    ~ViewScope() { g_map.removeMapView(view.get()); }
};

// The GL context (fonts and pictures need one) and the scene's files; false, with the reason
// given to the benchmark, when either is missing.
bool prepare(benchmark::State& state, SceneScope& scope)
{
    if (!graphics()) {
        state.SkipWithError("no GL context on $DISPLAY");
        return false;
    }
    if (!scope.load()) {
        state.SkipWithError("the generated files or fonts did not load (fontsheet, DejaVu Sans)");
        return false;
    }
    return true;
}

// The floor of a frame: as many textured quads as the view's frame drew, each of a 32 x 32 cell
// of one atlas, into a frame buffer of the view's size in one pass.
struct QuadPass {
    FrameBufferPtr buffer = g_framebuffers.createFrameBuffer();
    TexturePtr atlas;
    std::vector<Rect> dests;
    std::vector<Rect> srcs;

    explicit QuadPass(size_t quads, const Size& bufferSize)
    {
        buffer->resize(bufferSize);
        std::vector<uint8_t> rgba(256 * 256 * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = uint8_t(i / 4 % 256);
            rgba[i + 1] = uint8_t(i / 1024);
            rgba[i + 2] = uint8_t(rgba[i] ^ rgba[i + 1]);
            rgba[i + 3] = 255;
        }
        atlas = TexturePtr(new Texture(ImagePtr(new Image(Size(256, 256), 4, rgba.data()))));
        for (size_t i = 0; i < quads; ++i) {
            dests.emplace_back(int(i % 26) * 32, int(i / 26 % 22) * 32, 32, 32);
            srcs.emplace_back(int(i % 8) * 32, int(i / 8 % 8) * 32, 32, 32);
        }
    }
    void draw()
    {
        buffer->bind();
        for (size_t i = 0; i < dests.size(); ++i)
            g_painter->drawTexturedRect(dests[i], atlas, srcs[i]);
        buffer->release();
    }
};

// The textured quads of one frame of the view, counted through the recording painter.
size_t quadsOfAFrame(MapView& view)
{
    embr::test::RecordingPainter painter;
    view.requestVisibleTilesCacheUpdate();
    view.draw(kWidget);
    size_t quads = 0;
    for (const auto& draw : painter.draws()) {
        if (draw.kind == embr::test::RecordingPainter::Kind::TexturedRect || draw.kind == embr::test::RecordingPainter::Kind::TextureCoords)
            ++quads;
    }
    return quads;
}

// One frame as the application draws it, finished.
template <class Draw> void finishedFrame(Draw&& draw)
{
    embr::bench::inFrame(draw);
    glFinish();
}

void runFrameBench(benchmark::State& state, MapView& view, const char* ratioName)
{
    const size_t quads = quadsOfAFrame(view);
    QuadPass floor(quads, view.getFramebuffer()->getSize());
    // The first frame builds the atlases and the texts' caches; the frames timed reuse them.
    finishedFrame([&] { view.draw(kWidget); });
    FloorRatio ratio(ratioName, FloorRatio::Timing::Wall);
    FloorRatio cpu(std::string(ratioName) + "_cpu");
    double oursMs = 0;
    int frames = 0;
    FloorRatio::Duration oursCpu {}, floorCpu {};
    for (auto _ : state) {
        ratio.run(
            [&] {
                const auto start = std::chrono::steady_clock::now();
                oursCpu = FloorRatio::timed(FloorRatio::Timing::ThreadCpu, [&] { finishedFrame([&] { view.draw(kWidget); }); });
                oursMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                ++frames;
            },
            [&] { floorCpu = FloorRatio::timed(FloorRatio::Timing::ThreadCpu, [&] { finishedFrame([&] { floor.draw(); }); }); });
        cpu.run([&] { return oursCpu; }, [&] { return floorCpu; });
    }
    ratio.report(state, 1.0);
    cpu.report(state, 1.0);
    state.counters["quads_per_frame"] = double(quads);
    state.counters["draw_calls_per_frame"] = double(embr::bench::drawCallsOf([&] { view.draw(kWidget); }));
    state.counters["floor_draw_calls_per_frame"] = double(embr::bench::drawCallsOf([&] { floor.draw(); }));
    state.counters["cached_tiles"] = double(view.getCachedVisibleTiles().size());
    if (frames > 0)
        state.counters["frame_ms"] = oursMs / frames;
}

void BM_MapViewFrameOfADenseScene(benchmark::State& state)
{
    SceneScope scope;
    if (!prepare(state, scope))
        return;
    ViewScope views;
    const MapViewPtr& view = views.view;
    buildScene(*view);
    view->updateVisibleTilesCache(0);
    if (view->getCachedFirstVisibleFloor() != 0 || view->getCachedVisibleTiles().size() < 8u * 572u) {
        state.SkipWithError("the scene does not show its eight floors");
        return;
    }
    runFrameBench(state, *view, "over_one_pass_of_quads");
}
BENCHMARK(BM_MapViewFrameOfADenseScene)->Unit(benchmark::kMillisecond);

constexpr int kWalkers = 20;

// The game screen: 18 x 14 squares shown, eight floors of about three things a square (grounds
// on the camera's floor, small things above), and 20 creatures with names and bars, each half a
// step into a walk.
void BM_MapViewFrameOfTheGameScreen(benchmark::State& state)
{
    SceneScope scope;
    if (!prepare(state, scope))
        return;
    ViewScope views;
    const MapViewPtr& view = views.view;
    // 15 x 11 squares seen; with the draw margin the view draws the classic 18 x 14.
    view->setVisibleDimension(Size(15, 11));
    if (view->getDrawDimension() != Size(18, 14)) {
        state.SkipWithError("the view does not draw 18 x 14 squares");
        return;
    }
    int n = 0;
    for (int z = 0; z <= 7; ++z) {
        for (const Position& pos : squaresOf(*view, z)) {
            int placed = 0;
            if (z == 7) {
                g_map.addThing(Item::create(Ground), pos, -1);
                ++placed;
            }
            for (; placed < 3 - (n % 7 == 0 ? 1 : 0) + (n % 5 == 0 ? 1 : 0); ++placed)
                g_map.addThing(Item::create(uint16_t(Stone + (n + placed) % 3)), pos, -1);
            ++n;
        }
    }
    placeLocalPlayerApart();
    for (int i = 0; i < kWalkers; ++i) {
        const CreaturePtr creature = addSceneCreature(i);
        const Position to(kCamera.x - 8 + i % 5 * 4, kCamera.y - 6 + i / 5 * 3, 7);
        g_map.addThing(creature, to, -1);
        creature->walk(Position(to.x - 1, to.y, to.z), to);
    }
    view->updateVisibleTilesCache(0);
    if (view->getCachedFirstVisibleFloor() != 0) {
        state.SkipWithError("the scene does not show its eight floors");
        return;
    }
    runFrameBench(state, *view, "over_one_pass_of_quads");
    state.counters["walking"] = double(kWalkers);
}
BENCHMARK(BM_MapViewFrameOfTheGameScreen)->Unit(benchmark::kMillisecond);

// One square changes, every view must gather its tiles again: the cost of that beside looking up
// the same squares in the same order.
void BM_VisibleTilesAfterOneTileChange(benchmark::State& state)
{
    SceneScope scope;
    if (!prepare(state, scope))
        return;
    ViewScope views;
    const MapViewPtr& view = views.view;
    std::vector<Position> squares;
    for (int z = 7; z >= 0; --z) {
        const std::vector<Position> floor = squaresOf(*view, z);
        squares.insert(squares.end(), floor.begin(), floor.end());
    }
    buildScene(*view);
    std::vector<Tile*> looked;
    looked.reserve(squares.size());
    FloorRatio ratio("over_plain_lookups");
    for (auto _ : state) {
        ratio.run(
            [&] {
                g_map.notifyTileUpdate(kCamera);
                view->updateVisibleTilesCache(0);
                benchmark::DoNotOptimize(view->getCachedVisibleTiles().data());
            },
            [&] {
                looked.clear();
                for (const Position& pos : squares) {
                    if (const TilePtr& tile = g_map.getTile(pos); tile && !tile->isEmpty())
                        looked.push_back(tile.get());
                }
                benchmark::DoNotOptimize(looked.data());
            });
    }
    ratio.report(state, double(squares.size()));
    state.counters["squares"] = double(squares.size());
    state.counters["cached_tiles"] = double(view->getCachedVisibleTiles().size());
}
BENCHMARK(BM_VisibleTilesAfterOneTileChange)->Unit(benchmark::kMicrosecond);

// 500 effects and 300 rising texts live on the camera's floor of the dense scene.
void BM_MapViewFrameWithEffectsAndTexts(benchmark::State& state)
{
    SceneScope scope;
    if (!prepare(state, scope))
        return;
    ViewScope views;
    const MapViewPtr& view = views.view;
    buildScene(*view);
    for (int i = 0; i < kEffects; ++i) {
        EffectPtr effect(new Effect);
        effect->setId(1);
        effect->setLoopAnimation(true);
        g_map.addThing(effect, Position(kCamera.x - 11 + i % 23, kCamera.y - 9 + (i / 23) % 19, 7), -1);
    }
    for (int i = 0; i < kTexts; ++i) {
        AnimatedTextPtr text(new AnimatedText);
        text->setFont("verdana-11px-rounded");
        text->setText(std::to_string(100 + i));
        text->setColor(180);
        // Longer than the benchmark runs: every text stays up and drawn.
        text->setDuration(1 << 30);
        g_map.addThing(text, Position(kCamera.x - 11 + i % 23, kCamera.y - 9 + (i / 23) % 19, 7), -1);
    }
    runFrameBench(state, *view, "over_one_pass_of_quads");
    state.counters["effects"] = double(kEffects);
    state.counters["texts"] = double(g_map.getAnimatedTexts().size());
}
BENCHMARK(BM_MapViewFrameWithEffectsAndTexts)->Unit(benchmark::kMillisecond);

} // namespace
