// The ProtocolGame and ProtocolLogin tables: the readers and writers byte for byte over real
// messages, the map descriptions into the real map, and both logins on the fake game server on
// 127.0.0.1, with the password kept out of every log line, error and file.
#include "framework/net/Connection.h"
#include "framework/net/InputMessage.h"
#include "framework/net/OutputMessage.h"

#include "client/objects/Item.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ProtocolLogin.h"

#include "CreatureBindingsFixture.h"
#include "support/FakeGameServer.h"
#include "support/LogCapture.h"
#include "support/NetPoll.h"
#include "support/ServerMessageBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using embr::test::FakeGameServer;
using embr::test::LogCapture;
using embr::test::pollNetworkUntil;
using B = embr::test::ServerMessageBuilder;
using W = embr::test::ThingDataWriter;

constexpr const char* kPassword = "pw-Zq81-never-logged";

// Three item types and two creature types, the session at protocol version 1090 as well, with
// every game feature off: the wire layouts are the plainest, and a test turns on what it needs.
class ProtocolBindingsTest : public embr::test::CreatureBindingsFixture {
protected:
    enum ItemId : uint16_t { Ground = kFirstItemId, Common, Stackable };

    static const embr::test::RsaKeyPair& key()
    {
        static const embr::test::RsaKeyPair pair = embr::test::makeRsaKeyPair(1024);
        return pair;
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CreatureBindingsFixture::SetUp());
        g_game.setProtocolVersion(1090);
        ASSERT_NO_FATAL_FAILURE(loadThings({ { W::withU16(Kzn::ThingAttrGround, 150) }, {}, { W::flag(Kzn::ThingAttrStackable) } }, 2, 0));
        m_protocol = ProtocolGame::create();
        global("pg", m_protocol);
    }

    void TearDown() override
    {
        run("pg, pl, msg, out = nil");
        if (m_protocol)
            m_protocol->disconnect();
        if (m_login)
            m_login->disconnect();
        m_protocol = nullptr;
        m_login = nullptr;
        for (int i = 0; i < 20; ++i)
            Connection::poll();
        CreatureBindingsFixture::TearDown();
    }

    // "msg", an input message holding the bytes, read from its start.
    static InputMessagePtr input(const std::string& bytes)
    {
        const InputMessagePtr msg = InputMessage::create();
        msg->setBuffer(bytes);
        global("msg", msg);
        return msg;
    }

    // "out", an empty output message.
    static OutputMessagePtr output()
    {
        const OutputMessagePtr out = OutputMessage::create();
        global("out", out);
        return out;
    }

    // Every file of the data directory, where the settings are written, holds no password.
    void expectNoFileHolds(const std::string& secret)
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path())) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            EXPECT_EQ(content.find(secret), std::string::npos) << entry.path();
        }
    }

    ProtocolGamePtr m_protocol;
    ProtocolLoginPtr m_login;
};

TEST_F(ProtocolBindingsTest, PositionsAndOutfitsAreWrittenByteForByte)
{
    const struct {
        std::string call;
        std::string bytes;
    } writes[] = {
        { "pg:addPosition(out, {x = 100, y = 200, z = 7})", std::string("\x64\x00\xc8\x00\x07", 5) },
        { "pg:addPosition(out, {x = 65535, y = 0, z = 15})", std::string("\xff\xff\x00\x00\x0f", 5) },
        // Look type 0: the item look type in place of colours and addons, then the mount.
        { "pg:addOutfit(out, {type = 0, auxType = 3031, mount = 368})", std::string("\x00\x00\xd7\x0b\x70\x01", 6) },
        { "pg:addOutfit(out, {type = 128, head = 1, body = 2, legs = 3, feet = 4, addons = 3, mount = 2})",
            std::string("\x80\x00\x01\x02\x03\x04\x03\x02\x00", 9) },
    };
    // The addons and the mount are read from the table only with their features.
    g_game.setFeature(Proto::feature(Proto::FeatureAddons), true);
    g_game.setFeature(Proto::feature(Proto::FeatureMounts), true);
    for (const auto& write : writes) {
        SCOPED_TRACE(write.call);
        const OutputMessagePtr out = output();
        run(write.call);
        EXPECT_EQ(embr::test::toHex(out->getBuffer()), embr::test::toHex(write.bytes));
    }
}

TEST_F(ProtocolBindingsTest, PositionsAndOutfitsAreReadBackAsTheyWereWritten)
{
    input(B().position(100, 200, 7).bytes());
    expectCases({ { "(function() local p = pg:getPosition(msg) return p.x .. ',' .. p.y .. ',' .. p.z end)()", "100,200,7" },
        { "msg:eof()", "true" } });

    // Without feature 42 the look type is one byte; with it, two.
    const B::Outfit outfit { 2, 10, 20, 30, 40, 0, 0, 0 };
    input(B().outfit(outfit, {}).bytes());
    expectCases({ { "(function() local o = pg:getOutfit(msg) return o.type .. ' ' .. o.head .. ' ' .. o.body .. ' ' .. o.legs .. ' ' .. "
                    "o.feet end)()",
                      "2 10 20 30 40" },
        { "msg:getReadSize()", "5" } });
    g_game.setFeature(Proto::feature(Proto::FeatureLooktypeU16), true);
    input(B().outfit(outfit, { .looktypeU16 = true }).bytes());
    expectCases({ { "pg:getOutfit(msg).type", "2" }, { "msg:getReadSize()", "6" } });

    // An outfit written by addOutfit reads back through getOutfit with the features that match.
    g_game.setFeature(Proto::feature(Proto::FeatureAddons), true);
    g_game.setFeature(Proto::feature(Proto::FeatureMounts), true);
    const OutputMessagePtr out = output();
    run("pg:addOutfit(out, {type = 1, head = 5, body = 6, legs = 7, feet = 8, addons = 1, mount = 0})");
    input(out->getBuffer());
    expectCases({ { "(function() local o = pg:getOutfit(msg) return o.type .. ' ' .. o.feet .. ' ' .. o.addons end)()", "1 8 1" },
        { "msg:eof()", "true" } });
}

TEST_F(ProtocolBindingsTest, ItemsAreReadWithOrWithoutTheirId)
{
    B::Item virtualItem;
    virtualItem.id = Common;
    virtualItem.isVirtual = true;
    // With id 0 the reader takes the id from the message: two bytes more than with a given id.
    input(B::itemBytes(virtualItem));
    expectCases({ { "pg:getItem(msg, 0, false):getId()", "101" }, { "msg:getReadSize()", "3" } });
    input(B::itemBytes(virtualItem).substr(2));
    expectCases({ { "pg:getItem(msg, 101, false):getId()", "101" }, { "msg:getReadSize()", "1" } });
    input(B::itemBytes(virtualItem).substr(2));
    expectCases({ { "pg:getItem(msg, 101, true):getClassName()", "LootItem" } });

    B::Item stack;
    stack.id = Stackable;
    stack.hasCount = true;
    stack.count = 42;
    stack.uniqueId = 7001;
    stack.label = "coins";
    input(B::itemBytes(stack));
    expectCases({ { "pg:getThing(msg):getCount()", "42" }, { "msg:eof()", "true" } });
}

TEST_F(ProtocolBindingsTest, TheThingMarkerChoosesTheRecord)
{
    B::Creature rat;
    rat.id = 0x40000010;
    rat.type = 1;
    rat.name = "Rat";
    rat.outfit.lookType = 1;
    rat.health = 64;
    rat.monsterBlock = true;
    input(B().creature(rat, {}).bytes());
    expectCases(
        { { "(function() local c = pg:getThing(msg) return c:getClassName() .. ' ' .. c:getName() .. ' ' .. c:getHealthPercent() end)()",
              "Monster Rat 64" },
            { "msg:eof()", "true" } });

    // getCreature takes the marker as read already.
    rat.name = "Rat Two";
    rat.id = 0x40000011;
    input(B().creature(rat, {}).bytes().substr(2));
    expectCases({ { "pg:getCreature(msg, 97):getName()", "Rat Two" }, { "msg:eof()", "true" } });

    input(B().staticText(5, "verdana", "hello").bytes());
    expectCases({ { "pg:getThing(msg):getClassName()", "StaticText" }, { "msg:eof()", "true" } });
}

// A failed read leaves the message where the failure left it.
TEST_F(ProtocolBindingsTest, AReaderErrorReachesTheScriptAndLeavesTheReadPosition)
{
    input(B().u16(0).u16(101).bytes());
    const std::string invalid = failure("pg:getThing(msg)");
    EXPECT_NE(invalid.find("invalid thing id"), std::string::npos) << invalid;
    expectCases({ { "msg:getReadSize()", "2" } });

    input(B().u16(100).u16(200).bytes());
    const std::string past = failure("pg:getPosition(msg)");
    EXPECT_NE(past.find("C++ call failed"), std::string::npos) << past;
    expectCases({ { "msg:getReadSize()", "4" } });

    input(B().u16(9999).u8(1).bytes());
    const std::string outOfRange = failure("pg:getItem(msg, 0, false)");
    EXPECT_NE(outOfRange.find("invalid id 9999"), std::string::npos) << outOfRange;
    expectCases({ { "msg:getReadSize()", "3" } });
}

TEST_F(ProtocolBindingsTest, TileAndFloorDescriptionsFillTheMap)
{
    B::Item ground;
    ground.id = Ground;
    ground.isVirtual = true;
    B::Item common;
    common.id = Common;
    common.isVirtual = true;

    // Things until the end marker, whose low byte is the number of squares to skip.
    input(B().raw(B::itemBytes(ground)).raw(B::itemBytes(common)).tileEnd(3).bytes());
    expectCases({ { "pg:setTileDescription(msg, {x = 100, y = 100, z = 7})", "3" }, { "msg:eof()", "true" } });
    ASSERT_TRUE(g_map.getTile(Position(100, 100, 7)));
    EXPECT_EQ(g_map.getTile(Position(100, 100, 7))->getThingCount(), 2);
    // An end marker alone clears the square.
    input(B().tileEnd(0).bytes());
    expectCases({ { "pg:setTileDescription(msg, {x = 100, y = 100, z = 7})", "0" } });
    const TilePtr cleared = g_map.getTile(Position(100, 100, 7));
    EXPECT_TRUE(!cleared || cleared->isEmpty());

    // A floor of 2 x 2 squares, shifted by the offset; the skip count runs over to the next floor.
    const auto order = B::floorOrder(100, 100, 6, 2, 2, 1);
    input(B().tiles({ B::itemBytes(ground), "", B::itemBytes(common), "" }).bytes());
    expectCases({ { "pg:setFloorDescription(msg, 100, 100, 6, 2, 2, 1, 0)", "0" }, { "msg:eof()", "true" } });
    const TilePtr first = g_map.getTile(Position(order[0][0], order[0][1], order[0][2]));
    const TilePtr third = g_map.getTile(Position(order[2][0], order[2][1], order[2][2]));
    ASSERT_TRUE(first && third);
    EXPECT_EQ(first->getThing(0)->getId(), Ground);
    EXPECT_EQ(third->getThing(0)->getId(), Common);
    EXPECT_EQ(order[0][0], 101);

    // Above ground, floors 7 down to 0.
    const auto mapOrder = B::mapDescriptionOrder(100, 100, 7, 1, 1);
    ASSERT_EQ(mapOrder.size(), 8u);
    std::vector<std::string> tiles(8);
    tiles[7] = B::itemBytes(common);
    input(B().tiles(tiles).bytes());
    run("pg:setMapDescription(msg, 100, 100, 7, 1, 1)");
    expectCases({ { "msg:eof()", "true" } });
    const TilePtr top = g_map.getTile(Position(mapOrder[7][0], mapOrder[7][1], mapOrder[7][2]));
    ASSERT_TRUE(top);
    EXPECT_EQ(mapOrder[7][2], 0);
    EXPECT_EQ(top->getThing(0)->getId(), Common);

    // Below the deepest floor there is nothing to read, even for an empty area: the call returns.
    for (const char* z : { "18", "19", "40", "255" }) {
        SCOPED_TRACE(z);
        input(B().tileEnd(0).bytes());
        run(std::string("pg:setMapDescription(msg, 100, 100, ") + z + ", 0, 0) pg:setMapDescription(msg, 100, 100, " + z + ", 1, 1)");
        expectCases({ { "msg:getReadSize()", "0" } });
    }
}

// A description may bring 256 things to a square that counts in 8 bits: the reader reads them
// all, the square keeps 255 and says so, and its count never wraps to 0.
TEST_F(ProtocolBindingsTest, ATileDescriptionOfTooManyThingsKeepsTheFirst255)
{
    B::Item common;
    common.id = Common;
    common.isVirtual = true;
    B bytes;
    for (int i = 0; i < 256; ++i)
        bytes.raw(B::itemBytes(common));
    bytes.tileEnd(0);
    input(bytes.bytes());
    LogCapture log;
    expectCases({ { "pg:setTileDescription(msg, {x = 100, y = 100, z = 7})", "0" },
        { "msg:getReadSize()", std::to_string(256 * B::itemBytes(common).size()) } });
    EXPECT_TRUE(log.contains("already holds 255 things")) << log.text();
    const TilePtr tile = g_map.getTile(Position(100, 100, 7));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->getThingCount(), 255);
}

TEST_F(ProtocolBindingsTest, ReceiversAndMessagesOfOtherClassesAreRefused)
{
    input("");
    output();
    m_login = ProtocolLogin::create();
    global("pl", m_login);
    expectRefusals({
        { "ProtocolGame.getPosition(nil, msg)", kNilObject },
        { "ProtocolGame.getPosition(pl, msg)", kNilObject },
        { "ProtocolGame.addPosition(msg, out, {x = 1, y = 1, z = 1})", kNilObject },
        { "ProtocolLogin.cancelLogin(pg)", kNilObject },
        { "ProtocolLogin.login(pg, '127.0.0.1', 1, 'a', 'b', '', false)", kNilObject },
        { "ProtocolGame.getThing(7, msg)", "attempt to cast a 'number' lua value to" },
        // A message that is nil or of another class never reaches the readers and writers.
        { "pg:getPosition(nil)", "the message passed is nil" },
        { "pg:getPosition(out)", "the message passed is nil" },
        { "pg:getThing()", "the message passed is nil" },
        { "pg:getItem(pl, 0, false)", "the message passed is nil" },
        { "pg:getCreature(nil, 97)", "the message passed is nil" },
        { "pg:getOutfit(nil)", "the message passed is nil" },
        { "pg:setTileDescription(nil, {x = 100, y = 100, z = 7})", "the message passed is nil" },
        { "pg:setFloorDescription(nil, 100, 100, 7, 1, 1, 0, 0)", "the message passed is nil" },
        { "pg:setMapDescription(nil, 100, 100, 7, 1, 1)", "the message passed is nil" },
        { "pg:addPosition(msg, {x = 1, y = 1, z = 1})", "the message passed is nil" },
        { "pg:addOutfit(nil, {type = 1})", "the message passed is nil" },
        { "pg:getPosition(5)", "attempt to cast a 'number' lua value to" },
        { "pg:addPosition(out, 'north')", "attempt to cast a 'string' lua value to" },
        { "pg:addOutfit(out, 128)", "attempt to cast a 'number' lua value to" },
    });
    // Each create makes a new, unconnected protocol of its own class.
    expectCases({ { "ProtocolGame.create():getClassName()", "ProtocolGame" }, { "ProtocolLogin.create():getClassName()", "ProtocolLogin" },
        { "ProtocolGame.create() ~= ProtocolGame.create()", "true" }, { "ProtocolLogin.create():isConnecting()", "false" } });
    // The Protocol bindings serve both classes.
    expectCases({ { "pg:isConnected()", "false" }, { "pl:isConnected()", "false" } });
}

TEST_F(ProtocolBindingsTest, ExtendedOpcodesWaitForTheServerToEnableThem)
{
    FakeGameServer server(key(), embr::test::GameLoginLayout {});
    embr::test::loadIntoCrypt(key());
    run("pg:login('12345', 'secret', '127.0.0.1', " + std::to_string(server.port()) + ", 'Knight', '', '', 0)");
    ASSERT_TRUE(pollNetworkUntil([&] { return server.gameLogin().has_value(); }));

    {
        LogCapture log;
        run("pg:sendExtendedOpcode(7, 'early')");
        EXPECT_TRUE(log.contains("Unable to send extended opcode 7, extended opcodes are not enabled")) << log.text();
    }
    // During a replay nothing is said.
    m_protocol->setReplayMode(true);
    {
        LogCapture log;
        run("pg:sendExtendedOpcode(7, 'early')");
        EXPECT_FALSE(log.contains("Unable to send extended opcode")) << log.text();
    }
    m_protocol->setReplayMode(false);

    server.sendMessages({ B().opcode(Proto::ServerExtendedOpcode).u8(0).string("").bytes() });
    ASSERT_TRUE(pollNetworkUntil([&] { return m_protocol->isExtendedOpcodesEnabled(); }));
    run("pg:sendExtendedOpcode(7, 'hello')");
    const std::string expected = B().u8(Proto::ClientExtendedOpcode).u8(7).string("hello").bytes();
    ASSERT_TRUE(pollNetworkUntil([&] {
        for (const std::string& message : server.clientMessages())
            if (message.find(expected) != std::string::npos)
                return true;
        return false;
    })) << "no extended opcode reached the server";
}

TEST_F(ProtocolBindingsTest, TheGameLoginCarriesWhatTheScriptGaveAndNoLogLineThePassword)
{
    FakeGameServer server(key(), embr::test::GameLoginLayout {});
    embr::test::loadIntoCrypt(key());
    LogCapture log;
    run("pg:login('12345', '" + std::string(kPassword) + "', '127.0.0.1', " + std::to_string(server.port())
        + ", 'Knight', 'token', 'session', 4242)");
    ASSERT_TRUE(pollNetworkUntil([&] { return server.gameLogin().has_value(); }));
    const embr::test::GameLogin login = *server.gameLogin();
    EXPECT_EQ(login.error, "");
    EXPECT_EQ(login.accountNumber, 12345u);
    EXPECT_EQ(login.characterName, "Knight");
    EXPECT_EQ(login.password, kPassword);
    EXPECT_EQ(login.loginExtra, 4242);
    EXPECT_FALSE(m_protocol->holdsSecrets());

    // A call the binder refuses names types, never the values given.
    const std::string refused = failure("pg:login('12345', '" + std::string(kPassword) + "', '127.0.0.1', {}, 'Knight', '', '', 0)");
    EXPECT_NE(refused.find("attempt to cast"), std::string::npos) << refused;
    EXPECT_EQ(refused.find(kPassword), std::string::npos) << refused;
    g_dispatcher.poll();
    EXPECT_FALSE(log.contains(kPassword)) << log.text();
    expectNoFileHolds(kPassword);
}

TEST_F(ProtocolBindingsTest, TheLoginServerGetsItsPacketAndAnotherOnEachConnectCall)
{
    FakeGameServer server(key(), embr::test::LoginServerLayout {});
    embr::test::loadIntoCrypt(key());
    m_login = ProtocolLogin::create();
    global("pl", m_login);
    LogCapture log;
    run("pl:login('127.0.0.1', " + std::to_string(server.port()) + ", '777', '" + std::string(kPassword) + "', 'token', true)");
    ASSERT_TRUE(pollNetworkUntil([&] { return server.loginServerLogin().has_value(); }));
    const embr::test::LoginServerLogin login = *server.loginServerLogin();
    EXPECT_EQ(login.error, "");
    EXPECT_EQ(login.accountNumber, 777u);
    EXPECT_EQ(login.password, kPassword);
    EXPECT_FALSE(m_login->holdsSecrets());

    // A script call of the connect handler sends the packet once more.
    const size_t frames = server.frameCount();
    run("pl:onConnect()");
    ASSERT_TRUE(pollNetworkUntil([&] { return server.frameCount() > frames; }));
    run("pl:sendLoginPacket()");
    ASSERT_TRUE(pollNetworkUntil([&] { return server.frameCount() > frames + 1; }));

    run("pl:cancelLogin()");
    expectCases({ { "pl:isConnected()", "false" } });
    g_dispatcher.poll();
    EXPECT_FALSE(log.contains(kPassword)) << log.text();
    expectNoFileHolds(kPassword);
}

} // namespace
