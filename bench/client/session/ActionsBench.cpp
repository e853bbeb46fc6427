// The player's actions on the real session, online on the real game protocol with a fake game
// server on 127.0.0.1, each beside its floor:
// - Game::use of an item, from the call to the bytes handed to the connection (checksum and
//   framing included), beside writing the same fields into an OutputMessage by hand;
// - a walk decision on a loaded map (201 x 201 squares over three floors) of a diagonal step
//   into a wall with nothing to climb, which looks at the destination, the squares under and
//   over it and the player's own and sends nothing, beside Map::getTile of the destination.
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/net/Connection.h"
#include "framework/net/OutputMessage.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Item.h"
#include "client/objects/LocalPlayer.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/session/Game.h"

#include "common/FloorRatio.h"
#include "support/DispatcherScope.h"
#include "support/FakeGameServer.h"
#include "support/ManualClock.h"
#include "support/NetPoll.h"
#include "support/ServerMessageBuilder.h"
#include "support/TempDir.h"
#include "support/ThingDataWriter.h"
#include "support/VfsFixture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using embr::test::ServerMessageBuilder;
using embr::test::ThingDataWriter;

namespace {

const Position kCentre(1000, 1000, 7);
constexpr int kMapRadius = 100;
enum : uint16_t { Ground = 100, Wall = 101 };

// The session online with its player at the centre of the map.
class OnlineScope {
public:
    OnlineScope()
    {
        embr::test::openVfs();
        embr::test::mountDataDir(m_dir);
        g_lua.init();
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_lua.exposeClass<Creature, Thing>();
        g_lua.exposeClass<Player, Creature>();
        g_lua.exposeClass<LocalPlayer, Player>();
        g_lua.exposeClass<Protocol, LuaObject>();
        g_lua.exposeClass<ProtocolGame, Protocol>();
        g_things.init();
        Creature::setMapAccess(&g_map);
    }
    ~OnlineScope()
    {
        g_game.processDisconnect();
        g_game.resetGameState();
        for (int i = 0; i < 20; ++i)
            Connection::poll();
        g_dispatcher.reset();
        g_map.clean();
        g_map.setCentralPosition(Position());
        g_game.setProtocolVersion(0);
        g_game.setClientVersion(0);
        g_game.resetFeatures();
        g_things.terminate();
        g_lua.terminate();
        embr::test::closeVfs();
    }
    OnlineScope(const OnlineScope&) = delete;
    OnlineScope& operator=(const OnlineScope&) = delete;

    // Thing types, the map and the login; false when any of them fails.
    bool start()
    {
        g_game.setClientVersion(860);
        g_game.setProtocolVersion(860);
        g_game.resetFeatures();
        ThingDataWriter writer;
        // The player's outfit is creature type 128: the walk reads its type.
        writer.setCounts(101, 128, 0, 0);
        ThingDataWriter::Record ground;
        ground.attributes = { ThingDataWriter::withU16(Kzn::ThingAttrGround, 150) };
        ThingDataWriter::Record wall;
        wall.attributes = { ThingDataWriter::flag(Kzn::ThingAttrNotWalkable) };
        writer.addRecord(ground);
        writer.addRecord(wall);
        for (int id = 1; id <= 128; ++id)
            writer.addRecord({});
        embr::test::writeEnciphered("/things.edpx", writer.bytes());
        if (!g_things.loadDat("/things"))
            return false;

        g_map.setCentralPosition(kCentre);
        for (int z = 6; z <= 8; ++z)
            for (int dx = -kMapRadius; dx <= kMapRadius; ++dx)
                for (int dy = -kMapRadius; dy <= kMapRadius; ++dy)
                    g_map.addThing(Item::create(Ground), Position(kCentre.x + dx, kCentre.y + dy, static_cast<uint8_t>(z)));
        g_map.addThing(Item::create(Wall), kCentre.translatedToDirection(Kzn::SouthEast));

        static const embr::test::RsaKeyPair key = embr::test::makeRsaKeyPair(1024);
        embr::test::loadIntoCrypt(key);
        m_server = std::make_unique<embr::test::FakeGameServer>(key, embr::test::GameLoginLayout {});
        g_game.loginWorld("4711", "secret", "Emberland", embr::test::FramedTestServer::kHost, m_server->port(), "Knight Ann", "", "");
        if (!embr::test::pollNetworkUntil([&] { return m_server->gameLogin().has_value(); }))
            return false;
        m_server->sendMessages({ ServerMessageBuilder().opcode(Proto::ServerPendingGame).u32(0x10000007).bytes(),
            ServerMessageBuilder().opcode(Proto::ServerWorldLight).u8(200).u8(215).bytes() });
        if (!embr::test::pollNetworkUntil([] { return g_game.isOnline(); }))
            return false;
        const LocalPlayerPtr player = g_game.getLocalPlayer();
        player->setSpeedFormula(100, 10, -200);
        player->setSpeed(220);
        g_map.addThing(player, kCentre);
        return g_game.canPerformGameAction();
    }

    // Lets the connection write what was queued, so that it does not pile up between runs.
    static void drain()
    {
        Connection::poll();
        g_dispatcher.poll();
    }

private:
    embr::test::TempDir m_dir;
    embr::test::DispatcherScope m_dispatcher;
    embr::test::ManualClock m_clock;
    std::unique_ptr<embr::test::FakeGameServer> m_server;
};

void BM_UseBesideHandWrittenMessage(benchmark::State& state)
{
    OnlineScope scope;
    if (!scope.start()) {
        state.SkipWithError("the session did not get online with the fake game server");
        return;
    }
    const ItemPtr item = Item::create(Ground);
    item->setPosition(Position(0xffff, 0x43, 2));
    const std::string text = "rune";
    FloorRatio ratio("over_hand_written");
    int64_t runs = 0;
    for (auto _ : state) {
        ratio.run([&] { g_game.use(item, text, false); },
            [&] {
                const OutputMessagePtr msg = OutputMessage::create();
                msg->addU8(130);
                msg->addU16(0xffff);
                msg->addU16(0x43);
                msg->addU8(2);
                msg->addU16(Ground);
                msg->addU8(2);
                msg->addU8(0);
                msg->addU8(0);
                msg->addString(text);
                msg->addU8(0);
                benchmark::DoNotOptimize(msg->getMessageSize());
            });
        if (++runs % 64 == 0)
            OnlineScope::drain();
    }
    ratio.report(state, 1);
}
BENCHMARK(BM_UseBesideHandWrittenMessage)->Unit(benchmark::kMicrosecond);

void BM_WalkDecisionBesideGetTile(benchmark::State& state)
{
    OnlineScope scope;
    if (!scope.start()) {
        state.SkipWithError("the session did not get online with the fake game server");
        return;
    }
    const Position destination = kCentre.translatedToDirection(Kzn::SouthEast);
    FloorRatio ratio("over_get_tile");
    bool walked = false;
    for (auto _ : state) {
        ratio.run(
            [&] { walked = g_game.walk(Kzn::SouthEast) || walked; }, [&] { benchmark::DoNotOptimize(g_map.getTile(destination).get()); });
    }
    if (walked)
        state.SkipWithError("the step into the wall was taken");
    ratio.report(state, 1);
}
BENCHMARK(BM_WalkDecisionBesideGetTile)->Unit(benchmark::kNanosecond);

} // namespace
