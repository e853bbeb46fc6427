// A session against the fake game server on 127.0.0.1: the login and the entry into the game,
// then containers opened, filled and replaced, the stash, an NPC trade with the player's goods,
// a player trade and the premium shop's balance, checked in the fake session, on the local
// player and in the recorded script calls.
#include "framework/net/Connection.h"

#include "client/things/GameConfig.h"
#include "client/protocol/ProtocolItemsFixture.h"
#include "client/protocol/ServerSessionFixture.h"

#include "support/FakeGameServer.h"
#include "support/NetPoll.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

class ProtocolPlayerSessionTest : public ServerSessionFixture<ProtocolItemsFixture> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ServerSessionFixture::SetUp());
        m_game.setClientVersion(1098);
    }

    // Polls until the scripts have recorded an event that begins with the text; every event so
    // far is kept in m_events.
    bool eventArrives(const std::string& start)
    {
        return pollNetworkUntil([&] {
            for (const std::string& event : takeEvents())
                m_events.push_back(event);
            for (const std::string& event : m_events)
                if (event.rfind(start, 0) == 0)
                    return true;
            return false;
        });
    }

    std::vector<std::string> m_events;
};

} // namespace

TEST_F(ProtocolPlayerSessionTest, ALoginEntersTheGameThenOpensAndFillsContainersAndTrades)
{
    FakeGameServer server(key(), GameLoginLayout {});
    const LocalPlayerPtr player(new LocalPlayer);
    m_game.setLocalPlayer(player);
    m_session = ProtocolGame::create();
    m_session->login("4711", "secret", FramedTestServer::kHost, server.port(), "Knight Ann", "", "", 0);
    ASSERT_TRUE(pollNetworkUntil([&] { return server.gameLogin().has_value(); }));

    // The login with the player's id, then the entry into the game.
    B login;
    login.opcode(23).u32(1000).u16(40).u8(1).doubleField(3, 857360).doubleField(3, 261290).doubleField(3, -4795009).u8(2).u32(50);
    login.opcode(15);
    server.sendMessages({ login.bytes() });
    ASSERT_TRUE(eventArrives("onEnterGame")) << m_log.text();
    EXPECT_EQ(player->getId(), 1000u);
    EXPECT_EQ(g_gameConfig.getServerBeat(), 40);
    EXPECT_EQ(session().gameStarts, 1);
    EXPECT_EQ(m_events, (std::vector<std::string> { "onLogin", "onEnterGame" }));
    m_events.clear();

    // A backpack of two items, one added in front, one updated, the first removed; then the
    // same id opened again as a bag.
    B containers;
    containers.opcode(110)
        .u8(0)
        .u32(3)
        .item(item(Common))
        .string("backpack")
        .u8(20)
        .u8(0)
        .u8(2)
        .item(counted(Stackable, 10))
        .item(item(Top));
    containers.opcode(112).u8(0).item(counted(Fluid, 2));
    containers.opcode(113).u8(0).u8(1).item(counted(Stackable, 99));
    containers.opcode(114).u8(0).u8(0);
    containers.opcode(110).u8(0).u32(4).item(item(Border)).string("bag").u8(8).u8(1).u8(0);
    // The stash beside it.
    containers.opcode(192).u8(0).u8(1).u16(Common).string("depot").u8(30).u8(1).u16(Stackable).u16(1000).string("gold");
    server.sendSplit(containers.bytes(), 4);
    ASSERT_TRUE(eventArrives("onOpen 1")) << m_log.text();
    EXPECT_EQ(m_events,
        (std::vector<std::string> { "onOpen 0 nil 3", "onSizeChange 0 1", "onAddItem 0 0 item(103x2)",
            "onUpdateItem 0 1 item(101x99) item(101x10)", "onSizeChange 0 0", "onRemoveItem 0 0 item(103x2)",
            "onOpen 0 container(0 backpack 2) 4", "onClose 0 3", "onOpen 1 nil 0" }));
    m_events.clear();
    ASSERT_TRUE(openContainer(0));
    EXPECT_EQ(openContainer(0)->getName(), "bag");
    EXPECT_TRUE(openContainer(0)->getItems().empty());
    ASSERT_TRUE(openContainer(1));
    EXPECT_TRUE(openContainer(1)->isStash());
    EXPECT_EQ(contents(openContainer(1)), (std::vector<std::string> { "101x1000" }));
    EXPECT_EQ(FakeServerSession::items().calls,
        (std::vector<std::string> {
            "processOpenContainer 0 backpack 2", "processOpenContainer 0 bag 0", "processOpenContainer 1 depot 1" }));

    // An NPC's offers and the player's money past 2^32, then a player trade and the balance.
    B trade;
    trade.opcode(122).u16(1).u16(1).u16(Fluid).u8(1).string("water").u32(5).u32(0).u32(1);
    trade.opcode(123).u64(5000000000ULL).u64(7).u32(1).u16(Stackable).u32(250);
    trade.opcode(125).string("Knight Ann").u8(1).item(counted(Stackable, 30));
    trade.opcode(126).string("Druid Bo").u8(0);
    trade.opcode(64).u8(0).u32(25);
    server.sendSplit(trade.bytes(), 3);
    ASSERT_TRUE(eventArrives("onSmsCodeState")) << m_log.text();
    EXPECT_EQ(m_events,
        (std::vector<std::string> { "onOpenNpcTrade {{item(103x1),water,5,0,1}} 1", "onPlayerGoods 5000000000 {{item(101x1),250}} 7",
            "onOwnTrade Knight Ann {item(101x30)}", "onCounterTrade Druid Bo {}", "onSmsCodeState 0" }));
    EXPECT_EQ(player->getPremiumTokens(), 25u);
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}
