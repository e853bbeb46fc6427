#include "framework/proxy/Session.h"

#include "framework/proxy/ProxyTestSupport.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

using namespace embr::test;

namespace {

bool contains(const std::vector<uint32_t>& ids, uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

std::vector<uint32_t> numbersOf(const std::vector<RelayPacketSeen>& packets)
{
    std::vector<uint32_t> numbers;
    for (auto& packet : packets)
        numbers.push_back(packet.number);
    return numbers;
}

class SessionTest : public ProxyFixture {
protected:
    // A session on the game port 7172, once a relay has opened it.
    uint32_t openSession(FakeRelay& relay, uint16_t port = 7172)
    {
        uint32_t id = m_manager.createSession(port, m_recorder.receiver(), m_recorder.ender());
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(waitUntil([&] { return contains(relay.sessionsOpened(), id); })) << "no relay opened the session";
        return id;
    }

    void sendFrames(uint32_t id, int count)
    {
        for (int i = 1; i <= count; ++i) {
            std::string frame = frameOf("frame " + std::to_string(i));
            m_manager.send(id, std::vector<uint8_t>(frame.begin(), frame.end()));
        }
    }

    SessionRecorder m_recorder;
};

} // namespace

TEST_F(SessionTest, OpeningAndNumberingThePackets)
{
    FakeRelay relay;
    addAndWaitReady(relay, 0);
    uint32_t id = openSession(relay, 7175);

    auto open = relay.packets();
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(open[0].session, id);
    EXPECT_EQ(open[0].number, 0u);
    EXPECT_EQ(open[0].third, 7175u); // the game port travels; the host does not
    EXPECT_TRUE(open[0].payload.empty()); // L = 12

    sendFrames(id, 3);
    ASSERT_TRUE(waitUntil([&] { return relay.dataPackets(id).size() == 3; }));
    auto data = relay.dataPackets(id);
    EXPECT_EQ(numbersOf(data), (std::vector<uint32_t> { 1, 2, 3 }));
    EXPECT_EQ(data[0].third, 0u); // nothing received yet
    EXPECT_EQ(data[0].payload, frameOf("frame 1"));

    // Acknowledgements follow what was delivered in order.
    relay.sendData(id, 1, 0, frameOf("down"));
    ASSERT_TRUE(waitUntil([&] { return m_recorder.frames().size() == 1; }));
    sendFrames(id, 1);
    ASSERT_TRUE(waitUntil([&] { return relay.dataPackets(id).size() == 4; }));
    EXPECT_EQ(relay.dataPackets(id)[3].number, 4u);
    EXPECT_EQ(relay.dataPackets(id)[3].third, 1u);
}

TEST_F(SessionTest, FramesAreDeliveredInNumberOrderOnce)
{
    FakeRelay relay;
    addAndWaitReady(relay, 0);
    uint32_t id = openSession(relay);

    relay.sendData(id, 2, 0, frameOf("two"));
    relay.sendData(id, 1, 0, frameOf("one"));
    relay.sendData(id, 1, 0, frameOf("one again")); // already delivered
    relay.sendData(id, 3, 0, frameOf("three"));
    relay.sendData(id, 3, 0, frameOf("three again"));
    relay.sendData(id, 5, 0, frameOf("five"));
    relay.sendData(id, 4, 0, frameOf("four"));
    ASSERT_TRUE(waitUntil([&] { return m_recorder.frames().size() >= 5; }));
    relay.sendData(id, 6, 0, frameOf("six"));
    ASSERT_TRUE(waitUntil([&] { return m_recorder.frames().size() >= 6; }));
    EXPECT_EQ(m_recorder.frames(),
        (std::vector<std::string> { frameOf("one"), frameOf("two"), frameOf("three"), frameOf("four"), frameOf("five"), frameOf("six") }));
    EXPECT_FALSE(m_recorder.ended());
}

// The frame is the payload's first two bytes and the size they give; anything after it is not.
TEST_F(SessionTest, TheFrameIsCutAtItsOwnSize)
{
    FakeRelay relay;
    addAndWaitReady(relay, 0);
    uint32_t id = openSession(relay);
    relay.sendData(id, 1, 0, frameOf("abc") + "trailing");
    relay.sendData(id, 2, 0, frameOf(""));
    ASSERT_TRUE(waitUntil([&] { return m_recorder.frames().size() == 2; }));
    EXPECT_EQ(m_recorder.frames()[0], frameOf("abc"));
    EXPECT_EQ(m_recorder.frames()[1], frameOf(""));
}

TEST_F(SessionTest, TwoRelaysCarryEveryFrameAndDuplicatesAreDropped)
{
    FakeRelay first, second;
    first.setEcho(true);
    second.setEcho(true);
    addAndWaitReady(first, 0);
    addAndWaitReady(second, 10);
    uint32_t id = m_manager.createSession(7172, m_recorder.receiver(), m_recorder.ender());
    ASSERT_TRUE(waitUntil([&] { return contains(first.sessionsOpened(), id) && contains(second.sessionsOpened(), id); }));

    const int count = 200;
    sendFrames(id, count);
    ASSERT_TRUE(waitUntil([&] { return m_recorder.frames().size() >= count; }));
    ASSERT_TRUE(waitUntil([&] { return first.dataPackets(id).size() == count && second.dataPackets(id).size() == count; }));
    auto frames = m_recorder.frames();
    ASSERT_EQ(frames.size(), size_t(count));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(frames[i], frameOf("frame " + std::to_string(i + 1)));
    std::string info = m_manager.getProxiesDebugInfo().at(std::string(first.kHost) + ":" + std::to_string(first.port()));
    EXPECT_NE(info.find(" Sess: 1 "), std::string::npos) << info;
}

// Frames handed over faster than the relay thread takes them are gathered and written together:
// each still leaves in its own packet, numbered in sending order, whatever its size.
TEST_F(SessionTest, ABurstOfFramesLeavesInOrderEachInItsOwnPacket)
{
    FakeRelay relay;
    addAndWaitReady(relay, 0);
    uint32_t id = openSession(relay);

    const int count = 2000;
    auto body = [](int i) { return std::string(static_cast<size_t>(1 + (i * 7919) % 3000), static_cast<char>('a' + i % 26)); };
    for (int i = 1; i <= count; ++i) {
        std::string frame = frameOf(body(i));
        m_manager.send(id, std::vector<uint8_t>(frame.begin(), frame.end()));
    }
    ASSERT_TRUE(waitUntil([&] { return relay.dataPackets(id).size() >= size_t(count); }));
    auto data = relay.dataPackets(id);
    ASSERT_EQ(data.size(), size_t(count));
    for (int i = 1; i <= count; ++i) {
        ASSERT_EQ(data[i - 1].number, uint32_t(i));
        ASSERT_EQ(data[i - 1].payload, frameOf(body(i))) << "frame " << i;
    }
    EXPECT_FALSE(m_recorder.ended());
}

// What a relay acknowledges is not sent again through the relay the session starts to use next.
TEST_F(SessionTest, AcknowledgementsFreeTheResends)
{
    FakeRelay first;
    addAndWaitReady(first, 0);
    uint32_t id = openSession(first);
    sendFrames(id, 7);
    ASSERT_TRUE(waitUntil([&] { return first.dataPackets(id).size() == 7; }));
    first.sendData(id, 1, 5, frameOf("down"));
    ASSERT_TRUE(waitUntil([&] { return m_recorder.frames().size() == 1; }));

    FakeRelay second;
    addAndWaitReady(second, 0);
    ASSERT_TRUE(waitUntil([&] { return second.dataPackets(id).size() == 2; }));
    auto packets = second.packets();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_TRUE(packets[0].isSessionOpen()); // the session first, then what is still unacknowledged
    EXPECT_EQ(numbersOf(second.dataPackets(id)), (std::vector<uint32_t> { 6, 7 }));
    EXPECT_EQ(second.dataPackets(id)[0].payload, frameOf("frame 6"));
}

// With one relay per session the active relay is kept while it stays ready, however good the
// other is; when it fails, the other takes over and gets everything not yet acknowledged.
TEST_F(SessionTest, ARelayFailureIsInvisibleToTheOwner)
{
    m_manager.setMaxActiveProxies(1);
    FakeRelay first, better;
    addAndWaitReady(first, 50);
    uint32_t id = openSession(first);
    addAndWaitReady(better, 0);
    sendFrames(id, 3);
    ASSERT_TRUE(waitUntil([&] { return first.dataPackets(id).size() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return better.pings().size() >= 4; })); // a few selections later
    EXPECT_TRUE(better.sessionsOpened().empty());

    first.stopListening();
    ASSERT_TRUE(waitUntil([&] { return better.dataPackets(id).size() == 3; }));
    EXPECT_EQ(better.sessionsOpened(), std::vector<uint32_t> { id });
    EXPECT_EQ(numbersOf(better.dataPackets(id)), (std::vector<uint32_t> { 1, 2, 3 }));
    sendFrames(id, 1);
    ASSERT_TRUE(waitUntil([&] { return better.dataPackets(id).size() == 4; }));
    better.sendData(id, 1, 4, frameOf("down"));
    ASSERT_TRUE(waitUntil([&] { return m_recorder.frames().size() == 1; }));
    EXPECT_FALSE(m_recorder.ended());
}

// Relays of scores 30 and 80 in use: a new one of 50 wins (50 + 20 < 80) and the 80 one is let
// go; one of 70 does not, although it beats 80 (70 + 20 >= 80). The margins of 10 leave room for
// the pings measured on loopback.
TEST_F(SessionTest, RelayChoiceByScoreWithHysteresis)
{
    FakeRelay low, high;
    addAndWaitReady(low, 30);
    addAndWaitReady(high, 80);
    uint32_t id = m_manager.createSession(7172, m_recorder.receiver(), m_recorder.ender());
    ASSERT_TRUE(waitUntil([&] { return contains(low.sessionsOpened(), id) && contains(high.sessionsOpened(), id); }));
    sendFrames(id, 2);
    ASSERT_TRUE(waitUntil([&] { return high.dataPackets(id).size() == 2 && low.dataPackets(id).size() == 2; }));

    FakeRelay close;
    addAndWaitReady(close, 70);
    ASSERT_TRUE(waitUntil([&] { return close.pings().size() >= 4; }));
    EXPECT_TRUE(close.sessionsOpened().empty());

    FakeRelay better;
    addAndWaitReady(better, 50);
    ASSERT_TRUE(waitUntil([&] { return contains(better.sessionsOpened(), id) && contains(high.sessionsEnded(), id); }));
    // Opened, then given what is unacknowledged.
    ASSERT_TRUE(waitUntil([&] { return better.dataPackets(id).size() == 2; }));
    EXPECT_TRUE(better.packets()[0].isSessionOpen());
    EXPECT_EQ(numbersOf(better.dataPackets(id)), (std::vector<uint32_t> { 1, 2 }));
    EXPECT_TRUE(low.sessionsEnded().empty());

    sendFrames(id, 1);
    ASSERT_TRUE(waitUntil([&] { return better.dataPackets(id).size() == 3 && low.dataPackets(id).size() == 3; }));
    EXPECT_EQ(high.dataPackets(id).size(), 2u);
    EXPECT_TRUE(close.sessionsOpened().empty());
}

// An extended relay serves only its own game port.
TEST_F(SessionTest, ExtendedRelaysServeTheirPortOnly)
{
    FakeRelay other, mine;
    m_manager.addExtendedProxy(other.kHost, other.port(), 7000, 0);
    m_manager.addExtendedProxy(mine.kHost, mine.port(), 7172, 10);
    ASSERT_TRUE(waitUntil([&] { return becameReady(other) && becameReady(mine); }));
    uint32_t id = openSession(mine, 7172);
    ASSERT_TRUE(waitUntil([&] { return other.pings().size() >= 4; }));
    EXPECT_TRUE(other.sessionsOpened().empty());
    EXPECT_EQ(mine.sessionsOpened(), std::vector<uint32_t> { id });
}

TEST_F(SessionTest, ASilentSessionEndsWithATimeOut)
{
    FakeRelay relay;
    addAndWaitReady(relay, 0);
    uint32_t id = openSession(relay);
    ASSERT_TRUE(waitUntil([&] { return m_recorder.ended(); }));
    auto ends = m_recorder.ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], boost::asio::error::timed_out);
    EXPECT_EQ(ends[0].value(), ETIMEDOUT);
    EXPECT_TRUE(waitUntil([&] { return contains(relay.sessionsEnded(), id); }));
    // The relay is told once, and lowers its count of sessions (on its own thread, so the count
    // may follow the relay's hearing of the end by a moment).
    const std::string key = std::string(relay.kHost) + ":" + std::to_string(relay.port());
    std::string info;
    EXPECT_TRUE(waitUntil([&] {
        info = m_manager.getProxiesDebugInfo().at(key);
        return info.find(" Sess: 0 ") != std::string::npos;
    })) << info;
    EXPECT_EQ(relay.sessionsEnded().size(), 1u);
}

TEST_F(SessionTest, TrafficKeepsASessionAlive)
{
    FakeRelay relay;
    addAndWaitReady(relay, 0);
    uint32_t id = openSession(relay);
    // The relay's pings come once per relay check: they tell the time here. Twice the idle limit
    // passes with a frame in every check.
    const size_t checks = 2 * (fastTimings().sessionIdle / fastTimings().relayCheck);
    for (uint32_t n = 1; n <= checks; ++n) {
        size_t pings = relay.pings().size();
        relay.sendData(id, n, 0, frameOf("tick"));
        ASSERT_TRUE(waitUntil([&] { return m_recorder.frames().size() == n && relay.pings().size() > pings; }));
    }
    EXPECT_FALSE(m_recorder.ended());
}

struct EndCase {
    const char* name;
    std::function<void(ProxyManager&, FakeRelay&, uint32_t)> end;
    boost::system::error_code expected;
    // Told through the relay; not when the relays go with the session.
    bool relayTold = true;
};

TEST_F(SessionTest, EveryWayASessionEnds)
{
    const boost::system::error_code eof = boost::asio::error::eof, bad(EBADMSG, boost::system::system_category());
    const EndCase cases[] = {
        { "the owner removes it", [](ProxyManager& m, FakeRelay&, uint32_t id) { m.removeSession(id); }, eof },
        { "the layer is cleared", [](ProxyManager& m, FakeRelay&, uint32_t) { m.clear(); }, eof, false },
        { "the relay ends it", [](ProxyManager&, FakeRelay& r, uint32_t id) { r.sendSessionEnd(id); }, eof },
        { "an empty frame", [](ProxyManager& m, FakeRelay&, uint32_t id) { m.send(id, {}); }, eof },
        { "a frame too large for a packet", [](ProxyManager& m, FakeRelay&, uint32_t id) { m.send(id, std::vector<uint8_t>(65522, 'x')); },
            eof },
        { "a frame size past the packet",
            [](ProxyManager&, FakeRelay& r, uint32_t id) { r.sendData(id, 1, 0, std::string("\x10\x00", 2) + "short"); }, bad },
        { "no frame size at all", [](ProxyManager&, FakeRelay& r, uint32_t id) { r.sendData(id, 1, 0, "x"); }, bad },
        { "a number far ahead of the frames due",
            [](ProxyManager&, FakeRelay& r, uint32_t id) { r.sendData(id, 1 + Session::kReorderWindow, 0, frameOf("far")); }, bad },
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRecorder recorder;
        FakeRelay relay;
        addAndWaitReady(relay, 0);
        uint32_t id = m_manager.createSession(7172, recorder.receiver(), recorder.ender());
        ASSERT_TRUE(waitUntil([&] { return contains(relay.sessionsOpened(), id); }));
        c.end(m_manager, relay, id);
        ASSERT_TRUE(waitUntil([&] { return recorder.ended(); }));
        EXPECT_EQ(recorder.ends()[0], c.expected) << recorder.ends()[0].message();
        EXPECT_TRUE(recorder.frames().empty());
        // Nothing more arrives for it, and a frame sent to it now goes nowhere.
        m_manager.send(id, std::vector<uint8_t> { 0, 0 });
        relay.sendData(id, 1, 0, frameOf("late"));
        relay.flush();
        if (c.relayTold) {
            EXPECT_TRUE(waitUntil([&] { return contains(relay.sessionsEnded(), id); }));
        }
        EXPECT_EQ(recorder.ends().size(), 1u);
        EXPECT_TRUE(recorder.frames().empty());
        EXPECT_TRUE(relay.dataPackets(id).empty());
        m_manager.removeProxy(relay.kHost, relay.port());
    }
}

TEST_F(SessionTest, TheLargestFrameFitsOnePacket)
{
    FakeRelay relay;
    addAndWaitReady(relay, 0);
    uint32_t id = openSession(relay);
    std::string frame = frameOf(std::string(65519, 'f')); // 65521 bytes: L = 65533, the packet 65535
    m_manager.send(id, std::vector<uint8_t>(frame.begin(), frame.end()));
    ASSERT_TRUE(waitUntil([&] { return relay.dataPackets(id).size() == 1; }));
    EXPECT_EQ(relay.dataPackets(id)[0].payload.size(), 65521u);
    relay.sendData(id, 1, 1, frame);
    ASSERT_TRUE(waitUntil([&] { return m_recorder.frames().size() == 1; }));
    EXPECT_TRUE(m_recorder.frames()[0] == frame);
    EXPECT_FALSE(m_recorder.ended());
}

// The relay reads whatever the connection holds: packets come whole out of reads that hold
// several, that end inside a length, right after one or inside a body, and next to the largest.
TEST_F(SessionTest, PacketsComeWholeHoweverTheStreamIsCut)
{
    FakeRelay relay;
    addAndWaitReady(relay, 0);
    uint32_t id = openSession(relay);
    auto packet = [id](uint32_t number, const std::string& frame) { return encodeRelayPacket(id, number, 0, frame); };
    const std::string largest = frameOf(std::string(65519, 'L'));
    const std::vector<std::string> frames { frameOf("one"), frameOf("two"), largest, frameOf("four"), largest, frameOf("six") };
    std::string stream;
    std::vector<size_t> ends;
    for (size_t i = 0; i < frames.size(); ++i) {
        stream += packet(static_cast<uint32_t>(i + 1), frames[i]);
        ends.push_back(stream.size());
    }
    // Each piece completes a packet and carries the start of the next: one byte of its length,
    // its whole length, or its length and part of its body. The relay holds that start until
    // the next piece, since the packet before it has arrived by then.
    const struct {
        size_t end;
        size_t whole;
    } pieces[] = { { ends[0] + 1, 1 }, { ends[1] + 2, 2 }, { ends[2] + 1, 3 }, { ends[3] + 7, 4 }, { stream.size(), 6 } };
    // A pong between two pieces would land inside a packet: none while they go.
    relay.setAnswerPings(false);
    relay.flush();
    size_t from = 0;
    for (const auto& piece : pieces) {
        relay.sendRaw(stream.substr(from, piece.end - from));
        from = piece.end;
        ASSERT_TRUE(waitUntil([&] { return m_recorder.frames().size() >= piece.whole; })) << "piece ending at " << piece.end;
        ASSERT_EQ(m_recorder.frames().size(), piece.whole);
    }
    EXPECT_EQ(m_recorder.frames(), frames);
    EXPECT_FALSE(m_recorder.ended());
    std::string info = m_manager.getProxiesDebugInfo().at(std::string(relay.kHost) + ":" + std::to_string(relay.port()));
    EXPECT_NE(info.find("Conns: 1 "), std::string::npos) << info;
}

TEST_F(SessionTest, PacketsForUnknownSessionsAreIgnored)
{
    FakeRelay relay;
    addAndWaitReady(relay, 0);
    uint32_t id = openSession(relay);
    relay.sendData(id ^ 1, 1, 0, frameOf("not yours"));
    relay.sendSessionEnd(id ^ 1);
    relay.sendData(id, 1, 0, frameOf("yours"));
    ASSERT_TRUE(waitUntil([&] { return m_recorder.frames().size() == 1; }));
    EXPECT_EQ(m_recorder.frames()[0], frameOf("yours"));
    EXPECT_FALSE(m_recorder.ended());
    EXPECT_TRUE(becameReady(relay));
}

// However many threads ask at once, a session ends once.
TEST_F(SessionTest, ConcurrentEndsRunOnce)
{
    FakeRelay relay;
    addAndWaitReady(relay, 0);
    std::vector<std::shared_ptr<SessionRecorder>> recorders;
    std::vector<std::shared_ptr<Session>> sessions;
    for (uint32_t i = 1; i <= 20; ++i) {
        auto recorder = std::make_shared<SessionRecorder>();
        auto session = std::make_shared<Session>(m_manager, 1000 + i, 7172, 2, recorder->receiver(), recorder->ender());
        recorders.push_back(recorder);
        sessions.push_back(session);
    }
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            while (!go) { }
            for (auto& session : sessions)
                session->disconnect(boost::asio::error::eof);
        });
    go = true;
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(waitUntil([&] { return std::all_of(recorders.begin(), recorders.end(), [](auto& r) { return r->ended(); }); }));
    // The ends were posted to the relay thread; once a later task has run there, all have.
    uint32_t id = m_manager.createSession(7172, m_recorder.receiver(), m_recorder.ender());
    ASSERT_TRUE(waitUntil([&] { return contains(relay.sessionsOpened(), id); }));
    for (auto& recorder : recorders)
        EXPECT_EQ(recorder->ends().size(), 1u);
}
