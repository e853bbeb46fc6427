// Logging in: the game login packet and the login server's packet, deciphered by a fake server
// on 127.0.0.1 with a key pair made for the test, and the session that follows.
#include "client/protocol/ProtocolLogin.h"

#include "framework/core/DataFileKeys.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/net/Connection.h"

#include "client/things/GameConfig.h"
#include "client/protocol/ProtocolFixture.h"

#include "support/FakeGameServer.h"
#include "support/NetPoll.h"
#include "support/StderrCapture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// The tests come in two kinds. Some call sendLoginPacket on the fixture's recording protocol and
// take apart what lands in m_protocol->sent; the others connect a ProtocolGame or ProtocolLogin to
// a FakeGameServer and poll the network until the awaited state is reached. Both kinds decipher
// with the pair from key(), which SetUp has loaded into the client's RSA.
class ProtocolLoginTest : public ProtocolFixture {
protected:
    // The pair is made on the first call and shared by the tests of the process, because
    // generating RSA keys is slow. Its 1024 bits give the 128-byte block that the size checks
    // below count on.
    static const RsaKeyPair& key()
    {
        static const RsaKeyPair pair = makeRsaKeyPair(1024);
        return pair;
    }

    void SetUp() override
    {
        // A fatal failure inside the base SetUp only returns from that function, so the wrapper is
        // needed to stop this one as well.
        ASSERT_NO_FATAL_FAILURE(ProtocolFixture::SetUp());
        ASSERT_NO_THROW(loadIntoCrypt(key()));
        // The tests compare against these two settings: 1098 comes back as the protocol version
        // and "1.4.2" as the version bytes 1, 4, 2.
        g_gameConfig.setProtocolVersion(1098);
        g_gameConfig.setApplicationVersion("1.4.2");
    }

    // Disconnects first and lets go of the pointers afterwards, then polls a fixed number of times
    // so that network handlers still queued can run while the base fixture is up. Either pointer
    // may be null, since tests on the recording protocol set neither.
    void TearDown() override
    {
        if (m_game_protocol)
            m_game_protocol->disconnect();
        if (m_login)
            m_login->disconnect();
        m_game_protocol = nullptr;
        m_login = nullptr;
        for (int i = 0; i < 20; ++i)
            Connection::poll();
        ProtocolFixture::TearDown();
    }

    // Only switches features on. A test that loops over feature sets has to call
    // g_gameConfig.resetFeatures() first, or the features of one round stay on in the next.
    void enable(const std::vector<Proto::Feature>& features)
    {
        for (Proto::Feature f : features)
            m_game.setFeature(Proto::feature(f), true);
    }

    // Turns a feature list into the layout that tells the server's parser which optional fields to
    // expect. Passing the same list to enable() and to this function keeps the sender and the
    // parser in step; a feature without a field in the layout falls through to the default and
    // changes nothing.
    static GameLoginLayout layoutFor(const std::vector<Proto::Feature>& features)
    {
        GameLoginLayout layout;
        for (Proto::Feature f : features) {
            switch (f) {
            case Proto::FeatureProtocolChecksum:
                layout.checksum = true;
                break;
            case Proto::FeatureAccountNames:
                layout.accountNames = true;
                break;
            case Proto::FeatureChallengeOnLogin:
                layout.challenge = true;
                break;
            case Proto::FeaturePreviewState:
                layout.previewState = true;
                break;
            case Proto::FeatureLoginPacketEncryption:
                layout.encryption = true;
                break;
            case Proto::FeatureClientVersion:
                layout.clientVersion = true;
                break;
            case Proto::FeatureContentRevision:
                layout.contentRevision = true;
                break;
            case Proto::FeatureAuthenticator:
                layout.authenticator = true;
                break;
            case Proto::FeatureSessionKey:
                layout.sessionKey = true;
                break;
            default:
                break;
            }
        }
        return layout;
    }

    // Starts the login and returns without waiting, so the caller has to poll until the server has
    // what it expects. The protocol is kept in m_game_protocol for TearDown, and the literals here
    // are the ones the tests look for in the deciphered packet.
    ProtocolGamePtr connectGame(FakeGameServer& server, const std::string& password = "secret")
    {
        m_game_protocol = ProtocolGame::create();
        m_game_protocol->login("ann", password, FramedTestServer::kHost, server.port(), "Knight Ann", "123456", "session-key", 7);
        return m_game_protocol;
    }

    // The login the server deciphers, with the challenge first, then XTEA both ways.
    static inline const std::vector<Proto::Feature> kXteaFeatures = { Proto::FeatureLoginPacketEncryption, Proto::FeatureProtocolChecksum,
        Proto::FeatureAccountNames, Proto::FeatureChallengeOnLogin };
    // The features have to be on before the connection starts, because they decide both whether
    // the client waits for the challenge and how the packet is built. The ASSERTs only leave this
    // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void loginThroughXtea(FakeGameServer& server, uint32_t timestamp, uint8_t random)
    {
        enable(kXteaFeatures);
        server.sendChallenge(timestamp, random);
        connectGame(server);
        // Arrival and content are checked apart: the login has a value once the server has taken
        // it in, and its error field then tells whether it could be read.
        ASSERT_TRUE(pollNetworkUntil([&] { return server.gameLogin().has_value(); }));
        ASSERT_TRUE(server.gameLogin()->error.empty()) << server.gameLogin()->error;
    }

    // The packet the recording protocol built, taken apart.
    GameLogin recordedLogin(const GameLoginLayout& layout)
    {
        // An ASSERT cannot be used in a function that returns a value, so the empty case is caught
        // by hand below before back() is called. With more than one packet the test fails, but the
        // last one is still parsed.
        EXPECT_EQ(m_protocol->sent.size(), 1u);
        if (m_protocol->sent.empty())
            return {};
        return FakeGameServer::parseGameLogin(m_protocol->sent.back(), layout, key());
    }

    // These belong to the fixture and not to the test body, so that TearDown can still disconnect
    // them when an ASSERT leaves a test early.
    ProtocolGamePtr m_game_protocol;
    ProtocolLoginPtr m_login;
};

} // namespace

// Each case builds one packet from its feature set and parses it with the layout derived from the
// same set. The expectations follow the layout flags, so a new case needs only a row in the table,
// plus a numeric account if it has no account names and no session key.
TEST_F(ProtocolLoginTest, TheGameLoginPacketUnderEachFeatureCombination)
{
    using F = Proto::Feature;
    struct Case {
        const char* name;
        std::vector<F> features;
    };
    const std::vector<Case> cases = {
        { "account name in the clear", { F::FeatureAccountNames } },
        { "account number", {} },
        { "encrypted, checksum, versions, preview",
            { F::FeatureLoginPacketEncryption, F::FeatureProtocolChecksum, F::FeatureClientVersion, F::FeatureContentRevision,
                F::FeaturePreviewState, F::FeatureAccountNames } },
        { "authenticator", { F::FeatureLoginPacketEncryption, F::FeatureAccountNames, F::FeatureAuthenticator } },
        { "session key", { F::FeatureLoginPacketEncryption, F::FeatureSessionKey } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // enable() only adds, so without the reset the third case would leave encryption and
        // checksum on for the cases after it.
        g_gameConfig.resetFeatures();
        enable(c.features);
        m_game.setClientVersion(1098);
        // recordedLogin insists on exactly one packet, and the checks below expect encryption and
        // checksum to be off unless this case turned them on, so each round starts with a new
        // protocol.
        renewProtocol();
        // Without account names the account is sent as a number, hence "4711". The session key
        // case has no account names either, but its account fields are not compared. This call
        // sends nothing yet; the packet is built by sendLoginPacket below.
        m_protocol->login(
            std::string(c.name) == "account number" ? "4711" : "ann", "secret", "", 0, "Knight Ann", "123456", "session-key", 7);
        // From here the log holds only what building the packet writes, which is what the checks
        // on the warning and on the secrets look at.
        m_log.clear();
        m_protocol->sendLoginPacket(0, 0);
        const GameLoginLayout layout = layoutFor(c.features);
        const GameLogin login = recordedLogin(layout);
        ASSERT_TRUE(login.error.empty()) << login.error << " in " << m_protocol->sent.back().size() << " bytes";
        EXPECT_EQ(login.opcode, 10);
        EXPECT_EQ(login.os, 11);
        EXPECT_EQ(login.protocolVersion, 1098);
        // A key of 1024 bits makes a block of 1024 / 8 = 128 bytes.
        EXPECT_EQ(login.blockSize, 128u);
        // The leading zero keeps the block, read as one big number, below the RSA modulus; a
        // larger number would not come back unchanged from deciphering.
        EXPECT_EQ(login.firstBlockByte, 0);
        EXPECT_EQ(login.characterName, "Knight Ann");
        EXPECT_EQ(login.version, (std::array<uint8_t, 3> { 1, 4, 2 }));
        // Comparing with a string of zeros of the same length works for whatever space the fields
        // leave, including none.
        EXPECT_EQ(login.padding, std::string(login.padding.size(), '\0'));
        EXPECT_EQ(login.clientVersion, layout.clientVersion ? 1098u : 0u);
        // The client sends 0 here, so 0 cannot also stand for a missing field; the parser reports
        // 0xFF when the layout has no preview byte.
        EXPECT_EQ(login.previewByte, layout.previewState ? 0 : 0xFF);
        // The session key takes the place of the account and the password, so the password must be
        // absent from the block even though login() was given one.
        if (layout.sessionKey) {
            EXPECT_EQ(login.sessionKey, "session-key");
            EXPECT_TRUE(login.password.empty());
        } else {
            EXPECT_EQ(login.password, "secret");
            EXPECT_EQ(login.loginExtra, 7);
            EXPECT_EQ(login.accountName, layout.accountNames ? "ann" : "");
            EXPECT_EQ(login.accountNumber, layout.accountNames ? 0u : 4711u);
        }
        EXPECT_EQ(login.authenticatorToken, layout.authenticator ? "123456" : "");
        // The key in the packet must be the one the client keeps for itself, since the two sides
        // would otherwise be unable to read each other. The comparison with zeros catches a key
        // that was never filled in, which would match on both sides.
        if (layout.encryption) {
            EXPECT_NE(login.xteaKey, (std::array<uint32_t, 4> {}));
            const std::vector<uint32_t> clientKey = m_protocol->getXteaKey();
            EXPECT_EQ(std::vector<uint32_t>(login.xteaKey.begin(), login.xteaKey.end()), clientKey);
            EXPECT_TRUE(m_protocol->isXteaEncryptionEnabled());
            EXPECT_FALSE(m_log.contains("without encryption"));
        } else {
            EXPECT_FALSE(m_protocol->isXteaEncryptionEnabled());
            EXPECT_TRUE(m_log.contains("the game login packet goes out without encryption")) << m_log.text();
        }
        EXPECT_EQ(m_protocol->isChecksumEnabled(), layout.checksum);
        // The secrets are gone once the packet is built, and never reached the log.
        EXPECT_FALSE(m_protocol->holdsSecrets());
        EXPECT_FALSE(m_log.contains("secret"));
        EXPECT_FALSE(m_log.contains("123456"));
        EXPECT_FALSE(m_log.contains("session-key"));
    }
}

// Each of the three numbers is converted on its own. A missing part gives 0 ("1.0" becomes 1, 0,
// 0), a part that is no number gives 0 without shifting the next ("2.x.7" becomes 2, 0, 7), and a
// fourth part is ignored. A number too large for a byte gives 0 as well: 999 is not cut down to
// 231.
TEST_F(ProtocolLoginTest, TheVersionBytesAreTheFirstThreeNumbersOfTheApplicationVersion)
{
    struct Case {
        std::string version;
        std::array<uint8_t, 3> bytes;
    };
    for (const Case& c : { Case { "1.4.2", { 1, 4, 2 } }, Case { "1.0", { 1, 0, 0 } }, Case { "2.x.7", { 2, 0, 7 } },
             Case { "", { 0, 0, 0 } }, Case { "3.2.1.9", { 3, 2, 1 } }, Case { "999.1.1", { 0, 1, 1 } } }) {
        SCOPED_TRACE(c.version);
        g_gameConfig.setApplicationVersion(c.version);
        // The same protocol serves all rounds, so the previous packet has to go before
        // recordedLogin counts them.
        m_protocol->sent.clear();
        m_protocol->sendLoginPacket(0, 0);
        EXPECT_EQ(recordedLogin({}).version, c.bytes);
    }
}

// The packet still goes out, with account number 0, when the name cannot be converted; the only
// trace of the failed conversion is the text on standard error.
TEST_F(ProtocolLoginTest, ANonNumericAccountWithoutFeature2SendsZeroAndSaysSoOnStandardError)
{
    m_protocol->login("ann", "secret", "", 0, "Knight Ann", "", "", 0);
    // The conversion happens while the packet is built and not in login(), so the capture only has
    // to be in place before sendLoginPacket.
    StderrCapture stderrCapture;
    m_protocol->sendLoginPacket(0, 0);
    EXPECT_EQ(recordedLogin({}).accountNumber, 0u);
    EXPECT_NE(stderrCapture.text().find("CAST ERROR: "), std::string::npos);
}

TEST_F(ProtocolLoginTest, ExtendedDataFromTheScriptFollowsTheVersion)
{
    // The script function is asked for its string while the packet is being built, so defining it
    // just before sendLoginPacket is enough.
    run("function protocol:getLoginExtendedData() return 'extra data' end");
    m_protocol->sendLoginPacket(0, 0);
    EXPECT_EQ(recordedLogin({}).extendedData, "extra data");
}

// Two ways to overfill the 128-byte block. A password of 200 characters is too long by itself; 120
// characters of extended data leave 8 bytes, fewer than the 10 letters of the character name
// alone. In both cases nothing may be sent, one connection error is raised and the secrets are
// dropped as they are after a successful send.
TEST_F(ProtocolLoginTest, DataBeyondTheRsaBlockSendsNothingAndEndsTheConnection)
{
    struct Case {
        const char* name;
        std::string password;
        std::string extended;
    };
    for (const Case& c :
        { Case { "long password", std::string(200, 'p'), "" }, Case { "long extended data", "secret", std::string(120, 'x') } }) {
        SCOPED_TRACE(c.name);
        m_protocol->sent.clear();
        // Exactly one error is expected per case, so the one from the previous round must not be
        // counted again.
        session().connectionErrors.clear();
        m_log.clear();
        // Defined anew in each round: the first case needs an empty string, so that only the
        // password is too long.
        run("function protocol:getLoginExtendedData() return '" + c.extended + "' end");
        m_protocol->login("ann", c.password, "", 0, "Knight Ann", "", "", 0);
        m_protocol->sendLoginPacket(0, 0);
        EXPECT_TRUE(m_protocol->sent.empty());
        EXPECT_TRUE(m_log.contains("does not fit into the 128-byte RSA block")) << m_log.text();
        EXPECT_EQ(session().connectionErrors.size(), 1u);
        EXPECT_FALSE(m_protocol->holdsSecrets());
        // The long password consists of the letter p alone, so four in a row would reveal even a
        // shortened copy of it in the log.
        EXPECT_FALSE(m_log.contains("pppp"));
    }
}

TEST_F(ProtocolLoginTest, AgainstTheServerTheClientLogsInThenReadsAndSendsThroughXtea)
{
    // The layout has to come from kXteaFeatures, the same list that loginThroughXtea enables on
    // the client.
    FakeGameServer server(key(), layoutFor(kXteaFeatures));
    ASSERT_NO_FATAL_FAILURE(loginThroughXtea(server, 0xA1B2C3D4, 0x5E));
    const GameLogin login = *server.gameLogin();
    ASSERT_TRUE(login.error.empty()) << login.error;
    // Getting the challenge's own values back shows that the client waited for it and copied it
    // into the login.
    EXPECT_EQ(login.challengeTimestamp, 0xA1B2C3D4u);
    EXPECT_EQ(login.challengeRandom, 0x5E);
    EXPECT_EQ(login.accountName, "ann");
    EXPECT_EQ(login.password, "secret");
    EXPECT_FALSE(m_game_protocol->holdsSecrets());

    server.sendMessages({ B().opcode(130).u8(33).u8(44).bytes(), B().opcode(10).u32(501).bytes() });
    // The messages are read in the order sent, so once the second has added 501 to the pending
    // games, the light from the first is set too.
    ASSERT_TRUE(pollNetworkUntil([&] { return !session().pendingGames.empty(); }));
    EXPECT_EQ(g_map.getLight().intensity, 33);
    EXPECT_EQ(session().pendingGames, (std::vector<uint32_t> { 501 }));

    // A message that fails ends itself only: the next one is read.
    server.sendMessages({ B().opcode(99).bytes() });
    server.sendMessages({ B().opcode(130).u8(55).u8(44).bytes() });
    // The intensity was 33 until now, so 55 can only come from the message after the failed one.
    ASSERT_TRUE(pollNetworkUntil([&] { return g_map.getLight().intensity == 55; }));
    EXPECT_TRUE(m_log.contains("unhandled opcode 99"));

    m_game_protocol->sendLogout();
    ASSERT_TRUE(pollNetworkUntil([&] { return !server.clientMessages().empty(); }));
    // The logout is the single byte 0x14, opcode 20, once the server has undone the framing and
    // the XTEA.
    EXPECT_EQ(server.clientMessages()[0], std::string(1, '\x14'));
    EXPECT_TRUE(server.framed().errors().empty());
}

TEST_F(ProtocolLoginTest, AChallengeAfterTheLoginIsLoggedAndTheSessionGoesOn)
{
    FakeGameServer server(key(), layoutFor(kXteaFeatures));
    ASSERT_NO_FATAL_FAILURE(loginThroughXtea(server, 1, 2));

    // A second challenge in the game's own frames, then frames still under the login's key.
    server.sendMessages({ B().opcode(31).u32(3).u8(4).bytes(), B().opcode(130).u8(21).u8(44).bytes() });
    server.sendMessages({ B().opcode(130).u8(66).u8(44).bytes() });
    // The light of 21 that travels with the stray challenge is not checked. The wait is for 66
    // from the following send, which can only be read if the client still uses the key from its
    // first login.
    ASSERT_TRUE(pollNetworkUntil([&] { return g_map.getLight().intensity == 66; })) << m_log.text();
    EXPECT_TRUE(m_log.contains("ignoring a login challenge that arrived after the game login was sent"));
    EXPECT_TRUE(session().connectionErrors.empty());
    EXPECT_TRUE(m_game_protocol->isConnected());
    // No second login packet went out.
    m_game_protocol->sendLogout();
    ASSERT_TRUE(pollNetworkUntil([&] { return !server.clientMessages().empty(); }));
    // The whole list is compared and not just its first entry, so anything the client sent besides
    // the logout would show.
    EXPECT_EQ(server.clientMessages(), (std::vector<std::string> { std::string(1, '\x14') }));
}

// The server sends nothing first here, so a client that waited for a challenge would never log in
// and the poll would run out.
TEST_F(ProtocolLoginTest, WithoutTheChallengeFeatureThePacketGoesOutOnConnect)
{
    enable({ Proto::FeatureAccountNames });
    FakeGameServer server(key(), layoutFor({ Proto::FeatureAccountNames }));
    connectGame(server);
    ASSERT_TRUE(pollNetworkUntil([&] { return server.gameLogin().has_value(); }));
    EXPECT_EQ(server.gameLogin()->challengeTimestamp, 0u);
    EXPECT_EQ(server.gameLogin()->password, "secret");
}

// The two rounds differ only in the last argument of sendChallenge. The good one shows that the
// size check lets a correct first message through, so the failure in the bad one is due to the
// size and not to the setup.
TEST_F(ProtocolLoginTest, AFirstMessageOfTheWrongSizeEndsTheConnection)
{
    using F = Proto::Feature;
    for (bool bad : { false, true }) {
        SCOPED_TRACE(bad ? "bad size" : "good size");
        g_gameConfig.resetFeatures();
        // FeatureMessageSizeCheck is enabled but not passed to layoutFor, because it concerns what
        // the client reads and adds no field to the login.
        enable({ F::FeatureChallengeOnLogin, F::FeatureMessageSizeCheck, F::FeatureAccountNames });
        session().connectionErrors.clear();
        m_log.clear();
        FakeGameServer server(key(), layoutFor({ F::FeatureChallengeOnLogin, F::FeatureAccountNames }));
        server.sendChallenge(9, 9, true, bad);
        connectGame(server);
        if (bad) {
            ASSERT_TRUE(pollNetworkUntil([&] { return !session().connectionErrors.empty(); }));
            EXPECT_TRUE(m_log.contains("invalid message size"));
            // Once the client has closed the connection no login can follow, which makes the
            // missing login on the next line conclusive.
            EXPECT_TRUE(pollNetworkUntil([&] { return server.framed().peerClosed(); }));
            EXPECT_FALSE(server.gameLogin().has_value());
        } else {
            ASSERT_TRUE(pollNetworkUntil([&] { return server.gameLogin().has_value(); }));
            EXPECT_EQ(server.gameLogin()->challengeTimestamp, 9u);
            EXPECT_TRUE(session().connectionErrors.empty());
        }
        // The server lives only for this round, so the client is disconnected before it goes away
        // and the next round connects to a new one.
        m_game_protocol->disconnect();
        m_game_protocol = nullptr;
    }
}

// Runs a short session over a real connection: login, full map description, then one step east.
// The map must come out right although the messages arrive cut into pieces.
TEST_F(ProtocolLoginTest, AScriptedSessionEndsWithTheExpectedMap)
{
    enable({ Proto::FeatureAccountNames });
    FakeGameServer server(key(), layoutFor({ Proto::FeatureAccountNames }));
    // The player is registered under id 1000 before connecting, so that the creature with that id
    // in the description is taken to be this object; the comparison of pointers further down
    // checks it.
    const LocalPlayerPtr player(new LocalPlayer);
    player->setId(1000);
    m_game.setLocalPlayer(player);
    connectGame(server);
    ASSERT_TRUE(pollNetworkUntil([&] { return server.gameLogin().has_value(); }));

    // The description around (100, 100, 7) with the player on its square, then a step east and
    // the player's move, the description sent in pieces and the rest trickled.
    const AwareRange range = g_map.getAwareRange();
    // The order lists the squares as the reader goes through them, and tiles[i] holds the content
    // of order[i]. Only floor 7 gets ground; the strings for the other floors stay empty.
    const auto order = B::mapDescriptionOrder(100 - range.left, 100 - range.top, 7, range.horizontal(), range.vertical());
    std::vector<std::string> tiles(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i][2] == 7)
            tiles[i] = B::itemBytes(item(Ground));
    // Floor 7 comes first and is read column by column, so the index is column times height plus
    // row. With 12 squares to the left, 10 above and a height of 22, the player's square is 12 *
    // 22 + 10 = 274.
    const size_t own = static_cast<size_t>(range.left * range.vertical() + range.top);
    B::Creature me;
    me.marker = 97;
    me.id = 1000;
    me.type = 0;
    me.name = "me";
    me.playerBlock = true;
    me.outfit.lookType = 1;
    // Appended after the ground, so the player stands above it in the stack; the ground is
    // expected at position 0 later on.
    tiles[own] += B::creatureBytes(me, {});
    server.sendSplit(B().opcode(100).position(100, 100, 7).u8(1).tiles(tiles).bytes(), 7);
    // The strip is the column that comes into view once the centre is at x = 101: one square wide,
    // the full height, at 101 plus the range to the right.
    const auto strip = B::mapDescriptionOrder(100 + 1 + range.right, 100 - range.top, 7, 1, range.vertical());
    std::vector<std::string> stripTiles(strip.size());
    for (size_t i = 0; i < strip.size(); ++i)
        if (strip[i][2] == 7)
            stripTiles[i] = B::itemBytes(item(Ground));
    server.sendTrickled(B().opcode(102).tiles(stripTiles).opcode(109).mappedCreature(1000).position(101, 100, 7).u8(0).bytes(),
        std::chrono::milliseconds(0));
    // Both conditions are needed: opcode 102 moves the centre and opcode 109 after it moves the
    // player, so the centre alone could be right before the move has been read.
    ASSERT_TRUE(pollNetworkUntil([&] {
        return g_map.getCentralPosition() == Position(101, 100, 7) && player->getPosition() == Position(101, 100, 7);
    })) << m_log.text();
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
    EXPECT_EQ(g_map.getCreatureById(1000).get(), player.get());
    EXPECT_TRUE(player->isKnown());
    EXPECT_EQ(g_map.getTile(Position(101, 100, 7))->getThing(0)->getId(), Ground);
    EXPECT_TRUE(g_map.getTile(Position(100 + 1 + range.right, 100 - range.top, 7)));
    // The column that left the aware area went with the step.
    EXPECT_FALSE(g_map.getTile(Position(100 - range.left, 100 + range.bottom, 7)));
    EXPECT_TRUE(g_map.getTile(Position(101 - range.left, 100 + range.bottom, 7)));
    // Script events wait in the dispatcher until it is polled. The step adds no second
    // onMapDescription, as only the full description raises one.
    g_dispatcher.poll();
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onMapKnown", "onMapDescription" }));
}

// The login server has a layout type of its own, so each case states its layout by hand next to
// its features. The two lists have to agree, or the parser looks for fields the client did not
// send.
TEST_F(ProtocolLoginTest, TheLoginServerPacketUnderItsFeatures)
{
    using F = Proto::Feature;
    struct Case {
        const char* name;
        std::vector<F> features;
        LoginServerLayout layout;
        int clientVersion;
    };
    LoginServerLayout plain;
    plain.accountNames = true;
    LoginServerLayout full;
    // newGraphicsLine is set for client version 1072 and left out for 1071, so the two cases with
    // graphics lie on either side of that change. stayLogged accompanies FeatureSessionKey in the
    // cases that have it.
    full.checksum = full.accountNames = full.encryption = full.clientVersion = full.contentRevision = full.authenticator = full.stayLogged
        = full.graphics = full.newGraphicsLine = true;
    LoginServerLayout numberNoToken;
    numberNoToken.encryption = true;
    numberNoToken.graphics = true;
    LoginServerLayout tokenOnly;
    tokenOnly.accountNames = tokenOnly.authenticator = tokenOnly.stayLogged = true;
    const std::vector<Case> cases = {
        { "in the clear", { F::FeatureAccountNames }, plain, 1000 },
        { "everything",
            { F::FeatureProtocolChecksum, F::FeatureAccountNames, F::FeatureLoginPacketEncryption, F::FeatureClientVersion,
                F::FeatureContentRevision, F::FeatureAuthenticator, F::FeatureSessionKey, F::FeatureExtendedGraphics },
            full, 1072 },
        { "account number, no token block", { F::FeatureLoginPacketEncryption, F::FeatureExtendedGraphics }, numberNoToken, 1071 },
        // The credentials go in the clear at the script's request; the token never does.
        { "token without encryption", { F::FeatureAccountNames, F::FeatureAuthenticator, F::FeatureSessionKey }, tokenOnly, 1000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_gameConfig.resetFeatures();
        enable(c.features);
        m_game.setClientVersion(c.clientVersion);
        m_log.clear();
        FakeGameServer server(key(), c.layout);
        m_login = ProtocolLogin::create();
        m_login->login(FramedTestServer::kHost, server.port(), c.layout.accountNames ? "ann" : "4711", "secret", "654321", 7);
        ASSERT_TRUE(pollNetworkUntil([&] { return server.loginServerLogin().has_value(); })) << m_log.text();
        const LoginServerLogin login = *server.loginServerLogin();
        ASSERT_TRUE(login.error.empty()) << login.error;
        EXPECT_EQ(login.opcode, 1);
        EXPECT_EQ(login.os, 11);
        EXPECT_EQ(login.protocolVersion, 1098);
        EXPECT_EQ(login.pictureSignature, ProtocolLogin::kPictureSignature);
        EXPECT_EQ(login.firstBlockByte, 0);
        EXPECT_EQ(login.accountName, c.layout.accountNames ? "ann" : "");
        EXPECT_EQ(login.accountNumber, c.layout.accountNames ? 0u : 4711u);
        EXPECT_EQ(login.password, "secret");
        // Built from DataFileKeys and not from literals, so the expectation follows when those
        // values change.
        EXPECT_EQ(login.keyMaterial, (DataFileKeys::key() + DataFileKeys::iv()).substr(0, 48));
        EXPECT_EQ(login.padding, std::string(login.padding.size(), '\0'));
        // 0 is what the client really sends, so the parser reports 0xFFFF when the field is not in
        // the layout.
        EXPECT_EQ(login.zero, c.layout.contentRevision ? 0 : 0xFFFF);
        EXPECT_EQ(login.clientVersion, c.layout.clientVersion ? static_cast<uint32_t>(c.clientVersion) : 0u);
        EXPECT_EQ(login.hasSecondBlock, c.layout.authenticator);
        if (c.layout.authenticator) {
            EXPECT_EQ(login.secondFirstByte, 0);
            EXPECT_EQ(login.authenticatorToken, "654321");
            EXPECT_EQ(login.stayLogged, 1);
            // Searches the block as it travelled, before deciphering. This also runs for the case
            // without encryption, where the token must still be unreadable.
            EXPECT_EQ(login.secondBlockOnWire.find("654321"), std::string::npos);
            // The padding of the token's block is random, not zeros.
            EXPECT_NE(login.secondPadding, std::string(login.secondPadding.size(), '\0'));
        }
        EXPECT_EQ(login.graphics.size(), c.layout.graphics ? 2u : 0u);
        // Comparing the two truth values demands the warning exactly when the packet is
        // unencrypted, and its absence otherwise.
        EXPECT_EQ(m_log.contains("the login server packet goes out without encryption"), !c.layout.encryption);
        EXPECT_FALSE(m_login->holdsSecrets());
        EXPECT_FALSE(m_log.contains("secret"));
        EXPECT_FALSE(m_log.contains("654321"));
        // The server ends with this round, so the client is disconnected here; TearDown would only
        // see the protocol of the last one.
        m_login->disconnect();
        m_login = nullptr;
    }
}

// The password takes 100 of the block's 128 bytes, and the remaining 28 cannot hold the other
// fields.
TEST_F(ProtocolLoginTest, ALoginServerPacketBeyondItsBlockSendsNothingAndReportsTheError)
{
    enable({ Proto::FeatureAccountNames, Proto::FeatureLoginPacketEncryption });
    LoginServerLayout layout;
    layout.accountNames = layout.encryption = true;
    FakeGameServer server(key(), layout);
    m_login = ProtocolLogin::create();
    // The global gives the script a name for the protocol, and onError has to be attached before
    // login() so that no error can come too early.
    g_lua.pushValues(m_login);
    g_lua.setGlobal("loginProtocol");
    run("function loginProtocol:onError(text, code) record('onError', code) end");
    m_login->login(FramedTestServer::kHost, server.port(), "ann", std::string(100, 'p'), "", 0);
    ASSERT_TRUE(pollNetworkUntil([&] { return !takeEvents().empty(); }));
    EXPECT_TRUE(m_log.contains("the login data does not fit into the RSA block"));
    // Not even the unencrypted start of the packet may go out when the block cannot be built.
    EXPECT_EQ(server.frameCount(), 0u);
    EXPECT_FALSE(m_login->holdsSecrets());
    // Drops the reference held by the Lua global, which would otherwise keep the protocol alive
    // after the test.
    run("loginProtocol = nil");
}

TEST_F(ProtocolLoginTest, TheLoginServersAnswerReachesTheScriptThroughXtea)
{
    enable({ Proto::FeatureAccountNames, Proto::FeatureLoginPacketEncryption, Proto::FeatureProtocolChecksum });
    LoginServerLayout layout;
    layout.accountNames = layout.encryption = layout.checksum = true;
    FakeGameServer server(key(), layout);
    m_login = ProtocolLogin::create();
    g_lua.pushValues(m_login);
    g_lua.setGlobal("loginProtocol");
    // The script reads the fields in the order they were written, a byte and then a string, so the
    // recorded event also shows that the message was deciphered correctly.
    run("function loginProtocol:onRecv(msg) record('onRecv', msg:getU8(), msg:getString()) end");
    m_login->login(FramedTestServer::kHost, server.port(), "ann", "secret", "", 0);
    ASSERT_TRUE(pollNetworkUntil([&] { return server.loginServerLogin().has_value(); }));
    ASSERT_TRUE(server.loginServerLogin()->error.empty()) << server.loginServerLogin()->error;
    server.sendMessages({ B().u8(20).string("welcome").bytes() });
    // takeEvents() empties the list on each call, so the events are gathered outside the lambda;
    // otherwise the ones that end the wait would be lost to the comparison below.
    std::vector<std::string> events;
    ASSERT_TRUE(pollNetworkUntil([&] {
        for (const std::string& event : takeEvents())
            events.push_back(event);
        return !events.empty();
    }));
    EXPECT_EQ(events, (std::vector<std::string> { "onRecv 20 welcome" }));
    run("loginProtocol = nil");
}

namespace {
// Sends as the engine does and keeps the message, to look at what stays in it afterwards.
class KeepingProtocolGame : public ProtocolGame {
public:
    void send(const OutputMessagePtr& message) override
    {
        // The message is kept after the engine has sent it. The pointer refers to the same message
        // and not to a copy, so the test sees the state the engine left behind.
        ProtocolGame::send(message);
        kept = message;
    }
    OutputMessagePtr kept;
};
}

TEST_F(ProtocolLoginTest, TheSentPacketLeavesNoCredentialsInItsMessage)
{
    enable({ Proto::FeatureAccountNames });
    g_lua.exposeClass<KeepingProtocolGame, ProtocolGame>();
    // Held only by this test and not by the fixture, which is why the test disconnects it itself
    // at the end.
    stdext::shared_object_ptr<KeepingProtocolGame> protocol(new KeepingProtocolGame);
    protocol->login("ann", "secret-password", "", 0, "Knight Ann", "", "", 0);
    protocol->sendLoginPacket(0, 0);
    ASSERT_TRUE(protocol->kept);
    const uint8_t* body = protocol->kept->getHeaderBuffer();
    // The packet's own bytes: the clear header and the block.
    const size_t size = 5 + static_cast<size_t>(key().bytes);
    // The length is given explicitly because the bytes are expected to be zeros, and a string read
    // up to its terminator would be empty.
    const std::string left(reinterpret_cast<const char*>(body), size);
    EXPECT_EQ(left.find("secret-password"), std::string::npos);
    // Stronger than the search for the password: all 5 + 128 = 133 bytes must be zero, which
    // covers the account and the character name too.
    EXPECT_EQ(left, std::string(size, '\0'));
    protocol->disconnect();
}
