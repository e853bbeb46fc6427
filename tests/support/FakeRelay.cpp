/*
 * Runs a small TCP relay on one background thread: it reads length-prefixed packets in a loop,
 * records them, and then answers, echoes or forwards them according to switches set by the test.
 * Bytes for the client pass through a queue per connection, and a shared count of unwritten items
 * tells flush() when that queue has drained. Once the thread runs, sockets, queues and the session
 * map belong to it alone, so the test's calls are posted there. Switches, records and counts are
 * shared with the test's threads and guarded by the mutex.
 */
#include "FakeRelay.h"

#include "Loopback.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace embr::test {

namespace {

    // Reads four bytes, lowest first: 01 02 00 00 gives 513. The caller must make sure that at + 4
    // does not pass the end of the string.
    uint32_t u32At(const std::string& s, size_t at)
    {
        // The step through uint8_t matters where char is signed: a byte 0xFF would otherwise widen
        // to 0xFFFFFFFF and spoil the higher bytes.
        return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16
            | uint32_t(uint8_t(s[at + 3])) << 24;
    }

    void appendU32(std::string& s, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<char>(v >> (8 * i)));
    }

    void appendU16(std::string& s, uint16_t v)
    {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    }

} // namespace

std::string encodeRelayPacket(uint32_t session, uint32_t number, uint32_t third, const std::string& payload)
{
    std::string packet;
    // The length counts the three words and the payload but not its own two bytes: an empty
    // payload gives 12 and 14 bytes on the wire, five bytes give 17. It has 16 bits, so a payload
    // may hold at most 65523 bytes.
    appendU16(packet, static_cast<uint16_t>(12 + payload.size()));
    appendU32(packet, session);
    appendU32(packet, number);
    appendU32(packet, third);
    return packet + payload;
}

struct FakeRelay::Impl {
    // One connection of the client to this relay.
    struct Client {
        explicit Client(asio::io_context& io)
            : socket(io)
        {
        }
        tcp::socket socket;
        uint8_t header[2] = { 0, 0 };
        std::string body;
        // The front string is the one being written. Adding at the back of a deque leaves the
        // front in place, so the buffer handed to the socket stays valid while more items are
        // queued.
        std::deque<std::string> queue;
        // Cleared once by drop(). Handlers that finish later look at it, as they still hold the
        // client after its socket was closed.
        bool open = true;
    };
    // The relay's side of one forwarded session: a connection to the game server.
    struct GameLink {
        explicit GameLink(asio::io_context& io)
            : socket(io)
        {
        }
        tcp::socket socket;
        bool connected = false;
        // Payloads that arrived before the connection to the game server was up, in order.
        std::deque<std::string> waiting;
        std::deque<std::string> queue;
        uint8_t header[2] = { 0, 0 };
        std::string body;
        // Starts at 1 because number 0 marks the opening of a session.
        uint32_t nextNumber = 1;
        // The highest number taken from the client. It filters out repeats and is also the
        // acknowledgement in the packets sent back.
        uint32_t lastFromClient = 0;
    };

    asio::io_context io;
    // Keeps io.run() from returning while no operation is outstanding.
    asio::executor_work_guard<asio::io_context::executor_type> work { io.get_executor() };
    tcp::acceptor acceptor { io };
    std::thread thread;
    uint16_t port = 0;

    mutable std::mutex mutex;
    std::condition_variable drained;
    // Items meant for the client and not yet written, the one in flight included. It is raised
    // before an item is queued and lowered once for each item, whether written or discarded.
    size_t pending = 0;
    int connections = 0;
    std::vector<RelayPacketSeen> packets;
    std::vector<RelayPacketSeen> pings;
    bool answerPings = true;
    std::chrono::milliseconds pongDelay { 0 };
    bool echo = false;
    bool forward = false;
    // Relay thread only.
    std::shared_ptr<Client> client;
    std::map<uint32_t, std::shared_ptr<GameLink>> links;

    void accept()
    {
        auto next = std::make_shared<Client>(io);
        acceptor.async_accept(next->socket, [this, next](const error_code& error) {
            // Closing the acceptor ends up here, and since accept() is not called again the loop
            // stops.
            if (error)
                return;
            next->socket.set_option(tcp::no_delay(true));
            // One client is served at a time: a new connection closes the former one, and its
            // unsent items leave the count.
            if (client)
                drop(client);
            client = next;
            {
                std::lock_guard lock(mutex);
                ++connections;
            }
            readHeader(next);
            accept();
        });
    }

    void drop(const std::shared_ptr<Client>& c)
    {
        // The socket's close makes outstanding reads and writes fail, and their handlers call
        // drop() again. This check keeps the queue from being taken off the count twice.
        if (!c->open)
            return;
        c->open = false;
        error_code ignored;
        c->socket.close(ignored);
        std::lock_guard lock(mutex);
        // The item in flight is still in the queue, so it is counted here and not by its write
        // handler.
        pending -= c->queue.size();
        c->queue.clear();
        drained.notify_all();
    }

    void readHeader(const std::shared_ptr<Client>& c)
    {
        asio::async_read(c->socket, asio::buffer(c->header, 2), [this, c](const error_code& error, size_t) {
            if (error)
                return drop(c);
            // Little-endian length: the bytes 10 00 (hex) give 16, which is three words and four
            // bytes of payload.
            size_t length = c->header[0] | size_t(c->header[1]) << 8;
            // onPacket() reads words at offsets 0, 4 and 8 without a check of its own, so a
            // shorter body must not reach it.
            if (length < 12)
                return drop(c);
            c->body.assign(length, '\0');
            asio::async_read(c->socket, asio::buffer(c->body), [this, c](const error_code& bodyError, size_t) {
                if (bodyError)
                    return drop(c);
                onPacket(c);
                // The next read starts only after the packet was handled, because it reuses the
                // same header and body buffers.
                readHeader(c);
            });
        });
    }

    void onPacket(const std::shared_ptr<Client>& c)
    {
        RelayPacketSeen seen { u32At(c->body, 0), u32At(c->body, 4), u32At(c->body, 8), c->body.substr(12) };
        bool pong, echoing, forwarding;
        std::chrono::milliseconds delay;
        {
            // The switches are copied under the lock and used after it is released: queueLocal()
            // takes the same mutex, which cannot be locked twice by one thread.
            std::lock_guard lock(mutex);
            (seen.isPing() ? pings : packets).push_back(seen);
            pong = answerPings;
            delay = pongDelay;
            echoing = echo;
            forwarding = forward;
        }
        if (seen.isPing()) {
            // The ping has been recorded by now, so the test sees it even when no pong follows.
            if (!pong)
                return;
            if (delay.count() == 0)
                return queueLocal(c, encodeRelayPacket(0, 0, seen.third, {}));
            // The handler holds the timer itself, otherwise it would be destroyed at the end of
            // this block and the wait cancelled. The pong is counted as pending only when the
            // timer fires, so flush() does not wait for a delayed one.
            auto timer = std::make_shared<asio::steady_timer>(io, delay);
            timer->async_wait(
                [this, c, timer, stamp = seen.third](const error_code&) { queueLocal(c, encodeRelayPacket(0, 0, stamp, {})); });
            return;
        }
        if (echoing && seen.isData())
            queueLocal(c, encodeRelayPacket(seen.session, seen.number, seen.number, seen.payload));
        if (forwarding)
            forwardPacket(seen);
    }

    // Sends of the relay's own making (pongs, echoes, forwarded frames): counted like the test's.
    void queueLocal(const std::shared_ptr<Client>& c, std::string bytes)
    {
        {
            std::lock_guard lock(mutex);
            ++pending;
        }
        queue(c, std::move(bytes));
    }

    // The caller has counted the bytes in `pending`.
    void queue(const std::shared_ptr<Client>& c, std::string bytes)
    {
        // With no client, or a closed one, the item is discarded, and its count is given back so
        // that flush() does not wait for it.
        if (!c || !c->open) {
            std::lock_guard lock(mutex);
            --pending;
            drained.notify_all();
            return;
        }
        c->queue.push_back(std::move(bytes));
        // A size of 1 means that no write was running. With more, the handler of the current write
        // goes on to the next item, so two writes never mix on one socket.
        if (c->queue.size() == 1)
            writeFront(c);
    }

    void writeFront(const std::shared_ptr<Client>& c)
    {
        asio::async_write(c->socket, asio::buffer(c->queue.front()), [this, c](const error_code& error, size_t) {
            if (error || !c->open)
                return drop(c);
            c->queue.pop_front();
            {
                std::lock_guard lock(mutex);
                --pending;
                drained.notify_all();
            }
            if (!c->queue.empty())
                writeFront(c);
        });
    }

    // Opens, feeds or ends the game connection of the packet's session. The third word of an
    // opening packet is the port to connect to, and packets for a session that is not in the map
    // are ignored.
    void forwardPacket(const RelayPacketSeen& seen)
    {
        if (seen.isSessionOpen()) {
            // A repeated opening keeps the existing connection and its numbering.
            if (links.contains(seen.session))
                return;
            auto link = std::make_shared<GameLink>(io);
            links[seen.session] = link;
            link->socket.async_connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(seen.third)),
                [this, link, session = seen.session](const error_code& error) {
                    if (error)
                        return endLink(session);
                    link->connected = true;
                    // The kept payloads go out before anything that arrives later, which keeps the
                    // client's order.
                    for (auto& frame : link->waiting)
                        queueGame(link, std::move(frame));
                    link->waiting.clear();
                    readGame(session, link);
                });
            return;
        }
        auto found = links.find(seen.session);
        if (found == links.end())
            return;
        auto link = found->second;
        if (seen.isSessionEnd()) {
            // The link leaves the map before its socket closes, so the read that then fails finds
            // nothing to erase in endLink() and the client gets no end packet in reply to its own.
            links.erase(found);
            error_code ignored;
            link->socket.close(ignored);
            return;
        }
        // Resent packets come again through every relay the client starts to use.
        if (seen.number <= link->lastFromClient)
            return;
        // Numbers have to rise: after 1, 2, 2, 3 the second 2 is skipped, and after 1, 3 a late 2
        // is skipped too.
        link->lastFromClient = seen.number;
        if (link->connected)
            queueGame(link, seen.payload);
        else
            link->waiting.push_back(seen.payload);
    }

    void queueGame(const std::shared_ptr<GameLink>& link, std::string frame)
    {
        link->queue.push_back(std::move(frame));
        if (link->queue.size() == 1)
            writeGame(link);
    }

    void writeGame(const std::shared_ptr<GameLink>& link)
    {
        asio::async_write(link->socket, asio::buffer(link->queue.front()), [this, link](const error_code& error, size_t) {
            // A failed write only stops the writing. The end of the session is reported from the
            // read side.
            if (error)
                return;
            link->queue.pop_front();
            if (!link->queue.empty())
                writeGame(link);
        });
    }

    void readGame(uint32_t session, const std::shared_ptr<GameLink>& link)
    {
        asio::async_read(link->socket, asio::buffer(link->header, 2), [this, session, link](const error_code& error, size_t) {
            if (error)
                return endLink(session);
            size_t size = link->header[0] | size_t(link->header[1]) << 8;
            link->body.assign(size, '\0');
            asio::async_read(link->socket, asio::buffer(link->body), [this, session, link](const error_code& bodyError, size_t) {
                if (bodyError)
                    return endLink(session);
                // The game server's two length bytes stay in front of the body, so the client
                // receives the frame as the server sent it.
                std::string frame(reinterpret_cast<const char*>(link->header), 2);
                frame += link->body;
                queueLocal(client, encodeRelayPacket(session, link->nextNumber++, link->lastFromClient, frame));
                readGame(session, link);
            });
        });
    }

    void endLink(uint32_t session)
    {
        // Only the first call for a link in the map sends the end packet, which carries the number
        // 0xFFFFFFFF.
        if (links.erase(session) > 0)
            queueLocal(client, encodeRelayPacket(session, 0xFFFFFFFF, 0, {}));
    }

    // Runs on the relay thread and waits for it: the caller sees its effect.
    void run(std::function<void()> task)
    {
        // The task may capture the caller's locals by reference, since the caller waits here.
        // Called on the relay thread itself it would wait forever.
        std::promise<void> done;
        asio::post(io, [&] {
            task();
            done.set_value();
        });
        done.get_future().wait();
    }

    void send(std::string bytes)
    {
        {
            // Counted before the post, so a flush() right after a send already sees the item.
            // Which client gets it is decided later, on the relay thread.
            std::lock_guard lock(mutex);
            ++pending;
        }
        asio::post(io, [this, bytes = std::move(bytes)]() mutable { queue(client, std::move(bytes)); });
    }
};

FakeRelay::FakeRelay()
    : m_impl(std::make_unique<Impl>())
{
    m_impl->port = listenOnLoopback(m_impl->acceptor);
    // The first accept is set up before the thread starts, so nothing else touches the acceptor at
    // that time.
    m_impl->accept();
    m_impl->thread = std::thread([this] { m_impl->io.run(); });
}

FakeRelay::~FakeRelay()
{
    m_impl->run([this] {
        error_code ignored;
        m_impl->acceptor.close(ignored);
        if (m_impl->client)
            m_impl->drop(m_impl->client);
        for (auto& [session, link] : m_impl->links)
            link->socket.close(ignored);
        m_impl->links.clear();
    });
    // The sockets were closed on the relay thread above. Now the loop is stopped and the thread
    // joined before Impl is destroyed, because its handlers use Impl through a plain pointer.
    m_impl->work.reset();
    m_impl->io.stop();
    m_impl->thread.join();
}

uint16_t FakeRelay::port() const { return m_impl->port; }

void FakeRelay::setAnswerPings(bool answer)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->answerPings = answer;
}

void FakeRelay::setPongDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->pongDelay = delay;
}

void FakeRelay::setEcho(bool echo)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->echo = echo;
}

void FakeRelay::setForward(bool forward)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->forward = forward;
}

int FakeRelay::connectionCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->connections;
}

bool FakeRelay::clientConnected() const
{
    bool connected = false;
    // The client pointer belongs to the relay thread, so the question is asked there. A dropped
    // client stays in the pointer with its flag cleared, hence both checks.
    m_impl->run([&] { connected = m_impl->client && m_impl->client->open; });
    return connected;
}

std::vector<RelayPacketSeen> FakeRelay::packets() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->packets;
}

std::vector<RelayPacketSeen> FakeRelay::dataPackets(uint32_t session) const
{
    std::vector<RelayPacketSeen> result;
    // Session 0 selects every session, which is free for this use because 0 marks pings. The loop
    // runs over a copy, so the mutex is not held meanwhile.
    for (auto& packet : packets())
        if (packet.isData() && (session == 0 || packet.session == session))
            result.push_back(packet);
    return result;
}

std::vector<RelayPacketSeen> FakeRelay::pings() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->pings;
}

std::vector<uint32_t> FakeRelay::sessionsOpened() const
{
    std::vector<uint32_t> result;
    for (auto& packet : packets())
        if (packet.isSessionOpen())
            result.push_back(packet.session);
    return result;
}

std::vector<uint32_t> FakeRelay::sessionsEnded() const
{
    std::vector<uint32_t> result;
    for (auto& packet : packets())
        if (packet.isSessionEnd())
            result.push_back(packet.session);
    return result;
}

void FakeRelay::clearPackets()
{
    // Empties both records but leaves the connection count as it is.
    std::lock_guard lock(m_impl->mutex);
    m_impl->packets.clear();
    m_impl->pings.clear();
}

void FakeRelay::sendData(uint32_t session, uint32_t number, uint32_t acknowledgement, const std::string& frame)
{
    m_impl->send(encodeRelayPacket(session, number, acknowledgement, frame));
}

void FakeRelay::sendSessionEnd(uint32_t session) { m_impl->send(encodeRelayPacket(session, 0xFFFFFFFF, 0, {})); }

void FakeRelay::sendPong() { m_impl->send(encodeRelayPacket(0, 0, 0, {})); }

// The bytes go out as given, with no length put in front, so a test can send half a packet or a
// wrong length.
void FakeRelay::sendRaw(const std::string& bytes) { m_impl->send(bytes); }

void FakeRelay::closeClient()
{
    m_impl->run([this] {
        if (m_impl->client)
            m_impl->drop(m_impl->client);
    });
}

void FakeRelay::stopListening()
{
    m_impl->run([this] {
        error_code ignored;
        m_impl->acceptor.close(ignored);
        if (m_impl->client)
            m_impl->drop(m_impl->client);
    });
}

void FakeRelay::flush()
{
    // Whatever was posted before this point is queued once this returns.
    m_impl->run([] {});
    std::unique_lock lock(m_impl->mutex);
    // The wait ends after five seconds even if items remain, for example when the client has
    // stopped reading, and the caller is not told which of the two happened.
    m_impl->drained.wait_for(lock, std::chrono::seconds(5), [this] { return m_impl->pending == 0; });
}

} // namespace embr::test
