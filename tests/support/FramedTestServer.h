#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace embr::test {

// The game framing as the servers speak it:
//   u16 S, [u32 adler32 of what follows], payload
// and with XTEA the payload is enciphered 8-byte blocks of u16 L, body, zero padding.
struct FrameFormat {
    bool checksum = false;
    bool xtea = false;
    std::array<uint32_t, 4> xteaKey {};
};

// Written apart from the engine's Protocol, from the wire layout alone, so the two check each
// other. The cipher here is the textbook one-block-at-a-time XTEA.
std::string encodeFrame(const std::string& body, const FrameFormat& format);
// The bytes after the size field of one frame; false with a reason when they do not decode.
bool decodeFramePayload(const std::string& payload, const FrameFormat& format, std::string& body, std::string& error);
std::string sizeField(uint16_t size);
void xteaEncipherBlocks(std::string& data, const std::array<uint32_t, 4>& key);
void xteaDecipherBlocks(std::string& data, const std::array<uint32_t, 4>& key);

// A loopback server speaking that framing, for tests of the client's network code. It listens
// on 127.0.0.1 on a port of the system's choosing and runs on a thread of its own, so the test
// thread is free to poll the client. It accepts every connection; the operations below act on
// one peer, by default the latest one accepted (index -1), and run in the order they are
// called; one asked for before its peer is accepted waits for it. Received frames are decoded with the current format and kept for the test
// to look at.
//
// Left alone it never answers. On purpose it can: send a frame with a wrong checksum, close in
// the middle of a frame, announce a frame larger than any buffer (sendRaw(sizeField(...))),
// trickle bytes one at a time, or close the connection.
class FramedTestServer {
public:
    // Called on the server's thread for every decoded frame; it may call the send operations.
    using FrameHandler = std::function<void(int peer, const std::string& body)>;

    explicit FramedTestServer(FrameFormat format = {});
    ~FramedTestServer();
    FramedTestServer(const FramedTestServer&) = delete;
    FramedTestServer& operator=(const FramedTestServer&) = delete;

    static constexpr const char* kHost = "127.0.0.1";
    uint16_t port() const;

    // Takes effect from the next frame read or sent.
    void setFormat(const FrameFormat& format);
    // Raw mode: received bytes are recorded and nothing is decoded (text protocols).
    void setRaw(bool raw);
    void setFrameHandler(FrameHandler handler);
    // Sends every decoded frame straight back.
    void setEcho(bool echo);

    // Snapshots, safe from any thread.
    int peerCount() const;
    std::vector<std::string> frames() const;
    size_t frameCount() const;
    // Every byte received from the peer, framing included.
    std::string received(int peer = -1) const;
    // Frames that did not decode, with the reason.
    std::vector<std::string> errors() const;
    // The client closed its end (or the connection broke).
    bool peerClosed(int peer = -1) const;

    void sendFrame(const std::string& body, int peer = -1);
    void sendFrameWithBadChecksum(const std::string& body, int peer = -1);
    void sendRaw(const std::string& bytes, int peer = -1);
    // One byte, then a pause, and so on.
    void sendTrickled(const std::string& bytes, std::chrono::milliseconds interval, int peer = -1);
    // The first `keep` bytes of the encoded frame, then the connection is closed.
    void sendPartialFrameAndClose(const std::string& body, size_t keep, int peer = -1);
    void closePeer(int peer = -1);

    // Returns once everything asked of the server so far has been done: bytes written (trickled
    // ones included), connections closed. What still waits for a peer is not waited for.
    void flush();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace embr::test
