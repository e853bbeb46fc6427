/*
 * Drives a TCP client socket through one shared Asio service, whose completions run only while the
 * main loop calls poll. A connection goes from resolve to connect to reads and writes, and each
 * start captures a ConnectionPtr, so the object lives at least until that completion has run or
 * been dropped. Writes gather in one buffer while another is being sent, and received bytes pass
 * through an input buffer to the owner's callback. A time-out, a network error or an exception
 * from a connect or receive callback ends in handleError, which tells the owner and then closes.
 */
#include "framework/net/Connection.h"

#include "framework/stdext/cast.h"
#include "framework/stdext/format.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/net/ConnectionImpl.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <deque>
#include <exception>

namespace asio = boost::asio;
using boost::system::error_code;

asio::io_context g_ioService;

namespace {

// Finished writes give their buffers back here for reuse; touched only on the main thread.
std::deque<std::shared_ptr<asio::streambuf>> outputStreamPool;
// Shared by all connections and read when a timer is armed, so a change leaves timers already
// running as they were.
std::chrono::milliseconds connectionTimeout = Connection::kDefaultTimeout;
std::chrono::microseconds pollBudget = Connection::kDefaultPollBudget;

// Cancelling a timer or closing the socket completes the pending operation with this code. The
// completions take it as a quiet end, not as a failure to report.
bool isAborted(const error_code& error) { return error == asio::error::operation_aborted; }

} // namespace

// The overload that fills an error code is used, so a refusal does not throw; onConnect treats it
// as a failed connection.
Connection::Impl::NoDelaySetter Connection::Impl::setNoDelay
    = [](asio::ip::tcp::socket& socket, error_code& error) { socket.set_option(asio::ip::tcp::no_delay(true), error); };

Connection::Impl::Impl()
    : readTimer(g_ioService)
    , writeTimer(g_ioService)
    , delayedWriteTimer(g_ioService)
    , resolver(g_ioService)
    , socket(g_ioService)
{
}

Connection::Connection()
    : m_impl(std::make_unique<Impl>())
    , m_activityTime(static_cast<uint64_t>(stdext::micros()))
{
}

Connection::~Connection()
{
    // No flush and no completion that would take a reference to an object being destroyed:
    // pending output always holds a reference, so there is none here.
    if (m_connected || m_connecting)
        release();
}

void Connection::poll()
{
    // An io_context that ran out of work counts as stopped, and poll_one would then return 0 at
    // once without running anything.
    g_ioService.restart();
    const auto deadline = std::chrono::steady_clock::now() + pollBudget;
    // A stop request overtakes the network as it overtakes the dispatcher's queue (the
    // dispatcher's interrupt check tells whether one waits): a single received frame may take a
    // protocol a tenth of a second to read, and what waits stays queued, in order.
    while (!g_dispatcher.interrupted() && g_ioService.poll_one() > 0) {
        // Tested after a completion, not before, so even a budget of zero lets one run per call.
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
}

void Connection::setPollBudget(std::chrono::microseconds budget) { pollBudget = budget; }

void Connection::terminate()
{
    // The stop lasts only until the next poll, which restarts the service.
    g_ioService.stop();
    outputStreamPool.clear();
}

void Connection::setTimeout(std::chrono::milliseconds timeout) { connectionTimeout = timeout; }
std::chrono::milliseconds Connection::getTimeout() { return connectionTimeout; }

const error_code& Connection::getError() const { return m_impl->error; }

template <class F> void Connection::runCallback(const char* where, F&& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Connection::%s: %s", where, e.what()));
        // The exception takes the same path as a network error: the error callback gets EPROTO and
        // the connection closes. If the callback had already closed it, release has emptied the
        // error callback and only the error is recorded.
        handleError(error_code(EPROTO, boost::system::system_category()));
    }
}

void Connection::connect(const std::string& host, uint16_t port, const ConnectCallback& connectCallback)
{
    // A leftover error would make close skip its final flush on the new connection.
    m_impl->error.clear();
    m_connected = false;
    m_connecting = true;
    m_connectCallback = connectCallback;

    ConnectionPtr self(this);
    m_impl->resolver.async_resolve(
        host, stdext::to_string(port), [self](const error_code& error, const asio::ip::tcp::resolver::results_type& results) {
            if (!error && !results.empty())
                self->m_impl->resolvedEndpoint = *results.begin();
            // A lookup that succeeds with no address becomes host_not_found, so onResolve goes on
            // only when resolvedEndpoint was set.
            self->onResolve(!error && results.empty() ? error_code(asio::error::host_not_found) : error);
        });
    armReadTimer();
}

void Connection::onResolve(const error_code& error)
{
    cancelTimers();
    if (isAborted(error))
        return;
    if (error) {
        handleError(error);
        return;
    }

    // Only the first address is tried.
    const asio::ip::tcp::endpoint& endpoint = m_impl->resolvedEndpoint;
    if (!m_impl->socket.is_open()) {
        error_code openError;
        m_impl->socket.open(endpoint.protocol(), openError);
        if (openError) {
            handleError(openError);
            return;
        }
    }
    ConnectionPtr self(this);
    m_impl->socket.async_connect(endpoint, [self](const error_code& connectError) { self->onConnect(connectError); });
    // Connecting gets a full time-out of its own; the time spent resolving does not count against
    // it.
    armReadTimer();
}

void Connection::onConnect(const error_code& error)
{
    cancelTimers();
    m_activityTime = static_cast<uint64_t>(stdext::micros());
    if (isAborted(error))
        return;

    if (error) {
        handleError(error);
    } else {
        // Set before the callback runs, because write and read do nothing while it is false and
        // the owner may start them from there.
        m_connected = true;
        error_code optionError;
        Impl::setNoDelay(m_impl->socket, optionError);
        if (optionError) {
            g_logger.error(stdext::format("Connection::onConnect: cannot switch TCP no-delay on: %s", optionError.message()));
            handleError(optionError);
        } else if (m_connectCallback) {
            // A copy is called because the callback may close the connection, and release empties
            // the member while the function would still be running.
            ConnectCallback callback = m_connectCallback;
            runCallback("onConnect", callback);
        }
    }
    // Cleared last: after a failed connect m_connected is false, and handleError closes only if
    // one of the two flags is set. Clearing it earlier would leave the socket open and the
    // callbacks held.
    m_connecting = false;
}

void Connection::write(const uint8_t* buffer, size_t size)
{
    if (!m_connected)
        return;

    // A null buffer means no flush is scheduled for new data, so the timer is armed once per
    // buffer. Writes of 10 and 20 bytes in one pass share the buffer and go out as 30.
    if (!m_impl->outputStream) {
        if (!outputStreamPool.empty()) {
            m_impl->outputStream = std::move(outputStreamPool.front());
            outputStreamPool.pop_front();
        } else {
            m_impl->outputStream = std::make_shared<asio::streambuf>();
        }
        // Fires in the next poll: every write until then lands in the same buffer.
        ConnectionPtr self(this);
        m_impl->delayedWriteTimer.expires_after(std::chrono::milliseconds(0));
        m_impl->delayedWriteTimer.async_wait([self](const error_code& error) { self->onCanWrite(error); });
    }

    // The bytes are copied, so the caller may reuse its own buffer as soon as write returns.
    auto room = m_impl->outputStream->prepare(size);
    asio::buffer_copy(room, asio::buffer(buffer, size));
    m_impl->outputStream->commit(size);
}

void Connection::onCanWrite(const error_code& error)
{
    if (isAborted(error))
        return;
    // While a write is under way, the next one starts from its completion.
    if (m_connected && !m_impl->writingStream)
        internalWrite();
}

void Connection::internalWrite()
{
    if (!m_impl->outputStream)
        return;
    // The moved buffer must stay untouched until the send completes; later writes find
    // outputStream null and begin another. Only one send may run at a time, as async_write can
    // take several socket writes and two would mix their bytes.
    m_impl->writingStream = std::move(m_impl->outputStream);
    ConnectionPtr self(this);
    asio::async_write(m_impl->socket, m_impl->writingStream->data(),
        [self](const error_code& error, size_t writeSize) { self->onWrite(error, writeSize); });
    armWriteTimer();
}

void Connection::onWrite(const error_code& error, size_t writeSize)
{
    ++m_impl->writeTimerGeneration;
    m_impl->writeTimer.cancel();
    std::shared_ptr<asio::streambuf> written = std::move(m_impl->writingStream);
    if (isAborted(error) || !written)
        return;

    // A failed write leaves bytes behind; a pooled buffer goes back empty, or the next
    // connection that takes it would send them.
    (void)writeSize;
    written->consume(written->size());
    outputStreamPool.push_back(std::move(written));

    // The completion of a write started by close can arrive after release. Its buffer has gone
    // back to the pool, but nothing more is sent or reported.
    if (!m_connected)
        return;
    if (error)
        handleError(error);
    else if (m_impl->outputStream)
        internalWrite();
}

void Connection::read(uint16_t bytes, const RecvCallback& callback)
{
    if (!m_connected)
        return;
    m_recvCallback = callback;

    ConnectionPtr self(this);
    // Bytes left behind by a readUntil count towards this read.
    size_t buffered = m_impl->inputStream.size();
    // With 4 bytes buffered, a read of 10 asks the socket for exactly 6 and onRecv still gets 10.
    // When enough is buffered the completion is posted, not called: the callback never runs inside
    // read, and onRecv comes after the timer below is armed, so it can cancel it.
    if (buffered >= bytes) {
        asio::post(g_ioService, [self, bytes] { self->onRecv(error_code(), bytes); });
    } else {
        asio::async_read(m_impl->socket, m_impl->inputStream, asio::transfer_exactly(bytes - buffered),
            [self, bytes](const error_code& error, size_t) { self->onRecv(error, bytes); });
    }
    armReadTimer();
}

void Connection::readUntil(const std::string& delimiter, const RecvCallback& callback)
{
    if (!m_connected)
        return;
    m_recvCallback = callback;

    ConnectionPtr self(this);
    asio::async_read_until(m_impl->socket, m_impl->inputStream, delimiter, [self](const error_code& error, size_t recvSize) {
        // The input buffer filled up without the delimiter.
        self->onRecv(error == asio::error::not_found ? error_code(asio::error::message_size) : error, recvSize);
    });
    armReadTimer();
}

void Connection::onRecv(const error_code& error, size_t recvSize)
{
    ++m_impl->readTimerGeneration;
    m_impl->readTimer.cancel();
    m_activityTime = static_cast<uint64_t>(stdext::micros());
    if (isAborted(error))
        return;

    if (!m_connected)
        return;
    if (error) {
        handleError(error);
        return;
    }

    asio::streambuf& input = m_impl->inputStream;
    recvSize = std::min(recvSize, input.size());
    const uint8_t* data = static_cast<const uint8_t*>(input.data().data());
    // Copied out before consume, because the callback may start another read that changes the
    // input buffer. The pointer it gets holds until the next receive overwrites this copy.
    m_impl->received.assign(data, data + recvSize);
    input.consume(recvSize);

    if (m_recvCallback) {
        RecvCallback callback = m_recvCallback;
        runCallback("onRecv", [&] { callback(m_impl->received.data(), static_cast<uint16_t>(recvSize)); });
    }
}

void Connection::armReadTimer()
{
    // Cancelling cannot recall a timer completion that is already queued, and that one arrives
    // without an error. If timer 5 expires just as its read completes, onRecv raises the count to
    // 6, and onTimeout then sees 5 and ignores it.
    uint64_t generation = ++m_impl->readTimerGeneration;
    ConnectionPtr self(this);
    m_impl->readTimer.expires_after(connectionTimeout);
    m_impl->readTimer.async_wait([self, generation](const error_code& error) { self->onTimeout(error, generation, true); });
}

void Connection::armWriteTimer()
{
    uint64_t generation = ++m_impl->writeTimerGeneration;
    ConnectionPtr self(this);
    m_impl->writeTimer.expires_after(connectionTimeout);
    m_impl->writeTimer.async_wait([self, generation](const error_code& error) { self->onTimeout(error, generation, false); });
}

void Connection::cancelTimers()
{
    ++m_impl->readTimerGeneration;
    ++m_impl->writeTimerGeneration;
    m_impl->readTimer.cancel();
    m_impl->writeTimer.cancel();
}

void Connection::onTimeout(const error_code& error, uint64_t generation, bool readTimer)
{
    if (isAborted(error))
        return;
    if (generation != (readTimer ? m_impl->readTimerGeneration : m_impl->writeTimerGeneration))
        return;
    handleError(asio::error::timed_out);
}

void Connection::handleError(const error_code& error)
{
    if (isAborted(error))
        return;
    // Stored before the callback, so getError answers inside it, and before close, which sends no
    // remaining output once an error is set.
    m_impl->error = error;
    if (m_errorCallback) {
        // The owner may call close in here, which empties the member; the copy keeps the running
        // function alive. The flags are tested afterwards because the connection may then be
        // closed already.
        ErrorCallback callback = m_errorCallback;
        try {
            callback(error);
        } catch (const std::exception& e) {
            g_logger.error(stdext::format("Connection::handleError: %s", e.what()));
        }
    }
    if (m_connected || m_connecting)
        close();
}

void Connection::close()
{
    if (!m_connected && !m_connecting)
        return;

    // A healthy connection sends what was written before it goes.
    if (m_connected && !m_impl->error && m_impl->outputStream && !m_impl->writingStream)
        internalWrite();
    release();
}

void Connection::forgetCallbacks()
{
    m_connectCallback = nullptr;
    m_errorCallback = nullptr;
    m_recvCallback = nullptr;
}

void Connection::release()
{
    // The flags go first, so a read or write completion that was already queued finds the
    // connection down and stops. The stored error is kept, and getError still answers after a
    // close.
    m_connected = false;
    m_connecting = false;
    m_connectCallback = nullptr;
    m_errorCallback = nullptr;
    m_recvCallback = nullptr;

    m_impl->resolver.cancel();
    cancelTimers();
    m_impl->delayedWriteTimer.cancel();

    asio::ip::tcp::socket& socket = m_impl->socket;
    // The socket is still closed when the connection ends while its host is being resolved.
    if (!socket.is_open())
        return;
    error_code ignored;
    // Shutdown fails on a socket that never finished connecting, which is expected here; only a
    // failing close is logged.
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    error_code error;
    socket.close(error);
    if (error)
        g_logger.error(stdext::format("Connection::close: %s", error.message()));
}

uint32_t Connection::getIp()
{
    error_code error;
    asio::ip::tcp::endpoint endpoint = m_impl->socket.remote_endpoint(error);
    if (error) {
        g_logger.error("Getting remote ip");
        return 0;
    }
    asio::ip::address address = endpoint.address();
    asio::ip::address_v4 v4;
    if (address.is_v4())
        v4 = address.to_v4();
    else if (address.to_v6().is_v4_mapped())
        v4 = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    else
        return 0;
    asio::ip::address_v4::bytes_type bytes = v4.to_bytes();
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

std::string Connection::getIpText()
{
    error_code error;
    asio::ip::tcp::endpoint endpoint = m_impl->socket.remote_endpoint(error);
    if (error)
        return {};
    // An IPv4 peer reached over IPv6 keeps its ::ffff: form here, while getIp reduces it to the
    // plain IPv4 address.
    return endpoint.address().to_string();
}
