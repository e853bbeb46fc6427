// The client's start-up and shut-down with the real session and managers: the steps in their
// order, the session's start values, and a shut-down during an online session.
#include "client/Client.h"

#include "framework/net/Connection.h"

#include "client/things/ShaderManager.h"
#include "client/things/SpriteManager.h"
#include "client/things/ThingTypeManager.h"
#include "client/map/CreatureManager.h"
#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/session/SessionFixture.h"

#include "support/FakeGameServer.h"
#include "support/NetPoll.h"
#include "support/ServerMessageBuilder.h"
#include "support/ThingDataWriter.h"

using namespace embr::test;

namespace {

// Runs the real client start-up and shut-down over the global session, map and managers. Each test
// calls Client::init itself, brings the globals into the state it needs, and then checks what init
// or Client::terminate left behind. The two online tests drive a login against a fake server by
// polling the network from the test, so nothing arrives between polls.
class ClientTest : public SessionFixture {
protected:
    void TearDown() override
    {
        // The registration outlives the test, so without this the next test's Client::init would
        // call this one's lambda again.
        Client::setScriptApiRegistration(nullptr);
        // The thing types come back for the fixture's own end.
        if (!g_things.getNullThingType())
            g_things.init();
        SessionFixture::TearDown();
    }

    // What the registration saw of the steps after it.
    struct Seen {
        bool called = false;
        bool thingTypesMade = false;
        int awareTop = 0;
        bool animations = false;
    };
    // The registration lambda captures nothing and reaches its results through this static. They
    // outlive a test, so they are cleared before use.
    static Seen& seen()
    {
        static Seen state;
        return state;
    }
};

TEST_F(ClientTest, StartUpRegistersFirstThenResetsTheSessionAndMakesTheTables)
{
    // Without this the thing types could already exist before init, and thingTypesMade would say
    // nothing about the order.
    g_things.terminate();
    // Values that differ from the start values: seeing 30 and false inside the registration, then
    // 10 and true after init, proves that the reset comes second.
    g_map.setAwareRange(AwareRange { 30, 30, 30, 30 });
    g_map.setShowAnimations(false);
    g_game.setPingDelay(0);
    seen() = {};
    Client::setScriptApiRegistration([] {
        seen().called = true;
        seen().thingTypesMade = g_things.getNullThingType() != nullptr;
        seen().awareTop = g_map.getAwareRange().top;
        seen().animations = g_map.isShowingAnimations();
    });

    Client::init();
    EXPECT_TRUE(seen().called);
    EXPECT_FALSE(seen().thingTypesMade);
    EXPECT_EQ(seen().awareTop, 30);
    EXPECT_FALSE(seen().animations);

    EXPECT_EQ(g_map.getAwareRange().top, 10);
    EXPECT_EQ(g_map.getAwareRange().right, 13);
    EXPECT_EQ(g_map.getAwareRange().bottom, 11);
    EXPECT_EQ(g_map.getAwareRange().left, 12);
    EXPECT_TRUE(g_map.isShowingAnimations());
    // Without a GL context the shaders stay null.
    for (const PainterShaderProgramPtr& shader : g_shaders.getBuiltInShaders())
        EXPECT_FALSE(shader);
    ASSERT_TRUE(g_things.getNullThingType());
    ASSERT_TRUE(g_things.getNullItemType());
    for (uint8_t category = 0; category < Kzn::ThingLastCategory; ++category) {
        // The single entry is the null type at id 0, so an id past the table's end, such as 1234
        // below, must fall back to it too.
        EXPECT_EQ(g_things.getThingTypes(category).size(), 1u);
        EXPECT_EQ(g_things.getThingType(0, category), g_things.getNullThingType());
    }
    EXPECT_EQ(g_things.getThingType(1234, Kzn::ThingCategoryItem), g_things.getNullThingType());

    // The session is offline with its start values, the fight mode as the reset leaves it.
    EXPECT_FALSE(g_game.isOnline());
    EXPECT_FALSE(g_game.isLogging());
    EXPECT_FALSE(g_game.getLocalPlayer());
    EXPECT_EQ(g_game.getFightMode(), 1);
    EXPECT_EQ(g_game.getChaseMode(), 0);
    EXPECT_TRUE(g_game.isSafeFight());
    EXPECT_EQ(g_game.getPing(), -1);
    EXPECT_EQ(g_game.getServerBeat(), 50);
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(ClientTest, ShutDownReleasesTheThingTypesTheCreaturesTheMapAndTheSprites)
{
    Client::init();
    ThingDataWriter writer;
    writer.fillSimple(100, 0, 0, 0);
    write("/things.edpx", writer.bytes());
    ASSERT_TRUE(g_things.loadDat("/things"));
    // Holding a reference keeps the type alive past the shut-down, so a use count of 1 there means
    // that the manager has dropped its own.
    const ThingTypePtr item = g_things.getThingType(100, Kzn::ThingCategoryItem);
    Minimap base;
    // The map gets the address of a local, so a pointer kept after the shut-down would dangle once
    // the test returns.
    g_map.setBaseMinimap(&base);

    Client::terminate();
    EXPECT_EQ(item->getUseCount(), 1);
    EXPECT_FALSE(g_things.getNullThingType());
    EXPECT_FALSE(g_things.getNullItemType());
    EXPECT_EQ(g_map.getBaseMinimap(), nullptr);
    EXPECT_FALSE(g_creatures.getCreatureByName("Wolf"));
    EXPECT_FALSE(g_sprites.isLoaded());
}

TEST_F(ClientTest, ShutDownDuringAGameClosesTheContainersButRaisesNoGameEndAndSendsNothing)
{
    static const RsaKeyPair key = makeRsaKeyPair(1024);
    // The client encrypts its login with the key the fake server holds; otherwise the server could
    // not read it.
    ASSERT_NO_THROW(loadIntoCrypt(key));
    FakeGameServer server(key, GameLoginLayout {});
    Client::init();
    g_game.setProtocolVersion(kProtocolVersion);
    g_game.loginWorld("4711", "secret", "Emberland", FramedTestServer::kHost, server.port(), "Knight Ann", "", "");
    ASSERT_TRUE(pollNetworkUntil([&] { return server.gameLogin().has_value(); }));
    server.sendMessages({ ServerMessageBuilder().opcode(Proto::ServerPendingGame).u32(7).bytes(),
        ServerMessageBuilder().opcode(Proto::ServerWorldLight).u8(1).u8(2).bytes() });
    // Waiting for the second client message settles the count, so the final check for exactly 2
    // shows that the shut-down added none.
    ASSERT_TRUE(pollNetworkUntil([&] { return g_game.isOnline() && server.clientMessages().size() >= 2; }));
    // Container 3 with 33 is what the close event must name: "onClose 3 33".
    g_game.processOpenContainer(3, nullptr, "bag", 8, false, {}, true, false, 0, 0, 33, false, false);
    // The session drops its protocol at shut-down; this reference lets the test look at the
    // connection afterwards.
    const ProtocolGamePtr protocol = g_game.getProtocolGame();
    // Discards the login's events, so the list below holds only those of the shut-down.
    takeEvents();

    Client::terminate();
    // Matching the whole list also proves that neither onGameEnd nor onConnectionError was raised.
    EXPECT_EQ(takeEvents({ "onClose", "onGameEnd", "onConnectionError" }), std::vector<std::string>({ "onClose 3 33" }));
    EXPECT_FALSE(g_game.getProtocolGame());
    EXPECT_FALSE(g_game.isOnline());
    // Let go, not disconnected: the connection is still there and nothing more was sent.
    EXPECT_TRUE(protocol->isConnected());
    // Gives any message queued by the shut-down a chance to go out before the count is compared.
    for (int i = 0; i < 20; ++i)
        Connection::poll();
    server.flush();
    EXPECT_EQ(server.clientMessages().size(), 2u);
    // The shut-down left the connection open, so the test ends it itself.
    protocol->disconnect();
}

TEST_F(ClientTest, ShutDownWhileTheLoginWaitsForTheServerLetsTheProtocolAndItsPlayerGo)
{
    static const RsaKeyPair key = makeRsaKeyPair(1024);
    ASSERT_NO_THROW(loadIntoCrypt(key));
    GameLoginLayout layout;
    layout.challenge = true;
    // Accepts and never sends: the client waits for the challenge with its read under way.
    FakeGameServer server(key, layout);
    Client::init();
    g_game.setProtocolVersion(kProtocolVersion);
    // Makes the client wait for the challenge before it logs in, which is why the server must have
    // seen no login at the end.
    g_game.enableFeature(static_cast<Kzn::GameFeature>(Proto::FeatureChallengeOnLogin));
    g_game.loginWorld("4711", "secret", "Emberland", FramedTestServer::kHost, server.port(), "Knight Ann", "", "");
    ProtocolGamePtr protocol = g_game.getProtocolGame();
    // Both must exist before the shut-down, or the references taken next could be null.
    ASSERT_TRUE(pollNetworkUntil([&] { return protocol->isConnected() && protocol->getLocalPlayer(); }));
    LocalPlayerPtr player = protocol->getLocalPlayer();
    ConnectionPtr connection = protocol->getConnection();

    Client::terminate();
    // Handlers still pending may hold the protocol; polling lets them run and release it before
    // the count is read.
    for (int i = 0; i < 20; ++i)
        Connection::poll();
    // Only the test holds the protocol now: nothing of the connection's keeps it.
    EXPECT_EQ(protocol->getUseCount(), 1);
    // Drops the last reference, so the protocol's destruction has to release the player and close
    // the connection.
    protocol = nullptr;
    for (int i = 0; i < 20; ++i)
        Connection::poll();
    // Only the test's own references remain, so neither the session nor the destroyed protocol
    // still holds the player or the connection.
    EXPECT_EQ(player->getUseCount(), 1);
    EXPECT_EQ(connection->getUseCount(), 1);
    EXPECT_FALSE(connection->isConnected());
    EXPECT_FALSE(server.gameLogin().has_value());
}

} // namespace
