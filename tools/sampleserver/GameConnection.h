#pragma once

#include "SampleMap.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace embr::sample {

class GameServer;

// One client of the game server. Frames are a u16 size and that many bytes; the first is the
// game login, whose RSA block carries the XTEA key that every later frame, both ways, is
// enciphered with (a u16 length, the messages, zeros up to a multiple of 8). A frame above
// kMaxFrame, a cipher text that is no whole number of blocks, a length beyond its frame or a
// message that ends early closes this client alone.
class GameConnection : public std::enable_shared_from_this<GameConnection> {
public:
    static constexpr size_t kMaxFrame = 2048;
    static constexpr int kLoginTimeoutSeconds = 10;
    // A client that sends nothing this long is gone; it answers every ping of the server.
    static constexpr int kIdleTimeoutSeconds = 300;

    GameConnection(boost::asio::ip::tcp::socket socket, GameServer& server);

    void start();
    // Queues one frame of the messages, enciphered once the login gave the key.
    void send(const std::string& messages);
    // Sends what is queued, then closes.
    void closeAfterSending();
    void close(const std::string& why);

    const std::string& peer() const { return m_peer; }
    bool playing() const { return m_playing; }

    // The server's number for the connection.
    uint32_t serial = 0;
    // The player, once the login is accepted.
    uint32_t id = 0;
    std::string name;
    std::string account;
    MapPosition position;
    uint8_t direction = 2;

private:
    void armTimer(int seconds);
    void armPing();
    void readSize();
    void readBody(size_t size);
    void onFrame(const std::string& frame);
    void onLogin(const std::string& frame);
    void onMessage(const std::string& message);
    void refuseLogin(const std::string& text, const std::string& why);
    void writeNext();

    boost::asio::ip::tcp::socket m_socket;
    boost::asio::steady_timer m_timer;
    boost::asio::steady_timer m_pingTimer;
    GameServer& m_server;
    std::string m_peer;
    std::array<uint8_t, 2> m_size {};
    std::string m_frame;
    std::deque<std::string> m_out;
    bool m_writing = false;
    bool m_closeAfterSending = false;
    bool m_closed = false;
    bool m_ciphered = false;
    bool m_playing = false;
    std::array<uint32_t, 4> m_key {};
};

} // namespace embr::sample
