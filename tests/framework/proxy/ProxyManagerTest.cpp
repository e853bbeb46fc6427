/*
 * Checks how ProxyManager keeps its list of relays, starts and stops, hands out session ids, and
 * pings, drops and reconnects relays. The ProxyManagerConfig tests each make a manager of their
 * own, mostly without running it; the ProxyTest ones use the fixture's m_manager against a
 * FakeRelay on the loopback interface. The fake relay records connections and pings, and can be
 * told to delay or withhold its answers, send raw bytes or hang up. The manager works in the
 * background once it runs, so these tests wait with waitUntil for what the relay saw or for the
 * ping the manager reports.
 */
#include "framework/proxy/ProxyManager.h"

#include "framework/proxy/ProxyTestSupport.h"

#include "support/Loopback.h"

#include <gtest/gtest.h>

#include <string>

using namespace embr::test;

namespace {

// The "host:port" form under which getProxies and getProxiesDebugInfo list a relay. The fake
// relay's port is known only at run time, so the key has to be built.
std::string keyOf(const FakeRelay& relay) { return std::string(relay.kHost) + ":" + std::to_string(relay.port()); }

} // namespace

// Configuration alone, on a manager that never runs: nothing connects.
TEST(ProxyManagerConfig, RelayListAndLimits)
{
    ProxyManager manager;
    EXPECT_EQ(manager.getMaxActiveProxies(), 2);
    for (int n : { 0, -5 }) {
        manager.setMaxActiveProxies(n);
        // Values below 1 are raised to 1, so at least one relay can be active.
        EXPECT_EQ(manager.getMaxActiveProxies(), 1) << n;
    }
    manager.setMaxActiveProxies(3);
    EXPECT_EQ(manager.getMaxActiveProxies(), 3);

    manager.addProxy("relay.test", 7000, 10);
    manager.addProxy("relay.test", 7000, 99); // same address: kept once, whatever the priority
    EXPECT_EQ(manager.getProxyCount(), 1u);
    manager.addExtendedProxy("relay.test", 7000, 7172, 10); // an extended relay beside the plain one
    manager.addExtendedProxy("relay.test", 7000, 7172, 20);
    EXPECT_EQ(manager.getProxyCount(), 2u);
    // Host, port and the extra port together identify a relay, while the priority does not: 7173
    // makes a third entry, where 7172 with priority 20 added none.
    manager.addExtendedProxy("relay.test", 7000, 7173, 10);
    EXPECT_EQ(manager.getProxyCount(), 3u);

    // Only the entry with exactly this extra port goes; the plain one and 7172 stay.
    manager.removeExtendedProxy("relay.test", 7000, 7173);
    EXPECT_EQ(manager.getProxyCount(), 2u);
    manager.removeProxy("relay.test", 7000); // every relay of that address
    EXPECT_EQ(manager.getProxyCount(), 0u);

    manager.addProxy("relay.test", 7000, 10);
    manager.addProxy("other.test", 7001, 10);
    manager.clear();
    EXPECT_EQ(manager.getProxyCount(), 0u);
    EXPECT_TRUE(manager.getProxies().empty());
}

TEST(ProxyManagerConfig, TheDebugTextOfARelayThatNeverConnected)
{
    ProxyManager manager;
    manager.addProxy("relay.test", 7000, 10);
    manager.addExtendedProxy("relay.test", 7001, 7172, 4);
    auto info = manager.getProxiesDebugInfo();
    // Checked before the lookups, because operator[] on a map would add a missing key.
    ASSERT_EQ(info.size(), 2u);
    // P is the priority plus the measured ping, here 10 + 0; RP is the ping alone.
    EXPECT_EQ(info["relay.test:7000"], "P: 10 RP: 0 In: 0 (0)  Out: 0 (0) Conns: 0 Sess: 0 R:  DPort: 0");
    EXPECT_EQ(info["relay.test:7001"], "P: 4 RP: 0 In: 0 (0)  Out: 0 (0) Conns: 0 Sess: 0 R:  DPort: 7172");
    EXPECT_EQ(manager.getProxies(), (std::map<std::string, uint32_t> { { "relay.test:7000", 0 }, { "relay.test:7001", 0 } }));
    EXPECT_EQ(manager.getPing(), 0);
}

TEST(ProxyManagerConfig, StartingAndStopping)
{
    ProxyManager manager;
    manager.terminate(); // stopped: nothing to do
    EXPECT_FALSE(manager.isRunning());
    manager.init();
    manager.init(); // one thread: a second would end the process when the first is replaced
    EXPECT_TRUE(manager.isRunning());
    manager.terminate();
    EXPECT_FALSE(manager.isRunning());
    manager.init(); // and again
    EXPECT_TRUE(manager.isRunning());
    manager.terminate();
}

TEST(ProxyManagerConfig, SessionsNeedBothCallbacks)
{
    ProxyManager manager;
    SessionRecorder recorder;
    // 0 means that no session was made, which is why a real id may never be 0.
    EXPECT_EQ(manager.createSession(7172, nullptr, recorder.ender()), 0u);
    EXPECT_EQ(manager.createSession(7172, recorder.receiver(), nullptr), 0u);
    EXPECT_NE(manager.createSession(7172, recorder.receiver(), recorder.ender()), 0u);
}

TEST(ProxyManagerConfig, SessionIdsAreRandomNonZeroAndDistinct)
{
    ProxyManager manager;
    SessionRecorder recorder;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 64; ++i)
        ids.push_back(manager.createSession(7172, recorder.receiver(), recorder.ender()));
    // Sorting puts a zero in front and equal ids side by side, which is what the next two checks
    // look for.
    std::sort(ids.begin(), ids.end());
    EXPECT_NE(ids.front(), 0u);
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    // Clock readings taken one after another would sit close together.
    EXPECT_GT(ids.back() - ids.front(), 1u << 24);
}

// Relays added while the layer is stopped wait for it.
TEST(ProxyManagerConfig, NothingRunsUntilTheLayerRuns)
{
    // Declared before the manager and so destroyed after it.
    FakeRelay relay;
    ProxyManager manager;
    manager.setTimings(fastTimings());
    manager.addProxy(relay.kHost, relay.port(), 0);
    EXPECT_EQ(relay.connectionCount(), 0);
    manager.init();
    EXPECT_TRUE(waitUntil([&] { return relay.connectionCount() == 1 && !relay.pings().empty(); }));
    manager.terminate();
}

using ProxyTest = ProxyFixture;

TEST_F(ProxyTest, PingsMeasureTheRelay)
{
    FakeRelay relay;
    // The delay gives a known lower bound: no measurement can come out below 20 ms.
    relay.setPongDelay(std::chrono::milliseconds(20));
    m_manager.addProxy(relay.kHost, relay.port(), 7);
    ASSERT_TRUE(waitUntil([&] { return relay.pings().size() >= 3; }));

    auto pings = relay.pings();
    for (auto& ping : pings) {
        EXPECT_EQ(ping.number, 0u);
        // The length of 16 counts the 12 bytes that every packet has and these 4 of payload.
        EXPECT_EQ(ping.payload.size(), 4u); // L = 16
        EXPECT_EQ(ping.third, pings[0].third); // the client stamp is the same in every ping
    }
    // The first ping reports no measurement; later ones report the last.
    EXPECT_EQ(u32At(pings[0].payload, 0), 0u);
    EXPECT_GE(u32At(pings[2].payload, 0), 20u);

    int ping = m_manager.getPing();
    EXPECT_GE(ping, 20);
    // A loose upper bound for slow machines that still rules out 5000, the value reported for a
    // dropped relay.
    EXPECT_LT(ping, 2000);
    EXPECT_EQ(m_manager.getProxies().at(keyOf(relay)), static_cast<uint32_t>(ping));
    std::string info = m_manager.getProxiesDebugInfo().at(keyOf(relay));
    // rfind with position 0 tests for a prefix. With a ping of 23 the text starts "P: 30 RP: 23
    // In: ".
    EXPECT_EQ(info.rfind("P: " + std::to_string(ping + 7) + " RP: " + std::to_string(ping) + " In: ", 0), 0u) << info;
    EXPECT_NE(info.find(" Conns: 1 Sess: 0 R: 127.0.0.1 DPort: 0"), std::string::npos) << info;
    // Traffic has gone both ways by now, so neither counter may still be 0.
    EXPECT_EQ(info.find("In: 0 "), std::string::npos) << info;
    EXPECT_EQ(info.find("Out: 0 "), std::string::npos) << info;
}

TEST_F(ProxyTest, TheSmallestMeasuredPingCounts)
{
    FakeRelay relay;
    relay.setPongDelay(std::chrono::milliseconds(40));
    // Refused connections leave a relay's ping as it was: never measured, 0.
    m_manager.addProxy("127.0.0.1", closedLoopbackPort(), 0);
    m_manager.addProxy(relay.kHost, relay.port(), 0);
    // The refused relay stays at 0. Taken as a measurement, that would be the smallest and this
    // wait would never end.
    ASSERT_TRUE(waitUntil([&] { return m_manager.getPing() != 0; }));
    EXPECT_GE(m_manager.getPing(), 40);
    EXPECT_LT(m_manager.getPing(), 2000);
    EXPECT_EQ(m_manager.getProxies().size(), 2u);
}

TEST_F(ProxyTest, ARelayThatNeverAnswersIsDroppedAndTriedAgain)
{
    FakeRelay relay;
    relay.setAnswerPings(false);
    m_manager.addProxy(relay.kHost, relay.port(), 0);
    ASSERT_TRUE(waitUntil([&] { return relay.pings().size() == 1; }));
    // Given up once the first ping has waited out the connect limit, then reported at 5000.
    ASSERT_TRUE(waitUntil([&] { return m_manager.getPing() == 5000; }));
    // At least two, as further attempts may have been made by the time this looks.
    EXPECT_TRUE(waitUntil([&] { return relay.connectionCount() >= 2; }));
}

TEST_F(ProxyTest, AReadyRelayWhosePingGoesUnansweredIsDropped)
{
    FakeRelay relay;
    addAndWaitReady(relay, 0);
    // Silenced only after the relay is ready, so this covers a relay that already has a measured
    // ping, unlike the test above.
    relay.setAnswerPings(false);
    ASSERT_TRUE(waitUntil([&] { return m_manager.getPing() == 5000; }));
    EXPECT_TRUE(waitUntil([&] { return relay.connectionCount() >= 2; }));
}

// Lengths below 12 cannot hold a packet: the relay is dropped without reading further.
TEST_F(ProxyTest, ABadLengthDropsTheRelay)
{
    FakeRelay relay;
    addAndWaitReady(relay, 0);
    // The length is 11 with the low byte first, one short of the minimum, and 11 bytes follow. The
    // packet is complete as announced, so only its length can be the reason for the drop.
    relay.sendRaw(std::string("\x0b\x00", 2) + std::string(11, '\0'));
    // Either sign will do: the reconnection may come so soon that 5000 is never seen.
    ASSERT_TRUE(waitUntil([&] { return m_manager.getPing() == 5000 || relay.connectionCount() >= 2; }));
    EXPECT_TRUE(waitUntil([&] { return relay.connectionCount() >= 2; }));
}

TEST_F(ProxyTest, ARelayThatDropsTheConnectionIsReconnected)
{
    FakeRelay relay;
    addAndWaitReady(relay, 0);
    relay.closeClient();
    ASSERT_TRUE(waitUntil([&] { return relay.connectionCount() >= 2; }));
    std::string info = m_manager.getProxiesDebugInfo().at(keyOf(relay));
    // Conns counts the connections made so far, not the ones open now.
    EXPECT_NE(info.find(" Conns: 2 "), std::string::npos) << info;
}

TEST_F(ProxyTest, RemovedRelaysAreLeftAlone)
{
    FakeRelay relay;
    addAndWaitReady(relay, 0);
    m_manager.removeProxy(relay.kHost, relay.port());
    EXPECT_EQ(m_manager.getProxyCount(), 0u);
    // Removing a relay also closes the connection it has. The pings are counted only after that,
    // when no more should come.
    ASSERT_TRUE(waitUntil([&] { return !relay.clientConnected(); }));
    size_t pings = relay.pings().size();
    // Long enough for several checks of a relay that was still there.
    FakeRelay witness;
    addAndWaitReady(witness, 0);
    // Five pings to the witness measure the time in the manager's own intervals, so no fixed sleep
    // is needed.
    ASSERT_TRUE(waitUntil([&] { return witness.pings().size() >= 5; }));
    EXPECT_EQ(relay.pings().size(), pings);
    // Still the first connection only: a removed relay is not tried again.
    EXPECT_EQ(relay.connectionCount(), 1);
}
