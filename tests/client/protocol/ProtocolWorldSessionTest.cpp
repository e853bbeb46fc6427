// A session against the fake game server on 127.0.0.1: the login, a map description with the
// player and a monster, then a burst of effects, texts, a missile and creature updates, then talk,
// a server text with its numbers and a channel list, checked on g_map and in the recorded script
// calls.
#include "framework/net/Connection.h"

#include "client/objects/AnimatedText.h"
#include "client/protocol/ProtocolWorldFixture.h"
#include "client/protocol/ServerSessionFixture.h"

#include "support/FakeGameServer.h"
#include "support/NetPoll.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

class ProtocolWorldSessionTest : public ServerSessionFixture<ProtocolWorldFixture> { };

} // namespace

TEST_F(ProtocolWorldSessionTest, AScriptedBurstShowsItsEffectsTextsAndCreatureChanges)
{
    watchCreatures({ "onSkullChange", "onSpeedChange" });
    FakeGameServer server(key(), GameLoginLayout {});
    const LocalPlayerPtr player(new LocalPlayer);
    player->setId(1000);
    m_game.setLocalPlayer(player);
    m_session = ProtocolGame::create();
    m_session->login("4711", "secret", FramedTestServer::kHost, server.port(), "Knight Ann", "", "", 0);
    ASSERT_TRUE(pollNetworkUntil([&] { return server.gameLogin().has_value(); }));

    // The description around (100, 100, 7): grounds on floor 7, the player on its square and a
    // monster two squares east of it.
    const AwareRange range = g_map.getAwareRange();
    const auto order = B::mapDescriptionOrder(100 - range.left, 100 - range.top, 7, range.horizontal(), range.vertical());
    std::vector<std::string> tiles(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i][2] == 7)
            tiles[i] = B::itemBytes(item(Ground));
    const auto indexOf
        = [&](int x, int y) { return static_cast<size_t>((x - 100 + range.left) * range.vertical() + (y - 100 + range.top)); };
    B::Creature me;
    me.id = 1000;
    me.name = "me";
    me.playerBlock = true;
    me.outfit.lookType = 1;
    tiles[indexOf(100, 100)] += B::creatureBytes(me, {});
    B::Creature wolf;
    wolf.id = 0x40000001;
    wolf.type = 1;
    wolf.name = "Wolf";
    wolf.monsterBlock = true;
    wolf.outfit.lookType = 2;
    tiles[indexOf(102, 100)] += B::creatureBytes(wolf, {});
    server.sendMessages({ B().opcode(100).position(100, 100, 7).u8(1).tiles(tiles).bytes() });
    ASSERT_TRUE(pollNetworkUntil([&] { return g_map.getCreatureById(0x40000001) != nullptr; })) << m_log.text();
    takeEvents();

    // The burst: a single effect and a series on the wolf's square, a rising text, a missile
    // from the player to the wolf, the will-of-fight aura and the wolf's changes.
    B burst;
    burst.opcode(131).position(102, 100, 7).u16(7).string("#ffffff").u8(255).u16(0).u16(0).u8(0).u32(0).u8(0).u8(0).u8(0).u8(0);
    burst.u16(0).u8(0);
    burst.opcode(131).position(102, 100, 7).u16(209).string("").u8(255).u16(0).u16(0).u8(0).u32(0).u8(0).u8(0).u8(0).u8(0);
    burst.u16(0).u8(0);
    burst.opcode(132).position(102, 100, 7).u8(180).string("-25").u32(0);
    burst.opcode(133).position(100, 100, 7).position(102, 100, 7).u8(4).u16(400);
    burst.opcode(115).u8(1).u8(10);
    burst.opcode(144).u32(0x40000001).u8(3);
    burst.opcode(143).u32(0x40000001).u16(320);
    burst.opcode(83).u32(0x40000001).u8(1).u8(70).u8(1).u16(0).u16(65532);
    burst.opcode(82).u32(0x40000001).u8(1).u8(1);
    server.sendSplit(burst.bytes(), 3);
    ASSERT_TRUE(pollNetworkUntil([&] { return !g_map.getAnimatedTexts().empty() && m_session->isGameStartProcessed(); })) << m_log.text();
    ASSERT_TRUE(pollNetworkUntil([&] { return g_map.getCreatureById(0x40000001)->getShaderName() == "PulsingRed"; })) << m_log.text();

    const Position wolfSquare(102, 100, 7);
    EXPECT_EQ(effectIdsAt(wolfSquare), (std::vector<uint32_t> { 7 }));
    EXPECT_EQ(g_map.getFloorMissiles(7).size(), 1u);
    ASSERT_EQ(g_map.getAnimatedTexts().size(), 1u);
    EXPECT_EQ(static_cast<const AnimatedText*>(g_map.getAnimatedTexts()[0].get())->getText(), "-25");
    ASSERT_EQ(g_map.getAttachedEffects().size(), 1u);
    EXPECT_EQ(g_map.getAttachedEffects()[0]->getAttachedId(), 1000u);
    const CreaturePtr monster = g_map.getCreatureById(0x40000001);
    EXPECT_EQ(monster->getSkull(), 3);
    EXPECT_EQ(monster->getSpeed(), 320);
    EXPECT_TRUE(monster->isProgressBarBlue());
    EXPECT_EQ(monster->getProgressBarOffset(), Point(0, -4));
    EXPECT_EQ(takeEvents(),
        (std::vector<std::string> { "onWillOfFightStacksChange 10", "onSkullChange 1073741825 3", "onSpeedChange 1073741825 320 220" }));

    // The series plays on beside the single effect.
    advance(525);
    EXPECT_EQ(effectIdsAt(wolfSquare), (std::vector<uint32_t> { 7, 209, 216, 224 }));
    EXPECT_EQ(effectIdsAt(Position(102, 99, 7)), (std::vector<uint32_t> { 223 }));

    // Then talk: the wolf growls on its square, a player speaks in a channel, a hit on the wolf
    // raises its two numbers there, the channel list arrives and the wolf slows down.
    run("function g_game.onChannelList(list) record('onChannelList', #list, list[1][1], list[1][2]) end");
    const auto wire = [](uint8_t clientMode) { return Proto::translateMessageModeToServer(clientMode); };
    B talk;
    talk.opcode(170).string("Wolf").u8(wire(1)).position(102, 100, 7).string("Grr");
    talk.opcode(170).string("Ann").u8(wire(7)).u16(5).string("hello all");
    talk.opcode(180).u8(wire(21)).position(102, 100, 7).u32(25).u8(180).u32(5).u8(35).u8(1).string("You hit a wolf.");
    talk.opcode(171).u8(1).u16(5).string("Trade");
    talk.opcode(143).u32(0x40000001).u16(330);
    server.sendSplit(talk.bytes(), 2);
    ASSERT_TRUE(pollNetworkUntil([&] { return monster->getSpeed() == 330; })) << m_log.text();

    EXPECT_EQ(takeEvents(),
        (std::vector<std::string> { "onTalk Wolf 0 1 Grr 0 table", "onTalk Ann 0 7 hello all 5 nil", "onTextMessage 21 You hit a wolf. 0",
            "onChannelList 1 5 Trade", "onSpeedChange 1073741825 330 320" }));
    std::vector<std::string> numbers;
    for (const ThingPtr& thing : g_map.getAnimatedTexts()) {
        const auto* text = static_cast<const AnimatedText*>(thing.get());
        if (text->getPosition() == wolfSquare && text->getScale() == 1.5f)
            numbers.push_back(text->getText());
    }
    EXPECT_EQ(numbers, (std::vector<std::string> { "25", "5" }));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}
