#pragma once

// One game connection carried over relays. An internal header: only the relay layer's .cpp
// files and its tests include it (it brings Boost.Asio along).

#include "framework/proxy/ProxyManager.h"
#include "framework/proxy/RelayPacket.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Every outgoing frame gets the next number and goes through every relay the session uses; it
// is kept until an acknowledgement covers it, and sent again through each relay the session
// starts to use. Incoming frames may come more than once and out of order through different
// relays: duplicates are dropped and frames are delivered strictly in number order.
//
// Created and fed on the main thread; everything else on the relay thread. The end runs once,
// whichever thread asks for it first. A frame of the main thread is numbered and handed to the
// relays on the main thread once the session has started, under the lock that the relay thread
// takes to change the relays the session uses or what it keeps for them, so that every relay
// still sees the session opened before its frames, and the frames in their order.
class Session : public std::enable_shared_from_this<Session> {
public:
    // How far ahead of the next frame due a packet may be. Anything further is no relay's honest
    // traffic: the session ends rather than keep an ever growing backlog.
    static constexpr uint32_t kReorderWindow = 512;

    Session(ProxyManager& manager, uint32_t id, uint16_t destinationPort, int maxActiveProxies,
        ProxyManager::ReceiveCallback receiveCallback, ProxyManager::EndCallback endCallback);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    uint32_t getId() const { return m_id; }
    uint16_t getDestinationPort() const { return m_destinationPort; }
    bool isTerminated() const { return m_terminated; }

    // Main thread. Frames before the start, and those of a burst after its first, queue for
    // the relay thread, which one post wakes for all that were queued; others go out at once.
    void send(std::vector<uint8_t> frame);
    // Any thread; the first call wins.
    void disconnect(const boost::system::error_code& error);

    // Relay thread.
    void start();
    void onProxyPacket(uint32_t number, uint32_t acknowledgement, const std::shared_ptr<std::vector<uint8_t>>& frame);

private:
    void check(const boost::system::error_code& error);
    void armCheck();
    void selectProxies();
    void sendQueuedFrames();
    // m_mutex held.
    void sendPacket(const std::vector<uint8_t>& frame);
    void end(const boost::system::error_code& error);
    void dropActive(uint64_t identity);
    // m_mutex held.
    void dropAcknowledged();

    ProxyManager& m_manager;
    const ProxyTimings m_timings;
    boost::asio::steady_timer m_checkTimer;
    const uint32_t m_id;
    const uint16_t m_destinationPort;
    std::atomic<bool> m_terminated { false };
    ProxyManager::ReceiveCallback m_receiveCallback;
    ProxyManager::EndCallback m_endCallback;
    // Held weakly: a relay removed from the layer must not live on, nor be written to, because a
    // session still counts it as active.
    // Over the active relays, the unacknowledged packets, the outgoing numbers and queue.
    std::mutex m_mutex;
    std::map<uint64_t, std::weak_ptr<Proxy>> m_activeProxies;
    const int m_maxActiveProxies;
    std::map<uint32_t, std::shared_ptr<std::vector<uint8_t>>> m_receivedPackets;
    std::map<uint32_t, relaypacket::Packet> m_unacknowledgedPackets;
    // The highest acknowledgement heard, on the relay thread; what it covers leaves the packets
    // above under the lock, when they are next added to or sent again, so that reading a
    // packet never waits for a sender.
    std::atomic<uint32_t> m_acknowledged { 0 };
    // Counted on the relay thread, read by the sender for its acknowledgement.
    std::atomic<uint32_t> m_nextIncoming { 1 };
    uint32_t m_nextOutgoing = 1;
    std::chrono::steady_clock::time_point m_lastReceive;

    // Handed over before the start; the relay thread takes them all at once.
    bool m_started = false;
    std::vector<std::vector<uint8_t>> m_outgoing;
    bool m_outgoingPosted = false;
    std::chrono::steady_clock::time_point m_lastSend;
};
