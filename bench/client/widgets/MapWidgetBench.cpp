// The map widgets, each beside its floor (Mesa under $DISPLAY): a map widget's frame of a
// 15 x 11 visible area, both panes, beside the map view's draw of the same rectangle alone; the
// widget's tile under each mouse position beside the map's lookup of that position; and the
// minimap widget drawn at zoom -5, 0 and 5 beside one fill of the same rectangle.
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/bindings/ClassBindings.h"

#include "client/objects/Item.h"
#include "client/map/Map.h"
#include "client/map/MinimapBlock.h"
#include "client/widgets/UIMap.h"
#include "client/widgets/UIMinimap.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "support/LogCapture.h"
#include "support/SpriteFileWriter.h"
#include "support/ThingDataWriter.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using embr::test::SpriteRun;
using embr::test::ThingDataWriter;

namespace {

// Times the map widget's frame, its mouse-to-tile lookup and the minimap widget's draw, each in
// FloorRatio rounds against a plainer operation. A WidgetScope comes first in each benchmark: it
// opens the graphics, loads three generated item types, fills g_map and holds the widgets made
// later. Sizes, positions and block colours are set before the timed loop, so the rounds hold only
// drawing or lookups. The scope works on globals such as g_map and g_ui, so its destructor has to
// clear them before another benchmark builds its own scene.
const Position kCamera(1000, 1000, 7);
// 15 x 11 squares of 32 pixels inside a one-pixel frame.
const Rect kMapWidget(0, 0, 15 * 32 + 2, 11 * 32 + 2);

// Stone is 101 and Roof 102. Records carry no id of their own, so loadScene must add them in this
// order.
enum : uint16_t { Ground = 100, Stone, Roof };

// The record's groups are replaced by a single group with this one sprite; an empty attribute
// list, as Stone has, leaves the type without flags.
ThingDataWriter::Record solid(int sprite, std::vector<ThingDataWriter::Attribute> attributes = {})
{
    ThingDataWriter::Record record;
    ThingDataWriter::Group group;
    group.sprites = { uint32_t(sprite) };
    record.groups = { group };
    record.attributes = std::move(attributes);
    return record;
}

// The thing types, the map of grounds with a stone on every third square and a roof floor over
// part of it, g_ui and the widget classes, for one benchmark.
class WidgetScope {
public:
    // False, with the benchmark skipped, when there is no GL context or the files did not load.
    bool load(benchmark::State& state)
    {
        if (!loadScene()) {
            // SkipWithError marks the run but does not leave the function, so callers must test
            // the result and return.
            state.SkipWithError("no GL context on $DISPLAY, or the thing files did not load");
            return false;
        }
        return true;
    }

    bool loadScene()
    {
        if (!embr::bench::initBenchGraphics(Size(1024, 1024)) || !g_painter)
            return false;
        // Base classes are registered before those derived from them: UIWidget before UIMap, Thing
        // before Item.
        registerUIWidgetClass();
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_lua.exposeClass<UIMap, UIWidget>();
        g_lua.exposeClass<UIMinimap, UIWidget>();
        g_ui.init();
        embr::test::SpriteFileWriter sprites(1, false, 3);
        // One run of 32 * 32 = 1,024 equal pixels from offset 0 fills the sprite. The returned id
        // goes into a record, and sprites must be added before sprites.bytes() is taken below.
        auto sprite = [&](uint8_t r, uint8_t g, uint8_t b) {
            return sprites.addSprite({ SpriteRun(0, std::vector<SpriteRun::Pixel>(32 * 32, { r, g, b })) });
        };
        ThingDataWriter writer;
        // The item count is the last id, not the number of records: 102 stands for the three types
        // 100 to 102.
        writer.setCounts(Roof, 0, 0, 0);
        writer.addRecord(solid(sprite(90, 140, 60), { ThingDataWriter::withU16(Kzn::ThingAttrGround, 150) }));
        writer.addRecord(solid(sprite(120, 120, 120)));
        writer.addRecord(solid(sprite(150, 60, 40), { ThingDataWriter::withU16(Kzn::ThingAttrGround, 150) }));
        if (!embr::bench::ClientBenchScope::loadFiles(writer.bytes(), sprites.bytes()))
            return false;
        g_map.clean();
        g_map.setCentralPosition(kCamera);
        // 33 by 25 squares, 825 grounds, reach past the 15 x 11 visible area on all sides. The
        // types must be loaded by now, as the items are created from their ids.
        for (int dy = -12; dy <= 12; ++dy) {
            for (int dx = -16; dx <= 16; ++dx) {
                const Position pos(kCamera.x + dx, kCamera.y + dy, 7);
                g_map.addThing(Item::create(Ground), pos, -1);
                // A negative sum works too: dx -4 and dy 1 give -3, whose remainder is 0.
                if ((dx + dy) % 3 == 0)
                    g_map.addThing(Item::create(Stone), pos, -1);
                // dx 5 to 16 puts 300 roofs on floor 6, shifted one square in x and y, so they
                // start 6 squares right of the camera.
                if (dx > 4)
                    g_map.addThing(Item::create(Roof), Position(pos.x + 1, pos.y + 1, 6), -1);
            }
        }
        return true;
    }

    // Widgets are destroyed while g_ui is still up, and the map is emptied before m_scope goes,
    // since members are destroyed only after this body.
    ~WidgetScope()
    {
        for (const UIWidgetPtr& w : m_made)
            w->destroy();
        m_made.clear();
        g_ui.terminate();
        g_map.clean();
        g_map.setCentralPosition(Position());
    }

    // Returns the pointer in its own type, so a widget can be made and handed over in one
    // expression while m_made holds it for the destructor.
    template <class W> stdext::shared_object_ptr<W> keep(const stdext::shared_object_ptr<W>& w)
    {
        m_made.push_back(w);
        return w;
    }

private:
    // Declared first, so it is constructed before the widget list and destroyed after it.
    embr::bench::ClientBenchScope m_scope { 1000 };
    std::vector<UIWidgetPtr> m_made;
};

// Flushes what the painter holds, then blocks until GL has completed it; without the wait a
// wall-clock round could end before the drawing does.
void finish()
{
    g_painter->flush();
    glFinish();
}

UIMapPtr mapWidget(WidgetScope& scope)
{
    const UIMapPtr map = scope.keep(UIMapPtr(new UIMap));
    map->setVisibleDimension(Size(15, 11));
    map->setKeepAspectRatio(true);
    map->setRect(kMapWidget);
    // Runs the events already due on the dispatcher before the camera is set, and outside the
    // timed rounds.
    g_dispatcher.poll();
    map->setCameraPosition(kCamera);
    return map;
}

void BM_MapWidgetFrameOf15x11BothPanes(benchmark::State& state)
{
    WidgetScope scope;
    if (!scope.load(state))
        return;
    const UIMapPtr map = mapWidget(scope);
    const MapViewPtr& view = map->getMapView();
    const Rect rect = map->getMapRect();
    auto ours = [&] {
        g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
        map->draw(map->getRect(), Fw::BackgroundPane);
        map->draw(map->getRect(), Fw::ForegroundPane);
    };
    // Draws into the map rectangle the widget itself reports, with the same painter colour, so the
    // ratio shows what the widget adds to its view.
    auto floor = [&] {
        g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
        view->draw(rect);
    };
    FloorRatio ratio("over_view_draw", FloorRatio::Timing::Wall);
    for (auto _ : state) {
        ratio.run(
            [&] {
                embr::bench::inFrame(ours);
                finish();
            },
            [&] {
                embr::bench::inFrame(floor);
                finish();
            });
    }
    ratio.report(state, 1.0);
    // Counted in extra draws after the report, so counting does not enter the times.
    state.counters["draw_calls_per_frame"] = double(embr::bench::drawCallsOf(ours));
    state.counters["floor_draw_calls_per_frame"] = double(embr::bench::drawCallsOf(floor));
}
BENCHMARK(BM_MapWidgetFrameOf15x11BothPanes)->Unit(benchmark::kMicrosecond);

void BM_MapWidgetTileUnderEachMousePosition(benchmark::State& state)
{
    WidgetScope scope;
    if (!scope.load(state))
        return;
    const UIMapPtr map = mapWidget(scope);
    // The floors of a drawn frame.
    map->draw(map->getRect(), Fw::BothPanes);
    finish();
    // A fixed seed gives the same sequence of random numbers on each run.
    std::mt19937 random(7);
    const Rect rect = map->getMapRect();
    std::uniform_int_distribution<int> x(rect.left(), rect.right()), y(rect.top(), rect.bottom());
    std::vector<Point> points;
    std::vector<Position> positions;
    for (int i = 0; i < 1000; ++i) {
        points.emplace_back(x(random), y(random));
        // Converted ahead of the clock: the floor pays for the map lookup alone, the widget's side
        // also for turning the point into a position.
        positions.push_back(map->getPosition(points.back()));
    }
    FloorRatio ratio("over_map_lookup");
    for (auto _ : state) {
        ratio.run(
            [&] {
                for (const Point& point : points)
                    benchmark::DoNotOptimize(map->getTile(point));
            },
            [&] {
                for (const Position& pos : positions)
                    benchmark::DoNotOptimize(g_map.getTile(pos));
            });
    }
    ratio.report(state, double(points.size()));
}
BENCHMARK(BM_MapWidgetTileUnderEachMousePosition)->Unit(benchmark::kMicrosecond);

void BM_MinimapWidgetDrawAtZoom(benchmark::State& state)
{
    WidgetScope scope;
    if (!scope.load(state))
        return;
    embr::test::LogCapture quiet;
    const UIMinimapPtr minimap = scope.keep(UIMinimapPtr(new UIMinimap));
    minimap->setRect(Rect(0, 0, 256, 256));
    g_dispatcher.poll();
    minimap->setCameraPosition(Position(kCamera.x, kCamera.y, 6));
    // Squares of changing colours on both floors, 2,048 on a side around the camera: zoom -5
    // shows 8,192 squares on a side, zoom 5 eight.
    Minimap& base = *minimap->getBaseMinimap();
    for (int by = -16; by < 16; ++by) {
        for (int bx = -16; bx < 16; ++bx) {
            // Floor 6 is the camera's own, floor 7 the one after it.
            for (const uint8_t z : { uint8_t(6), uint8_t(7) }) {
                const Position origin(kCamera.x + bx * MinimapBlock::kSize, kCamera.y + by * MinimapBlock::kSize, z);
                MinimapBlock& block = base.getBlock(origin);
                // The colour steps by one per tile and wraps within 0 to 214. In block (0, 0) of
                // floor 7, tile 10 gets 17 and tile 208 gets 0; the block to its right starts at
                // 14.
                for (size_t i = 0; i < MinimapBlock::kTileCount; ++i)
                    block.getTileAt(i).color = uint8_t((i + size_t(bx * 7 + by * 3 + z)) % 215);
                // The colours were written through tile references, so the block is told of the
                // change explicitly.
                block.setMustUpdate();
            }
        }
    }
    // On 256 pixels, 8,192 squares make 32 squares to a pixel at -5, and eight squares make 32
    // pixels to a square at 5.
    const int zoom = int(state.range(0));
    minimap->setMixZoom(-5);
    minimap->setZoom(zoom);
    // The blocks' textures are made on their first draw.
    minimap->draw(minimap->getRect(), Fw::ForegroundPane);
    finish();
    const Rect rect = minimap->getPaddingRect();
    FloorRatio ratio("over_one_fill", FloorRatio::Timing::Wall);
    for (auto _ : state) {
        ratio.run(
            [&] {
                embr::bench::inFrame([&] { minimap->draw(minimap->getRect(), Fw::ForegroundPane); });
                finish();
            },
            [&] {
                // A single opaque rectangle over the widget's padding area, the same at the three
                // zooms.
                embr::bench::inFrame([&] {
                    g_painter->setColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
                    g_painter->drawFilledRect(rect);
                });
                finish();
            });
    }
    ratio.report(state, 1.0);
    state.counters["draw_calls_per_frame"]
        = double(embr::bench::drawCallsOf([&] { minimap->draw(minimap->getRect(), Fw::ForegroundPane); }));
}
BENCHMARK(BM_MinimapWidgetDrawAtZoom)->Arg(-5)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace
