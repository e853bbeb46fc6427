// The game protocol's hot paths, each beside its floor:
// - parseMessage of a full map description (26 x 22 x 8 squares, three items each) into g_map,
//   beside reading the same bytes with InputMessage's typed reads alone; and a step's slice;
// - dispatching a message of 1000 small server messages with and without an "onOpcode" hook,
//   beside a bare switch over the same bytes;
// - building the game login packet with a 1024-bit key, beside one raw rsaEncrypt.
#include "framework/util/Crypt.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/net/InputMessage.h"
#include "framework/net/OutputMessage.h"

#include "client/things/GameConfig.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/ClientBenchSupport.h"
#include "client/ProtocolBenchWorld.h"

#include "common/FloorRatio.h"
#include "support/FakeGameServer.h"
#include "support/FakeServerSession.h"
#include "support/ServerMessageBuilder.h"
#include "support/ThingDataWriter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using embr::test::ServerMessageBuilder;
using embr::test::ThingDataWriter;

namespace {

constexpr uint16_t kGround = 100;
constexpr uint16_t kBorder = 101;
constexpr uint16_t kCommon = 102;
const Position kCentre(1000, 1000, 7);

// Messages go nowhere: the benchmarks time building them, not the network.
class SilentProtocolGame : public ProtocolGame {
public:
    void send(const OutputMessagePtr& message) override { benchmark::DoNotOptimize(message->getMessageSize()); }
};

class ProtocolScope {
public:
    ProtocolScope()
    {
        embr::bench::openProtocolWorld(kCentre);
        g_lua.exposeClass<SilentProtocolGame, ProtocolGame>();
        protocol = stdext::shared_object_ptr<SilentProtocolGame>(new SilentProtocolGame);
    }
    ~ProtocolScope()
    {
        protocol->releaseLuaFieldsTable();
        protocol = nullptr;
        g_map.clean();
        g_map.setCentralPosition(Position());
    }

    bool load()
    {
        ThingDataWriter writer;
        writer.setCounts(kCommon, 0, 0, 0);
        for (const auto& attributes : std::vector<std::vector<ThingDataWriter::Attribute>> {
                 { ThingDataWriter::withU16(Kzn::ThingAttrGround, 150) }, { ThingDataWriter::flag(Kzn::ThingAttrGroundBorder) }, {} }) {
            ThingDataWriter::Record record;
            record.attributes = attributes;
            writer.addRecord(record);
        }
        embr::test::writeEnciphered("/things.edpx", writer.bytes());
        return g_things.loadDat("/things");
    }

    stdext::shared_object_ptr<SilentProtocolGame> protocol;

private:
    embr::bench::BasicClientBenchScope<embr::test::FakeServerSession> m_scope { 860 };
};

// Every tile of the area holds a ground, a border and a plain item, sent without extra data: a
// full description of items with it would not fit one message.
std::string describedArea(int x, int y, int z, int width, int height)
{
    const auto order = ServerMessageBuilder::mapDescriptionOrder(x, y, z, width, height);
    std::string things;
    for (uint16_t id : { kGround, kBorder, kCommon }) {
        ServerMessageBuilder::Item item;
        item.id = id;
        item.isVirtual = true;
        things += ServerMessageBuilder::itemBytes(item);
    }
    return ServerMessageBuilder().tiles(std::vector<std::string>(order.size(), things)).bytes();
}

// The typed reads the description's bytes take, without the map: per tile three items of u16 id
// and u8 virtual flag, then the end marker.
void readArea(const InputMessagePtr& msg, size_t tiles)
{
    uint64_t sum = 0;
    for (size_t tile = 0; tile < tiles; ++tile) {
        for (int thing = 0; thing < 3; ++thing) {
            sum += msg->getU16();
            sum += msg->getU8();
        }
        sum += msg->getU16();
    }
    benchmark::DoNotOptimize(sum);
}

InputMessagePtr messageOf(const std::string& bytes)
{
    InputMessagePtr msg = InputMessage::create();
    msg->setBuffer(bytes);
    return msg;
}

// The message read by the dispatcher into g_map, beside the typed reads of its tile runs alone.
void parseBesideReads(benchmark::State& state, ProtocolScope& scope, const std::string& message, const std::string& tileRuns, size_t tiles)
{
    const InputMessagePtr ours = messageOf(message);
    const InputMessagePtr floor = messageOf(tileRuns);
    FloorRatio ratio("over_typed_reads");
    for (auto _ : state) {
        ratio.run(
            [&] {
                ours->setBuffer(message);
                scope.protocol->parseMessage(ours);
            },
            [&] {
                floor->setBuffer(tileRuns);
                readArea(floor, tiles);
            });
    }
    ratio.report(state, double(tiles));
    state.counters["squares"] = double(tiles);
    state.counters["unread_after"] = ours->getUnreadSize();
}

void BM_ParseMapDescription(benchmark::State& state)
{
    ProtocolScope scope;
    if (!scope.load()) {
        state.SkipWithError("the generated thing data did not load");
        return;
    }
    const AwareRange range = g_map.getAwareRange();
    const std::string body = describedArea(kCentre.x - range.left, kCentre.y - range.top, kCentre.z, range.horizontal(), range.vertical());
    parseBesideReads(state, scope, ServerMessageBuilder().opcode(100).position(kCentre.x, kCentre.y, kCentre.z).u8(1).raw(body).bytes(),
        body, size_t(range.horizontal()) * range.vertical() * 8);
}
BENCHMARK(BM_ParseMapDescription)->Unit(benchmark::kMillisecond);

// One step east and one back west, so that the centre and the strips stay where they are.
void BM_ParseMapSlice(benchmark::State& state)
{
    ProtocolScope scope;
    if (!scope.load()) {
        state.SkipWithError("the generated thing data did not load");
        return;
    }
    const AwareRange range = g_map.getAwareRange();
    const std::string east = describedArea(kCentre.x + 1 + range.right, kCentre.y - range.top, kCentre.z, 1, range.vertical());
    const std::string west = describedArea(kCentre.x - range.left, kCentre.y - range.top, kCentre.z, 1, range.vertical());
    parseBesideReads(state, scope, ServerMessageBuilder().opcode(102).raw(east).opcode(104).raw(west).bytes(), east + west,
        2 * size_t(range.vertical()) * 8);
}
BENCHMARK(BM_ParseMapSlice)->Unit(benchmark::kMicrosecond);

// 1000 world-light messages of three bytes each; argument 1 installs a hook that answers false.
void BM_DispatchPerOpcode(benchmark::State& state)
{
    ProtocolScope scope;
    constexpr int kMessages = 1000;
    ServerMessageBuilder builder;
    for (int i = 0; i < kMessages; ++i)
        builder.opcode(130).u8(uint8_t(i)).u8(215);
    const std::string message = builder.bytes();
    if (state.range(0) != 0) {
        g_lua.pushValues(scope.protocol);
        g_lua.setGlobal("protocol");
        g_lua.loadChunk("function protocol:onOpcode(opcode, msg) return false end", "bench");
        g_lua.protectedCall(0, 0);
    }
    const InputMessagePtr ours = messageOf(message);
    const InputMessagePtr floor = messageOf(message);

    FloorRatio ratio("over_bare_switch");
    for (auto _ : state) {
        ratio.run(
            [&] {
                ours->setBuffer(message);
                scope.protocol->parseMessage(ours);
            },
            [&] {
                floor->setBuffer(message);
                Light light;
                while (!floor->eof()) {
                    switch (floor->getU8()) {
                    case 130:
                        light.intensity = floor->getU8();
                        light.color = floor->getU8();
                        g_map.setLight(light);
                        break;
                    default:
                        return;
                    }
                }
            });
    }
    ratio.report(state, double(kMessages));
    if (state.range(0) != 0) {
        g_lua.loadChunk("protocol = nil collectgarbage()", "bench");
        g_lua.protectedCall(0, 0);
    }
}
BENCHMARK(BM_DispatchPerOpcode)->Arg(0)->Arg(1)->ArgName("hook")->Unit(benchmark::kMicrosecond);

void BM_GameLoginPacket(benchmark::State& state)
{
    ProtocolScope scope;
    const embr::test::RsaKeyPair key = embr::test::makeRsaKeyPair(1024);
    embr::test::loadIntoCrypt(key);
    g_gameConfig.enableFeature(Proto::feature(Proto::FeatureLoginPacketEncryption));
    g_gameConfig.enableFeature(Proto::feature(Proto::FeatureAccountNames));
    std::vector<unsigned char> block(static_cast<size_t>(g_crypt.rsaGetSize()), 0);

    FloorRatio ratio("over_one_rsa_encrypt");
    for (auto _ : state) {
        ratio.run([&] { scope.protocol->sendLoginPacket(0, 0); },
            [&] {
                block[0] = 0;
                benchmark::DoNotOptimize(g_crypt.rsaEncrypt(block.data(), static_cast<int>(block.size())));
            });
    }
    ratio.report(state, 1.0);
    g_gameConfig.resetFeatures();
}
BENCHMARK(BM_GameLoginPacket)->Unit(benchmark::kMicrosecond);

} // namespace
