// Item widgets in one frame (Mesa under $DISPLAY): 40 item widgets whose types have running
// cooldowns, each rewriting its text and drawing its wipe per frame, beside the same 40 widgets
// over types without cooldowns.
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PngEncoder.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/bindings/ClassBindings.h"

#include "client/things/ThingType.h"
#include "client/objects/Item.h"
#include "client/widgets/UIItem.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "support/SpriteFileWriter.h"
#include "support/ThingDataWriter.h"
#include "ui/UIBenchFont.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using embr::test::SpriteRun;
using embr::test::ThingDataWriter;

namespace {

// Times a frame of 40 item widgets with running cooldowns against a frame of 40 without, to show
// what the cooldown drawing costs. ItemWidgetScope loads 80 generated item types and a font, then
// builds each set of widgets on its own half of the types. Cooldowns are set on the type, not the
// widget, which is why the sets cannot share ids. load must succeed before widgets is called, and
// the scope must outlive the drawing because its destructor destroys the widgets.
constexpr int kWidgets = 40;
constexpr uint16_t kFirstItem = 100;
// Far enough that no cooldown ends while the benchmark runs.
constexpr int64_t kCooldownMs = 3'600'000;

// Two sets of 40 stackable item types of one sprite each: the first set's types get running
// cooldowns with their wipes, the second's none; g_ui, the widget class and the bench font.
class ItemWidgetScope {
public:
    bool load(benchmark::State& state)
    {
        if (!loadScene()) {
            state.SkipWithError("no GL context on $DISPLAY, or the thing files or the font did not load");
            return false;
        }
        return true;
    }

    // The widgets go first, while the UI manager and the font they use still exist; m_scope
    // follows after this body.
    ~ItemWidgetScope()
    {
        for (const UIWidgetPtr& w : m_made)
            w->destroy();
        m_made.clear();
        g_ui.terminate();
        g_fonts.clearFonts();
    }

    // The widgets of one set, laid out in a row of squares with counts.
    std::vector<UIItemPtr> widgets(bool cooldowns)
    {
        std::vector<UIItemPtr> made;
        // Ids 100 to 139 belong to the cooling set, 140 to 179 to the plain one.
        const uint16_t first = cooldowns ? kFirstItem : uint16_t(kFirstItem + kWidgets);
        for (int i = 0; i < kWidgets; ++i) {
            const UIItemPtr item(new UIItem);
            m_made.push_back(item);
            item->setFont("bench");
            // Ten to a row at 40-pixel steps: widget 23 lies at x 120, y 80, or y 280 in the plain
            // set. The first set ends at y 156, so the two do not overlap.
            item->setRect(Rect((i % 10) * 40, (i / 10) * 40 + (cooldowns ? 0 : 200), 36, 36));
            item->setItemId(first + i);
            // Counts run from 2 to 41, so no widget shows a single item.
            item->setItemCount(i + 2);
            made.push_back(item);
        }
        g_dispatcher.poll();
        if (cooldowns) {
            for (int i = 0; i < kWidgets; ++i) {
                ThingType* type = g_things.getThingType(uint16_t(first + i), Kzn::ThingCategoryItem).get();
                type->setDrawCooldownBg(true);
                type->setCooldownDuration(int(kCooldownMs));
                // End times are a second apart, so the widgets differ in time left: the first has
                // 3,600,000 ms, the last 3,561,000 ms.
                type->setCooldownEndTime(g_clock.timeSinceEpochMs() + kCooldownMs - i * 1000);
            }
        }
        return made;
    }

private:
    bool loadScene()
    {
        if (!embr::bench::initBenchGraphics(Size(1024, 1024)) || !g_painter)
            return false;
        registerUIWidgetClass();
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_lua.exposeClass<UIItem, UIWidget>();
        g_ui.init();
        embr::test::SpriteFileWriter sprites(1, false, 3);
        ThingDataWriter writer;
        // The last id, 100 + 80 - 1 = 179, matching the 80 records added below.
        writer.setCounts(uint16_t(kFirstItem + 2 * kWidgets - 1), 0, 0, 0);
        for (int i = 0; i < 2 * kWidgets; ++i) {
            // Shades run from 40 to 235, within a byte, and repeat after 40 types, so widget i has
            // the same sprite colour in both sets.
            const uint8_t shade = uint8_t(40 + (i % kWidgets) * 5);
            ThingDataWriter::Record record;
            ThingDataWriter::Group group;
            group.sprites = { uint32_t(sprites.addSprite({ SpriteRun(0, std::vector<SpriteRun::Pixel>(32 * 32, { shade, 90, 160 })) })) };
            record.groups = { group };
            record.attributes = { ThingDataWriter::flag(Kzn::ThingAttrStackable) };
            writer.addRecord(record);
        }
        if (!embr::bench::ClientBenchScope::loadFiles(writer.bytes(), sprites.bytes()))
            return false;
        // Four bytes per pixel, all 255: an opaque white sheet, so glyphs are solid blocks.
        const std::vector<uint8_t> sheet(static_cast<size_t>(kBenchFontSheet.width() * kBenchFontSheet.height() * 4), 255);
        std::ostringstream png;
        savePng(png, kBenchFontSheet.width(), kBenchFontSheet.height(), sheet.data());
        // Sheet and description must both be written before importFont reads them; its result
        // decides whether the scene counts as loaded.
        embr::test::writeEnciphered("/fonts/bench.efx", png.str());
        embr::test::writeEnciphered("/fonts/bench.ezx", kBenchFontDescription);
        return g_fonts.importFont("/fonts/bench");
    }

    // Constructed before the widget list and destroyed after it.
    embr::bench::ClientBenchScope m_scope { 1000 };
    std::vector<UIWidgetPtr> m_made;
};

// The set is drawn in one frame, and glFinish then waits for GL, so wall-clock timing includes the
// rendering.
void drawFrame(const std::vector<UIItemPtr>& widgets)
{
    embr::bench::inFrame([&] {
        g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
        for (const UIItemPtr& item : widgets)
            item->draw(item->getRect(), Fw::ForegroundPane);
    });
    glFinish();
}

void BM_ItemWidgetsWithRunningCooldowns(benchmark::State& state)
{
    ItemWidgetScope scope;
    if (!scope.load(state))
        return;
    // Both sets are built before the loop and stay alive together; each round draws them in
    // separate frames.
    const std::vector<UIItemPtr> cooling = scope.widgets(true);
    const std::vector<UIItemPtr> plain = scope.widgets(false);
    FloorRatio ratio("over_no_cooldowns", FloorRatio::Timing::Wall);
    for (auto _ : state)
        ratio.run([&] { drawFrame(cooling); }, [&] { drawFrame(plain); });
    ratio.report(state, double(kWidgets));
    state.counters["widgets"] = double(kWidgets);
    // One more frame, outside the clock, gives the draw calls as the difference of the painter's
    // running counter.
    const uint64_t before = g_painter->getDrawCalls();
    drawFrame(cooling);
    state.counters["draw_calls_per_frame"] = double(g_painter->getDrawCalls() - before);
    // 1 or 0, read from the first cooling widget after that frame: a 0 would mean its cooldown
    // text was not showing.
    state.counters["texts_shown"] = double(cooling.front()->isCooldownTextShown());
}
BENCHMARK(BM_ItemWidgetsWithRunningCooldowns)->Unit(benchmark::kMicrosecond);

} // namespace
