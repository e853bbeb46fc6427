#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace embr::test {

// The presence service of the desktop's chat program, as its local socket speaks: frames of
// u32 opcode, u32 length (both little-endian) and a JSON payload; opcodes 0 handshake, 1 frame,
// 2 close, 3 ping, 4 pong. Written from that layout alone, apart from the client's code.
//
// It listens on a socket path of the test's choosing (in a temporary folder) on a thread of its
// own. It answers a handshake as told (READY by default) and every SET_ACTIVITY as told (its
// nonce with the activity by default), and keeps every frame it reads for the test to look at.
// The operations that act on one connection take its index, by default the latest one accepted
// (-1); they run on the service's thread and return once done.
class FakePresenceService {
public:
    enum class HandshakeAnswer {
        Ready,
        // A close frame with an error, then the connection is closed.
        CloseWithError,
        // An ERROR event in place of READY; the connection stays open.
        Error,
        Silent,
    };
    enum class ActivityAnswer { Ok, Error, Silent };

    struct Frame {
        uint32_t opcode = 0;
        std::string payload;
    };

    static std::string encodeFrame(uint32_t opcode, const std::string& payload);

    // Listens at once.
    explicit FakePresenceService(std::string socketPath);
    ~FakePresenceService();
    FakePresenceService(const FakePresenceService&) = delete;
    FakePresenceService& operator=(const FakePresenceService&) = delete;

    const std::string& socketPath() const { return m_path; }

    // Going away: every connection closed and the socket removed. listen() comes back.
    void stop();
    void listen();

    void setHandshakeAnswer(HandshakeAnswer answer);
    void setActivityAnswer(ActivityAnswer answer);
    // A service that stops reading leaves what the client writes in the socket.
    void setReading(bool reading);

    // Snapshots, safe from any thread.
    int connectionCount() const;
    std::vector<Frame> frames(int connection = -1) const;
    // The payloads of the SET_ACTIVITY frames read, as "details | state".
    std::vector<std::string> activities(int connection = -1) const;
    // READY frames written.
    int readyCount() const;
    // The client closed its end (or the connection broke); a close of the service's own does
    // not count.
    bool clientClosed(int connection = -1) const;

    void sendFrame(uint32_t opcode, const std::string& payload, int connection = -1);
    void sendRaw(const std::string& bytes, int connection = -1);
    void closeConnection(int connection = -1);

private:
    struct Impl;
    std::string m_path;
    std::unique_ptr<Impl> m_impl;
};

} // namespace embr::test
