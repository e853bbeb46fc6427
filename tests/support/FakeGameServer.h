#pragma once

#include "FramedTestServer.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace embr::test {

// A raw RSA key pair made for one test, in the decimal form the engine takes.
struct RsaKeyPair {
    std::string n, e, d, p, q;
    int bytes = 0;
};
// A fresh key of that size; loadIntoCrypt gives g_crypt both halves.
RsaKeyPair makeRsaKeyPair(int bits = 1024);
void loadIntoCrypt(const RsaKeyPair& key);

// The fields a login packet's layout depends on, by game feature.
struct GameLoginLayout {
    bool checksum = false; // 1
    bool accountNames = false; // 2
    bool challenge = false; // 3
    bool previewState = false; // 62
    bool encryption = false; // 63
    bool clientVersion = false; // 64
    bool contentRevision = false; // 65
    bool authenticator = false; // 67
    bool sessionKey = false; // 69
};

// A game login packet taken apart, its RSA block deciphered with the server's own key.
struct GameLogin {
    uint8_t opcode = 0;
    uint16_t os = 0, protocolVersion = 0;
    uint32_t clientVersion = 0;
    uint16_t contentRevision = 0;
    uint8_t previewByte = 0xFF;
    uint8_t firstBlockByte = 0xFF;
    std::array<uint32_t, 4> xteaKey {};
    std::string accountName;
    uint32_t accountNumber = 0;
    std::string characterName, password, authenticatorToken, sessionKey;
    uint16_t loginExtra = 0;
    uint32_t challengeTimestamp = 0;
    uint8_t challengeRandom = 0;
    std::array<uint8_t, 3> version {};
    std::string extendedData;
    // Whatever followed the fields up to the end of the block; zeros for a well-made packet.
    std::string padding;
    size_t blockSize = 0;
    std::string error;
};

struct LoginServerLayout {
    bool checksum = false; // 1
    bool accountNames = false; // 2
    bool graphics = false; // 60
    bool previewState = false; // 62
    bool encryption = false; // 63
    bool clientVersion = false; // 64
    bool contentRevision = false; // 65
    bool authenticator = false; // 67
    bool stayLogged = false; // 69
    bool newGraphicsLine = false; // client version 1072 or above
};

struct LoginServerLogin {
    uint8_t opcode = 0;
    uint16_t os = 0, protocolVersion = 0;
    uint32_t clientVersion = 0;
    uint16_t contentRevision = 0, zero = 0xFFFF;
    uint32_t datSignature = 0, sprSignature = 0, pictureSignature = 0;
    uint8_t firstBlockByte = 0xFF;
    std::array<uint32_t, 4> xteaKey {};
    std::string accountName;
    uint32_t accountNumber = 0;
    std::string password;
    std::string keyMaterial;
    std::string extendedData;
    std::string padding;
    std::vector<std::string> graphics;
    bool hasSecondBlock = false;
    uint8_t secondFirstByte = 0xFF;
    std::string authenticatorToken;
    uint8_t stayLogged = 0xFF;
    std::string secondPadding;
    // The second block as it came over the wire.
    std::string secondBlockOnWire;
    std::string error;
};

// A game server on 127.0.0.1 over the framed test server: it can greet the client with the
// challenge (and the first message's size prefix), takes the login packet apart with the key
// the test made, then switches the checksum and XTEA with the packet's key as the client does,
// plays server messages (several in one frame, split into pieces, trickled) and keeps every
// later client message. It answers a login-server packet the same way.
class FakeGameServer {
public:
    FakeGameServer(const RsaKeyPair& key, GameLoginLayout layout);
    FakeGameServer(const RsaKeyPair& key, LoginServerLayout layout);
    ~FakeGameServer();

    uint16_t port() const { return m_server.port(); }
    FramedTestServer& framed() { return m_server; }

    // [31, u32 timestamp, u8 random] as the first frame, the u16 size prefix in front with
    // sizePrefix (a wrong one when badSize).
    void sendChallenge(uint32_t timestamp, uint8_t random, bool sizePrefix = false, bool badSize = false);

    // Once a login arrived, deciphered.
    std::optional<GameLogin> gameLogin() const;
    std::optional<LoginServerLogin> loginServerLogin() const;
    // The raw bodies of the client's frames after the login.
    std::vector<std::string> clientMessages() const;
    size_t frameCount() const { return m_server.frameCount(); }

    // Server messages concatenated into one frame with the negotiated framing.
    void sendMessages(const std::vector<std::string>& messages);
    // The same frame's bytes in that many pieces.
    void sendSplit(const std::string& body, size_t pieces);
    void sendTrickled(const std::string& body, std::chrono::milliseconds interval);
    void flush() { m_server.flush(); }

    static GameLogin parseGameLogin(const std::string& body, const GameLoginLayout& layout, const RsaKeyPair& key);
    static LoginServerLogin parseLoginServerLogin(const std::string& body, const LoginServerLayout& layout, const RsaKeyPair& key);

private:
    FrameFormat currentFormat() const;
    void onFrame(const std::string& body);

    RsaKeyPair m_key;
    bool m_gameLogin = true;
    GameLoginLayout m_gameLayout;
    LoginServerLayout m_loginLayout;
    mutable std::mutex m_mutex;
    FrameFormat m_format;
    std::optional<GameLogin> m_login;
    std::optional<LoginServerLogin> m_serverLogin;
    std::vector<std::string> m_clientMessages;
    FramedTestServer m_server;
};

} // namespace embr::test
