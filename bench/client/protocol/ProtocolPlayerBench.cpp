// The player's messages of the game protocol, each beside its floor:
// - the statistics block repeated unchanged, so that only the ranks callback reaches the script,
//   beside reading its fields with InputMessage's typed reads alone;
// - the skill list (feature 9 with u16 levels), beside reading its fields alone.
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/net/InputMessage.h"

#include "client/objects/LocalPlayer.h"
#include "client/protocol/ProtocolGame.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "support/FakeServerSession.h"
#include "support/ServerMessageBuilder.h"

#include <benchmark/benchmark.h>

#include <string>

using embr::test::ServerMessageBuilder;

namespace {

// Times ProtocolGame::parseMessage on two fixed player messages against bare typed reads of the
// same fields. Each benchmark builds a PlayerScope, which sets up the Lua classes, a script
// callback, a player and a protocol, and then gives parseBesideReads a byte string and its reader.
// Writers and readers come in pairs, statistics() with readStatistics() and skills() with
// readSkills(), so a field added to one has to be added to the other. The layouts also depend on
// the features switched on through m_scope.
constexpr auto kBaseSkills = static_cast<Kzn::GameFeature>(9);
constexpr auto kSkillsU16 = static_cast<Kzn::GameFeature>(29);

class PlayerScope {
public:
    PlayerScope()
    {
        // Each class is exposed after the base it names. The chunk below needs LocalPlayer in
        // place too, since it stores its handler there.
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Creature, Thing>();
        g_lua.exposeClass<Player, Creature>();
        g_lua.exposeClass<LocalPlayer, Player>();
        g_lua.exposeClass<Protocol, LuaObject>();
        g_lua.exposeClass<ProtocolGame, Protocol>();
        g_lua.loadChunk("ranks = 0\n"
                        "function LocalPlayer.onRanksChange(self, a, b, c, d) ranks = ranks + 1 end",
            "ProtocolPlayerBench");
        // Loading only leaves the chunk on the Lua stack; this call runs it, which sets ranks to 0
        // and installs the handler.
        g_lua.protectedCall(0, 0);
        player = LocalPlayerPtr(new LocalPlayer);
        protocol = ProtocolGame::create();
        protocol->setLocalPlayer(player);
    }
    // m_scope is declared last and so is destroyed before the protocol and player members. Both
    // are let go here, while the scope they were made in still stands.
    ~PlayerScope()
    {
        protocol->releaseLuaFieldsTable();
        protocol = nullptr;
        player->releaseLuaFieldsTable();
        player = nullptr;
    }

    ProtocolGamePtr protocol;
    LocalPlayerPtr player;

private:
    embr::bench::BasicClientBenchScope<embr::test::FakeServerSession> m_scope { 860, { kBaseSkills, kSkillsU16 } };
};

InputMessagePtr messageOf(const std::string& bytes)
{
    InputMessagePtr msg = InputMessage::create();
    msg->setBuffer(bytes);
    return msg;
}

// The message parsed by the protocol beside the typed reads of the same bytes.
template <class Read> void parseBesideReads(benchmark::State& state, PlayerScope& scope, const std::string& message, Read&& read)
{
    const InputMessagePtr ours = messageOf(message);
    const InputMessagePtr floor = messageOf(message);
    // The first parse stores every value; the timed ones find them unchanged.
    scope.protocol->parseMessage(messageOf(message));
    FloorRatio ratio("over_typed_reads");
    for (auto _ : state) {
        ratio.run(
            [&] {
                // Parsing uses up the message, so each pass fills it again. The other side refills
                // its own, which keeps that cost on both sides of the ratio.
                ours->setBuffer(message);
                scope.protocol->parseMessage(ours);
            },
            [&] {
                floor->setBuffer(message);
                read(floor);
            });
    }
    ratio.report(state, 1.0);
    state.counters["bytes"] = double(message.size());
    // 0 when the last parse took the whole message; otherwise the parser stopped short of the
    // written layout.
    state.counters["unread_after"] = ours->getUnreadSize();
}

// Feature 9 adds the base magic level and the base speed; the other width features are off.
std::string statistics()
{
    // With the opcode this comes to 160 bytes, a double field being a u8 and a u32.
    ServerMessageBuilder b;
    b.opcode(160).u32(150).u32(200).u32(40).u32(60).u16(12345).u32(1234567).u16(33).u8(44).doubleField(2, 4455).u64(98765);
    b.u32(300).u32(400).u8(12).u8(10).u8(70).doubleField(1, 705).u8(100).u8(1).u16(150).u16(220).u32(2000);
    b.u32(125).u32(6).u32(35).u32(4).u32(333).u64(77).u16(2520).u16(9).u32(11).u32(12).u16(13).u32(14).u32(15);
    b.u32(1).u32(2).u32(3).u32(4).u32(50).u32(100).u8(2).u8(3).u8(1).u16(0).u32(9000).u32(21).u32(5).u32(6);
    return b.bytes();
}

void readStatistics(const InputMessagePtr& msg)
{
    double sum = 0;
    msg->getU8();
    for (int i = 0; i < 4; ++i)
        sum += msg->getU32();
    sum += msg->getU16() / 100.0 + msg->getU32() + msg->getU16() + msg->getU8() + msg->getDouble();
    sum += static_cast<double>(msg->getU64());
    sum += msg->getU32() + msg->getU32() + msg->getU8() + msg->getU8() + msg->getU8() + msg->getDouble();
    sum += msg->getU8() + msg->getU8() + msg->getU16() + msg->getU16() + msg->getU32();
    sum += msg->getU32() / 10.0 + msg->getU32() + msg->getU32() / 10.0 + msg->getU32() + msg->getU32();
    sum += static_cast<double>(msg->getU64());
    sum += msg->getU16() + msg->getU16() + msg->getU32() + msg->getU32() + msg->getU16() + msg->getU32() + msg->getU32();
    for (int i = 0; i < 6; ++i)
        sum += msg->getU32();
    sum += msg->getU8() + msg->getU8() + msg->getU8() + msg->getU16();
    for (int i = 0; i < 4; ++i)
        sum += msg->getU32();
    benchmark::DoNotOptimize(sum);
}

void BM_StatisticsUnchanged(benchmark::State& state)
{
    PlayerScope scope;
    parseBesideReads(state, scope, statistics(), readStatistics);
    // ranks counts the handler calls since the scope was built, the untimed first parse included,
    // so it grows with the iterations. It is read while the scope is still alive.
    g_lua.getGlobal("ranks");
    state.counters["ranks_calls"] = g_lua.popDouble();
}
BENCHMARK(BM_StatisticsUnchanged)->Unit(benchmark::kMicrosecond);

std::string skills()
{
    ServerMessageBuilder b;
    b.opcode(161);
    // Seven entries of 9 bytes after the opcode, 64 bytes in all. For i = 3 the level is 43, the
    // two u8 fields are 33 and 13, and the double field gets 3750 with precision 2.
    for (int i = 0; i < 7; ++i)
        b.u16(static_cast<uint16_t>(40 + i)).u8(static_cast<uint8_t>(30 + i)).u8(static_cast<uint8_t>(10 + i)).doubleField(2, 1250 * i);
    return b.bytes();
}

void readSkills(const InputMessagePtr& msg)
{
    double sum = msg->getU8();
    for (int i = 0; i < 7; ++i)
        sum += msg->getU16() + msg->getU8() + msg->getU8() + msg->getDouble();
    benchmark::DoNotOptimize(sum);
}

void BM_SkillsUnchanged(benchmark::State& state)
{
    PlayerScope scope;
    parseBesideReads(state, scope, skills(), readSkills);
}
BENCHMARK(BM_SkillsUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace
