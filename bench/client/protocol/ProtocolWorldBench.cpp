// The world messages of the game protocol, each beside its floor:
// - a combat burst: 500 magic effects (every fifth a timed series), 300 rising texts and 200
//   missiles in one message, parsed into g_map with their scheduled parts run on a settable
//   clock, beside reading the same bytes with InputMessage's typed reads alone;
// - 100 creature state and appearance updates in one message for creatures on g_map, beside
//   reading the same bytes alone.
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/net/InputMessage.h"

#include "client/objects/Monster.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/ClientBenchSupport.h"
#include "client/ProtocolBenchWorld.h"

#include "common/FloorRatio.h"
#include "support/DispatcherScope.h"
#include "support/FakeServerSession.h"
#include "support/ManualClock.h"
#include "support/ServerMessageBuilder.h"
#include "support/ThingDataWriter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using embr::test::ServerMessageBuilder;
using embr::test::ThingDataWriter;

namespace {

// Times the parsing of two large world messages, a combat burst and a run of creature updates,
// against bare typed reads of the same bytes. WorldScope opens the world around kCentre and owns
// the protocol and the clock. A benchmark calls load() first, places creatures if its message
// names them, and then hands parseBesideReads the bytes, a step to run after each parse and the
// matching reader. combatBurst() pairs with readBurst() and creatureUpdates() with readUpdates(),
// and each pair must agree on the fields of every opcode.
const Position kCentre(1000, 1000, 7);
// The generated thing data holds this many effects and missiles, and the ids in the burst stay
// within them: effects use ids from 2 to 150 and 209, missiles 1 to 19.
constexpr uint16_t kEffects = 300;
constexpr uint16_t kMissiles = 20;
constexpr uint32_t kFirstCreature = 0x40000000;
constexpr int kCreatures = 20;

class WorldScope {
public:
    WorldScope()
    {
        embr::bench::openProtocolWorld(kCentre);
        g_lua.exposeClass<Monster, Creature>();
        protocol = ProtocolGame::create();
    }
    // The protocol is dropped here because the member itself would outlive m_scope. The dispatcher
    // and the map are globals, so they are put back for the next benchmark.
    ~WorldScope()
    {
        protocol->releaseLuaFieldsTable();
        protocol = nullptr;
        g_dispatcher.reset();
        g_map.clean();
        g_map.setCentralPosition(Position());
    }

    bool load()
    {
        ThingDataWriter writer;
        // Item ids begin at 100 and the count names the last one, so 100 means a single item. With
        // one outfit, 300 effects and 20 missiles that makes 322 records, written below in that
        // order.
        writer.setCounts(100, 1, kEffects, kMissiles);
        writer.addRecord({});
        writer.addRecord({});
        for (uint16_t id = 0; id < kEffects + kMissiles; ++id)
            writer.addRecord({});
        embr::test::writeEnciphered("/things.edpx", writer.bytes());
        return g_things.loadDat("/things");
    }

    // Runs every scheduled part and expiry that is due within the next second.
    void runScheduled()
    {
        // Ten steps of 100 ms rather than one jump, so that an event scheduled by another one can
        // still run in a later step of the same call.
        for (int step = 0; step < 10; ++step) {
            clock.advance(100);
            g_dispatcher.poll();
        }
    }

    ProtocolGamePtr protocol;
    embr::test::ManualClock clock;

private:
    embr::bench::BasicClientBenchScope<embr::test::FakeServerSession> m_scope { 860 };
    embr::bench::ClientLooksScope m_looks;
    embr::test::DispatcherScope m_dispatcher;
};

InputMessagePtr messageOf(const std::string& bytes)
{
    InputMessagePtr msg = InputMessage::create();
    msg->setBuffer(bytes);
    return msg;
}

// The message parsed by the protocol, and whatever follows the parse, beside the typed reads of
// the same bytes.
template <class AfterParse, class Read>
void parseBesideReads(
    benchmark::State& state, WorldScope& scope, const std::string& message, double items, AfterParse&& afterParse, Read&& read)
{
    const InputMessagePtr ours = messageOf(message);
    const InputMessagePtr floor = messageOf(message);
    FloorRatio ratio("over_typed_reads");
    for (auto _ : state) {
        ratio.run(
            [&] {
                ours->setBuffer(message);
                scope.protocol->parseMessage(ours);
                // Part of the timed work, so what the parse scheduled is counted with it and does
                // not pile up from one pass to the next.
                afterParse();
            },
            [&] {
                floor->setBuffer(message);
                read(floor);
            });
    }
    ratio.report(state, items);
    state.counters["bytes"] = double(message.size());
    state.counters["unread_after"] = ours->getUnreadSize();
}

// Spreads i row by row over 17 x 13 squares about the centre and starts over after 221. For i = 20
// that is x = 1000 - 8 + 3 = 995 and y = 1000 - 6 + 1 = 995.
Position around(int i) { return Position(kCentre.x - 8 + i % 17, kCentre.y - 6 + i / 17 % 13, kCentre.z); }

std::string combatBurst()
{
    ServerMessageBuilder b;
    // 500 effects on 221 squares put two or three on each. A hundred of them have id 209; the
    // others take 1 + i % 150, so i = 151 gives 2.
    for (int i = 0; i < 500; ++i) {
        const Position pos = around(i);
        // Every fifth effect is the series of three parts with a companion.
        const uint16_t id = i % 5 == 0 ? 209 : static_cast<uint16_t>(1 + i % 150);
        b.opcode(131).position(pos.x, pos.y, pos.z).u16(id).string("#ff8000").u8(255).u16(0).u16(0).u8(0).u32(0);
        b.u8(0).u8(0).u8(0).u8(0).u16(0).u8(0);
    }
    for (int i = 0; i < 300; ++i) {
        const Position pos = around(i * 7);
        b.opcode(132).position(pos.x, pos.y, pos.z).u8(180).string(std::to_string(i)).u32(0);
    }
    for (int i = 0; i < 200; ++i) {
        const Position from = around(i);
        // The target moves three squares on for each one of the start: i = 10 flies from (1002,
        // 994) to around(35), which is (993, 996).
        const Position to = around(i * 3 + 5);
        b.opcode(133).position(from.x, from.y, from.z).position(to.x, to.y, to.z).u8(static_cast<uint8_t>(1 + i % 19)).u16(300);
    }
    return b.bytes();
}

// The typed reads of the burst's fields, without the map.
void readBurst(const InputMessagePtr& msg)
{
    uint64_t sum = 0;
    auto position = [&] { sum += msg->getU16() + msg->getU16() + msg->getU8(); };
    while (!msg->eof()) {
        const uint8_t opcode = msg->getU8();
        // All three kinds begin with a position, so it is read before the opcode is looked at; a
        // missile then reads its target as a second one.
        position();
        if (opcode == 131) {
            sum += msg->getU16();
            sum += msg->getString().size();
            sum += msg->getU8() + msg->getU16() + msg->getU16() + msg->getU8() + msg->getU32();
            sum += msg->getU8() + msg->getU8() + msg->getU8() + msg->getU8() + msg->getU16() + msg->getU8();
        } else if (opcode == 132) {
            sum += msg->getU8();
            sum += msg->getString().size();
            sum += msg->getU32();
        } else {
            position();
            sum += msg->getU8() + msg->getU16();
        }
    }
    benchmark::DoNotOptimize(sum);
}

void BM_ParseCombatBurst(benchmark::State& state)
{
    WorldScope scope;
    if (!scope.load()) {
        state.SkipWithError("the generated thing data did not load");
        return;
    }
    parseBesideReads(
        state, scope, combatBurst(), 1000.0, [&] { scope.runScheduled(); }, readBurst);
}
BENCHMARK(BM_ParseCombatBurst)->Unit(benchmark::kMillisecond);

// Ten kinds of update over 20 creatures, ten of each kind.
std::string creatureUpdates()
{
    ServerMessageBuilder b;
    for (int i = 0; i < 100; ++i) {
        // 20 is a multiple of the ten kinds, so a creature gets the same kind every time: creature
        // 3 is named at i = 3, 23, 43, 63 and 83, all of them case 3.
        const uint32_t id = kFirstCreature + static_cast<uint32_t>(i % kCreatures);
        const auto value = static_cast<uint8_t>(i);
        switch (i % 10) {
        case 0:
            b.opcode(141).u32(id).u8(value).u8(215);
            break;
        case 1:
            b.opcode(143).u32(id).u16(static_cast<uint16_t>(200 + i));
            break;
        case 2:
            b.opcode(144).u32(id).u8(value % 6);
            break;
        case 3:
            // i ends in 3 here, so this sends 3 each time. In the same way the % 2 values of cases
            // 4, 6 and 8 come to 0.
            b.opcode(145).u32(id).u8(value % 10);
            break;
        case 4:
            b.opcode(146).u32(id).u8(value % 2);
            break;
        case 5:
            b.opcode(155).u32(id).u32(value);
            break;
        case 6:
            b.opcode(82).u32(id).u8(value % 5).u8(value % 2);
            break;
        case 7:
            b.opcode(83).u32(id).u8(1).u8(value).u8(value % 3).u16(2).u16(65534);
            break;
        case 8:
            b.opcode(74).u32(id).u8(value % 2);
            break;
        default:
            b.opcode(67).u32(id).u8(value).u8(1).u8(2);
            break;
        }
    }
    return b.bytes();
}

// The typed reads of the updates' fields, without the creatures.
void readUpdates(const InputMessagePtr& msg)
{
    uint64_t sum = 0;
    while (!msg->eof()) {
        const uint8_t opcode = msg->getU8();
        sum += msg->getU32();
        switch (opcode) {
        case 141:
        case 82:
            sum += msg->getU8() + msg->getU8();
            break;
        case 143:
            sum += msg->getU16();
            break;
        case 155:
            sum += msg->getU32();
            break;
        case 83:
            sum += msg->getU8() + msg->getU8() + msg->getU8() + msg->getU16() + msg->getU16();
            break;
        case 67:
            sum += msg->getU8() + msg->getU8() + msg->getU8();
            break;
        // 144, 145, 146 and 74 carry a single u8 after the id. A kind with other fields needs its
        // own case, or the next opcode would be taken from the wrong byte.
        default:
            sum += msg->getU8();
            break;
        }
    }
    benchmark::DoNotOptimize(sum);
}

void BM_ParseCreatureUpdates(benchmark::State& state)
{
    WorldScope scope;
    if (!scope.load()) {
        state.SkipWithError("the generated thing data did not load");
        return;
    }
    // Declared after scope, so these handles are gone before the scope's destructor cleans the
    // map.
    std::vector<CreaturePtr> creatures;
    for (int i = 0; i < kCreatures; ++i) {
        CreaturePtr creature(new Monster);
        creature->setId(kFirstCreature + static_cast<uint32_t>(i));
        Outfit outfit;
        outfit.setId(1);
        creature->setOutfit(outfit);
        g_map.addCreature(creature);
        g_map.addThing(creature, around(i), -1);
        creatures.push_back(creature);
    }
    parseBesideReads(
        state, scope, creatureUpdates(), 100.0, [] {}, readUpdates);
}
BENCHMARK(BM_ParseCreatureUpdates)->Unit(benchmark::kMicrosecond);

} // namespace
