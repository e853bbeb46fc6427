#pragma once

// One relay connection of the relay layer. An internal header: only the relay layer's .cpp files
// and its tests include it (it brings Boost.Asio along).

#include "framework/proxy/ProxyManager.h"
#include "framework/proxy/RelayPacket.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// State machine of one relay: 0 idle, 1 connecting, 2 connected and waiting for the first pong,
// 3 ready. A check every ProxyTimings::relayCheck connects an idle relay, pings a ready one and
// gives up on an attempt or a ping that lasted too long. Any failure drops it to idle with a ping
// of 5000, and the next check connects again.
//
// Everything runs on the relay thread except what the main thread reads for the script API
// (ping, priority, statistics, resolved address), terminate() and send().
class Proxy : public std::enable_shared_from_this<Proxy> {
public:
    enum State { Idle = 0, Connecting = 1, Connected = 2, Ready = 3 };
    static constexpr uint32_t kDisconnectedPing = 5000;

    Proxy(ProxyManager& manager, uint64_t identity, const std::string& host, uint16_t port, uint16_t destinationPort, int priority);
    ~Proxy();
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    // Main thread.
    void start();
    void terminate();
    std::string getDebugInfo() const;

    // Any thread. Packets are shared and never changed, so one packet sent through several
    // relays is one buffer. Dropped unless connected: a connection attempt is not to be broken
    // off by a write on a socket that is not there yet; sessions send again whatever was not
    // acknowledged. On an idle connection another thread writes the packet itself, so that a
    // frame of the main thread leaves without waking the relay thread; whatever the socket does
    // not take at once is left to the relay thread's write chain, behind which later packets
    // queue in their order.
    void send(const relaypacket::Packet& packet);

    // Relay thread.
    void sendSessionOpen(uint32_t sessionId, uint16_t destinationPort);
    void sendSessionEnd(uint32_t sessionId);
    void ping();
    void addSession() { ++m_sessions; }

    uint64_t getIdentity() const { return m_identity; }
    const std::string& getHost() const { return m_host; }
    uint16_t getPort() const { return m_port; }
    uint16_t getDestinationPort() const { return m_destinationPort; }
    bool isExtended() const { return m_extended; }
    int getPriority() const { return m_priority; }
    State getState() const { return m_state; }
    bool isTerminated() const { return m_terminated; }
    uint32_t getPing() const { return m_ping; }
    // priority + ping, a 32-bit sum compared unsigned: lower is better.
    uint32_t getScore() const { return static_cast<uint32_t>(m_priority) + m_ping; }
    uint32_t getSessionCount() const { return m_sessions; }
    uint32_t getConnectionAttempts() const { return m_connections; }
    std::string getResolvedAddress() const;

private:
    // Fuzz targets and tests start the reading on a socket of their own making.
    friend struct ProxyTestHook;

    void check(const boost::system::error_code& error);
    void armCheck();
    void connect();
    void disconnect();
    void onResolve(uint64_t attempt, const boost::system::error_code& error, const boost::asio::ip::tcp::resolver::results_type& results);
    void onConnect(uint64_t attempt, const boost::system::error_code& error);
    // The read chain: whatever the connection holds lands behind what is buffered, and every
    // whole packet in the buffer is handled. Mostly one read per packet, or one for several.
    void readHeader();
    void onRead(uint64_t attempt, const boost::system::error_code& error, size_t read);
    void onPacket(const uint8_t* body, uint16_t length);
    // Writes every queued packet; m_writeMutex held.
    void writeFront();
    // Whatever of the bytes the socket takes now without waiting, 0 on any error (the write
    // chain then meets the error itself); m_writeMutex held.
    size_t writeNow(const std::vector<uint8_t>& bytes);
    bool onRelayThread() const;
    void onWritten(uint64_t attempt, const boost::system::error_code& error, size_t packets, size_t bytes);
    uint32_t millisSinceReference() const;

    ProxyManager& m_manager;
    const uint64_t m_identity;
    ProxyTimings m_timings;
    boost::asio::steady_timer m_checkTimer;
    boost::asio::ip::tcp::socket m_socket;
    boost::asio::ip::tcp::resolver m_resolver;
    std::atomic<State> m_state { Idle };
    const std::string m_host;
    const uint16_t m_port;
    const uint16_t m_destinationPort;
    const bool m_extended;
    std::atomic<bool> m_terminated { false };
    // Room for the largest packet twice over: after the whole packets in it are handled, a
    // part of the next one is moved to the front and the largest still fits behind it.
    std::vector<uint8_t> m_receiveBuffer;
    size_t m_received = 0;
    // The length of the packet at the front has been counted in the statistics.
    bool m_lengthCounted = false;
    // Held over the send queue and over every change of the socket or of a state in which it is
    // written to, so that a thread that writes straight away finds the connection as it was
    // when it looked.
    std::mutex m_writeMutex;
    // The packets at the front are being written (or a write of them is posted) while the queue
    // is not empty.
    std::deque<relaypacket::Packet> m_sendQueue;
    bool m_pingOutstanding = false;
    std::atomic<uint32_t> m_ping { 0 };
    const int m_priority;
    std::chrono::steady_clock::time_point m_referenceTime;
    std::atomic<uint32_t> m_packetsIn { 0 };
    std::atomic<uint32_t> m_packetsOut { 0 };
    std::atomic<uint32_t> m_bytesIn { 0 };
    std::atomic<uint32_t> m_bytesOut { 0 };
    std::atomic<uint32_t> m_connections { 0 };
    std::atomic<uint32_t> m_sessions { 0 };
    mutable std::mutex m_resolvedMutex;
    std::string m_resolvedAddress;
    // Bumped by every connect and disconnect: completions of an earlier attempt (a resolve or a
    // read still in flight when it was given up) find it changed and leave the current one be.
    uint64_t m_attempt = 0;
};
