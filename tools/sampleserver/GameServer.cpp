/*
 * Keeps the shared world: it accepts connections, admits players and passes what one does to the
 * others who see it. Connections call in with client messages already split up, and each handler
 * changes the player's state first and then sends the messages that follow from it. m_connections
 * holds weak pointers to the accepted connections, so it keeps none alive, while m_players holds
 * bare pointers to those in the world. A player must therefore pass through leave() before its
 * connection is destroyed. Positions are judged by SampleMap, which also writes the map parts of
 * the messages.
 */
#include "GameServer.h"

#include "GameConnection.h"
#include "LoopbackListener.h"
#include "ServerLog.h"
#include "support/ServerMessageBuilder.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cmath>
#include <cstdio>

namespace embr::sample {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using B = embr::test::ServerMessageBuilder;

namespace {

    constexpr uint8_t kPendingGameOpcode = 10, kLoginOpcode = 23, kPlayerStatsOpcode = 160;
    constexpr uint8_t kTileAddThingOpcode = 106, kTileTransformThingOpcode = 107, kTileRemoveThingOpcode = 108, kCreatureMoveOpcode = 109;
    constexpr uint8_t kTalkOpcode = 170, kChannelListOpcode = 171, kOpenChannelOpcode = 172, kCancelWalkOpcode = 181;
    // Announces the short record turn() writes, with id and direction, where creatureBytes() would
    // give a full one.
    constexpr uint16_t kCreatureTurnMarker = 99;
    // Stands where a tile message would have a position; the creature's id follows and says what
    // to remove.
    constexpr uint16_t kCreatureReference = 0xFFFF;
    // Direction bytes by step, as the client numbers them.
    uint8_t directionOf(int dx, int dy)
    {
        // Rows go by dx + 1 and columns by dy + 1: a step of (1, -1) reads table[2][0], which is
        // 4, north-east. The middle row is not reached, as dx == 0 is settled before it.
        static constexpr uint8_t table[3][3] = { { 7, 3, 6 }, { 0, 2, 2 }, { 4, 1, 5 } };
        return dx == 0 ? (dy < 0 ? 0 : 2) : table[dx + 1][dy + 1];
    }

    // A double as the client reads it: u8 precision, u32 value + 0x7FFFFFFF.
    B& coefficient(B& b, double value) { return b.doubleField(3, static_cast<int32_t>(std::lround(value * 1000))); }

    std::string hexId(uint32_t id)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", id);
        return text;
    }

    std::string where(const MapPosition& p) { return std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z); }

} // namespace

// Keeps references to io and book and the bare key pointer, and frees none of them, so the caller
// must keep all three alive as long as the server.
GameServer::GameServer(asio::io_context& io, AccountBook& book, EVP_PKEY* key)
    : m_io(io)
    , m_book(book)
    , m_key(key)
    , m_acceptor(io)
{
}

GameServer::~GameServer() { close(); }

bool GameServer::listen(uint16_t port, std::string& error)
{
    if (!LoopbackListener::open(m_acceptor, port, "the game server", error))
        return false;
    accept();
    return true;
}

uint16_t GameServer::port() const { return LoopbackListener::portOf(m_acceptor); }

void GameServer::close()
{
    boost::system::error_code ec;
    m_acceptor.close(ec);
    const auto connections = m_connections;
    // Each close() takes its player out through leave(), so players still in the world are told of
    // it until their own turn comes. The locked pointer holds the connection for the length of the
    // call.
    for (const auto& [serial, weak] : connections)
        if (auto connection = weak.lock())
            connection->close("closed, the server stops");
    m_connections.clear();
}

void GameServer::accept()
{
    m_acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
        // An aborted accept returns before any member is touched, because the destructor closes
        // the acceptor and the handler may run after the server is gone.
        if (ec == asio::error::operation_aborted || !m_acceptor.is_open())
            return;
        if (!ec) {
            // Entries of ended connections are cleared only here, at the next accept; until then
            // their weak pointers are merely expired.
            std::erase_if(m_connections, [](const auto& entry) { return entry.second.expired(); });
            auto connection = std::make_shared<GameConnection>(std::move(socket), *this);
            connection->serial = m_nextConnection++;
            m_connections[connection->serial] = connection;
            connection->start();
        }
        // Asked again after a failed accept too, so one error does not stop the listening.
        accept();
    });
}

std::optional<std::string> GameServer::decipher(const std::string& block) const
{
    // A raw RSA block is exactly as long as the modulus: 128 bytes for a 1024-bit key.
    if (block.size() != static_cast<size_t>(EVP_PKEY_get_size(m_key)))
        return std::nullopt;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(m_key, nullptr);
    std::string plain(block.size(), '\0');
    size_t size = plain.size();
    const bool ok = ctx && EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) == 1
        && EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(plain.data()), &size,
               reinterpret_cast<const unsigned char*>(block.data()), block.size())
            == 1;
    EVP_PKEY_CTX_free(ctx);
    // Without padding the plain text keeps the full block size, leading zeros included, and
    // onLogin() reads its first byte as one of them.
    if (!ok || size != block.size())
        return std::nullopt;
    return plain;
}

// Looks through the players one by one, which kMaxPlayers keeps short. admit() and step() ask it
// before they put a player on a square.
GameConnection* GameServer::playerAt(const MapPosition& pos) const
{
    for (const auto& [id, player] : m_players)
        if (player->position == pos)
            return player;
    return nullptr;
}

std::string GameServer::creatureBytes(const GameConnection& player, const GameConnection& viewer) const
{
    B::Creature c;
    // The bytes differ by viewer, 0 in the player's own view and its id in another's, so a record
    // has to be built anew for each receiver.
    c.removeId = &player == &viewer ? 0 : player.id;
    c.id = player.id;
    c.name = player.name;
    c.playerBlock = true;
    c.direction = player.direction;
    c.outfit.lookType = SampleMap::kOutfitId;
    c.speed = kSpeed;
    return B::creatureBytes(c, {});
}

SampleMap::CreaturesAt GameServer::creaturesFor(const GameConnection& viewer) const
{
    // Holds the viewer by reference, so it must not outlive the call it is made for. A free square
    // gives an empty string, which adds nothing to the tile.
    return [this, &viewer](const MapPosition& pos) {
        const GameConnection* player = playerAt(pos);
        return player ? creatureBytes(*player, viewer) : std::string();
    };
}

// The player's id, the login with the speed formula and the beat, the map around it, its stats.
std::string GameServer::gameStart(const GameConnection& player) const
{
    B login;
    login.opcode(kLoginOpcode).u32(player.id).u16(kServerBeat).u8(0);
    coefficient(login, kCoefA);
    coefficient(login, kCoefB);
    coefficient(login, kCoefC);
    login.u8(1).u32(0);

    // The fields have no names on the wire and are told apart by order and width alone, so a call
    // added or left out shifts what follows. Nothing here depends on the player.
    B stats;
    stats.opcode(kPlayerStatsOpcode).u32(150).u32(150).u32(100).u32(100).u16(40000).u32(0).u16(1).u8(0).doubleField(0, 0).u64(100);
    stats.u32(50).u32(50).u8(0).u8(0).doubleField(0, 0).u8(100).u8(0).u16(100).u32(2000);
    stats.u32(0).u32(0).u32(0).u32(0).u32(kSpeed).u64(0).u16(2520).u16(0);
    stats.u32(0).u32(0).u16(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    stats.u8(0).u8(0).u8(0).u16(0).u32(0).u32(0).u32(0).u32(0);

    // One frame carries all four parts. The map shows the player itself only because admit() has
    // set its position and entered it in m_players before.
    return B().opcode(kPendingGameOpcode).u32(player.id).bytes() + login.bytes()
        + SampleMap::description(player.position, creaturesFor(player)) + stats.bytes();
}

std::optional<std::string> GameServer::admit(GameConnection& connection, const std::string& token, const std::string& character)
{
    const std::optional<AccountBook::Grant> grant = m_book.redeemGameToken(token, character);
    if (!grant)
        return "The game token is unknown, spent or old: log in again.";
    // Names are compared exactly, so a different case counts as another character.
    for (const auto& [id, player] : m_players)
        if (player->name == character)
            return character + " is in the game already.";
    if (m_players.size() >= kMaxPlayers)
        return "The world is full.";

    // The centre, or the nearest free square around it.
    MapPosition spawn { SampleMap::kCentreX, SampleMap::kCentreY, SampleMap::kFloor };
    // Ring 0 is the centre, ring 1 the 8 squares around it, and so on to ring 29. The test for the
    // larger distance skips the inside of a ring, which was tried before. With the centre taken,
    // the first square tried is the one at dx -1, dy -1.
    for (int ring = 0; ring < 30; ++ring) {
        bool found = false;
        for (int dy = -ring; dy <= ring && !found; ++dy)
            for (int dx = -ring; dx <= ring && !found; ++dx) {
                const MapPosition pos { SampleMap::kCentreX + dx, SampleMap::kCentreY + dy, SampleMap::kFloor };
                if (std::max(std::abs(dx), std::abs(dy)) == ring && SampleMap::walkable(pos) && !playerAt(pos)) {
                    spawn = pos;
                    found = true;
                }
            }
        if (found)
            break;
    }

    connection.id = m_nextId++;
    connection.name = character;
    connection.account = grant->account;
    connection.position = spawn;
    connection.direction = 2;
    // Entered before gameStart(), whose map finds players through this table. The pointer is not
    // owned; leave() has to remove it.
    m_players[connection.id] = &connection;
    ServerLog::line("game " + connection.peer() + ": login of " + character + " (account " + grant->account + ") as " + hexId(connection.id)
        + " at " + where(spawn));
    connection.send(gameStart(connection));
    const uint8_t stackPos = spawn == SampleMap::kWall ? 2 : 1;
    // The newcomer is left out, as its own map already shows it.
    for (const auto& [id, other] : m_players)
        if (other != &connection && SampleMap::inView(other->position, spawn))
            other->send(B().opcode(kTileAddThingOpcode)
                            .position(spawn.x, spawn.y, spawn.z)
                            .u8(stackPos)
                            .raw(creatureBytes(connection, *other))
                            .bytes());
    return std::nullopt;
}

void GameServer::leave(GameConnection& connection)
{
    // Finding nothing to erase means the player is not in the world, so a repeated call ends here.
    // Erasing first also keeps the leaver out of the loop below.
    if (!m_players.erase(connection.id))
        return;
    ServerLog::line("game " + connection.peer() + ": " + connection.name + " left the world");
    for (const auto& [id, other] : m_players)
        if (SampleMap::inView(other->position, connection.position))
            other->send(B().opcode(kTileRemoveThingOpcode).u16(kCreatureReference).u32(connection.id).bytes());
}

void GameServer::step(GameConnection& mover, int dx, int dy)
{
    if (!m_players.count(mover.id))
        return;
    const MapPosition from = mover.position;
    const MapPosition to { from.x + dx, from.y + dy, from.z };
    if (!SampleMap::walkable(to) || playerAt(to)) {
        // The client takes back the step it may have begun and faces where it faced.
        mover.send(B().opcode(kCancelWalkOpcode).u8(mover.direction).bytes());
        return;
    }
    // Changed before the slices are built, since creaturesFor() looks players up by their current
    // position.
    mover.position = to;
    mover.direction = directionOf(dx, dy);

    const std::string move = B().opcode(kCreatureMoveOpcode).mappedCreature(mover.id).position(to.x, to.y, to.z).u8(0).bytes();
    // The mover's view slides one square at a time, north or south first.
    std::string own = move;
    MapPosition centre = from;
    // For a step of (1, -1) from 100,100 the north row is cut around 100,100, the centre moves to
    // 100,99, and the east column is cut around that. The column thus includes the corner the row
    // could not reach.
    if (dy != 0) {
        own += SampleMap::slice(centre, 0, dy, creaturesFor(mover));
        centre.y += dy;
    }
    if (dx != 0)
        own += SampleMap::slice(centre, dx, 0, creaturesFor(mover));
    mover.send(own);

    for (const auto& [id, other] : m_players) {
        if (other == &mover)
            continue;
        // Each viewer's own window decides: a move within it is sent as a move, one into it as a
        // new creature, one out of it as a removal, and a viewer who saw neither square gets
        // nothing. A newcomer goes in at stack position 1, above the ground, because step() lets
        // nobody onto the wall or an occupied square.
        const bool before = SampleMap::inView(other->position, from);
        const bool after = SampleMap::inView(other->position, to);
        if (before && after)
            other->send(move);
        else if (after)
            other->send(B().opcode(kTileAddThingOpcode).position(to.x, to.y, to.z).u8(1).raw(creatureBytes(mover, *other)).bytes());
        else if (before)
            other->send(B().opcode(kTileRemoveThingOpcode).u16(kCreatureReference).u32(mover.id).bytes());
    }
}

void GameServer::turn(GameConnection& player, uint8_t direction)
{
    if (!m_players.count(player.id))
        return;
    player.direction = direction;
    const std::string message = B().opcode(kTileTransformThingOpcode)
                                    .mappedCreature(player.id)
                                    .u16(kCreatureTurnMarker)
                                    .u32(player.id)
                                    .u8(direction)
                                    .u8(0)
                                    .bytes();
    // The turning player is not skipped, so it gets the message that confirms its turn.
    for (const auto& [id, other] : m_players)
        if (SampleMap::inView(other->position, player.position))
            other->send(message);
}

void GameServer::talk(GameConnection& speaker, uint8_t mode, uint16_t channel, const std::string& text)
{
    if (!m_players.count(speaker.id) || text.empty())
        return;
    // Channel 0 means speech around the speaker, sent with a position; another number goes out in
    // its place and reaches all players, as no membership is kept. The speaker hears itself in
    // both cases.
    const bool byChannel = channel != 0;
    B message;
    message.opcode(kTalkOpcode).string(speaker.name).u8(mode);
    if (byChannel)
        message.u16(channel);
    else
        message.position(speaker.position.x, speaker.position.y, speaker.position.z);
    message.string(text);
    size_t heard = 0;
    for (const auto& [id, other] : m_players)
        if (byChannel || SampleMap::inView(other->position, speaker.position)) {
            other->send(message.bytes());
            ++heard;
        }
    ServerLog::line(
        "game " + speaker.peer() + ": " + speaker.name + " talks (mode " + std::to_string(mode) + "), heard by " + std::to_string(heard));
}

void GameServer::requestChannels(GameConnection& connection)
{
    connection.send(B().opcode(kChannelListOpcode).u8(1).u16(kWorldChannel).string(kWorldChannelName).bytes());
}

void GameServer::openChannel(GameConnection& connection, uint16_t channel)
{
    // A channel other than the world's gets no answer.
    if (channel == kWorldChannel)
        connection.send(B().opcode(kOpenChannelOpcode).u16(kWorldChannel).string(kWorldChannelName).bytes());
}

} // namespace embr::sample
