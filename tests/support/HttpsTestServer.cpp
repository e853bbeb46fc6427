/*
 * Serves HTTPS on loopback from one background thread, recording each request it reads in full and
 * answering as a test's handler dictates, including slow, endless, misannounced or absent answers.
 * A connection moves through a chain of asynchronous steps, accept, handshake, readHead, readBody,
 * answer and writeOn, and ends in finish on completion or error. It carries a single request. Each
 * step's callback holds a shared pointer to the connection, so its buffers outlive the operation
 * using them. The recorded requests, the handler and the handshake count are shared with the
 * test's thread under a mutex; the connection state belongs to the server thread.
 */
#include "HttpsTestServer.h"

#include "Loopback.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cctype>
#include <future>
#include <list>
#include <mutex>
#include <sstream>
#include <thread>

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using asio::ip::tcp;
using boost::system::error_code;

namespace embr::test {

namespace {

    std::string lower(std::string text)
    {
        // The unsigned char parameter matters: tolower is undefined for negative values, which a
        // plain char above 127 can be.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }

    const char* reasonOf(int status)
    {
        switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            // Other codes still go out with their own number, so 503 is sent as "503 Status".
            return "Status";
        }
    }

} // namespace

// Compares names without regard to case and returns the first match, with the spaces after the
// colon skipped: "content-length:  12" gives "12". A missing header and one with a blank value
// both give an empty string.
std::string HttpsTestServer::Request::header(const std::string& name) const
{
    const std::string wanted = lower(name);
    for (const std::string& line : headerLines) {
        size_t colon = line.find(':');
        if (colon != std::string::npos && lower(line.substr(0, colon)) == wanted) {
            size_t start = line.find_first_not_of(' ', colon + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    return {};
}

struct HttpsTestServer::Impl {
    struct Connection {
        Connection(asio::io_context& io, ssl::context& context)
            : stream(io, context)
            , timer(io)
        {
        }
        ssl::stream<tcp::socket> stream;
        asio::steady_timer timer;
        asio::streambuf input;
        Request request;
        Response response;
        // Backs the write in progress, so it must not change until that write's callback runs.
        std::string output;
        // How far the answer's body, fill and tail have been written.
        size_t bodyAt = 0;
        uint64_t fillLeft = 0;
        size_t tailAt = 0;
    };

    // The piece of an answer's payload that fits in a write; empty once it has all gone.
    static std::string nextPiece(Connection& c, size_t room)
    {
        std::string piece;
        const Response& r = c.response;
        size_t fromBody = std::min(room, r.body.size() - c.bodyAt);
        piece.append(r.body, c.bodyAt, fromBody);
        c.bodyAt += fromBody;
        // The minimum is taken in 64 bits before narrowing, so a huge fill is not truncated; the
        // result never exceeds room.
        size_t fromFill = static_cast<size_t>(std::min<uint64_t>(room - piece.size(), c.fillLeft));
        piece.append(fromFill, r.fillByte);
        // An endless fill is not counted down, so the tail is never reached and the pieces never
        // run out.
        if (c.fillLeft != kEndless)
            c.fillLeft -= fromFill;
        if (c.fillLeft == 0) {
            size_t fromTail = std::min(room - piece.size(), r.tail.size() - c.tailAt);
            piece.append(r.tail, c.tailAt, fromTail);
            c.tailAt += fromTail;
        }
        return piece;
    }

    // Declared first and so destroyed last, after the acceptor and the live connections built on
    // it.
    asio::io_context io;
    // Keeps run() from returning while there is nothing to do, until the destructor resets it.
    asio::executor_work_guard<asio::io_context::executor_type> work { io.get_executor() };
    ssl::context context { ssl::context::tls_server };
    tcp::acceptor acceptor { io };
    std::thread thread;
    uint16_t port = 0;
    // Server thread only: kept so that the destructor can close what is still open.
    std::list<std::shared_ptr<Connection>> live;

    // Guards the handler, the requests and the handshake count below, which the test's thread also
    // touches.
    mutable std::mutex mutex;
    Handler handler;
    std::vector<Request> requests;
    int failedHandshakes = 0;

    void accept()
    {
        auto connection = std::make_shared<Connection>(io, context);
        acceptor.async_accept(connection->stream.lowest_layer(), [this, connection](const error_code& error) {
            // Closing the acceptor lands here and ends the chain of accepts.
            if (error)
                return;
            live.push_back(connection);
            connection->stream.async_handshake(ssl::stream_base::server, [this, connection](const error_code& handshakeError) {
                if (handshakeError) {
                    {
                        std::lock_guard lock(mutex);
                        ++failedHandshakes;
                    }
                    return finish(connection);
                }
                readHead(connection);
            });
            // Accepts again without waiting for the handshake, so a client that stalls in it does
            // not hold up others.
            accept();
        });
    }

    void readHead(const std::shared_ptr<Connection>& c)
    {
        asio::async_read_until(c->stream, c->input, "\r\n\r\n", [this, c](const error_code& error, size_t headSize) {
            if (error)
                return finish(c);
            std::string head(
                asio::buffers_begin(c->input.data()), asio::buffers_begin(c->input.data()) + static_cast<std::ptrdiff_t>(headSize));
            // The read may have gone past the blank line. Only the head is consumed, so body bytes
            // that came with it stay in the input for readBody.
            c->input.consume(headSize);
            std::istringstream lines(head);
            std::string line;
            std::getline(lines, line);
            std::istringstream requestLine(line);
            requestLine >> c->request.method >> c->request.target;
            while (std::getline(lines, line)) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!line.empty())
                    c->request.headerLines.push_back(line);
            }
            size_t length = 0;
            if (std::string value = c->request.header("Content-Length"); !value.empty())
                length = std::stoul(value);
            // A client that sends this header may hold its body back until the interim answer
            // arrives, so that is written before the body is read.
            if (lower(c->request.header("Expect")) == "100-continue") {
                c->output = "HTTP/1.1 100 Continue\r\n\r\n";
                asio::async_write(c->stream, asio::buffer(c->output), [this, c, length](const error_code& writeError, size_t) {
                    if (writeError)
                        return finish(c);
                    readBody(c, length);
                });
                return;
            }
            readBody(c, length);
        });
    }

    void readBody(const std::shared_ptr<Connection>& c, size_t length)
    {
        // With a length of 500 and 120 bytes already buffered, the read asks for 380 more and then
        // comes back here to take the first branch. A length of 0 is answered at once.
        size_t buffered = c->input.size();
        if (buffered >= length) {
            c->request.body.assign(
                asio::buffers_begin(c->input.data()), asio::buffers_begin(c->input.data()) + static_cast<std::ptrdiff_t>(length));
            return answer(c);
        }
        asio::async_read(
            c->stream, c->input, asio::transfer_exactly(length - buffered), [this, c, length](const error_code& error, size_t) {
                if (error)
                    return finish(c);
                readBody(c, length);
            });
    }

    void answer(const std::shared_ptr<Connection>& c)
    {
        Handler current;
        {
            // The request is recorded before the handler runs, and the handler is copied so that
            // it runs without the lock: it can call requests() or setHandler() without deadlock.
            // It runs on the server thread, so while it blocks no other connection advances.
            std::lock_guard lock(mutex);
            requests.push_back(c->request);
            current = handler;
        }
        c->response = current ? current(c->request) : Response { 404, "", {}, false };
        const Response& response = c->response;
        if (response.hang) {
            // Read on: the client's close ends the connection.
            asio::async_read(c->stream, c->input, asio::transfer_at_least(1), [this, c](const error_code&, size_t) { finish(c); });
            return;
        }
        c->fillLeft = response.fillBytes;
        std::ostringstream head;
        head << "HTTP/1.1 " << response.status << ' ' << reasonOf(response.status) << "\r\nContent-Type: application/json\r\n";
        switch (response.framing) {
        case Response::Framing::Length: {
            // The endless case is kept out of the sum, which would wrap around. Otherwise a body
            // of 10, a fill of 100 and a tail of 5 announce 115, unless announcedLength overrides
            // it; the bytes sent stay the same either way.
            const uint64_t whole
                = response.fillBytes == kEndless ? kEndless : response.body.size() + response.fillBytes + response.tail.size();
            head << "Content-Length: " << response.announcedLength.value_or(whole) << "\r\n";
            break;
        }
        case Response::Framing::Chunked:
            head << "Transfer-Encoding: chunked\r\n";
            break;
        case Response::Framing::UntilClose:
            break;
        }
        head << "Connection: close\r\n\r\n";
        c->output = head.str();
        // The wait is asynchronous, so a delayed answer leaves the thread free for other
        // connections.
        c->timer.expires_after(response.delay);
        c->timer.async_wait([this, c](const error_code& error) {
            if (error)
                return finish(c);
            writeOn(c);
        });
    }

    // Writes what is waiting in the output with the next piece of the payload, until it has all
    // gone or the client stops reading.
    void writeOn(const std::shared_ptr<Connection>& c)
    {
        const bool chunked = c->response.framing == Response::Framing::Chunked;
        // On the first call the output already holds the head, which then goes out in the same
        // write as the first piece.
        std::string piece = nextPiece(*c, 64 * 1024);
        const bool last = piece.empty();
        if (chunked) {
            std::ostringstream size;
            // Chunk sizes are hexadecimal: a full piece of 65536 bytes is headed "10000", and the
            // empty one becomes "0" followed by a blank line.
            size << std::hex << piece.size() << "\r\n";
            // The empty piece is the last chunk that ends the body.
            c->output += size.str() + piece + "\r\n";
        } else {
            c->output += piece;
        }
        asio::async_write(c->stream, asio::buffer(c->output), [this, c, last](const error_code& error, size_t) {
            c->output.clear();
            if (error)
                return finish(c);
            if (!last)
                return writeOn(c);
            // A close_notify tells the client the answer ended here, rather than was cut off: a
            // close-delimited body needs it, and a short one is then only short.
            c->stream.async_shutdown([this, c](const error_code&) { finish(c); });
        });
    }

    // Closing the socket makes pending operations complete with an error, and their callbacks may
    // come back here. A second call is harmless: socket errors are ignored and removing an absent
    // connection does nothing.
    void finish(const std::shared_ptr<Connection>& c)
    {
        error_code ignored;
        c->timer.cancel();
        c->stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
        c->stream.lowest_layer().close(ignored);
        live.remove(c);
    }
};

HttpsTestServer::HttpsTestServer(const std::string& certificateFile, const std::string& keyFile)
    : m_impl(std::make_unique<Impl>())
{
    // These two calls throw when a file cannot be loaded, which happens before the thread exists,
    // so there is none to join.
    m_impl->context.use_certificate_chain_file(certificateFile);
    m_impl->context.use_private_key_file(keyFile, ssl::context::pem);
    m_impl->port = listenOnLoopback(m_impl->acceptor);
    // The first accept is queued before the thread starts, so the acceptor is not touched from two
    // threads.
    m_impl->accept();
    m_impl->thread = std::thread([this] { m_impl->io.run(); });
}

HttpsTestServer::~HttpsTestServer()
{
    std::promise<void> closed;
    // The closing is posted because the acceptor and the live list belong to the server thread.
    // The wait below keeps the promise, captured by reference, in scope until the task has set it.
    asio::post(m_impl->io, [&] {
        error_code ignored;
        m_impl->acceptor.close(ignored);
        // finish removes entries from the live list, so the loop walks a copy.
        auto live = m_impl->live;
        for (auto& connection : live)
            m_impl->finish(connection);
        closed.set_value();
    });
    closed.get_future().wait();
    m_impl->work.reset();
    // Makes run() return without serving the callbacks still queued, so the join does not wait for
    // them.
    m_impl->io.stop();
    m_impl->thread.join();
}

uint16_t HttpsTestServer::port() const { return m_impl->port; }

std::string HttpsTestServer::baseAddress() const { return "https://127.0.0.1:" + std::to_string(m_impl->port) + "/"; }

void HttpsTestServer::setHandler(Handler handler)
{
    // A request already being answered keeps the copy of the handler it took; later ones get the
    // new one.
    std::lock_guard lock(m_impl->mutex);
    m_impl->handler = std::move(handler);
}

std::vector<HttpsTestServer::Request> HttpsTestServer::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

size_t HttpsTestServer::requestCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests.size();
}

int HttpsTestServer::failedHandshakes() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->failedHandshakes;
}

} // namespace embr::test
