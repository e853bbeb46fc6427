#pragma once

#include "AccountBook.h"
#include "SampleMap.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <openssl/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace embr::sample {

class GameConnection;

// The sample world's game server on 127.0.0.1: it takes game logins with the tokens of the
// account service, places each player on the map and tells every player in view what the
// others do (appear, walk, turn, talk, leave). Steps into a wall, onto another player or off
// the map are refused as the protocol refuses them, with the player's facing.
class GameServer {
public:
    static constexpr int kProtocolVersion = 860;
    static constexpr size_t kMaxPlayers = 64;
    static constexpr size_t kMaxNameSize = 64, kMaxTokenSize = 128, kMaxTalkSize = 255;
    // The one channel besides the talk around a player.
    static constexpr uint16_t kWorldChannel = 1;
    static constexpr const char* kWorldChannelName = "World";
    // The speed-formula coefficients, the speed and the beat the login gives: a step on grass
    // (ground speed 150) takes 150 * 1000 / floor(100 ln(220 / 2 + 10) - 229 + 0.5) = 600 ms.
    static constexpr double kCoefA = 100, kCoefB = 10, kCoefC = -229;
    static constexpr uint16_t kSpeed = 220;
    static constexpr uint16_t kServerBeat = 50;

    GameServer(boost::asio::io_context& io, AccountBook& book, EVP_PKEY* key);
    ~GameServer();

    bool listen(uint16_t port, std::string& error);
    uint16_t port() const;
    // Stops accepting and closes every client.
    void close();

    EVP_PKEY* key() const { return m_key; }
    // How often each player is pinged: well within the client's minute of patience.
    std::chrono::milliseconds pingInterval() const { return m_pingInterval; }
    void setPingInterval(std::chrono::milliseconds interval) { m_pingInterval = interval; }
    // Raw RSA without padding, as the client enciphers its login block; none when the block
    // is not one of the key's size.
    std::optional<std::string> decipher(const std::string& block) const;

    // From the connections. The grant of a token, or the text the client is refused with.
    std::optional<std::string> admit(GameConnection& connection, const std::string& token, const std::string& character);
    void leave(GameConnection& connection);
    void step(GameConnection& connection, int dx, int dy);
    void turn(GameConnection& connection, uint8_t direction);
    void talk(GameConnection& connection, uint8_t mode, uint16_t channel, const std::string& text);
    void requestChannels(GameConnection& connection);
    void openChannel(GameConnection& connection, uint16_t channel);

private:
    void accept();
    GameConnection* playerAt(const MapPosition& pos) const;
    // The record of a player as a viewer reads it: new to it (97), its own without a removal.
    std::string creatureBytes(const GameConnection& player, const GameConnection& viewer) const;
    SampleMap::CreaturesAt creaturesFor(const GameConnection& viewer) const;
    std::string gameStart(const GameConnection& player) const;

    boost::asio::io_context& m_io;
    AccountBook& m_book;
    EVP_PKEY* m_key;
    boost::asio::ip::tcp::acceptor m_acceptor;
    uint32_t m_nextId = 0x10000001;
    std::map<uint32_t, std::weak_ptr<GameConnection>> m_connections;
    std::map<uint32_t, GameConnection*> m_players;
    uint32_t m_nextConnection = 1;
    std::chrono::milliseconds m_pingInterval { 20000 };
};

} // namespace embr::sample
