/*
 * Runs a TCP server on a thread of its own that speaks length-prefixed frames, optionally
 * checksummed and XTEA-enciphered. Calls that send or close are posted to that thread, wait there
 * until their peer has connected, and then join the peer's queue, which is written one item at a
 * time. Incoming bytes are read frame by frame, decoded, recorded, and then echoed or passed to
 * the handler. The mutex guards what the test's threads share with the server thread: settings,
 * records, the peer list and the count of unfinished items. Sockets, timers and queues are left to
 * the server thread.
 */
#include "FramedTestServer.h"

#include "framework/stdext/math_util.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace asio = boost::asio;
using boost::system::error_code;

namespace embr::test {

namespace {

    constexpr uint32_t kDelta = 0x9E3779B9;

    uint32_t readU32(const std::string& s, size_t at)
    {
        // Each char passes through uint8_t first; where char is signed, a byte such as 0x80 would
        // otherwise widen with its upper bits set and spoil the rest. The caller guarantees four
        // bytes from the offset. The bytes 78 56 34 12 read as 0x12345678.
        return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16
            | uint32_t(uint8_t(s[at + 3])) << 24;
    }

    void writeU32(std::string& s, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>(v >> (8 * i));
    }

    std::string u32Field(uint32_t v)
    {
        std::string s(4, '\0');
        writeU32(s, 0, v);
        return s;
    }

    uint32_t adler32Of(const std::string& s) { return stdext::adler32(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

} // namespace

void xteaEncipherBlocks(std::string& data, const std::array<uint32_t, 4>& key)
{
    // Works on whole 8-byte blocks, each enciphered independently; a tail shorter than 8 bytes
    // would stay in the clear, which is why encodeFrame pads first.
    for (size_t at = 0; at + 8 <= data.size(); at += 8) {
        uint32_t v0 = readU32(data, at), v1 = readU32(data, at + 4), sum = 0;
        for (int i = 0; i < 32; ++i) {
            // The low two bits of the sum pick the key word here and bits 11 and 12 pick it for
            // the second half, with the sum advanced between them. Deciphering must mirror this
            // order exactly.
            v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
            sum += kDelta;
            v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        }
        writeU32(data, at, v0);
        writeU32(data, at + 4, v1);
    }
}

void xteaDecipherBlocks(std::string& data, const std::array<uint32_t, 4>& key)
{
    for (size_t at = 0; at + 8 <= data.size(); at += 8) {
        // Starts from the sum enciphering ended on: 32 additions of the delta, wrapped to 32 bits,
        // give 0xC6EF3720. The rounds then undo v1 before v0 and count the sum back to 0.
        uint32_t v0 = readU32(data, at), v1 = readU32(data, at + 4), sum = kDelta * 32;
        for (int i = 0; i < 32; ++i) {
            v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
            sum -= kDelta;
            v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        }
        writeU32(data, at, v0);
        writeU32(data, at + 4, v1);
    }
}

// Low byte first: 300 (0x012C) becomes 2C 01. The braces build a string of these two chars;
// parentheses would select the count-and-char constructor.
std::string sizeField(uint16_t size) { return std::string { static_cast<char>(size & 0xFF), static_cast<char>(size >> 8) }; }

// Builds a frame from the inside out. With both options on, a 5-byte body gains a 2-byte inner
// length and 1 byte of padding to make 8, then a 4-byte checksum to make 12; the outer size field
// says 12 and the whole frame is 14 bytes.
std::string encodeFrame(const std::string& body, const FrameFormat& format)
{
    std::string payload = body;
    if (format.xtea) {
        // The inner length lets the receiver drop the padding. The cast would wrap for a body over
        // 65535 bytes, but such a body also fails the size check below.
        payload = sizeField(static_cast<uint16_t>(body.size())) + body;
        // The outer remainder turns a padding of 8 into 0: a 6-byte body already fills a block
        // with its length and gets none.
        payload.append((8 - payload.size() % 8) % 8, '\0');
        xteaEncipherBlocks(payload, format.xteaKey);
    }
    if (format.checksum)
        payload = u32Field(adler32Of(payload)) + payload;
    if (payload.size() > 0xFFFF)
        throw std::length_error("frame larger than its size field");
    return sizeField(static_cast<uint16_t>(payload.size())) + payload;
}

// Undoes encodeFrame for a payload whose outer size field is already removed. The body is written
// only on success and the error only on failure, so the caller must go by the return value.
bool decodeFramePayload(const std::string& payload, const FrameFormat& format, std::string& body, std::string& error)
{
    std::string rest = payload;
    if (format.checksum) {
        if (rest.size() < 4) {
            error = "frame too short for its checksum";
            return false;
        }
        uint32_t checksum = readU32(rest, 0);
        rest.erase(0, 4);
        if (checksum != adler32Of(rest)) {
            error = "wrong checksum";
            return false;
        }
    }
    if (format.xtea) {
        // Refusing an empty remainder also guarantees that the two length bytes read below exist.
        if (rest.empty() || rest.size() % 8 != 0) {
            error = "enciphered part not whole blocks";
            return false;
        }
        xteaDecipherBlocks(rest, format.xteaKey);
        size_t length = uint8_t(rest[0]) | size_t(uint8_t(rest[1])) << 8;
        // In a single 8-byte block the inner length can be 6 at most; 7 is refused. A smaller
        // length is accepted and the bytes after it are dropped as padding.
        if (length + 2 > rest.size()) {
            error = "inner length too large";
            return false;
        }
        rest = rest.substr(2, length);
    }
    body = std::move(rest);
    return true;
}

struct FramedTestServer::Impl {
    // One step of a peer's output: an optional wait, then either the bytes or, when close is set,
    // the end of the connection.
    struct Outgoing {
        std::string bytes;
        std::chrono::milliseconds pause { 0 };
        bool close = false;
    };
    // The asynchronous handlers hold the peer by shared pointer, so its socket and buffers outlive
    // any operation still running on them.
    struct Peer {
        explicit Peer(asio::io_context& io)
            : socket(io)
            , timer(io)
        {
        }
        asio::ip::tcp::socket socket;
        asio::steady_timer timer;
        std::deque<Outgoing> queue;
        bool writing = false;
        // Guarded by the mutex.
        std::string received;
        bool closed = false;
        // Targets of the framed reads; they may be reused because the next read of a peer starts
        // only after the previous frame was handled.
        uint8_t header[2] = { 0, 0 };
        std::string body;
    };

    asio::io_context io;
    // Keeps io.run() from returning while there is nothing to do; the destructor releases it.
    asio::executor_work_guard<asio::io_context::executor_type> work { io.get_executor() };
    asio::ip::tcp::acceptor acceptor { io };
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable drained;
    // Items queued on the peers and not yet finished; flush() waits for it to reach 0.
    size_t pending = 0;
    std::vector<std::shared_ptr<Peer>> peers;
    std::vector<std::string> frames;
    std::vector<std::string> errors;
    FrameFormat format;
    bool raw = false;
    bool echo = false;
    // Called on the server thread with the peer's index and the decoded body.
    FrameHandler handler;
    // Server thread only.
    std::deque<std::pair<int, std::function<void(const std::shared_ptr<Peer>&)>>> deferred;

    // A negative index means the peer accepted last. Closed peers stay in the list, so an index
    // keeps its meaning and their bytes can still be read. Null means no such peer has connected
    // yet.
    std::shared_ptr<Peer> peerAt(int index) const
    {
        std::lock_guard lock(mutex);
        if (peers.empty())
            return nullptr;
        if (index < 0)
            return peers.back();
        return static_cast<size_t>(index) < peers.size() ? peers[index] : nullptr;
    }

    int indexOf(const std::shared_ptr<Peer>& peer) const
    {
        std::lock_guard lock(mutex);
        for (size_t i = 0; i < peers.size(); ++i)
            if (peers[i] == peer)
                return static_cast<int>(i);
        return -1;
    }

    void accept()
    {
        auto peer = std::make_shared<Peer>(io);
        acceptor.async_accept(peer->socket, [this, peer](const error_code& error) {
            // Closing the acceptor ends the chain here, since no further accept is started.
            if (error)
                return;
            {
                std::lock_guard lock(mutex);
                // Listed before its first read and before the waiting actions run, because both
                // look the peer up in the list.
                peers.push_back(peer);
            }
            startRead(peer);
            runDeferred();
            accept();
        });
    }

    void markClosed(const std::shared_ptr<Peer>& peer)
    {
        std::lock_guard lock(mutex);
        peer->closed = true;
    }

    void startRead(const std::shared_ptr<Peer>& peer)
    {
        bool rawMode;
        {
            std::lock_guard lock(mutex);
            // The mode is taken anew for each read, so a read already waiting finishes in the old
            // one. As the first read starts on acceptance, raw mode has to be set before the
            // client connects to cover its first bytes.
            rawMode = raw;
        }
        if (rawMode) {
            auto chunk = std::make_shared<std::array<char, 4096>>();
            peer->socket.async_read_some(asio::buffer(*chunk), [this, peer, chunk](const error_code& error, size_t n) {
                if (error)
                    return markClosed(peer);
                {
                    std::lock_guard lock(mutex);
                    peer->received.append(chunk->data(), n);
                }
                startRead(peer);
            });
            return;
        }
        asio::async_read(peer->socket, asio::buffer(peer->header), [this, peer](const error_code& error, size_t) {
            if (error)
                return markClosed(peer);
            size_t size = peer->header[0] | size_t(peer->header[1]) << 8;
            peer->body.assign(size, '\0');
            asio::async_read(peer->socket, asio::buffer(peer->body), [this, peer](const error_code& bodyError, size_t) {
                if (bodyError)
                    return markClosed(peer);
                onFrame(peer);
                startRead(peer);
            });
        });
    }

    void onFrame(const std::shared_ptr<Peer>& peer)
    {
        // Settings are copied under the lock and used after its release: the mutex is not
        // recursive, and the handler may call methods of the server that take it.
        FrameFormat current;
        FrameHandler frameHandler;
        bool echoing;
        {
            std::lock_guard lock(mutex);
            // Recorded before decoding, so received() also holds frames that are then refused. A
            // refused frame adds an error text, and reading goes on.
            peer->received.append(reinterpret_cast<const char*>(peer->header), 2);
            peer->received += peer->body;
            current = format;
            frameHandler = handler;
            echoing = echo;
        }
        std::string body, error;
        if (!decodeFramePayload(peer->body, current, body, error)) {
            std::lock_guard lock(mutex);
            errors.push_back(error);
            return;
        }
        {
            std::lock_guard lock(mutex);
            frames.push_back(body);
        }
        if (echoing)
            enqueue(peer, { encodeFrame(body, current) });
        if (frameHandler)
            frameHandler(indexOf(peer), body);
    }

    // Server thread only.
    void enqueue(const std::shared_ptr<Peer>& peer, Outgoing item)
    {
        {
            std::lock_guard lock(mutex);
            ++pending;
        }
        peer->queue.push_back(std::move(item));
        // Starts the chain only when it is idle; a second write begun while one is running could
        // mix their bytes on the stream.
        if (!peer->writing)
            writeNext(peer);
    }

    void finishItem()
    {
        std::lock_guard lock(mutex);
        --pending;
        drained.notify_all();
    }

    void writeNext(const std::shared_ptr<Peer>& peer)
    {
        if (peer->queue.empty()) {
            peer->writing = false;
            return;
        }
        peer->writing = true;
        Outgoing& item = peer->queue.front();
        if (item.pause.count() > 0) {
            peer->timer.expires_after(item.pause);
            // Cleared so that the call from the timer finds no pause and goes on to send the same
            // item.
            item.pause = std::chrono::milliseconds(0);
            peer->timer.async_wait([this, peer](const error_code&) { writeNext(peer); });
            return;
        }
        if (item.close) {
            error_code ignored;
            peer->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            peer->socket.close(ignored);
            markClosed(peer);
            // Nothing more can go out on this peer.
            while (!peer->queue.empty()) {
                // The close item itself is still at the front, so it is counted off here together
                // with whatever was queued behind it; otherwise flush() would wait forever.
                peer->queue.pop_front();
                finishItem();
            }
            peer->writing = false;
            return;
        }
        // Held by the handler as well, since the buffer must stay valid until the write completes.
        auto bytes = std::make_shared<std::string>(std::move(item.bytes));
        asio::async_write(peer->socket, asio::buffer(*bytes), [this, peer, bytes](const error_code&, size_t) {
            // A failed write also counts as finished, so a client that has gone away doesn't hold
            // up flush().
            peer->queue.pop_front();
            finishItem();
            writeNext(peer);
        });
    }

    // Runs on the server's thread, in call order. An action for a peer not yet accepted waits
    // for it, and so do the actions asked for after it.
    void post(int index, std::function<void(const std::shared_ptr<Peer>&)> action)
    {
        asio::post(io, [this, index, action = std::move(action)] {
            deferred.emplace_back(index, action);
            runDeferred();
        });
    }

    void runDeferred()
    {
        while (!deferred.empty()) {
            // The index is resolved when the action runs, not when it was posted, so -1 means the
            // newest peer at that moment. The first action without a peer stops the loop to keep
            // the call order; accept() resumes it.
            auto peer = peerAt(deferred.front().first);
            if (!peer)
                return;
            auto action = std::move(deferred.front().second);
            deferred.pop_front();
            action(peer);
        }
    }
};

FramedTestServer::FramedTestServer(FrameFormat format)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->format = format;
    // Port 0 lets the system pick a free port, which port() reads back.
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4(kHost), 0);
    m_impl->acceptor.open(endpoint.protocol());
    m_impl->acceptor.bind(endpoint);
    m_impl->acceptor.listen();
    m_impl->accept();
    // Started last: the setup above needs no lock because no other thread exists yet.
    m_impl->thread = std::thread([this] { m_impl->io.run(); });
}

FramedTestServer::~FramedTestServer()
{
    // The sockets belong to the server thread, so they are closed there. The aborted operations'
    // handlers run later from io.run(), not inside close(), so holding the mutex they take does
    // not block them.
    asio::post(m_impl->io, [this] {
        error_code ignored;
        m_impl->acceptor.close(ignored);
        std::lock_guard lock(m_impl->mutex);
        for (auto& peer : m_impl->peers) {
            peer->timer.cancel();
            peer->socket.close(ignored);
        }
    });
    // With the guard gone, run() returns once the remaining handlers are done; the join keeps the
    // implementation alive until then.
    m_impl->work.reset();
    m_impl->thread.join();
}

uint16_t FramedTestServer::port() const { return m_impl->acceptor.local_endpoint().port(); }

void FramedTestServer::setFormat(const FrameFormat& format)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->format = format;
}

void FramedTestServer::setRaw(bool raw)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->raw = raw;
}

void FramedTestServer::setFrameHandler(FrameHandler handler)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->handler = std::move(handler);
}

void FramedTestServer::setEcho(bool echo)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->echo = echo;
}

int FramedTestServer::peerCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return static_cast<int>(m_impl->peers.size());
}

std::vector<std::string> FramedTestServer::frames() const
{
    std::lock_guard lock(m_impl->mutex);
    // Returns a copy, as the server thread may append to the list once the lock is released.
    return m_impl->frames;
}

size_t FramedTestServer::frameCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->frames.size();
}

std::string FramedTestServer::received(int peer) const
{
    // Fetched before locking, because peerAt() takes the same mutex. An unknown peer gives an
    // empty string, just like one that has sent nothing.
    auto p = m_impl->peerAt(peer);
    std::lock_guard lock(m_impl->mutex);
    return p ? p->received : std::string();
}

std::vector<std::string> FramedTestServer::errors() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->errors;
}

bool FramedTestServer::peerClosed(int peer) const
{
    auto p = m_impl->peerAt(peer);
    std::lock_guard lock(m_impl->mutex);
    // True after a read on the peer has failed, as when the client disconnects, or after the
    // server closed it; false for a peer that hasn't connected.
    return p && p->closed;
}

void FramedTestServer::sendFrame(const std::string& body, int peer)
{
    m_impl->post(peer, [this, body](const std::shared_ptr<Impl::Peer>& p) {
        FrameFormat format;
        {
            std::lock_guard lock(m_impl->mutex);
            // The format is read when the action runs. To change it after a frame to a connected
            // peer, call flush() first, or the frame may go out in the new format.
            format = m_impl->format;
        }
        m_impl->enqueue(p, { encodeFrame(body, format) });
    });
}

void FramedTestServer::sendFrameWithBadChecksum(const std::string& body, int peer)
{
    m_impl->post(peer, [this, body](const std::shared_ptr<Impl::Peer>& p) {
        FrameFormat format;
        {
            std::lock_guard lock(m_impl->mutex);
            format = m_impl->format;
        }
        // Switched on in the local copy, so there is a checksum to spoil even if the current
        // format has none.
        format.checksum = true;
        std::string frame = encodeFrame(body, format);
        // Byte 2 is the first checksum byte, just after the size field. XOR with a non-zero value
        // is sure to change it, while size and contents stay right.
        frame[2] = static_cast<char>(frame[2] ^ 0x5A);
        m_impl->enqueue(p, { frame });
    });
}

void FramedTestServer::sendRaw(const std::string& bytes, int peer)
{
    m_impl->post(peer, [this, bytes](const std::shared_ptr<Impl::Peer>& p) { m_impl->enqueue(p, { bytes }); });
}

void FramedTestServer::sendTrickled(const std::string& bytes, std::chrono::milliseconds interval, int peer)
{
    m_impl->post(peer, [this, bytes, interval](const std::shared_ptr<Impl::Peer>& p) {
        // The first byte leaves at once and each later one after the interval, so 4 bytes at 10 ms
        // take at least 30 ms.
        for (size_t i = 0; i < bytes.size(); ++i)
            m_impl->enqueue(p, { bytes.substr(i, 1), i == 0 ? std::chrono::milliseconds(0) : interval });
    });
}

void FramedTestServer::sendPartialFrameAndClose(const std::string& body, size_t keep, int peer)
{
    m_impl->post(peer, [this, body, keep](const std::shared_ptr<Impl::Peer>& p) {
        FrameFormat format;
        {
            std::lock_guard lock(m_impl->mutex);
            format = m_impl->format;
        }
        // The count starts at the size field: keeping 1 cuts the field itself in half, and a count
        // beyond the frame's length sends it whole. The close is queued behind, so the part is
        // written first.
        m_impl->enqueue(p, { encodeFrame(body, format).substr(0, keep) });
        m_impl->enqueue(p, { std::string(), std::chrono::milliseconds(0), true });
    });
}

void FramedTestServer::closePeer(int peer)
{
    m_impl->post(peer, [this](const std::shared_ptr<Impl::Peer>& p) {
        m_impl->enqueue(p, { std::string(), std::chrono::milliseconds(0), true });
    });
}

// Must not be called from the frame handler: it waits for the server thread, which would then be
// waiting for itself.
void FramedTestServer::flush()
{
    std::promise<void> ran;
    // Handlers run in posting order on the one thread, so once this marker has run, this thread's
    // earlier sends are in their queues or waiting for a peer.
    asio::post(m_impl->io, [&ran] { ran.set_value(); });
    ran.get_future().wait();
    std::unique_lock lock(m_impl->mutex);
    // Covers pauses and closes as well as writes. Actions still waiting for a peer are not in the
    // count, and a finished write doesn't mean the client has read the bytes.
    m_impl->drained.wait(lock, [this] { return m_impl->pending == 0; });
}

} // namespace embr::test
