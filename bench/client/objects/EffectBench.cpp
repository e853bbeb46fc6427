// Map::addThing of a rising text while 300 rising texts and 500 effects are live on the map, each
// call followed by the text's removal, beside the list work that stacking needs done by hand:
// finding the last text of the square among the 300, appending, and erasing the text again.
#include "client/objects/Effect.h"

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/AnimatedText.h"
#include "client/map/Map.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "support/LogCapture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kLiveTexts = 300;
constexpr int kLiveEffects = 500;
// The removals the added texts schedule pile up in the dispatcher; they are dropped this often.
constexpr int kRunsPerDispatcherReset = 1000;
const Position kCentre(1000, 1000, 7);

// Where the n-th live thing stands: 25 x 20 squares around the centre.
Position squareOf(int n) { return Position(kCentre.x - 12 + n % 25, kCentre.y - 10 + (n / 25) % 20, 7); }

void BM_AddTextAmongLiveTextsAndEffects(benchmark::State& state)
{
    embr::bench::ClientBenchScope scope(860);
    g_lua.exposeClass<Thing, LuaObject>();
    g_lua.exposeClass<Effect, Thing>();
    g_lua.exposeClass<AnimatedText, Thing>();
    g_map.clean();
    g_map.setCentralPosition(kCentre);

    std::vector<AnimatedTextPtr> texts;
    AnimatedTextPtr added;
    {
        // The texts ask for a font the benchmark does not load; the log lines say so.
        embr::test::LogCapture quiet;
        for (int i = 0; i < kLiveEffects; ++i) {
            EffectPtr effect(new Effect);
            effect->setLoopAnimation(true);
            g_map.addThing(effect, squareOf(i), -1);
        }
        for (int i = 0; i < kLiveTexts; ++i) {
            AnimatedTextPtr text(new AnimatedText);
            text->setText(std::to_string(i));
            g_map.addThing(text, squareOf(i), -1);
            texts.push_back(text);
        }
        added = AnimatedTextPtr(new AnimatedText);
        added->setText("99");
    }
    // A square that holds a text in the middle of the list.
    const Position target = squareOf(kLiveTexts / 2);

    std::vector<ThingPtr> floorList(texts.begin(), texts.end());
    const ThingPtr floorText = added;
    int runs = 0;
    auto ours = [&] {
        g_map.addThing(added, target, -1);
        g_map.removeThing(added);
    };
    auto floor = [&] {
        const auto last
            = std::find_if(floorList.rbegin(), floorList.rend(), [&target](const ThingPtr& text) { return text->getPosition() == target; });
        benchmark::DoNotOptimize(last);
        floorList.push_back(floorText);
        floorList.erase(std::find(floorList.begin(), floorList.end(), floorText));
    };

    FloorRatio ratio("over_list_work");
    for (auto _ : state) {
        ratio.run(ours, floor);
        if (++runs % kRunsPerDispatcherReset == 0)
            g_dispatcher.reset();
    }
    ratio.report(state, 1.0);
    state.counters["live_texts"] = double(g_map.getAnimatedTexts().size());
    state.counters["live_effects"] = double(kLiveEffects);

    g_dispatcher.reset();
    g_map.clean();
    g_map.setCentralPosition(Position());
}
BENCHMARK(BM_AddTextAmongLiveTextsAndEffects)->Unit(benchmark::kMicrosecond);

} // namespace
