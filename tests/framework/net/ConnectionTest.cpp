/*
 * Exercises Connection over loopback sockets: connecting, queued writes, exact and delimited
 * reads, and the ways a connection ends. A test starts an operation, which returns before it is
 * done, then polls until a flag, the received text or an error count shows the outcome, because
 * completions run inside Connection::poll(). Failures arrive through the error callback as an
 * ErrorSeen record, which tests compare by number and message. The time-out, poll budget,
 * interrupt check and no-delay setter outlive a single connection, so a test that changes one has
 * to put it back; settleNetwork() does so for the time-out.
 */
#include "framework/net/Connection.h"

#include "framework/core/EventDispatcher.h"
#include "framework/net/ConnectionImpl.h"
#include "framework/net/NetTestSupport.h"

#include "support/FramedTestServer.h"
#include "support/LogCapture.h"
#include "support/StalledListener.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>

using namespace embr::test;

namespace {

// The error callback set by connectTo() writes into this fixture, so a connection made with it
// must not report errors after the fixture is gone; settling the network in TearDown() runs
// leftover completions while m_error still exists.
class ConnectionTest : public NetFixture {
protected:
    // A connection to the raw-mode test server, connected when this returns.
    ConnectionPtr connectTo(FramedTestServer& server)
    {
        ConnectionPtr connection(new Connection);
        connection->setErrorCallback([this](const boost::system::error_code& error) { m_error.record(error); });
        bool connected = false;
        connection->connect(server.kHost, server.port(), [&] { connected = true; });
        // connect() only starts the work: the callback cannot have run yet, as no poll has taken
        // place.
        EXPECT_TRUE(connection->isConnecting());
        // Waits for both ends. The client can see the connection established before the server has
        // accepted it, and a test that sends from the server at once needs the peer to be there.
        EXPECT_TRUE(pollNetworkUntil([&] { return connected && server.peerCount() == 1; }));
        return connection;
    }

    // The last error reported and how many there were. A count of 0 at the end of a test shows
    // that the connection ended or carried on without an error.
    ErrorSeen m_error;
};

} // namespace

TEST_F(ConnectionTest, ConnectsAndKnowsItsPeer)
{
    FramedTestServer server;
    ConnectionPtr connection = connectTo(server);
    EXPECT_TRUE(connection->isConnected());
    EXPECT_FALSE(connection->isConnecting());
    EXPECT_EQ(connection->getIp(), 0x0100007Fu); // 127.0.0.1, first octet lowest
    EXPECT_EQ(connection->getIpText(), "127.0.0.1");
    EXPECT_GT(connection->getActivityTime(), 0u);
    EXPECT_EQ(m_error.count, 0);
}

TEST_F(ConnectionTest, WritesOfOnePassLeaveTogetherAtTheNextPoll)
{
    FramedTestServer server;
    server.setRaw(true);
    ConnectionPtr connection = connectTo(server);
    connection->write(bytesOf("one "), 4);
    connection->write(bytesOf("two "), 4);
    connection->write(bytesOf("three"), 5);
    // The flush gives the server the chance to take in whatever is on the wire. What it received
    // is still empty because write() only queues, and no poll has run since.
    server.flush();
    EXPECT_EQ(server.received(), "");
    EXPECT_TRUE(pollNetworkUntil([&] { return server.received() == "one two three"; }));
}

TEST_F(ConnectionTest, WritesWhileConnectingAreDropped)
{
    FramedTestServer server;
    server.setRaw(true);
    ConnectionPtr connection(new Connection);
    bool connected = false;
    // Runs inside a later poll, so "before" is written below while the connection is still being
    // made, and "after" once it is up.
    connection->connect(server.kHost, server.port(), [&] {
        connected = true;
        connection->write(bytesOf("after"), 5);
    });
    connection->write(bytesOf("before"), 6);
    // The whole text is compared: had "before" been kept, the server would hold "beforeafter", the
    // condition would not become true and the wait would fail.
    ASSERT_TRUE(pollNetworkUntil([&] { return server.received() == "after"; }));
    EXPECT_TRUE(connected);
}

TEST_F(ConnectionTest, CloseSendsPendingOutputFirst)
{
    FramedTestServer server;
    server.setRaw(true);
    ConnectionPtr connection = connectTo(server);
    connection->write(bytesOf("last words"), 10);
    connection->close();
    // The connection counts as closed at once, although its ten bytes have yet to leave; they go
    // out during the polls that follow.
    EXPECT_FALSE(connection->isConnected());
    // Waiting for the end of the stream first makes the comparison below final, since TCP delivers
    // the bytes sent before a close ahead of the close itself.
    EXPECT_TRUE(pollNetworkUntil([&] { return server.peerClosed(); }));
    EXPECT_EQ(server.received(), "last words");
    EXPECT_EQ(m_error.count, 0);
}

TEST_F(ConnectionTest, LargeWritesNeverInterleave)
{
    // Far more than a socket buffer takes at once, written over several passes while earlier
    // writes are still under way.
    FramedTestServer server;
    server.setRaw(true);
    ConnectionPtr connection = connectTo(server);
    std::string expected;
    for (int chunk = 0; chunk < 8; ++chunk) {
        // Each chunk is 4 MiB of a single letter, 'a' to 'h', 32 MiB in total. A chunk that cut
        // into another would show as a letter out of place, even if the total size were right.
        std::string bytes(4 * 1024 * 1024, static_cast<char>('a' + chunk));
        connection->write(bytesOf(bytes), bytes.size());
        expected += bytes;
        Connection::poll();
    }
    // Only sizes are compared while waiting, which keeps each check cheap; the content is compared
    // once afterwards.
    EXPECT_TRUE(pollNetworkUntil([&] { return server.received().size() == expected.size(); }, std::chrono::seconds(20)));
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, so a failure does not print two strings of 32
    // MiB.
    EXPECT_TRUE(server.received() == expected);
    EXPECT_EQ(m_error.count, 0);
}

TEST_F(ConnectionTest, ReadsExactCountsAcrossTrickledBytes)
{
    FramedTestServer server;
    ConnectionPtr connection = connectTo(server);
    std::string got;
    connection->read(6, [&](uint8_t* bytes, uint16_t size) { got.assign(reinterpret_cast<char*>(bytes), size); });
    // Eight bytes come for a read of six, in pieces. The callback must wait for the sixth byte and
    // must not be handed "gh" as well.
    server.sendTrickled("abcdefgh", std::chrono::milliseconds(5));
    EXPECT_TRUE(pollNetworkUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, "abcdef");
}

TEST_F(ConnectionTest, APollLeavesWhatOutlastsItsBudgetToTheNextInOrder)
{
    FramedTestServer server;
    server.setRaw(true);
    ConnectionPtr connection = connectTo(server);
    // Each read asks for the next as a protocol does: the socket never runs dry within a poll.
    std::string got;
    // The function refers to itself and to got by reference, so both must outlive any read still
    // pending. The connection is closed at the end of the test for that reason.
    std::function<void()> next = [&] {
        connection->read(4, [&](uint8_t* bytes, uint16_t size) {
            got.append(reinterpret_cast<char*>(bytes), size);
            next();
        });
    };
    next();
    std::string sent;
    // Messages of four bytes with the number padded to three digits: 7 gives "m007" and 42 gives
    // "m042". The 64 of them make 256 bytes, and a lost or swapped message changes the text.
    for (int i = 0; i < 64; ++i)
        sent += "m" + std::string(3 - std::to_string(i).size(), '0') + std::to_string(i);
    server.sendRaw(sent);
    server.flush();

    // A budget spent at once: one completion a poll, never the whole queue.
    Connection::setPollBudget(std::chrono::microseconds(0));
    size_t most = 0;
    // The condition polls by itself, so the growth measured between before and got.size() belongs
    // to exactly one poll.
    EXPECT_TRUE(waitUntil([&] {
        const size_t before = got.size();
        Connection::poll();
        most = std::max(most, got.size() - before);
        return got.size() == sent.size();
    }));
    // Put back before the checks, because settleNetwork() does not reset the budget and later
    // tests would run with none.
    Connection::setPollBudget(Connection::kDefaultPollBudget);
    // Four bytes are one read. A larger figure would mean that a single poll ran two or more
    // completions.
    EXPECT_EQ(most, 4u);
    EXPECT_EQ(got, sent);

    // While the dispatcher's interrupt check holds (a signal wants the program to end) a poll
    // runs nothing; afterwards what waited comes in order.
    got.clear();
    g_dispatcher.setInterruptCheck([] { return true; });
    server.sendRaw(sent);
    server.flush();
    // The wait is expected to run out: for 200 ms the data is ready at the socket, yet no read
    // callback may run.
    EXPECT_FALSE(waitUntil(
        [&] {
            Connection::poll();
            return !got.empty();
        },
        std::chrono::milliseconds(200)));
    g_dispatcher.setInterruptCheck(nullptr);
    EXPECT_TRUE(pollNetworkUntil([&] { return got.size() == sent.size(); }));
    EXPECT_EQ(got, sent);
    EXPECT_EQ(m_error.count, 0);
    // One more read is still pending here, and its callback uses locals of this test. Closing
    // aborts it before TearDown() polls again.
    connection->close();
}

TEST_F(ConnectionTest, ReadUntilKeepsWhatFollowsTheDelimiter)
{
    FramedTestServer server;
    ConnectionPtr connection = connectTo(server);
    std::string header, body;
    connection->readUntil("\r\n\r\n", [&](uint8_t* bytes, uint16_t size) {
        // The size includes the delimiter: the header is 25 of the 29 bytes sent, which leaves
        // exactly "BODY" for the next read.
        header.assign(reinterpret_cast<char*>(bytes), size);
        // The rest is already here: this read completes from the buffer.
        connection->read(4, [&](uint8_t* rest, uint16_t restSize) { body.assign(reinterpret_cast<char*>(rest), restSize); });
    });
    server.sendRaw("HTTP/1.0 200 OK\r\nA: b\r\n\r\nBODY");
    EXPECT_TRUE(pollNetworkUntil([&] { return !body.empty(); }));
    EXPECT_EQ(header, "HTTP/1.0 200 OK\r\nA: b\r\n\r\n");
    EXPECT_EQ(body, "BODY");
}

TEST_F(ConnectionTest, ReadUntilWithoutADelimiterIsCapped)
{
    FramedTestServer server;
    ConnectionPtr connection = connectTo(server);
    bool called = false;
    connection->readUntil("\r\n\r\n", [&](uint8_t*, uint16_t) { called = true; });
    server.sendRaw(std::string(Connection::kMaxInputSize + 1000, 'x'));
    ASSERT_TRUE(pollNetworkUntil([&] { return m_error.count > 0; }));
    EXPECT_EQ(m_error.value, EMSGSIZE); // 90
    EXPECT_EQ(m_error.message, "Message too long");
    EXPECT_FALSE(called);
    EXPECT_FALSE(connection->isConnected());
}

TEST_F(ConnectionTest, AReadTimesOutOnceAndClosesTheConnection)
{
    // Set before connecting, so it covers the read started below. TearDown() puts the default
    // back.
    useShortTimeout();
    FramedTestServer server; // never answers
    ConnectionPtr connection = connectTo(server);
    bool called = false;
    connection->read(2, [&](uint8_t*, uint16_t) { called = true; });
    ASSERT_TRUE(pollNetworkUntil([&] { return m_error.count > 0; }));
    EXPECT_EQ(m_error.value, ETIMEDOUT); // 110 on Linux
    EXPECT_EQ(m_error.message, "Connection timed out");
    EXPECT_FALSE(connection->isConnected());
    // The aborted read and any later timer run and call nothing more.
    server.sendRaw("ab");
    // The condition never holds, so this simply polls for 400 ms, longer than the 300 ms time-out,
    // and a second timer would have time to fire.
    pollNetworkUntil([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_EQ(m_error.count, 1);
    EXPECT_FALSE(called);
    EXPECT_TRUE(server.peerClosed());
}

TEST_F(ConnectionTest, FailuresToReachThePeerReportLinuxNumbers)
{
    useShortTimeout();
    StalledListener stalled;
    uint16_t closedPort;
    {
        // Borrows a port that was just in use and releases it at the end of the block, so a
        // connect to it is refused.
        FramedTestServer gone;
        closedPort = gone.port();
    }
    struct Case {
        const char* what;
        std::string host;
        uint16_t port;
        int value;
        std::string message;
    };
    // A label longer than 63 characters fails inside the resolver, without any query.
    const Case cases[] = {
        { "resolve", std::string(64, 'a') + ".invalid", 7171, 1, "Host not found (authoritative)" },
        { "refused", "127.0.0.1", closedPort, ECONNREFUSED, "Connection refused" },
        { "connect time-out", "127.0.0.1", stalled.port(), ETIMEDOUT, "Connection timed out" },
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so a count of 1 shows that this one failure was reported
        // once.
        ErrorSeen error;
        bool connected = false;
        ConnectionPtr connection(new Connection);
        connection->setErrorCallback([&](const boost::system::error_code& e) { error.record(e); });
        connection->connect(c.host, c.port, [&] { connected = true; });
        ASSERT_TRUE(pollNetworkUntil([&] { return error.count > 0; })) << c.what;
        EXPECT_EQ(error.value, c.value) << c.what;
        EXPECT_EQ(error.message, c.message) << c.what;
        EXPECT_EQ(error.count, 1) << c.what;
        EXPECT_FALSE(connected) << c.what;
        EXPECT_FALSE(connection->isConnected() || connection->isConnecting()) << c.what;
        // The code can still be asked for after the connection has ended, not only in the
        // callback.
        EXPECT_EQ(connection->getError().value(), c.value) << c.what;
    }
}

TEST_F(ConnectionTest, PeerClosingIsAnEndOfFile)
{
    FramedTestServer server;
    ConnectionPtr connection = connectTo(server);
    connection->read(4, [](uint8_t*, uint16_t) {});
    // Two of the four bytes asked for, then the close: a read cut short ends as an error.
    server.sendRaw("ab");
    server.closePeer();
    ASSERT_TRUE(pollNetworkUntil([&] { return m_error.count > 0; }));
    EXPECT_EQ(m_error.message, "End of file");
    EXPECT_EQ(m_error.category, "asio.misc");
    // The number alone is ambiguous, as 2 is also an errno value (ENOENT). The category checked
    // above is what makes it asio's end of file.
    EXPECT_EQ(m_error.value, 2);
    EXPECT_FALSE(connection->isConnected());
}

TEST_F(ConnectionTest, AnExceptionFromACallbackStaysInsideTheConnection)
{
    FramedTestServer server;
    ConnectionPtr connection = connectTo(server);
    LogCapture log;
    connection->read(1, [](uint8_t*, uint16_t) { throw std::runtime_error("parser broke"); });
    server.sendRaw("x");
    // The exception is thrown while a poll runs the read callback. It must not leave poll(); it is
    // logged, turned into EPROTO for the error callback, and the connection is closed.
    ASSERT_NO_THROW(pollNetworkUntil([&] { return m_error.count > 0; }));
    EXPECT_TRUE(log.contains("Connection::onRecv: parser broke"));
    EXPECT_EQ(m_error.value, EPROTO); // 71
    EXPECT_FALSE(connection->isConnected());
}

TEST_F(ConnectionTest, AFailedNoDelayEndsTheConnectInsteadOfThrowing)
{
    FramedTestServer server;
    Connection::Impl::NoDelaySetter original = Connection::Impl::setNoDelay;
    // Stands in for the real socket option call and reports a failure, which a working loopback
    // socket would not give on demand.
    Connection::Impl::setNoDelay = [](boost::asio::ip::tcp::socket&, boost::system::error_code& error) {
        error = boost::system::error_code(ENOPROTOOPT, boost::system::system_category());
    };
    LogCapture log;
    ConnectionPtr connection(new Connection);
    bool connected = false;
    connection->setErrorCallback([this](const boost::system::error_code& error) { m_error.record(error); });
    connection->connect(server.kHost, server.port(), [&] { connected = true; });
    // Kept in a variable so that the setter is restored before ASSERT_TRUE, which returns from the
    // test on failure and would leave the replacement in place for later tests.
    bool ended = pollNetworkUntil([&] { return m_error.count > 0; });
    Connection::Impl::setNoDelay = original;
    ASSERT_TRUE(ended);
    EXPECT_EQ(m_error.value, ENOPROTOOPT);
    EXPECT_TRUE(log.contains("cannot switch TCP no-delay on"));
    EXPECT_FALSE(connected);
    EXPECT_FALSE(connection->isConnected() || connection->isConnecting());
}

TEST_F(ConnectionTest, OperationsOnAnIdleConnectionDoNothing)
{
    ConnectionPtr connection(new Connection);
    bool called = false;
    connection->write(bytesOf("x"), 1);
    connection->read(1, [&](uint8_t*, uint16_t) { called = true; });
    connection->readUntil("\n", [&](uint8_t*, uint16_t) { called = true; });
    connection->close();
    LogCapture log;
    // Without a peer the address is 0 and the failed lookup is logged, not reported through the
    // error callback.
    EXPECT_EQ(connection->getIp(), 0u);
    EXPECT_TRUE(log.contains("Getting remote ip"));
    EXPECT_EQ(connection->getIpText(), "");
    // Gives a wrongly queued read the chance to complete before called is checked.
    for (int i = 0; i < 5; ++i)
        Connection::poll();
    EXPECT_FALSE(called);
}
