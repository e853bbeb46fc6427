// The session against the real game protocol and a fake game server on 127.0.0.1: the states
// and what each operation does in them, the fields after a login and after the end, the pending
// game and the start, the ping chain both ways, the connection watch, a reset and a clean close.
#include "framework/core/Clock.h"
#include "framework/net/Connection.h"

#include "client/objects/LocalPlayer.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/session/SessionFixture.h"

#include "support/FakeGameServer.h"
#include "support/NetPoll.h"
#include "support/ServerMessageBuilder.h"

#include <boost/asio.hpp>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// Each test drives the global session g_game against a FakeGameServer in the same process and
// compares three things with what it expects: the recorded script callbacks, the bytes the server
// received and the session's own fields. login() takes the session to the logging state and
// startGame() takes it on to online. Nothing moves by itself: network traffic needs
// Connection::poll, queued events need g_dispatcher.poll, and timers need m_clock to be moved as
// well, which settle() and advance() combine. Tests that run several sessions put a new server in
// m_server for each one and end the session with processDisconnect before the next.
constexpr uint32_t kPlayerId = 0x10000007;

// Takes ints so that values such as 0xA0 need no cast at the call. The text is built by appending,
// so zero bytes stay in it: { 0x32, 2, 0, 0 } gives a string of four characters, where a literal
// read up to its first zero would stop after two.
std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int value : values)
        text += static_cast<char>(value);
    return text;
}

class SessionServerTest : public SessionFixture {
protected:
    // The pair is made on the first call and shared by the tests of this class, since making an
    // RSA key is slow. Client and server must use the same pair, or the server could not read the
    // login block.
    static const RsaKeyPair& key()
    {
        static const RsaKeyPair pair = makeRsaKeyPair(1024);
        return pair;
    }

    void SetUp() override
    {
        // A fatal failure inside the base SetUp returns from that function alone, so it has to be
        // passed on here, or the server would be set up on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(SessionFixture::SetUp());
        ASSERT_NO_THROW(loadIntoCrypt(key()));
        m_server = std::make_unique<FakeGameServer>(key(), GameLoginLayout {});
    }

    void TearDown() override
    {
        // The session is torn down first, while the server it may still be connected to exists.
        SessionFixture::TearDown();
        m_server.reset();
    }

    // Returns once the server has read a whole login, which leaves the session logging in with no
    // game started. The ASSERT inside ends only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE. The final 3 is what the server later reports as loginExtra.
    void login()
    {
        g_game.loginWorld("4711", "secret", "Emberland", FramedTestServer::kHost, m_server->port(), "Knight Ann", "", "", 3);
        ASSERT_TRUE(pollNetworkUntil([&] { return m_server->gameLogin().has_value(); })) << "no login reached the server";
    }

    // The player id, then a message above opcode 50, which starts the game.
    void startGame()
    {
        ASSERT_NO_FATAL_FAILURE(login());
        m_server->sendMessages({ B().opcode(Proto::ServerPendingGame).u32(kPlayerId).bytes(), worldLight() });
        ASSERT_TRUE(pollNetworkUntil([] { return g_game.isOnline(); })) << "the game did not start";
        // The start makes the client send two messages, the answer to the pending game and the
        // fight modes. Waiting for both here means a count taken afterwards does not grow through
        // a latecomer.
        ASSERT_TRUE(waitForClientMessages(2));
    }

    // Serves both as the message that starts the game and, in the silence test, as plain data that
    // shows the connection is alive.
    static std::string worldLight() { return B().opcode(Proto::ServerWorldLight).u8(200).u8(215).bytes(); }

    // The server's list grows over its whole life, so count is a total and not a number of new
    // messages: callers pass what they counted before plus what they expect. Gives false when the
    // polling runs out of time.
    bool waitForClientMessages(size_t count)
    {
        return pollNetworkUntil([&] { return m_server->clientMessages().size() >= count; });
    }
    // Lets what is under way reach both sides without waiting for anything in particular.
    void settle()
    {
        // What the server has queued is written out first, then the fixed number of rounds lets a
        // message go in, raise events and send an answer. As it waits for no condition, it also
        // serves to show that something did not happen.
        m_server->flush();
        for (int i = 0; i < 20; ++i) {
            Connection::poll();
            g_dispatcher.poll();
        }
    }
    // Moves the clock in steps, running what falls due, the network polled in between.
    void advance(int millis, int step = 50)
    {
        // The last step is cut to what remains: advance(120) moves the clock by 50, 50 and 20.
        // Small steps matter when one timer starts the next, because the second one only begins to
        // count when the first has run.
        for (int done = 0; done < millis; done += step) {
            m_clock.advance(std::min(step, millis - done));
            Connection::poll();
            g_dispatcher.poll();
        }
    }

    // Polls until a callback of that name is recorded and gives it; every callback seen is kept
    // in m_seen.
    std::string waitForEvent(const std::string& name)
    {
        std::string found;
        // The result of the polling is not looked at: after a timeout found is still empty, and
        // the caller's comparison fails with that empty text.
        pollNetworkUntil([&] {
            for (const std::string& event : takeEvents()) {
                m_seen.push_back(event);
                // The name is the text before the first space, so \"onPing\" does not match
                // \"onPingBack 40\". For a callback without arguments find gives npos and substr
                // returns the whole text. Only the first match is kept, but the loop goes on so
                // that the rest of the batch reaches m_seen.
                if (found.empty() && event.substr(0, event.find(' ')) == name)
                    found = event;
            }
            return !found.empty();
        });
        return found;
    }

    std::unique_ptr<FakeGameServer> m_server;
    std::vector<std::string> m_seen;
};

TEST_F(SessionServerTest, EachOperationInEachStateGivesItsCallbacksBytesAndErrors)
{
    // The enumerators index stateNames and operationNames below, so their order must stay the same
    // as in those arrays.
    enum State { Offline, Logging, Online, Ended };
    enum Operation { LoginWorld, CancelLogin, ForceLogout, SafeLogout, ProtocolVersion, ClientVersion };
    struct Case {
        State state;
        Operation operation;
        std::vector<std::string> events;
        // The client's messages after the state was reached.
        std::vector<std::string> sent;
        // Empty when the operation must not throw, otherwise the exact text of the exception.
        std::string error;
        bool onlineAfter;
        bool loggingAfter;
    };
    const std::string busy = "Unable to login into a world while already online or logging.";
    const std::string logout = bytes({ 0x14 });
    const std::vector<std::string> none;
    // The rows worth noting are the logouts. Cancelling a login under way sends the logout byte
    // but raises no onGameEnd, as no game had begun, while a forced logout does nothing in that
    // state. Online, the safe logout sends the byte and leaves the session online, whereas the
    // other two end the game at once.
    const std::vector<Case> cases = {
        { Offline, LoginWorld, none, none, "", false, true },
        { Offline, CancelLogin, none, none, "", false, false },
        { Offline, ForceLogout, none, none, "", false, false },
        { Offline, SafeLogout, none, none, "", false, false },
        { Offline, ProtocolVersion, { "onProtocolVersionChange 1000" }, none, "", false, false },
        { Offline, ClientVersion, { "onClientVersionChange 1000" }, none, "", false, false },
        { Logging, LoginWorld, none, none, busy, false, true },
        { Logging, CancelLogin, none, { logout }, "", false, false },
        { Logging, ForceLogout, none, none, "", false, true },
        { Logging, SafeLogout, none, none, "", false, true },
        { Logging, ProtocolVersion, { "onProtocolVersionChange 1000" }, none, "", false, true },
        { Logging, ClientVersion, { "onClientVersionChange 1000" }, none, "", false, true },
        { Online, LoginWorld, none, none, busy, true, false },
        { Online, CancelLogin, { "onGameEnd" }, { logout }, "", false, false },
        { Online, ForceLogout, { "onGameEnd" }, { logout }, "", false, false },
        { Online, SafeLogout, none, { logout }, "", true, false },
        { Online, ProtocolVersion, none, none, "Unable to change protocol version while online", true, false },
        { Online, ClientVersion, none, none, "Unable to change client version while online", true, false },
        { Ended, LoginWorld, none, none, "", false, true },
        { Ended, CancelLogin, none, none, "", false, false },
        { Ended, ForceLogout, none, none, "", false, false },
        { Ended, SafeLogout, none, none, "", false, false },
        { Ended, ProtocolVersion, { "onProtocolVersionChange 1000" }, none, "", false, false },
        { Ended, ClientVersion, { "onClientVersionChange 1000" }, none, "", false, false },
    };
    const char* stateNames[] = { "offline", "logging", "online", "ended" };
    const char* operationNames[] = { "loginWorld", "cancelLogin", "forceLogout", "safeLogout", "setProtocolVersion", "setClientVersion" };

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(stateNames[c.state]) + " " + operationNames[c.operation]);
        // A new server starts with no login and no messages. With the old one, login() would find
        // the previous case's login and return before its own had arrived.
        m_server = std::make_unique<FakeGameServer>(key(), GameLoginLayout {});
        // An earlier case may have left both versions at 1000, and setting an unchanged client
        // version raises no callback. The features are reset last because a change of client
        // version switches on a set of its own.
        g_game.setProtocolVersion(kProtocolVersion);
        g_game.setClientVersion(860);
        g_game.resetFeatures();
        if (c.state == Logging) {
            ASSERT_NO_FATAL_FAILURE(login());
        }
        // An ended session has to have been online first, so both states go through startGame and
        // the ended one is closed below.
        if (c.state == Online || c.state == Ended) {
            ASSERT_NO_FATAL_FAILURE(startGame());
        }
        if (c.state == Ended) {
            m_server->framed().closePeer();
            ASSERT_TRUE(pollNetworkUntil([] { return !g_game.isOnline() && !g_game.getProtocolGame(); }));
            // The operation gets a server of its own after the close, one that can take the login
            // of the loginWorld row and whose message count starts at zero.
            m_server = std::make_unique<FakeGameServer>(key(), GameLoginLayout {});
        }
        settle();
        // Counted after settling, so that the messages that belong to reaching the state are not
        // taken for the operation's. The callbacks raised on the way are dropped for the same
        // reason.
        const size_t sentBefore = m_server->clientMessages().size();
        takeEvents();

        const std::string error = thrown([&] {
            switch (c.operation) {
            case LoginWorld:
                g_game.loginWorld("4711", "secret", "Emberland", FramedTestServer::kHost, m_server->port(), "Knight Ann", "", "");
                break;
            case CancelLogin:
                g_game.cancelLogin();
                break;
            case ForceLogout:
                g_game.forceLogout();
                break;
            case SafeLogout:
                g_game.safeLogout();
                break;
            case ProtocolVersion:
                g_game.setProtocolVersion(1000);
                break;
            case ClientVersion:
                g_game.setClientVersion(1000);
                break;
            }
        });
        EXPECT_EQ(error, c.error);
        // With nothing expected there is nothing to wait for. The settle that follows still gives
        // an unexpected message time to arrive and spoil the comparison.
        if (!c.sent.empty()) {
            EXPECT_TRUE(waitForClientMessages(sentBefore + c.sent.size()));
        }
        settle();
        const std::vector<std::string> all = m_server->clientMessages();
        // Compares just the messages after the state was reached: with 2 before and 3 now, the
        // third alone. The min keeps the start of the range inside the list.
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(std::min(sentBefore, all.size())), all.end()), c.sent);
        EXPECT_EQ(
            takeEvents({ "onGameEnd", "onGameStart", "onProtocolVersionChange", "onClientVersionChange", "onConnectionError" }), c.events);
        EXPECT_EQ(g_game.isOnline(), c.onlineAfter);
        EXPECT_EQ(g_game.isLogging(), c.loggingAfter);

        // Some cases leave a login or a game running, which would make the next case's login fail
        // as busy and its version changes be refused.
        g_game.processDisconnect();
        settle();
    }
}

TEST_F(SessionServerTest, TheFieldsAfterALoginAfterTheStartAndAfterTheEnd)
{
    // Set before the login to show that neither the start nor the end of a game puts the delay
    // back: the table expects 250 at the three moments.
    g_game.setPingDelay(250);
    ASSERT_NO_FATAL_FAILURE(login());
    const auto login = m_server->gameLogin();
    EXPECT_EQ(login->characterName, "Knight Ann");
    EXPECT_EQ(login->password, "secret");
    EXPECT_EQ(login->loginExtra, 3);
    EXPECT_EQ(login->os, 11);

    // The value is read through a function, so one row can be evaluated at three moments and
    // compared with the column for each.
    struct Field {
        const char* name;
        std::function<std::string()> read;
        std::string logging, online, ended;
    };
    // Turns flags and modes into numbers as well, so a bool shows as 0 or 1 in the table.
    const auto text = [](auto value) { return std::to_string(value); };
    // The player exists from the login on, but its id stays 0 until the pending game brings it.
    // The end clears the names, the player and the protocol, and without a protocol the connection
    // no longer counts as ok. Acting is possible in the online column alone.
    const std::vector<Field> fields = {
        { "online", [&] { return text(g_game.isOnline()); }, "0", "1", "0" },
        { "logging", [&] { return text(g_game.isLogging()); }, "1", "0", "0" },
        { "dead", [&] { return text(g_game.isDead()); }, "0", "0", "0" },
        { "character", [] { return g_game.getCharacterName(); }, "Knight Ann", "Knight Ann", "" },
        { "world", [] { return g_game.getWorldName(); }, "Emberland", "Emberland", "" },
        { "player", [] { return g_game.getLocalPlayer() ? g_game.getLocalPlayer()->getName() : std::string("none"); }, "Knight Ann",
            "Knight Ann", "none" },
        { "player id", [&] { return g_game.getLocalPlayer() ? text(g_game.getLocalPlayer()->getId()) : std::string("none"); }, "0",
            text(kPlayerId), "none" },
        { "protocol", [] { return std::string(g_game.getProtocolGame() ? "yes" : "no"); }, "yes", "yes", "no" },
        { "server beat", [&] { return text(g_game.getServerBeat()); }, "50", "50", "50" },
        { "fight mode", [&] { return text(g_game.getFightMode()); }, "1", "1", "1" },
        { "chase mode", [&] { return text(g_game.getChaseMode()); }, "0", "0", "0" },
        { "pvp mode", [&] { return text(g_game.getPVPMode()); }, "0", "0", "0" },
        { "safe fight", [&] { return text(g_game.isSafeFight()); }, "1", "1", "1" },
        { "seq", [&] { return text(g_game.getSeq()); }, "0", "0", "0" },
        { "ping", [&] { return text(g_game.getPing()); }, "-1", "-1", "-1" },
        { "ping delay", [&] { return text(g_game.getPingDelay()); }, "250", "250", "250" },
        { "protocol version", [&] { return text(g_game.getProtocolVersion()); }, "860", "860", "860" },
        { "client version", [&] { return text(g_game.getClientVersion()); }, "860", "860", "860" },
        { "attacking", [&] { return text(g_game.isAttacking()); }, "0", "0", "0" },
        { "following", [&] { return text(g_game.isFollowing()); }, "0", "0", "0" },
        { "containers", [&] { return text(g_game.getContainers().size()); }, "0", "0", "0" },
        { "remote view", [&] { return text(g_game.isRemoteView()); }, "0", "0", "0" },
        { "connection ok", [&] { return text(g_game.isConnectionOk()); }, "1", "1", "0" },
        { "can act", [&] { return text(g_game.canPerformGameAction()); }, "0", "1", "0" },
    };
    // The pointer to member chooses which of the three expected columns is compared, and the
    // field's name and the moment go into the failure text.
    const auto check = [&](const std::string Field::*expected, const char* moment) {
        for (const Field& field : fields)
            EXPECT_EQ(field.read(), field.*expected) << field.name << " " << moment;
    };
    check(&Field::logging, "logging");

    m_server->sendMessages({ B().opcode(Proto::ServerPendingGame).u32(kPlayerId).bytes(), worldLight() });
    ASSERT_TRUE(pollNetworkUntil([] { return g_game.isOnline(); }));
    check(&Field::online, "online");
    EXPECT_GT(g_game.getGameStartTime(), 0);
    // Holds only if the start time was taken just now: a start time left at 0 would give a far
    // different number of milliseconds.
    EXPECT_LT(g_game.getMsOnline(), 60000u);

    m_server->framed().closePeer();
    ASSERT_TRUE(pollNetworkUntil([] { return !g_game.getProtocolGame(); }));
    check(&Field::ended, "ended");
}

TEST_F(SessionServerTest, ThePendingGameEntersTheGameAndTheStartSendsTheModes)
{
    ASSERT_NO_FATAL_FAILURE(login());
    m_server->sendMessages({ B().opcode(Proto::ServerPendingGame).u32(kPlayerId).bytes() });
    ASSERT_TRUE(waitForClientMessages(1));
    // 0x0F is the client's answer to the pending game. The server's message has set the player's
    // id by then, yet the game does not count as started until another message comes.
    EXPECT_EQ(m_server->clientMessages(), std::vector<std::string>({ bytes({ 0x0F }) }));
    EXPECT_EQ(g_game.getLocalPlayer()->getId(), kPlayerId);
    EXPECT_FALSE(g_game.isOnline());
    EXPECT_EQ(takeEvents({ "onPendingGame", "onGameStart" }), std::vector<std::string>({ "onPendingGame" }));

    m_server->sendMessages({ worldLight() });
    ASSERT_TRUE(waitForClientMessages(2));
    // Fight mode 1, chase mode 0, safe fight on (this version's message has no PvP mode).
    EXPECT_EQ(m_server->clientMessages().at(1), bytes({ 0xA0, 1, 0, 1 }));
    EXPECT_TRUE(g_game.isOnline());
    EXPECT_FALSE(g_game.isLogging());
    // takeEvents gives what was recorded since it was last called, so onPendingGame would show up
    // here only if it had been raised a second time.
    EXPECT_EQ(takeEvents({ "onPendingGame", "onGameStart" }), std::vector<std::string>({ "onGameStart" }));
}

TEST_F(SessionServerTest, CanPerformGameActionNeedsEveryConditionAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(startGame());
    // The server in this test sends no health, and a player without health cannot act, so it is
    // given some before the conditions are tried.
    g_game.getLocalPlayer()->setHealthPercent(100);
    ASSERT_TRUE(g_game.canPerformGameAction());

    struct Condition {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    // Each condition is spoiled alone while the others hold, then mended before the next, so a
    // refusal can be put down to that one. The health is mended to 1 rather than 100, which shows
    // that the smallest value above zero is enough.
    const std::vector<Condition> conditions = {
        { "cut scene", [] { g_game.setInCutScene(true); }, [] { g_game.setInCutScene(false); } },
        { "dead", [] { g_game.setDead(true); }, [] { g_game.setDead(false); } },
        { "no health", [] { g_game.getLocalPlayer()->setHealthPercent(0); }, [] { g_game.getLocalPlayer()->setHealthPercent(1); } },
        { "offline", [] { g_game.setOnline(false); }, [] { g_game.setOnline(true); } },
    };
    for (const Condition& condition : conditions) {
        condition.spoil();
        EXPECT_FALSE(g_game.canPerformGameAction()) << condition.name;
        condition.mend();
        EXPECT_TRUE(g_game.canPerformGameAction()) << condition.name;
    }
    // The protocol disconnected: the game still counts as online until it ends.
    g_game.getProtocolGame()->disconnect();
    EXPECT_FALSE(g_game.canPerformGameAction());
    // A protocol without a connection has nothing to be silent on.
    ASSERT_FALSE(g_game.getProtocolGame()->getConnection());
    EXPECT_TRUE(g_game.isConnectionOk());
}

TEST_F(SessionServerTest, PingsChainOneAtATimeOverEachDelay)
{
    // With feature 24 the client sends pings of its own, and the server's ServerPingB message is
    // taken as the answer to one.
    g_game.enableFeature(static_cast<Kzn::GameFeature>(24));
    for (int delay : { 100, 250, 1000 }) {
        SCOPED_TRACE(delay);
        m_server = std::make_unique<FakeGameServer>(key(), GameLoginLayout {});
        // Set before the game starts, since the first ping is expected one delay after the start.
        g_game.setPingDelay(delay);
        ASSERT_NO_FATAL_FAILURE(startGame());
        takeEvents();
        size_t sent = m_server->clientMessages().size();

        int lastRoundTrip = -1;
        for (int round = 0; round < 3; ++round) {
            // Stops 50 ms short of the delay, at 200 of 250 for example, and the advance(50) below
            // completes it. That pins the ping to its delay from both sides.
            advance(delay - 50);
            settle();
            EXPECT_EQ(m_server->clientMessages().size(), sent) << "a ping before its delay, round " << round;
            // During the delay the ping reads as the time since the last one left.
            EXPECT_EQ(g_game.getPing(), round == 0 ? -1 : lastRoundTrip + delay - 50);
            advance(50);
            ASSERT_TRUE(waitForClientMessages(sent + 1)) << "round " << round;
            EXPECT_EQ(m_server->clientMessages().back(), bytes({ 0x1D }));
            ++sent;

            // No second ping while the first is in flight, whoever asks.
            g_game.ping();
            // Two more delays pass without an answer. If the chain ran on a plain repeating timer,
            // further pings would have gone out by now.
            advance(2 * delay);
            settle();
            EXPECT_EQ(m_server->clientMessages().size(), sent);
            EXPECT_GE(g_game.getPing(), round == 0 ? -1 : 2 * delay);

            // The two delays already passed plus 7, 14 or 21 ms: with a delay of 100 the rounds
            // give 207, 214 and 221. As they differ, a value left over from an earlier round
            // cannot pass.
            const int roundTrip = 2 * delay + 7 * (round + 1);
            // Moves the clock directly instead of through advance(), so that it stands still while
            // waitForEvent polls for the answer and the measured time comes out exact.
            m_clock.advance(7 * (round + 1));
            m_server->sendMessages({ B().opcode(Proto::ServerPingB).bytes() });
            EXPECT_EQ(waitForEvent("onPingBack"), "onPingBack " + std::to_string(roundTrip));
            EXPECT_EQ(g_game.getPing(), roundTrip);
            lastRoundTrip = roundTrip;
        }
        // Ends this session before the next delay starts one on a new server, as a login while
        // online would be refused.
        g_game.processDisconnect();
        settle();
    }
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(SessionServerTest, AnAnswerWithNoPingInFlightIsRefusedAndTheChainGoesOn)
{
    g_game.enableFeature(static_cast<Kzn::GameFeature>(24));
    g_game.setPingDelay(300);
    ASSERT_NO_FATAL_FAILURE(startGame());
    const size_t sent = m_server->clientMessages().size();

    // Before the first ping left: nothing was measured, the counters stay level.
    m_server->sendMessages({ B().opcode(Proto::ServerPingB).bytes() });
    // The callback is raised even for an answer nobody asked for, and carries the unmeasured
    // value.
    EXPECT_EQ(waitForEvent("onPingBack"), "onPingBack -1");
    EXPECT_TRUE(m_log.contains("got an invalid ping from server"));
    EXPECT_EQ(g_game.getPing(), -1);

    // The first ping still goes out after its delay from the stray answer, and its answer is
    // measured.
    advance(300);
    ASSERT_TRUE(waitForClientMessages(sent + 1));
    EXPECT_EQ(m_server->clientMessages().back(), bytes({ 0x1D }));
    // The only time that passes between the ping and its answer, hence the 40 below.
    m_clock.advance(40);
    m_server->sendMessages({ B().opcode(Proto::ServerPingB).bytes() });
    EXPECT_EQ(waitForEvent("onPingBack"), "onPingBack 40");

    // A second stray answer keeps the measured ping, and the chain still sends the next.
    m_log.clear();
    m_server->sendMessages({ B().opcode(Proto::ServerPingB).bytes() });
    EXPECT_EQ(waitForEvent("onPingBack"), "onPingBack 40");
    // The log was emptied just before, so this line has to come from the second stray answer and
    // not from the first.
    EXPECT_TRUE(m_log.contains("got an invalid ping from server"));
    advance(300);
    ASSERT_TRUE(waitForClientMessages(sent + 2));
    EXPECT_EQ(m_server->clientMessages().back(), bytes({ 0x1D }));
}

TEST_F(SessionServerTest, WithTheExtendedPingTheChainSendsExtendedOpcode2)
{
    g_game.enableFeature(static_cast<Kzn::GameFeature>(25));
    g_game.setPingDelay(100);
    ASSERT_NO_FATAL_FAILURE(startGame());
    const size_t sent = m_server->clientMessages().size();
    // Switched on before the first delay has run out, so the first ping already leaves as an
    // extended opcode.
    g_game.getProtocolGame()->enableExtendedOpcodes(true);
    advance(100);
    ASSERT_TRUE(waitForClientMessages(sent + 1));
    // 0x32 is opcode 50, followed by the extended opcode 2 and two zero bytes.
    EXPECT_EQ(m_server->clientMessages().back(), bytes({ 0x32, 2, 0, 0 }));
}

TEST_F(SessionServerTest, WithoutEitherPingFeatureNoPingLeaves)
{
    g_game.setPingDelay(100);
    ASSERT_NO_FATAL_FAILURE(startGame());
    const size_t sent = m_server->clientMessages().size();
    // Ten times the ping delay, so a chain that had been started would show itself several times
    // over.
    advance(1000);
    settle();
    EXPECT_EQ(m_server->clientMessages().size(), sent);
}

// Without feature 24 the server's ping is opcode 30, and the client sends none of its own.
TEST_F(SessionServerTest, TheServersPingIsAnsweredWithTheLow32BitsOfTheCachedClock)
{
    ASSERT_NO_FATAL_FAILURE(startGame());
    // The clock is set in microseconds. The extra 999 must vanish when it is turned into
    // milliseconds, and the leading 1 of 0x123456789 is bit 32, which a 32-bit answer cannot hold.
    const size_t sent = m_server->clientMessages().size();
    // 0x1'2345'6789 ms: the answer carries 0x2345'6789.
    m_clock.set(int64_t(0x123456789) * 1000 + 999);
    m_server->sendMessages({ B().opcode(Proto::ServerPingB).bytes() });
    ASSERT_TRUE(waitForClientMessages(sent + 1));
    // The four bytes after the opcode are the value with its lowest byte first: 0x23456789 leaves
    // as 89 67 45 23.
    EXPECT_EQ(m_server->clientMessages().back(), bytes({ 0x1E, 0x89, 0x67, 0x45, 0x23 }));
    EXPECT_EQ(waitForEvent("onPing"), "onPing");
}

TEST_F(SessionServerTest, FiveSecondsOfSilenceWarnOnceAndDataTakesTheWarningBack)
{
    // Milliseconds added to the real clock, and so the silence the session believes in. The lambda
    // holds a reference to it, which lets the test change the silence at once without waiting five
    // seconds.
    int64_t silence = 0;
    g_game.setSilenceClock([&] { return stdext::micros() + silence * 1000; });
    ASSERT_NO_FATAL_FAILURE(startGame());
    takeEvents();

    // Kept 100 ms under the limit because the real clock goes on running beneath the added
    // silence, and the time the test itself takes must not reach 5000.
    silence = 4900;
    advance(1000, 1000);
    EXPECT_TRUE(g_game.isConnectionOk());
    EXPECT_TRUE(takeEvents({ "onConnectionFailing" }).empty());

    // The state is worked out when it is asked for, so it turns false before the watch has run.
    // The warning itself waits for the watch, which then runs over three seconds and must warn
    // once.
    silence = 5000;
    EXPECT_FALSE(g_game.isConnectionOk());
    advance(3000, 1000);
    EXPECT_EQ(takeEvents({ "onConnectionFailing" }), std::vector<std::string>({ "onConnectionFailing true" }));

    // Data flows: the read restarts the connection's silence.
    silence = 0;
    m_server->sendMessages({ worldLight() });
    settle();
    advance(1000, 1000);
    EXPECT_EQ(takeEvents({ "onConnectionFailing" }), std::vector<std::string>({ "onConnectionFailing false" }));
    advance(2000, 1000);
    EXPECT_TRUE(takeEvents({ "onConnectionFailing" }).empty());

    // Silent again, then the game ends while the warning stands: it is taken back after the end.
    silence = 6000;
    advance(1000, 1000);
    EXPECT_EQ(takeEvents({ "onConnectionFailing" }), std::vector<std::string>({ "onConnectionFailing true" }));
    g_game.forceLogout();
    // The order counts: the end of the game comes first, then the warning is withdrawn, at once
    // and without the clock moving. The seconds after it show that the watch does not warn again
    // once the game is over.
    EXPECT_EQ(takeEvents({ "onConnectionFailing", "onGameEnd" }), std::vector<std::string>({ "onGameEnd", "onConnectionFailing false" }));
    advance(3000, 1000);
    EXPECT_TRUE(takeEvents({ "onConnectionFailing" }).empty());
}

TEST_F(SessionServerTest, TheServersCleanCloseEndsTheGameWithoutAConnectionError)
{
    ASSERT_NO_FATAL_FAILURE(startGame());
    takeEvents();
    m_server->framed().closePeer();
    ASSERT_TRUE(pollNetworkUntil([] { return !g_game.getProtocolGame(); }));
    // The two connection callbacks are in the filter so that they would show up in the result if a
    // clean close raised them.
    EXPECT_EQ(takeEvents({ "onGameEnd", "onConnectionError", "onConnectionFailing" }), std::vector<std::string>({ "onGameEnd" }));
    EXPECT_FALSE(g_game.isOnline());
    EXPECT_FALSE(g_game.isLogging());
}

// A close while the login is under way ends it with a connection error the login path can show,
// unless the server said why with a login error first.
TEST_F(SessionServerTest, TheServersCloseDuringTheLoginIsAConnectionErrorUnlessALoginErrorSaidWhy)
{
    for (const bool refusedFirst : { false, true }) {
        SCOPED_TRACE(refusedFirst ? "after a login error" : "without a word");
        m_server = std::make_unique<FakeGameServer>(key(), GameLoginLayout {});
        ASSERT_NO_FATAL_FAILURE(login());
        takeEvents();
        if (refusedFirst) {
            m_server->sendMessages({ B().opcode(Proto::ServerLoginError).string("Not today.").bytes() });
            // The refusal has to be written out before the connection is closed, or the close
            // could overtake it and the case would turn into the one without a word.
            m_server->flush();
        }
        m_server->framed().closePeer();
        ASSERT_TRUE(pollNetworkUntil([] { return !g_game.getProtocolGame(); }));
        const std::vector<std::string> events = takeEvents({ "onGameEnd", "onConnectionError", "onLoginError" });
        if (refusedFirst) {
            EXPECT_EQ(events, std::vector<std::string>({ "onLoginError Not today." }));
        } else {
            // Must be fatal, since the next check reads the first element.
            ASSERT_EQ(events.size(), 1u);
            // rfind with position 0 tests for a prefix. What follows it in the callback is left
            // open here.
            EXPECT_EQ(events[0].rfind("onConnectionError the game server closed the connection before the game began ", 0), 0u)
                << events[0];
        }
        EXPECT_FALSE(g_game.isLogging());
    }
}

// A listener of our own that takes the login and answers it with a reset (linger 0, then close).
TEST_F(SessionServerTest, AResetRaisesTheConnectionErrorWithLinuxsNumberAndEndsTheSession)
{
    namespace asio = boost::asio;
    asio::io_context io;
    // Port 0 lets the system choose a free port, which is read back below and given to the login.
    asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const uint16_t port = acceptor.local_endpoint().port();
    // Written by the peer thread and read by the test's own.
    std::atomic<bool> reset = false;
    std::thread peer([&] {
        asio::ip::tcp::socket socket(io);
        boost::system::error_code error;
        // Accepting blocks, hence the thread of its own while the test polls the client. Errors go
        // into a variable, because an exception leaving the thread would end the process.
        acceptor.accept(socket, error);
        if (error)
            return;
        char buffer[64];
        // Waits until part of the login has arrived, so the client is connected and has sent
        // something when the reset hits it.
        socket.read_some(asio::buffer(buffer), error);
        // With a linger time of zero, closing drops the connection with a reset instead of the
        // usual orderly end.
        socket.set_option(asio::socket_base::linger(true, 0), error);
        socket.close(error);
        reset = true;
    });

    g_game.loginWorld("4711", "secret", "Emberland", FramedTestServer::kHost, port, "Knight Ann", "", "");
    // The result is kept and asserted only after the join. An ASSERT before it would return with
    // the thread still joinable, and its destructor would then terminate the process.
    const bool ended = pollNetworkUntil([&] { return !g_game.getProtocolGame(); });
    peer.join();
    ASSERT_TRUE(ended) << "the reset did not end the session";
    EXPECT_TRUE(reset);
    // The callback carries the system's text and number for the error. There is no onGameEnd
    // because the game had not started.
    EXPECT_EQ(takeEvents({ "onGameEnd", "onConnectionError" }),
        std::vector<std::string>({ "onConnectionError " + std::string(std::strerror(ECONNRESET)) + " " + std::to_string(ECONNRESET) }));
    EXPECT_FALSE(g_game.isLogging());
    // The end of a game drops the player, but a login that broke off before its game leaves it in
    // place.
    EXPECT_FALSE(g_game.getLocalPlayer() == nullptr);
}

TEST_F(SessionServerTest, BothLogoutsClearTheKiBlastCircle)
{
    for (bool force : { false, true }) {
        SCOPED_TRACE(force);
        m_server = std::make_unique<FakeGameServer>(key(), GameLoginLayout {});
        ASSERT_NO_FATAL_FAILURE(startGame());
        // Held here because the forced logout ends the game, after which the session no longer
        // gives out its player.
        const LocalPlayerPtr player = g_game.getLocalPlayer();
        player->setKiBlastCircle(3);
        if (force)
            g_game.forceLogout();
        else
            g_game.safeLogout();
        EXPECT_EQ(player->getKiBlastState(), 0);
        // The safe logout has cleared the circle although the game goes on, which is why the
        // processDisconnect below is needed before the next round.
        EXPECT_EQ(g_game.isOnline(), !force);
        g_game.processDisconnect();
        settle();
    }
}

} // namespace
