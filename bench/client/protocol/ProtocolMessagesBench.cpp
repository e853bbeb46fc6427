// Whole server messages through ProtocolGame::parseMessage, each beside a plain little-endian
// reader over a raw pointer that walks the same fields and counts what it met:
// - a map description (18 x 14 squares on 8 floors, three items each, 21 NPCs among them);
// - 210 creature moves of 21 creatures a square east and back, with the steps they start run
//   on a settable clock;
// - 200 talk messages said on squares;
// - 100 statistics blocks whose values change every time;
// - a mix of the three with creature health updates and world light, as a game sends them.
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/net/InputMessage.h"

#include "client/objects/LocalPlayer.h"
#include "client/objects/Npc.h"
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

#include <cstring>
#include <string>
#include <vector>

using embr::test::ServerMessageBuilder;
using embr::test::ThingDataWriter;

namespace {

constexpr uint16_t kGround = 100;
constexpr uint16_t kBorder = 101;
constexpr uint16_t kCommon = 102;
constexpr uint16_t kOutfits = 130;
constexpr uint32_t kFirstCreature = 0x40000000;
constexpr int kCreatures = 21;
constexpr uint8_t kSayMode = 1;
constexpr auto kBaseSkills = static_cast<Kzn::GameFeature>(9);
constexpr auto kSkillsU16 = static_cast<Kzn::GameFeature>(29);
const Position kCentre(1000, 1000, 7);

// The reads of the floor: little-endian fields straight off the bytes, nothing checked that
// the message itself does not bound.
class PlainReader {
public:
    explicit PlainReader(const std::string& bytes)
        : m_at(reinterpret_cast<const uint8_t*>(bytes.data()))
        , m_end(m_at + bytes.size())
    {
    }
    bool eof() const { return m_at >= m_end; }
    uint8_t u8() { return *m_at++; }
    uint16_t u16() { return read<uint16_t>(); }
    uint32_t u32() { return read<uint32_t>(); }
    uint64_t u64() { return read<uint64_t>(); }
    uint16_t peekU16() const
    {
        uint16_t value;
        std::memcpy(&value, m_at, sizeof value);
        return value;
    }
    size_t string()
    {
        const uint16_t length = u16();
        m_at += length;
        return length;
    }
    void skip(size_t bytes) { m_at += bytes; }

private:
    template <class T> T read()
    {
        T value;
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }

    const uint8_t* m_at;
    const uint8_t* m_end;
};

class MessagesScope {
public:
    MessagesScope()
    {
        embr::bench::openProtocolWorld(kCentre);
        g_lua.exposeClass<Npc, Creature>();
        g_lua.exposeClass<Player, Creature>();
        g_lua.exposeClass<LocalPlayer, Player>();
        player = LocalPlayerPtr(new LocalPlayer);
        player->setId(1);
        protocol = ProtocolGame::create();
        // The game hands talk on to its scripts without writing it down, as the fake does for tests.
        embr::test::FakeServerSession::talk().keepCalls = false;
        protocol->setLocalPlayer(player);
    }
    ~MessagesScope()
    {
        embr::test::FakeServerSession::talk().keepCalls = true;
        protocol->releaseLuaFieldsTable();
        protocol = nullptr;
        player->releaseLuaFieldsTable();
        player = nullptr;
        g_dispatcher.reset();
        g_map.clean();
        g_map.setCentralPosition(Position());
    }

    bool load()
    {
        ThingDataWriter writer;
        writer.setCounts(kCommon, kOutfits, 0, 0);
        for (const auto& attributes : std::vector<std::vector<ThingDataWriter::Attribute>> {
                 { ThingDataWriter::withU16(Kzn::ThingAttrGround, 150) }, { ThingDataWriter::flag(Kzn::ThingAttrGroundBorder) }, {} }) {
            ThingDataWriter::Record record;
            record.attributes = attributes;
            writer.addRecord(record);
        }
        for (uint16_t outfit = 0; outfit < kOutfits; ++outfit)
            writer.addRecord({});
        embr::test::writeEnciphered("/things.edpx", writer.bytes());
        return g_things.loadDat("/things");
    }

    // NPCs on the centre's floor, one every few squares of a row.
    void placeCreatures()
    {
        for (int i = 0; i < kCreatures; ++i) {
            CreaturePtr creature(new Npc);
            creature->setId(kFirstCreature + static_cast<uint32_t>(i));
            creature->setName("npc");
            Outfit outfit;
            outfit.setId(128);
            creature->setOutfit(outfit);
            g_map.addCreature(creature);
            g_map.addThing(creature, home(i), -1);
        }
    }
    static Position home(int i) { return Position(kCentre.x - 7 + i % 7 * 2, kCentre.y - 5 + i / 7 * 4, kCentre.z); }

    // Runs every step and expiry due within the next second.
    void runScheduled()
    {
        for (int step = 0; step < 10; ++step) {
            clock.advance(100);
            g_dispatcher.poll();
        }
    }

    ProtocolGamePtr protocol;
    LocalPlayerPtr player;
    embr::test::ManualClock clock;

private:
    embr::bench::BasicClientBenchScope<embr::test::FakeServerSession> m_scope { 860, { kBaseSkills, kSkillsU16 } };
    embr::bench::ClientLooksScope m_looks;
    embr::test::DispatcherScope m_dispatcher;
};

InputMessagePtr messageOf(const std::string& bytes)
{
    InputMessagePtr msg = InputMessage::create();
    msg->setBuffer(bytes);
    return msg;
}

// What the plain reader met, so that its work cannot be left out.
struct Counts {
    uint64_t tiles = 0;
    uint64_t items = 0;
    uint64_t creatures = 0;
    uint64_t messages = 0;
    uint64_t sum = 0;
};

// The message through the protocol, and what follows it, beside the plain reader over its bytes.
template <class AfterParse, class Read>
void parseBesidePlainReader(
    benchmark::State& state, MessagesScope& scope, const std::string& message, double messages, AfterParse&& afterParse, Read&& read)
{
    const InputMessagePtr ours = messageOf(message);
    Counts counts;
    FloorRatio ratio("over_plain_reader");
    for (auto _ : state) {
        ratio.run(
            [&] {
                ours->setBuffer(message);
                scope.protocol->parseMessage(ours);
                afterParse();
            },
            [&] {
                PlainReader reader(message);
                counts = Counts {};
                read(reader, counts);
                benchmark::DoNotOptimize(counts);
            });
    }
    ratio.report(state, messages);
    state.counters["bytes"] = double(message.size());
    state.counters["unread_after"] = ours->getUnreadSize();
    if (counts.tiles != 0) {
        state.counters["tiles"] = double(counts.tiles);
        state.counters["items"] = double(counts.items);
        state.counters["creatures"] = double(counts.creatures);
    }
}

ServerMessageBuilder::Creature npcRecord(int i)
{
    ServerMessageBuilder::Creature c;
    c.marker = 97;
    c.id = kFirstCreature + static_cast<uint32_t>(i);
    c.type = 2;
    c.name = "npc";
    c.outfit.lookType = 128;
    return c;
}

// Three virtual items per square; the first squares of the centre floor hold an NPC each on top.
std::string describedArea(int x, int y, int z, int width, int height)
{
    const auto order = ServerMessageBuilder::mapDescriptionOrder(x, y, z, width, height);
    std::string items;
    for (uint16_t id : { kGround, kBorder, kCommon }) {
        ServerMessageBuilder::Item item;
        item.id = id;
        item.isVirtual = true;
        items += ServerMessageBuilder::itemBytes(item);
    }
    std::vector<std::string> tiles(order.size(), items);
    int placed = 0;
    for (size_t i = 0; i < order.size() && placed < kCreatures; ++i) {
        if (order[i][2] == kCentre.z && order[i][0] % 3 == 0) {
            tiles[i] += ServerMessageBuilder::creatureBytes(npcRecord(placed), {});
            ++placed;
        }
    }
    return ServerMessageBuilder().tiles(tiles).bytes();
}

// The creature record the description carries (marker 97, an NPC, no optional block).
void readCreature(PlainReader& r, Counts& counts)
{
    r.u16();
    counts.sum += r.u32() + r.u32() + r.u8();
    counts.sum += r.string();
    counts.sum += r.u8() + r.u8() + r.u32() + r.u8();
    const uint8_t lookType = r.u8();
    if (lookType != 0)
        r.skip(4);
    else
        r.u16();
    counts.sum += r.u8() + r.u8() + r.u16();
    counts.sum += r.u8() + r.u8();
    ++counts.creatures;
}

// Squares until the description's squares are all met: each a run of things ended by 0xFF00 |
// the count of empty squares after it.
void readArea(PlainReader& r, Counts& counts, uint64_t squares)
{
    while (counts.tiles < squares && !r.eof()) {
        const uint16_t head = r.peekU16();
        if (head >= 0xFF00) {
            r.u16();
            counts.tiles += 1 + (head & 0xFF);
        } else if (head == 97) {
            readCreature(r, counts);
        } else {
            counts.sum += r.u16() + r.u8();
            ++counts.items;
        }
    }
}

void BM_MapDescriptionMessage(benchmark::State& state)
{
    MessagesScope scope;
    if (!scope.load()) {
        state.SkipWithError("the generated thing data did not load");
        return;
    }
    // The classic view of 18 x 14 squares: 2,016 on the eight floors.
    g_map.setAwareRange(AwareRange { 6, 9, 7, 8 });
    const AwareRange range = g_map.getAwareRange();
    const uint64_t squares = uint64_t(range.horizontal()) * range.vertical() * 8;
    const std::string body = describedArea(kCentre.x - range.left, kCentre.y - range.top, kCentre.z, range.horizontal(), range.vertical());
    const std::string message = ServerMessageBuilder().opcode(100).position(kCentre.x, kCentre.y, kCentre.z).u8(1).raw(body).bytes();
    parseBesidePlainReader(
        state, scope, message, 1.0, [] {},
        [&](PlainReader& r, Counts& counts) {
            r.u8();
            counts.sum += r.u16() + r.u16() + r.u8() + r.u8();
            readArea(r, counts, squares);
        });
    state.counters["squares"] = double(squares);
}
BENCHMARK(BM_MapDescriptionMessage)->Unit(benchmark::kMillisecond);

// 109: the creature by id (0xFFFF, u32), the square it goes to, u8 kind.
std::string creatureMoves()
{
    ServerMessageBuilder b;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < kCreatures; ++i) {
            const Position home = MessagesScope::home(i);
            b.opcode(109).mappedCreature(kFirstCreature + static_cast<uint32_t>(i)).position(home.x + 1, home.y, home.z).u8(0);
            b.opcode(109).mappedCreature(kFirstCreature + static_cast<uint32_t>(i)).position(home.x, home.y, home.z).u8(0);
        }
    }
    return b.bytes();
}

void readMove(PlainReader& r, Counts& counts)
{
    counts.sum += r.u16() + r.u32();
    counts.sum += r.u16() + r.u16() + r.u8() + r.u8();
}

void BM_CreatureMovesMessage(benchmark::State& state)
{
    MessagesScope scope;
    if (!scope.load()) {
        state.SkipWithError("the generated thing data did not load");
        return;
    }
    scope.placeCreatures();
    parseBesidePlainReader(
        state, scope, creatureMoves(), 10.0 * kCreatures, [&] { scope.runScheduled(); },
        [](PlainReader& r, Counts& counts) {
            while (!r.eof()) {
                r.u8();
                readMove(r, counts);
                ++counts.messages;
            }
        });
}
BENCHMARK(BM_CreatureMovesMessage)->Unit(benchmark::kMicrosecond);

// 170: string name, u8 mode (say), the square, string text.
void addTalk(ServerMessageBuilder& b, int i)
{
    const Position pos = MessagesScope::home(i % kCreatures);
    b.opcode(170).string("npc").u8(kSayMode).position(pos.x, pos.y, pos.z).string("hello number " + std::to_string(i));
}

void readTalk(PlainReader& r, Counts& counts)
{
    counts.sum += r.string() + r.u8();
    counts.sum += r.u16() + r.u16() + r.u8();
    counts.sum += r.string();
}

void BM_TalkMessage(benchmark::State& state)
{
    MessagesScope scope;
    ServerMessageBuilder b;
    for (int i = 0; i < 200; ++i)
        addTalk(b, i);
    parseBesidePlainReader(
        state, scope, b.bytes(), 200.0, [] {},
        [](PlainReader& r, Counts& counts) {
            while (!r.eof()) {
                r.u8();
                readTalk(r, counts);
                ++counts.messages;
            }
        });
}
BENCHMARK(BM_TalkMessage)->Unit(benchmark::kMicrosecond);

// 160 with features 9 and 29, the layout of the player benchmark, health, mana and experience
// changed every time: the field widths in order, a double being a u8 precision and a u32.
constexpr uint8_t kStatisticsWidths[] = { 4, 4, 4, 4, 2, 4, 2, 1, 5, 8, 4, 4, 1, 1, 1, 5, 1, 1, 2, 2, 4, 4, 4, 4, 4, 4, 8, 2, 2, 4, 4, 2, 4,
    4, 4, 4, 4, 4, 4, 4, 1, 1, 1, 2, 4, 4, 4, 4 };

void addStatistics(ServerMessageBuilder& b, int i)
{
    const auto v = static_cast<uint32_t>(i);
    b.opcode(160).u32(150 + v).u32(200).u32(40).u32(60).u16(12345).u32(1234567 + v).u16(33).u8(44).doubleField(2, 4455).u64(98765 + v);
    b.u32(300 - v).u32(400).u8(12).u8(10).u8(70).doubleField(1, 705).u8(100).u8(1).u16(150).u16(220).u32(2000);
    b.u32(125).u32(6).u32(35).u32(4).u32(333).u64(77).u16(2520).u16(9).u32(11).u32(12).u16(13).u32(14).u32(15);
    b.u32(1).u32(2).u32(3).u32(4).u32(50).u32(100).u8(2).u8(3).u8(1).u16(0).u32(9000).u32(21).u32(5).u32(6);
}

void readStatistics(PlainReader& r, Counts& counts)
{
    for (uint8_t width : kStatisticsWidths) {
        switch (width) {
        case 1:
            counts.sum += r.u8();
            break;
        case 2:
            counts.sum += r.u16();
            break;
        case 4:
            counts.sum += r.u32();
            break;
        case 5:
            counts.sum += r.u8() + r.u32();
            break;
        default:
            counts.sum += r.u64();
            break;
        }
    }
}

void BM_StatisticsMessage(benchmark::State& state)
{
    MessagesScope scope;
    ServerMessageBuilder b;
    for (int i = 0; i < 100; ++i)
        addStatistics(b, i);
    const std::string message = b.bytes();
    parseBesidePlainReader(
        state, scope, message, 100.0, [] {},
        [](PlainReader& r, Counts& counts) {
            while (!r.eof()) {
                r.u8();
                readStatistics(r, counts);
                ++counts.messages;
            }
        });
    state.counters["health_after"] = scope.player->getHealth();
}
BENCHMARK(BM_StatisticsMessage)->Unit(benchmark::kMicrosecond);

// Per creature: a step east and back, a word said, its health, the world light; a statistics
// block every third creature.
std::string mixedMessages()
{
    ServerMessageBuilder b;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kCreatures; ++i) {
            const uint32_t id = kFirstCreature + static_cast<uint32_t>(i);
            const Position home = MessagesScope::home(i);
            b.opcode(109).mappedCreature(id).position(home.x + 1, home.y, home.z).u8(0);
            addTalk(b, i + round * kCreatures);
            b.opcode(140).u32(id).u8(static_cast<uint8_t>(50 + i));
            b.opcode(109).mappedCreature(id).position(home.x, home.y, home.z).u8(0);
            b.opcode(130).u8(static_cast<uint8_t>(200 + i)).u8(215);
            if (i % 3 == 0)
                addStatistics(b, i + round);
        }
    }
    return b.bytes();
}

void BM_MixedMessages(benchmark::State& state)
{
    MessagesScope scope;
    if (!scope.load()) {
        state.SkipWithError("the generated thing data did not load");
        return;
    }
    scope.placeCreatures();
    const std::string message = mixedMessages();
    parseBesidePlainReader(
        state, scope, message, 2.0 * kCreatures * 5 + 14, [&] { scope.runScheduled(); },
        [](PlainReader& r, Counts& counts) {
            while (!r.eof()) {
                switch (r.u8()) {
                case 109:
                    readMove(r, counts);
                    break;
                case 170:
                    readTalk(r, counts);
                    break;
                case 140:
                    counts.sum += r.u32() + r.u8();
                    break;
                case 130:
                    counts.sum += r.u8() + r.u8();
                    break;
                default:
                    readStatistics(r, counts);
                    break;
                }
                ++counts.messages;
            }
        });
}
BENCHMARK(BM_MixedMessages)->Unit(benchmark::kMicrosecond);

} // namespace
