#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace embr::test {

// One relay packet as the fake relay saw it or is to send it:
//   u16 L, u32 session id, u32 number, u32 third word, L - 12 bytes of payload
// Written from the wire layout alone, apart from the engine's relay layer, so the two check
// each other.
struct RelayPacketSeen {
    uint32_t session = 0;
    uint32_t number = 0;
    uint32_t third = 0;
    std::string payload;

    bool isPing() const { return session == 0; }
    bool isSessionEnd() const { return session != 0 && number == 0xFFFFFFFF; }
    bool isSessionOpen() const { return session != 0 && number == 0; }
    bool isData() const { return session != 0 && number != 0 && number != 0xFFFFFFFF; }
};

std::string encodeRelayPacket(uint32_t session, uint32_t number, uint32_t third, const std::string& payload);

// A relay server on 127.0.0.1 (a port of the system's choosing) on a thread of its own. It
// answers pings with pongs and records every packet the client sends. On request it echoes data
// packets back under the same number, or forwards each session to a game server on
// 127.0.0.1:<the session's destination port> and back (with its own numbering), sends packets
// of the test's making, goes silent, drops the connection or stops listening.
//
// The operations act on the latest client connection; snapshots are safe from any thread.
class FakeRelay {
public:
    FakeRelay();
    ~FakeRelay();
    FakeRelay(const FakeRelay&) = delete;
    FakeRelay& operator=(const FakeRelay&) = delete;

    static constexpr const char* kHost = "127.0.0.1";
    uint16_t port() const;

    // Pongs on (the default) or off; a delay makes the client measure at least that ping.
    void setAnswerPings(bool answer);
    void setPongDelay(std::chrono::milliseconds delay);
    // Every data packet goes straight back: same session and number, acknowledging it.
    void setEcho(bool echo);
    // Sessions reach a game server on 127.0.0.1 at their destination port.
    void setForward(bool forward);

    int connectionCount() const;
    bool clientConnected() const;
    // Every packet received except pings, in arrival order.
    std::vector<RelayPacketSeen> packets() const;
    std::vector<RelayPacketSeen> dataPackets(uint32_t session = 0) const;
    std::vector<RelayPacketSeen> pings() const;
    // Session ids opened, in order (repeats included).
    std::vector<uint32_t> sessionsOpened() const;
    std::vector<uint32_t> sessionsEnded() const;
    void clearPackets();

    void sendData(uint32_t session, uint32_t number, uint32_t acknowledgement, const std::string& frame);
    void sendSessionEnd(uint32_t session);
    void sendPong();
    void sendRaw(const std::string& bytes);
    // Drops the client's connection; the listener stays open.
    void closeClient();
    // Closes the listener and every connection: the client's reconnects are refused.
    void stopListening();
    // Returns once everything asked of the relay so far has been written.
    void flush();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace embr::test
