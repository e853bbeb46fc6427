// Game frames through a relay session on loopback, against fake relays that echo every data
// packet: frames per second through one and two relays (each frame goes through every active
// relay; the duplicate is dropped), and the round trip of one frame at a time beside that of a
// direct loopback TCP connection, which shows what the relay layer adds. Last, the round trip
// beside its floor: the same relay packet written straight to an echoing relay of the same kind.
#include "framework/proxy/ProxyManager.h"

#include "common/FloorRatio.h"
#include "support/DispatcherScope.h"
#include "support/FakeRelay.h"
#include "support/FramedTestServer.h"

#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace embr::test;

namespace {

constexpr size_t kBody = 100;

std::vector<uint8_t> frameOf(size_t body)
{
    std::vector<uint8_t> frame(2 + body, 0x5A);
    frame[0] = static_cast<uint8_t>(body & 0xFF);
    frame[1] = static_cast<uint8_t>(body >> 8);
    return frame;
}

// A blocking loopback connection that sends each write at once.
boost::asio::ip::tcp::socket connectedSocket(boost::asio::io_context& io, const char* host, uint16_t port)
{
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({ boost::asio::ip::make_address_v4(host), port });
    socket.set_option(boost::asio::ip::tcp::no_delay(true));
    return socket;
}

// A running relay layer with `relays` echoing relays, all active in one session.
class EchoSession {
public:
    explicit EchoSession(int relays)
    {
        // Five times faster than the program, so that the set-up takes a fraction of a second;
        // the idle limit stays well above any pause of the benchmark.
        m_manager.setTimings(ProxyTimings {}.scaled(0.2));
        m_manager.setMaxActiveProxies(relays);
        m_manager.init();
        for (int i = 0; i < relays; ++i) {
            m_relays.push_back(std::make_unique<FakeRelay>());
            m_relays.back()->setEcho(true);
            m_manager.addProxy(m_relays.back()->kHost, m_relays.back()->port(), i);
        }
        m_id = m_manager.createSession(
            7172, [this](const std::shared_ptr<std::vector<uint8_t>>&) { m_delivered.fetch_add(1, std::memory_order_release); },
            [](const boost::system::error_code&) {});
        m_ready = waitUntil(
            [&] {
                for (auto& relay : m_relays)
                    if (relay->sessionsOpened().empty())
                        return false;
                return true;
            },
            std::chrono::seconds(10));
    }
    ~EchoSession() { m_manager.terminate(); }

    bool ready() const { return m_ready; }
    void send(const std::vector<uint8_t>& frame) { m_manager.send(m_id, frame); }
    size_t delivered() const { return m_delivered.load(std::memory_order_acquire); }
    void waitFor(size_t count) const
    {
        while (delivered() < count)
            std::this_thread::yield();
    }

private:
    ProxyManager m_manager;
    std::vector<std::unique_ptr<FakeRelay>> m_relays;
    uint32_t m_id = 0;
    std::atomic<size_t> m_delivered { 0 };
    bool m_ready = false;
};

void BM_RelayThroughput(benchmark::State& state)
{
    EchoSession session(static_cast<int>(state.range(0)));
    if (!session.ready()) {
        state.SkipWithError("the relays never opened the session");
        return;
    }
    const std::vector<uint8_t> frame = frameOf(kBody);
    constexpr size_t kBatch = 1000;
    size_t sent = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i)
            session.send(frame);
        sent += kBatch;
        session.waitFor(sent);
    }
    state.SetItemsProcessed(static_cast<int64_t>(sent));
    state.SetBytesProcessed(static_cast<int64_t>(sent * frame.size()));
}
BENCHMARK(BM_RelayThroughput)->Arg(1)->Arg(2)->ArgName("relays")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RelayRoundTrip(benchmark::State& state)
{
    EchoSession session(static_cast<int>(state.range(0)));
    if (!session.ready()) {
        state.SkipWithError("the relays never opened the session");
        return;
    }
    const std::vector<uint8_t> frame = frameOf(kBody);
    size_t sent = 0;
    for (auto _ : state) {
        session.send(frame);
        session.waitFor(++sent);
    }
}
BENCHMARK(BM_RelayRoundTrip)->Arg(1)->Arg(2)->ArgName("relays")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same frame over a plain loopback TCP connection to an echoing game server.
void BM_DirectRoundTrip(benchmark::State& state)
{
    FramedTestServer server;
    server.setEcho(true);
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket = connectedSocket(io, server.kHost, server.port());
    const std::vector<uint8_t> frame = frameOf(kBody);
    std::vector<uint8_t> answer(frame.size());
    for (auto _ : state) {
        boost::asio::write(socket, boost::asio::buffer(frame));
        boost::asio::read(socket, boost::asio::buffer(answer));
    }
}
BENCHMARK(BM_DirectRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One frame at a time through a session and one relay, beside the packet that carries it sent
// over a blocking loopback connection to another echoing relay: the floor has the relay's own
// wire work and the same echo, and no relay layer.
void BM_RelayRoundTripBesideDirectEcho(benchmark::State& state)
{
    EchoSession session(1);
    if (!session.ready()) {
        state.SkipWithError("the relay never opened the session");
        return;
    }
    FakeRelay echo;
    echo.setEcho(true);
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket = connectedSocket(io, echo.kHost, echo.port());

    const std::vector<uint8_t> frame = frameOf(kBody);
    // Short turns, many of them: the two see the same moments of a busy machine.
    constexpr int kTrips = 10;
    constexpr int kTurns = 20;
    std::vector<uint8_t> answer(encodeRelayPacket(1, 1, 0, std::string(frame.begin(), frame.end())).size());
    // The round trip waits on other threads and the network: wall time.
    FloorRatio ratio("ratio", FloorRatio::Timing::Wall);
    size_t sent = 0;
    uint32_t number = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            ratio.run(
                [&] {
                    for (int i = 0; i < kTrips; ++i) {
                        session.send(frame);
                        session.waitFor(++sent);
                    }
                },
                [&] {
                    for (int i = 0; i < kTrips; ++i) {
                        ++number;
                        const std::string packet = encodeRelayPacket(1, number, number - 1, std::string(frame.begin(), frame.end()));
                        boost::asio::write(socket, boost::asio::buffer(packet));
                        boost::asio::read(socket, boost::asio::buffer(answer));
                    }
                });
        }
    }
    ratio.report(state, kTrips);
}
BENCHMARK(BM_RelayRoundTripBesideDirectEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
