// 100 creatures walking step after step for 10 s of a settable clock through the real dispatcher,
// on a row of grounds of g_map (each step 400 ms, updated every 12 ms, moving between the
// squares' walking lists), beside 100 chains of empty events scheduled at the same delay over
// the same 10 s: the cost of the walk beyond the dispatcher's own.
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "support/DispatcherScope.h"
#include "support/ManualClock.h"
#include "support/ThingDataWriter.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

using embr::test::ThingDataWriter;

namespace {

constexpr int kCreatures = 100;
constexpr int kMillis = 10000;
constexpr uint16_t kGround = 100;
constexpr uint16_t kOutfit = 1;
// With the coefficients (0, 10, 250) a step over a ground of 100 lasts 400 ms: 32 updates 12 ms apart.
constexpr int kStepInterval = 250;
constexpr int kUpdateDelay = 400 / 32;
const Position kRowStart(1000, 1000, 7);

// Walks to and fro between two squares of its own row, the next step as soon as one ends.
class Walker : public Creature {
public:
    explicit Walker(int row)
        : m_home(kRowStart.x, kRowStart.y + row, kRowStart.z)
    {
        Outfit outfit;
        outfit.setId(kOutfit);
        setOutfit(outfit);
        setSpeedFormula(0, 10, kStepInterval);
        setSpeed(100);
        setPosition(m_home);
    }

    void stepOn()
    {
        const Position from = getPosition();
        const Position to = from == m_home ? Position(m_home.x + 1, m_home.y, m_home.z) : m_home;
        setPosition(to);
        walk(from, to);
    }

    int64_t updates = 0;
    bool stepEnded = false;

protected:
    void updateWalkOffset(int pixels) override
    {
        ++updates;
        Creature::updateWalkOffset(pixels);
    }
    void terminateWalk() override
    {
        Creature::terminateWalk();
        stepEnded = true;
    }

private:
    Position m_home;
};
using WalkerPtr = stdext::shared_object_ptr<Walker>;

class WalkScope {
public:
    WalkScope()
    {
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_lua.exposeClass<Creature, Thing>();
        g_lua.exposeClass<Walker, Creature>();
        g_map.clean();
        Creature::setMapAccess(&g_map);
    }
    ~WalkScope()
    {
        g_dispatcher.reset();
        g_map.clean();
    }

    bool build()
    {
        ThingDataWriter writer;
        writer.setCounts(kGround, kOutfit, 0, 0);
        ThingDataWriter::Record ground;
        ground.attributes = { ThingDataWriter::withU16(Kzn::ThingAttrGround, 100) };
        writer.addRecord(ground);
        writer.addRecord({});
        embr::test::writeEnciphered("/things.edpx", writer.bytes());
        if (!g_things.loadDat("/things"))
            return false;
        for (int row = 0; row < kCreatures; ++row)
            for (int x = 0; x < 2; ++x)
                g_map.createTile(Position(kRowStart.x + x, kRowStart.y + row, kRowStart.z))->addThing(Item::create(kGround), -1);
        return true;
    }

    // Each millisecond of the run: the clock moves on and the dispatcher runs what is due.
    template <class EachMillisecond> void runClock(EachMillisecond&& each)
    {
        for (int ms = 0; ms < kMillis; ++ms) {
            m_clock.advance(1);
            g_dispatcher.poll();
            each();
        }
    }

private:
    embr::bench::ClientBenchScope m_scope { 860 };
    embr::test::DispatcherScope m_dispatcher;
    embr::test::ManualClock m_clock;
};

void BM_WalkingCreatures(benchmark::State& state)
{
    WalkScope scope;
    if (!scope.build()) {
        state.SkipWithError("the generated thing types did not load");
        return;
    }
    std::vector<WalkerPtr> walkers;
    for (int row = 0; row < kCreatures; ++row)
        walkers.emplace_back(new Walker(row));

    int64_t walkUpdates = 0;
    int64_t emptyEvents = 0;
    auto walking = [&] {
        for (const WalkerPtr& walker : walkers) {
            walker->updates = 0;
            walker->stepOn();
        }
        scope.runClock([&] {
            for (const WalkerPtr& walker : walkers) {
                if (walker->stepEnded) {
                    walker->stepEnded = false;
                    walker->stepOn();
                }
            }
        });
        walkUpdates = 0;
        for (const WalkerPtr& walker : walkers) {
            walkUpdates += walker->updates;
            walker->stopWalk();
            walker->stepEnded = false;
        }
        g_dispatcher.reset();
    };
    auto emptyChains = [&] {
        emptyEvents = 0;
        std::function<void()> chain = [&] {
            ++emptyEvents;
            g_dispatcher.scheduleEvent(chain, kUpdateDelay);
        };
        for (int i = 0; i < kCreatures; ++i)
            chain();
        scope.runClock([] {});
        g_dispatcher.reset();
    };

    FloorRatio ratio("over_empty_events");
    for (auto _ : state)
        ratio.run(walking, emptyChains);
    ratio.report(state, double(kCreatures) * kMillis / 1000.0);
    state.counters["walk_updates"] = double(walkUpdates);
    state.counters["empty_events"] = double(emptyEvents);
}
BENCHMARK(BM_WalkingCreatures)->Unit(benchmark::kMillisecond);

} // namespace
