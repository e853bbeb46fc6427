/*
 * Runs one client's connection on asio's asynchronous calls. Reading goes in a loop: readSize()
 * takes the two size bytes, readBody() the frame, and onFrame() deciphers it for onLogin() or
 * onMessage() before the next size is read. Writing goes through a queue that send() fills and
 * writeNext() empties one frame at a time. The flags m_ciphered, m_playing, m_closeAfterSending
 * and m_closed steer both sides. Pending reads and writes hold a shared pointer and so keep the
 * connection alive; the timers hold weak ones.
 */
#include "GameConnection.h"

#include "framework/net/Xtea.h"

#include "GameServer.h"
#include "ServerLog.h"
#include "WireReader.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace embr::sample {

namespace asio = boost::asio;

namespace {

    constexpr uint8_t kLoginOpcode = 10;
    // Sent by the server; the same number coming from the client is a logout, so the direction
    // decides what 20 means.
    constexpr uint8_t kLoginErrorOpcode = 20;
    constexpr uint8_t kLogoutOpcode = 20, kPingOpcode = 29, kTalkOpcode = 150, kRequestChannelsOpcode = 151, kOpenChannelOpcode = 152;
    constexpr uint8_t kAutoWalkOpcode = 100, kCancelWalkOpcode = 181;
    // Without the client-ping feature the server pings (30) and the client answers (30); a
    // client that hears nothing for a minute takes the connection for dead.
    constexpr uint8_t kServerPingOpcode = 30;
    // The steps in the client's direction order, north first.
    struct Step {
        uint8_t opcode;
        int dx, dy;
    };
    constexpr Step kSteps[] = { { 0x65, 0, -1 }, { 0x66, 1, 0 }, { 0x67, 0, 1 }, { 0x68, -1, 0 }, { 0x6A, 1, -1 }, { 0x6B, 1, 1 },
        { 0x6C, -1, 1 }, { 0x6D, -1, -1 } };
    constexpr uint8_t kTurnNorthOpcode = 0x6F, kTurnWestOpcode = 0x72;
    // Server talk modes: by position (say, whisper, yell) and by channel.
    bool squareMode(uint8_t mode) { return mode >= 1 && mode <= 3; }
    bool channelMode(uint8_t mode) { return (mode >= 6 && mode <= 8) || mode == 14; }

    // Low byte first, as readSize() puts a size together: 300 becomes 0x2C 0x01. Bits above the
    // sixteenth are lost, so send() checks the size before anything goes out.
    std::string u16Bytes(size_t v) { return { static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF) }; }

} // namespace

GameConnection::GameConnection(asio::ip::tcp::socket socket, GameServer& server)
    : m_socket(std::move(socket))
    , m_timer(m_socket.get_executor())
    , m_pingTimer(m_socket.get_executor())
    , m_server(server)
{
    // Taken now because a closed socket no longer tells its remote address, and later log lines
    // still need it. A failure leaves "?" and the connection goes on.
    boost::system::error_code ec;
    const auto remote = m_socket.remote_endpoint(ec);
    m_peer = ec ? "?" : remote.address().to_string() + ":" + std::to_string(remote.port());
}

// Separate from the constructor because the timer and the reads use weak_from_this() and
// shared_from_this(), which need a shared_ptr that already owns the object.
void GameConnection::start()
{
    ServerLog::line("game " + m_peer + ": connected");
    armTimer(kLoginTimeoutSeconds);
    readSize();
}

void GameConnection::armTimer(int seconds)
{
    // A new expiry cancels the wait still pending, whose handler then gets an error and does
    // nothing. That lets one timer serve first as the login limit and then as the idle limit.
    m_timer.expires_after(std::chrono::seconds(seconds));
    std::weak_ptr<GameConnection> weak = weak_from_this();
    m_timer.async_wait([weak](const boost::system::error_code& ec) {
        if (auto self = weak.lock(); self && !ec)
            self->close(self->m_playing ? "silent too long" : "no login in time");
    });
}

void GameConnection::armPing()
{
    m_pingTimer.expires_after(m_server.pingInterval());
    std::weak_ptr<GameConnection> weak = weak_from_this();
    m_pingTimer.async_wait([weak](const boost::system::error_code& ec) {
        auto self = weak.lock();
        // The chain of pings ends by itself here once the player has logged out or the connection
        // is closed.
        if (!self || ec || self->m_closed || !self->m_playing)
            return;
        self->send(std::string(1, static_cast<char>(kServerPingOpcode)));
        self->armPing();
    });
}

void GameConnection::readSize()
{
    auto self = shared_from_this();
    asio::async_read(m_socket, asio::buffer(m_size), [self](const boost::system::error_code& ec, size_t) {
        if (ec)
            return self->close(ec == asio::error::eof ? "closed by the client" : "read failed: " + ec.message());
        // Low byte first: 0x10 0x01 announces 272 bytes, not counting these two.
        const size_t size = self->m_size[0] | size_t(self->m_size[1]) << 8;
        if (size == 0 || size > kMaxFrame)
            return self->close("malformed: a frame of " + std::to_string(size) + " bytes");
        self->readBody(size);
    });
}

void GameConnection::readBody(size_t size)
{
    m_frame.resize(size);
    auto self = shared_from_this();
    asio::async_read(m_socket, asio::buffer(m_frame), [self](const boost::system::error_code& ec, size_t) {
        if (ec)
            return self->close("read failed: " + ec.message());
        try {
            self->onFrame(self->m_frame);
        } catch (const MalformedInput& e) {
            return self->close(std::string("malformed: ") + e.what());
        }
        // No further read once a close is under way; a pending write then keeps the object alive
        // until the queue is out.
        if (!self->m_closed && !self->m_closeAfterSending)
            self->readSize();
    });
}

void GameConnection::onFrame(const std::string& frame)
{
    if (!m_ciphered)
        return onLogin(frame);
    if (frame.size() % 8 != 0)
        throw MalformedInput("a cipher text of " + std::to_string(frame.size()) + " bytes");
    std::string plain = frame;
    xtea::decrypt(reinterpret_cast<uint8_t*>(plain.data()), plain.size(), m_key);
    WireReader in(plain);
    const uint16_t length = in.u16();
    const std::string message = in.take(length);
    // Each well-formed frame of a player pushes the idle limit back, even one with an empty
    // message. The answer to a ping does its work here, as onMessage() ignores it.
    if (m_playing)
        armTimer(kIdleTimeoutSeconds);
    if (!message.empty())
        onMessage(message);
}

// 10: u16 os, u16 protocol version, then one RSA block: u8 0, 4 x u32 XTEA key, u8 0, string
// token, string character name, the client's version, zeros.
void GameConnection::onLogin(const std::string& frame)
{
    WireReader header(frame);
    if (header.u8() != kLoginOpcode)
        throw MalformedInput("the first message is no game login");
    header.u16();
    const uint16_t version = header.u16();
    const std::optional<std::string> block = m_server.decipher(header.take(header.remaining()));
    if (!block)
        throw MalformedInput("the login block is not one RSA block");
    WireReader in(*block);
    // Raw RSA has no padding that could show a wrong key, so the leading zero byte serves as the
    // test.
    if (in.u8() != 0)
        throw MalformedInput("the login block does not decipher with the server's key");
    for (uint32_t& word : m_key)
        word = in.u32();
    in.u8();
    const std::string token = in.string(GameServer::kMaxTokenSize);
    const std::string character = in.string(GameServer::kMaxNameSize);
    // Everything from here on is enciphered with the key, the refusal too.
    m_ciphered = true;
    // With m_ciphered set, onFrame() no longer leads here, so a connection makes one login
    // attempt. The version waits until now because its refusal needs the key.
    if (version != GameServer::kProtocolVersion)
        return refuseLogin("This server speaks protocol " + std::to_string(GameServer::kProtocolVersion) + " only.",
            "protocol " + std::to_string(version));
    // When admit() returns no text, it has already queued the opening messages. From m_playing on,
    // close() also takes the player out of the world.
    if (const std::optional<std::string> refusal = m_server.admit(*this, token, character))
        return refuseLogin(*refusal, "login of " + character + " refused");
    m_playing = true;
    armTimer(kIdleTimeoutSeconds);
    armPing();
}

void GameConnection::refuseLogin(const std::string& text, const std::string& why)
{
    ServerLog::line("game " + m_peer + ": " + why + ": " + text);
    std::string message(1, static_cast<char>(kLoginErrorOpcode));
    message += u16Bytes(text.size()) + text;
    // Must come before closeAfterSending(), after which send() drops what it is given. The login
    // timer stays armed and ends the connection if the text cannot be written in time.
    send(message);
    closeAfterSending();
}

void GameConnection::onMessage(const std::string& message)
{
    WireReader in(message);
    const uint8_t opcode = in.u8();
    // 0x69 lies inside the range of steps but is not in the table, so it goes on to the switch and
    // is ignored.
    for (const Step& step : kSteps)
        if (opcode == step.opcode)
            return m_server.step(*this, step.dx, step.dy);
    // The four turns follow each other in direction order: 0x71 - 0x6F gives 2, south.
    if (opcode >= kTurnNorthOpcode && opcode <= kTurnWestOpcode)
        return m_server.turn(*this, static_cast<uint8_t>(opcode - kTurnNorthOpcode));
    switch (opcode) {
    case kLogoutOpcode:
        ServerLog::line("game " + m_peer + ": logout of " + name);
        // Cleared first, so that close() does not call leave() again for a player already gone.
        m_playing = false;
        m_server.leave(*this);
        closeAfterSending();
        return;
    case kPingOpcode:
        send(std::string(1, static_cast<char>(kPingOpcode)));
        return;
    case kAutoWalkOpcode:
        // Only single steps are walked here: the client goes back to where it stands.
        send(std::string { static_cast<char>(kCancelWalkOpcode), static_cast<char>(direction) });
        return;
    case kTalkOpcode: {
        const uint8_t mode = in.u8();
        uint16_t channel = 0;
        // Only channel modes carry a channel number before the text. For the others it stays 0,
        // which talk() takes as speech around the speaker.
        if (channelMode(mode))
            channel = in.u16();
        else if (!squareMode(mode))
            return;
        m_server.talk(*this, mode, channel, in.string(GameServer::kMaxTalkSize));
        return;
    }
    case kRequestChannelsOpcode:
        m_server.requestChannels(*this);
        return;
    case kOpenChannelOpcode:
        m_server.openChannel(*this, in.u16());
        return;
    default:
        // Everything else the client may send has no part in this world.
        return;
    }
}

void GameConnection::send(const std::string& messages)
{
    if (m_closed || m_closeAfterSending)
        return;
    std::string frame;
    if (m_ciphered) {
        // The length inside the cipher text tells the message from its padding. A one-byte ping
        // makes 3 bytes, gets 5 zeros and is enciphered as 8; a frame already at a multiple of 8
        // gets none.
        frame = u16Bytes(messages.size()) + messages;
        frame.append((8 - frame.size() % 8) % 8, '\0');
        xtea::encrypt(reinterpret_cast<uint8_t*>(frame.data()), frame.size(), m_key);
    } else {
        frame = messages;
    }
    // The u16 in front can't say more than 0xFFFF. The inner length is covered too, being smaller
    // than the frame. Only this frame is dropped; the connection stays open.
    if (frame.size() > 0xFFFF) {
        ServerLog::line("game " + m_peer + ": a frame of " + std::to_string(frame.size()) + " bytes is not sent");
        return;
    }
    m_out.push_back(u16Bytes(frame.size()) + frame);
    // This never closes the connection on the spot: the queue is not empty, and asio runs no
    // handler from inside async_write. GameServer relies on that, since it calls send() while
    // looping over m_players, which close() would change.
    writeNext();
}

void GameConnection::closeAfterSending()
{
    m_closeAfterSending = true;
    // With a write under way or frames waiting, writeNext() does the closing when the queue runs
    // empty.
    if (!m_writing && m_out.empty())
        close("closed by the server");
}

void GameConnection::writeNext()
{
    // One write at a time, as overlapping async_write calls could mix their bytes on the socket.
    if (m_writing || m_closed)
        return;
    if (m_out.empty()) {
        if (m_closeAfterSending)
            close("closed by the server");
        return;
    }
    m_writing = true;
    auto self = shared_from_this();
    asio::async_write(m_socket, asio::buffer(m_out.front()), [self](const boost::system::error_code& ec, size_t) {
        self->m_writing = false;
        if (ec)
            return self->close("write failed: " + ec.message());
        // The frame has to stay in the queue until now because asio reads straight from it. Frames
        // added behind it meanwhile don't move it, as a deque's push_back keeps references valid.
        self->m_out.pop_front();
        self->writeNext();
    });
}

void GameConnection::close(const std::string& why)
{
    if (m_closed)
        return;
    // Set before anything else, so that the handlers ended by closing the socket, which call
    // close() with their error, return at once and the first reason is the one logged.
    m_closed = true;
    m_timer.cancel();
    m_pingTimer.cancel();
    if (m_playing) {
        m_playing = false;
        m_server.leave(*this);
    }
    ServerLog::line("game " + m_peer + ": " + why);
    boost::system::error_code ec;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    m_socket.close(ec);
}

} // namespace embr::sample
