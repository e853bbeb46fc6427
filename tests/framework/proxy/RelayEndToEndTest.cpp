/*
 * Drives Protocol objects through the global relay layer to a real framed server and checks what
 * each end sees. Sent bodies go from the protocol into a relay session, on to the relay, which
 * forwards them to the server; echoes return by the same path. Tests wait with pollNetworkUntil
 * where the protocol itself must react, and with waitUntil where only the relay or server has to.
 * Since g_proxy is shared by the tests, each one starts it in SetUp and stops it in TearDown.
 */
#include "framework/proxy/ProxyManager.h"
#include "framework/proxy/ProxyTestSupport.h"
#include "framework/net/Connection.h"
#include "framework/net/InputMessage.h"
#include "framework/net/OutputMessage.h"
#include "framework/net/Protocol.h"

#include "support/FramedTestServer.h"
#include "support/NetPoll.h"
#include "support/RecordingProtocol.h"

#include <gtest/gtest.h>

#include <boost/system/error_code.hpp>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

const std::array<uint32_t, 4> kKey { 0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10 };

// The program's own relay layer, g_proxy, on the fast clock, with one forwarding relay in front
// of a game server that speaks checksum and XTEA.
class RelayEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_proxy.setTimings(fastTimings());
        g_proxy.init();
        m_relay.setForward(true);
        g_proxy.addProxy(m_relay.kHost, m_relay.port(), 0);
        // Same readiness condition as becameReady(), which belongs to a fixture this one does not
        // derive from. If it fails, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(waitUntil([&] { return m_relay.pings().size() >= 2; }));
    }
    void TearDown() override
    {
        g_proxy.terminate();
        // g_proxy outlives the test, so the unscaled timings are put back for whatever uses it
        // next.
        g_proxy.setTimings({});
        // Lets leftover network handlers run while the server and relay members still exist.
        for (int i = 0; i < 20; ++i)
            Connection::poll();
    }

    RecordingProtocolPtr connect(const std::string& host)
    {
        RecordingProtocolPtr protocol(new RecordingProtocol);
        protocol->enableChecksum();
        protocol->enableXteaEncryption();
        protocol->setXteaKey(kKey[0], kKey[1], kKey[2], kKey[3]);
        protocol->connect(host, m_server.port());
        return protocol;
    }

    DispatcherScope m_dispatcher;
    // Must match what connect() enables, with the same key, or the two ends could not read each
    // other's frames.
    FramedTestServer m_server { FrameFormat { true, true, kKey } };
    FakeRelay m_relay;
};

} // namespace

TEST_F(RelayEndToEndTest, TheGameConnectionTravelsThroughTheRelay)
{
    m_server.setEcho(true);
    RecordingProtocolPtr protocol = connect("proxy");
    EXPECT_EQ(protocol->connects, 1); // at once: the session needs no socket of its own
    EXPECT_TRUE(protocol->isConnected());
    // No Connection object means the traffic is not on a direct socket.
    EXPECT_EQ(protocol->getConnection(), nullptr);

    const std::vector<std::string> bodies { "hello", "", std::string(3000, 'm'), "bye" };
    for (const std::string& body : bodies)
        protocol->sendBody(body);
    ASSERT_TRUE(pollNetworkUntil([&] { return protocol->bodies.size() == bodies.size(); }));
    EXPECT_EQ(protocol->bodies, bodies);
    EXPECT_EQ(m_server.frames(), bodies);
    EXPECT_TRUE(m_server.errors().empty());
    EXPECT_TRUE(protocol->errors.empty());
    // Only the game port went to the relay, in the session-open packet.
    ASSERT_FALSE(m_relay.packets().empty());
    EXPECT_EQ(m_relay.packets()[0].third, m_server.port());

    protocol->disconnect();
    EXPECT_FALSE(protocol->isConnected());
    ASSERT_TRUE(waitUntil([&] { return m_relay.sessionsEnded().size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return m_server.peerClosed(); }));
}

TEST_F(RelayEndToEndTest, LoopbackGoesThroughTheConfiguredRelay)
{
    RecordingProtocolPtr protocol = connect("127.0.0.1");
    EXPECT_EQ(protocol->getConnection(), nullptr);
    protocol->sendBody("via relay");
    ASSERT_TRUE(waitUntil([&] { return m_server.frameCount() == 1; }));
    EXPECT_EQ(m_server.frames()[0], "via relay");
    EXPECT_EQ(m_relay.sessionsOpened().size(), 1u);
    protocol->disconnect();
}

TEST_F(RelayEndToEndTest, TheServerClosingEndsTheProtocolOnce)
{
    RecordingProtocolPtr protocol = connect("proxy");
    protocol->sendBody("hi");
    ASSERT_TRUE(waitUntil([&] { return m_server.frameCount() == 1; }));
    m_server.closePeer();
    ASSERT_TRUE(pollNetworkUntil([&] { return !protocol->errors.empty(); }));
    // Gives a second error the chance to show up, so that the count of exactly one means
    // something.
    for (int i = 0; i < 10; ++i)
        Connection::poll();
    ASSERT_EQ(protocol->errors.size(), 1u);
    // This is the text of Asio's eof, the code a session reports when the relay ends it.
    EXPECT_EQ(protocol->errors[0].message(), "End of file");
    EXPECT_FALSE(protocol->isConnected());
}
