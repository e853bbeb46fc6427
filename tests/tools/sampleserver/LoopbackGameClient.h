#pragma once

#include <openssl/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace embr::test {

// A game client's connection as the wire sees it, for the sample server's tests: a blocking TCP
// socket on 127.0.0.1, the login frame with its RSA block (raw, as the client enciphers it)
// and XTEA frames after it, written from the framing of tests/support/FramedTestServer.
class LoopbackGameClient {
public:
    static constexpr uint16_t kProtocolVersion = 860;
    // The XTEA key every such client gives in its login.
    static constexpr std::array<uint32_t, 4> kKey { 0x01234567, 0x89abcdef, 0xfedcba98, 0x76543210 };

    explicit LoopbackGameClient(uint16_t port);
    ~LoopbackGameClient();
    LoopbackGameClient(const LoopbackGameClient&) = delete;
    LoopbackGameClient& operator=(const LoopbackGameClient&) = delete;

    bool connected() const { return m_fd >= 0; }

    // The game login for the character with the token, enciphered with the server's public key;
    // every frame after it is enciphered with this client's XTEA key.
    void sendLogin(EVP_PKEY* serverKey, const std::string& token, const std::string& character, uint16_t version = kProtocolVersion);
    // One message in a frame of its own.
    void sendMessage(const std::string& message);
    void sendRaw(const std::string& bytes);

    // The messages of the next frame, deciphered; none when the connection ended, the frame did
    // not decipher or nothing came in time.
    std::optional<std::string> nextFrame(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The next frame whose first message has the opcode, the frames before it skipped.
    std::optional<std::string> nextFrameStartingWith(uint8_t opcode, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True once the server ended the connection (what it still sent read and dropped).
    bool waitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    // Reads what comes within the timeout into the buffer; false once the connection ended.
    bool fill(std::chrono::steady_clock::time_point deadline);

    int m_fd = -1;
    bool m_ended = false;
    bool m_ciphered = false;
    std::array<uint32_t, 4> m_key = kKey;
    std::string m_buffer;
};

} // namespace embr::test
