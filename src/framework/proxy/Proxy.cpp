/*
 * Keeps one TCP connection to a relay going and carries packets between it and the sessions. A
 * timer-driven check() starts connect(), which leads through onResolve() and onConnect() to the
 * first ping; the pong handled in onPacket() makes the relay ready. From then on readHeader() and
 * onRead() call for each other and cut the byte stream into packets, while send() writes directly
 * or leaves the work to writeFront() and onWritten(). Completion handlers carry the attempt number
 * they were started under and drop out when it no longer matches. A shared_ptr must own the object
 * before start() is called.
 */
#include "framework/proxy/Proxy.h"

#include "framework/proxy/Session.h"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <cstring>
#include <sstream>
#include <sys/socket.h>

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// The same in every ping of one run of the program: the low 32 bits of the steady clock in
// nanoseconds, read once at start-up.
const uint32_t clientStamp = static_cast<uint32_t>(
    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());

error_code badRelayPacket() { return error_code(EBADMSG, boost::system::system_category()); }

} // namespace

// Nothing runs yet, because the handlers need shared_from_this(), which works once a shared_ptr
// owns the object. The timings are copied, so a later setTimings() leaves this relay as it is. A
// destination port of 0 marks a plain relay, and the receive buffer comes to 2 * 65537 = 131074
// bytes.
Proxy::Proxy(ProxyManager& manager, uint64_t identity, const std::string& host, uint16_t port, uint16_t destinationPort, int priority)
    : m_manager(manager)
    , m_identity(identity)
    , m_timings(manager.getTimings())
    , m_checkTimer(manager.getService())
    , m_socket(manager.getService())
    , m_resolver(manager.getService())
    , m_host(host)
    , m_port(port)
    , m_destinationPort(destinationPort)
    , m_extended(destinationPort != 0)
    , m_receiveBuffer(2 * (2 + 65535))
    , m_priority(priority)
    , m_referenceTime(std::chrono::steady_clock::now())
{
}

Proxy::~Proxy() = default;

void Proxy::start()
{
    asio::post(m_manager.getService(), [self = shared_from_this()] {
        // A terminate() called before this handler runs has already set the flag, so the relay is
        // neither registered nor connected.
        if (self->m_terminated)
            return;
        self->m_manager.m_relayRegistry[self->m_identity] = self;
        // The empty error code passes for a timer that fired, so the first connection attempt
        // starts now instead of one relayCheck later.
        self->check({});
    });
}

void Proxy::terminate()
{
    // exchange() lets one caller through, so the cleanup is posted once however often this is
    // called.
    if (m_terminated.exchange(true))
        return;
    asio::post(m_manager.getService(), [self = shared_from_this()] {
        self->m_manager.m_relayRegistry.erase(self->m_identity);
        std::lock_guard lock(self->m_writeMutex);
        ++self->m_attempt;
        error_code ignored;
        self->m_socket.close(ignored);
        self->m_resolver.cancel();
        self->m_state = Idle;
        self->m_ping = kDisconnectedPing;
        // The cancelled wait reaches check() with an error and is not armed again. That ends the
        // timer chain, whose handler holds a shared_ptr to the relay, so the object can be freed.
        self->m_checkTimer.cancel();
        self->m_sendQueue.clear();
    });
}

uint32_t Proxy::millisSinceReference() const
{
    // The cap keeps a very long gap from wrapping round to a small number in the 32-bit result.
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_referenceTime).count();
    return static_cast<uint32_t>(std::min<int64_t>(elapsed, UINT32_MAX));
}

void Proxy::armCheck()
{
    // The handler's shared_ptr keeps the relay alive between checks, since the manager's list and
    // registry hold weak pointers.
    m_checkTimer.expires_after(m_timings.relayCheck);
    m_checkTimer.async_wait([self = shared_from_this()](const error_code& error) { self->check(error); });
}

void Proxy::check(const error_code& error)
{
    if (error || m_terminated)
        return;

    // With the defaults, a connect begun at 0 ms is looked at again at about 12500 ms: 12500 + 50
    // exceeds the limit of 12500 and the attempt is given up. Without the slack it would last
    // until the check at 15000 ms.
    const int64_t elapsed = millisSinceReference() + m_timings.checkSlack.count();
    switch (m_state.load()) {
    case Idle:
        connect();
        break;
    case Connecting:
        if (elapsed > m_timings.connectLimit.count())
            disconnect();
        break;
    case Connected:
    case Ready:
        // The first ping after a connect gets the longer connectLimit, later ones the pingLimit. A
        // new ping goes out only when the last one was answered, so the reference time of an open
        // ping is not overwritten.
        if (m_pingOutstanding) {
            auto limit = m_state == Connected ? m_timings.connectLimit : m_timings.pingLimit;
            if (elapsed > limit.count())
                disconnect();
        } else if (m_state == Ready) {
            ping();
        }
        break;
    }
    // A relay dropped in this round is Idle by now, so the next check connects it again.
    armCheck();
}

void Proxy::connect()
{
    {
        // disconnect() leaves the queue as it is, so old packets are removed here. A queue that
        // stayed filled would also make send() wait behind a write that no longer exists.
        std::lock_guard lock(m_writeMutex);
        m_sendQueue.clear();
    }
    m_received = 0;
    m_lengthCounted = false;
    ++m_connections;
    m_pingOutstanding = false;
    m_sessions = 0;
    m_state = Connecting;
    // Also when the attempt started: a resolution that hangs is given up like a connect that does.
    m_referenceTime = std::chrono::steady_clock::now();
    uint64_t attempt = ++m_attempt;
    // The service name only gets addresses; the relay's own port replaces it.
    m_resolver.async_resolve(m_host, "http", tcp::resolver::address_configured,
        [self = shared_from_this(), attempt](
            const error_code& error, const tcp::resolver::results_type& results) { self->onResolve(attempt, error, results); });
}

void Proxy::onResolve(uint64_t attempt, const error_code& error, const tcp::resolver::results_type& results)
{
    // If attempt 3 is given up, disconnect() makes the number 4 and the next connect() 5, so a
    // late result of attempt 3 is ignored here.
    if (attempt != m_attempt || m_terminated)
        return;

    tcp::endpoint endpoint;
    // A host that does not resolve may still be an IPv4 address in text form, which needs no
    // resolver. If it is not, the relay goes back to Idle and the next check tries again.
    if (error || results.empty()) {
        error_code literalError;
        auto address = asio::ip::make_address_v4(m_host, literalError);
        if (literalError) {
            m_state = Idle;
            return;
        }
        endpoint = tcp::endpoint(address, m_port);
    } else {
        endpoint = tcp::endpoint(results.begin()->endpoint().address(), m_port);
    }

    {
        std::lock_guard lock(m_resolvedMutex);
        m_resolvedAddress = endpoint.address().to_string();
    }
    // The clock starts afresh, so the TCP connect gets a full connectLimit of its own, whatever
    // the resolution took.
    m_referenceTime = std::chrono::steady_clock::now();
    error_code openError;
    {
        // send() may use the socket's native handle from another thread, so the socket is replaced
        // under the mutex.
        std::lock_guard lock(m_writeMutex);
        m_socket = tcp::socket(m_manager.getService());
        m_socket.open(endpoint.protocol(), openError);
    }
    if (openError) {
        m_state = Idle;
        return;
    }
    m_socket.async_connect(
        endpoint, [self = shared_from_this(), attempt](const error_code& connectError) { self->onConnect(attempt, connectError); });
}

void Proxy::onConnect(uint64_t attempt, const error_code& error)
{
    if (attempt != m_attempt || m_terminated)
        return;
    if (error) {
        std::lock_guard lock(m_writeMutex);
        error_code ignored;
        m_socket.close(ignored);
        m_state = Idle;
        return;
    }

    error_code ignored;
    // Small frames should leave at once rather than be held back to be merged. A connection works
    // without these options too, so errors in setting them are ignored.
    m_socket.set_option(tcp::no_delay(true), ignored);
    m_socket.set_option(asio::socket_base::send_buffer_size(65536), ignored);
    m_socket.set_option(asio::socket_base::receive_buffer_size(65536), ignored);
    {
        // Once the state is Connected, other threads may write to the socket. It also has to be
        // set before ping() below, because send() drops packets in Idle and Connecting.
        std::lock_guard lock(m_writeMutex);
        m_state = Connected;
    }
    readHeader();
    ping();
}

void Proxy::disconnect()
{
    // The caller must not hold m_writeMutex, which is locked below and is not recursive. The new
    // number makes the completions aborted by the close stale, so they do not disconnect a second
    // time.
    ++m_attempt;
    // What is buffered belongs to the connection that is gone.
    m_received = 0;
    m_lengthCounted = false;
    std::lock_guard lock(m_writeMutex);
    error_code ignored;
    m_socket.close(ignored);
    m_resolver.cancel();
    m_state = Idle;
    m_ping = kDisconnectedPing;
}

void Proxy::ping()
{
    // onPacket() measures the round trip from this moment, and check() the time-out. The packet
    // itself carries the previous ping value.
    m_referenceTime = std::chrono::steady_clock::now();
    m_pingOutstanding = true;
    send(relaypacket::ping(clientStamp, m_ping));
}

void Proxy::sendSessionOpen(uint32_t sessionId, uint16_t destinationPort) { send(relaypacket::sessionOpen(sessionId, destinationPort)); }

// The session count is unsigned, so lowering it from 0 would wrap to 4294967295.
void Proxy::sendSessionEnd(uint32_t sessionId)
{
    send(relaypacket::sessionEnd(sessionId));
    // A reconnect counts from 0 again while sessions may still end through it.
    if (m_sessions > 0)
        --m_sessions;
}

void Proxy::send(const relaypacket::Packet& packet)
{
    std::lock_guard lock(m_writeMutex);
    if (m_state != Connected && m_state != Ready)
        return;
    const bool idle = m_sendQueue.empty();
    if (idle && !onRelayThread()) {
        // If the socket takes 60 bytes of a 100-byte packet, 60 are counted here and the other 40
        // are queued as a buffer of their own. onWritten() later adds those 40 and the one packet,
        // so the totals come out right.
        const size_t sent = writeNow(*packet);
        m_bytesOut += static_cast<uint32_t>(sent);
        if (sent == packet->size()) {
            ++m_packetsOut;
            return;
        }
        // The rest counts as the packet once it is written.
        m_sendQueue.push_back(sent == 0
                ? packet
                : std::make_shared<const std::vector<uint8_t>>(packet->begin() + static_cast<std::ptrdiff_t>(sent), packet->end()));
        asio::post(m_manager.getService(), [self = shared_from_this(), attempt = m_attempt] {
            std::lock_guard lock(self->m_writeMutex);
            // A connection given up in between took its queue along.
            if (attempt == self->m_attempt && !self->m_sendQueue.empty())
                self->writeFront();
        });
        return;
    }
    // The write under way takes it along when it is done. The relay thread's own packets start
    // a write of the service's, so that those it adds while the write is under way go out
    // together with one completion.
    m_sendQueue.push_back(packet);
    // Two writes at once could mix their bytes in the stream, so a new one starts only if the
    // queue was empty before this packet.
    if (idle)
        writeFront();
}

size_t Proxy::writeNow(const std::vector<uint8_t>& bytes)
{
    // MSG_DONTWAIT keeps the calling thread from blocking on a full socket buffer. MSG_NOSIGNAL
    // turns a write to a closed connection into an error instead of a SIGPIPE, which by default
    // ends the process.
    const ssize_t sent = ::send(m_socket.native_handle(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent > 0 ? static_cast<size_t>(sent) : 0;
}

bool Proxy::onRelayThread() const { return m_manager.getService().get_executor().running_in_this_thread(); }

void Proxy::writeFront()
{
    // Everything queued goes in one write: packets queued while a write was under way do not
    // wait for one round of the relay thread each.
    std::vector<relaypacket::Packet> packets(m_sendQueue.begin(), m_sendQueue.end());
    // These buffers only point at the packets' bytes. The completion handler therefore holds the
    // shared pointers until the write is done, even if the queue is cleared meanwhile.
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(packets.size());
    for (const relaypacket::Packet& packet : packets)
        buffers.push_back(asio::buffer(*packet));
    uint64_t attempt = m_attempt;
    // The count is taken here, before the moves below empty the vector.
    auto written = [self = shared_from_this(), attempt, count = packets.size()](
                       const error_code& error, size_t bytes) { self->onWritten(attempt, error, count, bytes); };
    if (packets.size() == 1)
        asio::async_write(m_socket, buffers.front(),
            [written, packet = std::move(packets.front())](const error_code& error, size_t bytes) { written(error, bytes); });
    else
        asio::async_write(
            m_socket, buffers, [written, packets = std::move(packets)](const error_code& error, size_t bytes) { written(error, bytes); });
}

void Proxy::onWritten(uint64_t attempt, const error_code& error, size_t packets, size_t bytes)
{
    // A stale completion must not get as far as the erase below: the queue may hold a newer
    // connection's packets, or fewer than the count.
    if (attempt != m_attempt || m_terminated)
        return;
    if (error) {
        disconnect();
        return;
    }
    m_packetsOut += static_cast<uint32_t>(packets);
    m_bytesOut += static_cast<uint32_t>(bytes);
    std::lock_guard lock(m_writeMutex);
    // Packets queued during the write sit behind the written ones. With 3 written and 2 added
    // since, the first 3 go and the next write takes the other 2.
    m_sendQueue.erase(m_sendQueue.begin(), m_sendQueue.begin() + static_cast<std::ptrdiff_t>(packets));
    if (!m_sendQueue.empty())
        writeFront();
}

void Proxy::readHeader()
{
    uint64_t attempt = m_attempt;
    // There is room for this read: onRead() leaves at most 65536 bytes of an unfinished packet, so
    // at least 65538 of the 131074 are free.
    m_socket.async_read_some(asio::buffer(m_receiveBuffer.data() + m_received, m_receiveBuffer.size() - m_received),
        [self = shared_from_this(), attempt](const error_code& error, size_t read) { self->onRead(attempt, error, read); });
}

void Proxy::onRead(uint64_t attempt, const error_code& error, size_t read)
{
    if (attempt != m_attempt || m_terminated)
        return;
    if (error) {
        disconnect();
        return;
    }
    m_received += read;
    const uint8_t* data = m_receiveBuffer.data();
    size_t at = 0;
    // Say 150 bytes are buffered and the first length is 100: that packet uses 102 bytes. If the
    // next length is 200, the 48 bytes left are too few, so they move to the front and wait for
    // the next read.
    while (m_received - at >= 2) {
        const uint16_t length = relaypacket::readU16(data + at);
        if (!m_lengthCounted) {
            ++m_packetsIn;
            m_bytesIn += 2;
            m_lengthCounted = true;
            // A length below the minimum means the packet boundaries can no longer be relied on,
            // so the connection is dropped instead of searching for the next packet.
            if (length < relaypacket::kMinLength) {
                disconnect();
                return;
            }
        }
        if (m_received - at - 2 < length)
            break;
        m_bytesIn += length;
        m_lengthCounted = false;
        onPacket(data + at + 2, length);
        at += 2 + size_t(length);
        // If the connection was given up during onPacket(), m_received is 0 again and the
        // subtraction in the loop condition would wrap.
        if (attempt != m_attempt || m_terminated)
            return;
    }
    std::memmove(m_receiveBuffer.data(), data + at, m_received - at);
    m_received -= at;
    readHeader();
}

void Proxy::onPacket(const uint8_t* body, uint16_t length)
{
    relaypacket::Incoming packet = relaypacket::parse(body, length);
    if (packet.kind == relaypacket::Incoming::Pong) {
        if (m_state == Connected)
            m_state = Ready;
        m_pingOutstanding = false;
        m_ping = millisSinceReference();
        return;
    }

    auto found = m_manager.m_sessionRegistry.find(packet.session);
    // lock() keeps the session alive for the rest of this call. Packets for a session that is
    // unknown, gone or ended are dropped.
    std::shared_ptr<Session> session = found != m_manager.m_sessionRegistry.end() ? found->second.lock() : nullptr;
    if (!session || session->isTerminated())
        return;

    switch (packet.kind) {
    case relaypacket::Incoming::SessionEnd:
        session->disconnect(asio::error::eof);
        break;
    case relaypacket::Incoming::Data:
        // The frame gets a vector of its own because the receive buffer is overwritten by the move
        // and the next read.
        session->onProxyPacket(
            packet.number, packet.acknowledgement, std::make_shared<std::vector<uint8_t>>(packet.frame, packet.frame + packet.frameSize));
        break;
    default:
        // A frame that claims more than its packet holds: the relay's garbage ends the session
        // it names, and nothing is read past the packet.
        session->disconnect(badRelayPacket());
        break;
    }
}

std::string Proxy::getResolvedAddress() const
{
    // The relay thread writes this string while the main thread may ask for it, so a copy is
    // returned under the lock.
    std::lock_guard lock(m_resolvedMutex);
    return m_resolvedAddress;
}

std::string Proxy::getDebugInfo() const
{
    std::ostringstream text;
    // The counters are separate atomics read one after another, so the figures may come from
    // slightly different moments.
    text << "P: " << getScore() << " RP: " << m_ping << " In: " << m_packetsIn << " (" << m_bytesIn << ")  Out: " << m_packetsOut << " ("
         << m_bytesOut << ") Conns: " << m_connections << " Sess: " << m_sessions << " R: " << getResolvedAddress()
         << " DPort: " << m_destinationPort;
    return text.str();
}
