/*
 * Serves a small JSON API over HTTPS. listen loads the certificate and opens the acceptor, accept
 * hands each new socket to a WebConnection, and that reads one request, passes it to
 * AccountService::answer, writes the response and closes. A connection lives as long as one of its
 * pending handlers holds its shared_ptr, but it refers to the service by plain reference, so the
 * service must outlive it. No lock or strand guards the connections or the account book, so the
 * io_context should be run by one thread; password hashing inside answer blocks that thread
 * meanwhile.
 */
#include "AccountService.h"

#include "LoopbackListener.h"
#include "ServerLog.h"

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <sstream>

namespace embr::sample {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using json = nlohmann::json;

namespace {

    // Sent for an unknown name and for a wrong password alike, so the text does not tell which
    // names exist.
    const char* const kWrongCredentials = "The account name or the password is wrong.";
    const char* const kNotSignedIn = "The session is unknown or over: log in again.";

    std::string lower(std::string text)
    {
        // The lambda takes unsigned char because tolower is undefined for negative values, which a
        // plain char above 127 can be.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }

    // Strips spaces and tabs only; the '\r' at a header line's end is cut off by parseHead. Blank
    // text gives an empty string.
    std::string trim(const std::string& text)
    {
        const size_t from = text.find_first_not_of(" \t");
        if (from == std::string::npos)
            return {};
        return text.substr(from, text.find_last_not_of(" \t") - from + 1);
    }

    const char* reason(int status)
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
        case 413:
            return "Payload Too Large";
        default:
            return "Error";
        }
    }

    AccountService::Response message(int status, const std::string& text)
    {
        // The text can quote names from the request. With the replace handler, invalid UTF-8
        // becomes the replacement character, where the default handler would throw out of dump.
        return { status, json { { "message", text } }.dump(-1, ' ', false, json::error_handler_t::replace) };
    }

    // A missing member and one of another type both read as empty, so a login with a number as its
    // password is refused like any wrong password.
    std::string stringMember(const json& body, const char* name)
    {
        const auto it = body.find(name);
        return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
    }

    // One connection: the TLS handshake, the head, the body, the answer, the close.
    class WebConnection : public std::enable_shared_from_this<WebConnection> {
    public:
        WebConnection(tcp::socket socket, asio::ssl::context& tls, AccountService& service)
            : m_stream(std::move(socket), tls)
            , m_timer(m_stream.get_executor())
            , m_head(AccountService::kMaxHead)
            , m_service(service)
        {
            // The client may already be gone, and the overload without ec would throw from the
            // constructor.
            boost::system::error_code ec;
            const tcp::endpoint remote = m_stream.lowest_layer().remote_endpoint(ec);
            m_request.peer = ec ? "?" : remote.address().to_string() + ":" + std::to_string(remote.port());
        }

        // Separate from the constructor because shared_from_this needs a shared_ptr that already
        // owns the object. The timer is set once and never extended, so its ten seconds cover the
        // whole exchange from the handshake to the shutdown.
        void start()
        {
            auto self = shared_from_this();
            m_timer.expires_after(std::chrono::seconds(AccountService::kClientTimeoutSeconds));
            // close cancels the timer, which calls this handler with an error; only a real expiry
            // drops the client.
            m_timer.async_wait([self](const boost::system::error_code& ec) {
                if (!ec)
                    self->drop("too slow");
            });
            m_stream.async_handshake(asio::ssl::stream_base::server, [self](const boost::system::error_code& ec) {
                if (ec)
                    return self->drop("TLS handshake failed: " + ec.message());
                self->readHead();
            });
        }

    private:
        void readHead()
        {
            auto self = shared_from_this();
            // m_head was built with kMaxHead as its limit, so a head that fills it without a blank
            // line ends in not_found. size counts up to and including the blank line, but the
            // buffer may already hold bytes of the body after it.
            asio::async_read_until(m_stream, m_head, "\r\n\r\n", [self](const boost::system::error_code& ec, size_t size) {
                if (ec)
                    return self->drop(ec == asio::error::not_found ? "request head too large" : "read failed: " + ec.message());
                self->parseHead(size);
            });
        }

        void parseHead(size_t size)
        {
            std::string head(asio::buffers_begin(m_head.data()), asio::buffers_begin(m_head.data()) + static_cast<std::ptrdiff_t>(size));
            // Removes the head alone, so what stays in m_head is the start of the body for
            // readBody.
            m_head.consume(size);
            std::istringstream in(head);
            std::string line, version;
            std::getline(in, line);
            std::istringstream first(line);
            // Splitting at whitespace also drops the line's '\r'. The version test below is a
            // prefix match, so HTTP/1.0 and HTTP/1.1 both pass.
            first >> m_request.method >> m_request.target >> version;
            if (m_request.method.empty() || m_request.target.empty() || version.rfind("HTTP/1.", 0) != 0)
                return respond(message(400, "The request is not HTTP/1."));
            // getline removes only the '\n', so the blank line that ends the head arrives as "\r".
            while (std::getline(in, line) && line != "\r") {
                const size_t colon = line.find(':');
                if (colon == std::string::npos)
                    return respond(message(400, "A header line has no colon."));
                // The count leaves out the '\r': in "Host: a\r" the colon is at 4 and the last
                // other character at 6, so 2 characters, " a", are taken and trimmed. Names are
                // lowered for the lookups here and in answer; a repeated header keeps its last
                // value.
                m_request.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1, line.find_last_not_of("\r") - colon));
            }
            size_t length = 0;
            if (const auto it = m_request.headers.find("content-length"); it != m_request.headers.end()) {
                const std::string& text = it->second;
                // Up to six digits, so stoul cannot throw or overflow; a longer number gets 400
                // here and never reaches the size check. Without the header the length stays 0.
                if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
                    return respond(message(400, "The content length is no number."));
                length = std::stoul(text);
            }
            // Only a Content-Length body can be read; a chunked one would otherwise pass as a body
            // of length 0.
            if (m_request.headers.count("transfer-encoding"))
                return respond(message(400, "Chunked bodies are not taken."));
            if (length > AccountService::kMaxBody)
                return respond(message(413, "The body is too large."));
            readBody(length);
        }

        void readBody(size_t length)
        {
            // Part of the body may have arrived along with the head. With a length of 100 and 60
            // bytes buffered, 60 are copied here and the read below fetches 40 into position 60.
            // Bytes beyond the length are ignored, as the connection ends after one answer.
            const size_t buffered = std::min(length, m_head.size());
            m_request.body.assign(
                asio::buffers_begin(m_head.data()), asio::buffers_begin(m_head.data()) + static_cast<std::ptrdiff_t>(buffered));
            m_head.consume(buffered);
            // Also the way out for requests without a body, where both are 0.
            if (buffered == length)
                return respond(m_service.answer(m_request));
            // Sized before the read starts, because the pending read writes straight into the
            // string and its memory must not move until the handler runs.
            m_request.body.resize(length);
            auto self = shared_from_this();
            asio::async_read(
                m_stream, asio::buffer(&m_request.body[buffered], length - buffered), [self](const boost::system::error_code& ec, size_t) {
                    if (ec)
                        return self->drop("read failed: " + ec.message());
                    self->respond(self->m_service.answer(self->m_request));
                });
        }

        void respond(const AccountService::Response& response)
        {
            // Kept in a member because async_write only refers to the memory, which must last
            // until its handler is called.
            m_out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status)
                + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(response.body.size())
                + "\r\nConnection: close\r\n\r\n" + response.body;
            auto self = shared_from_this();
            // A failed write is not treated apart: the shutdown is tried in any case, and close
            // follows whatever it reports.
            asio::async_write(m_stream, asio::buffer(m_out), [self](const boost::system::error_code&, size_t) {
                self->m_stream.async_shutdown([self](const boost::system::error_code&) { self->close(); });
            });
        }

        // Ends the connection without an answer or a TLS shutdown. After a timeout the closed
        // socket makes the pending operation fail, and its handler may come here again; m_closed
        // keeps that from logging a second reason.
        void drop(const std::string& why)
        {
            if (m_closed)
                return;
            ServerLog::line("web " + m_request.peer + ": closed, " + why);
            close();
        }

        void close()
        {
            m_closed = true;
            // The waiting timer handler holds a shared_ptr to this connection, so without the
            // cancel it would stay in memory until the ten seconds were over.
            m_timer.cancel();
            boost::system::error_code ec;
            m_stream.lowest_layer().close(ec);
        }

        // Declared before m_timer, which takes its executor from this stream when constructed.
        asio::ssl::stream<tcp::socket> m_stream;
        asio::steady_timer m_timer;
        asio::streambuf m_head;
        AccountService& m_service;
        AccountService::Request m_request;
        std::string m_out;
        bool m_closed = false;
    };

} // namespace

AccountService::AccountService(asio::io_context& io, AccountBook& book, std::string world)
    : m_io(io)
    , m_book(book)
    , m_world(std::move(world))
    , m_tls(asio::ssl::context::tls_server)
    , m_acceptor(io)
{
}

bool AccountService::listen(uint16_t port, const std::string& certificateFile, const std::string& keyFile, std::string& error)
{
    boost::system::error_code ec;
    m_tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3
            | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1,
        ec);
    m_tls.use_certificate_chain_file(certificateFile, ec);
    // The key is loaded only after the certificate succeeded, so ec still holds the first failure
    // for the message below.
    if (!ec)
        m_tls.use_private_key_file(keyFile, asio::ssl::context::pem, ec);
    if (ec) {
        error = "the account service's certificate or key cannot be used: " + ec.message();
        return false;
    }
    if (!LoopbackListener::open(m_acceptor, port, "the account service", error))
        return false;
    accept();
    return true;
}

uint16_t AccountService::port() const { return LoopbackListener::portOf(m_acceptor); }

// Ends accepting only; connections already started run on to their own end and still use this
// service.
void AccountService::close()
{
    boost::system::error_code ec;
    m_acceptor.close(ec);
}

void AccountService::accept()
{
    m_acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
        // The acceptor is checked as well because an accept may have succeeded with its handler
        // still queued when close was called; then ec shows no error.
        if (ec == asio::error::operation_aborted || !m_acceptor.is_open())
            return;
        if (!ec)
            std::make_shared<WebConnection>(std::move(socket), m_tls, *this)->start();
        // Also reached after other errors, so one failed accept does not stop the service. The
        // handler holds a plain this, so the service must exist until it has run.
        accept();
    });
}

// Depends on nothing but the request and the book. The method and the whole target are compared
// exactly, so a query string after a known path ends in the 404.
AccountService::Response AccountService::answer(const Request& request)
{
    const std::string call = request.method + " " + request.target;
    auto log = [&](const std::string& account, const std::string& outcome) {
        ServerLog::line("web " + request.peer + ": " + call + (account.empty() ? "" : " account " + account) + ": " + outcome);
    };

    json body;
    if (request.method == "POST") {
        // With exceptions turned off, bad JSON yields a discarded value, which is no object and is
        // refused below along with arrays and plain values.
        body = json::parse(request.body, nullptr, false);
        if (!body.is_object()) {
            log("", "refused, the body is no JSON object");
            return message(400, "The request's body is no JSON object.");
        }
    }

    const AccountBook::Account* bearer = nullptr;
    // The scheme matches in any letter case, and 7 is the length of "bearer ". Only the comparison
    // uses lowered text; the token is cut from the original value. A token that is not known
    // leaves bearer null, and each route decides what that means.
    if (const auto it = request.headers.find("authorization"); it != request.headers.end() && lower(it->second).rfind("bearer ", 0) == 0)
        bearer = m_book.accountByAccessToken(trim(it->second.substr(7)));

    if (call == "POST /auth/login") {
        const std::string name = stringMember(body, "login");
        const AccountBook::Account* account = m_book.authenticate(name, stringMember(body, "password"));
        if (!account) {
            log(name, "refused, wrong account name or password");
            return message(401, kWrongCredentials);
        }
        log(name, "logged in");
        return { 200, json { { "accessToken", m_book.issueAccessToken(*account) } }.dump(-1, ' ', false, json::error_handler_t::replace) };
    }
    if (call == "GET /auth/session") {
        if (!bearer) {
            log("", "refused, no valid access token");
            return message(401, kNotSignedIn);
        }
        log(bearer->name, "session");
        return { 200,
            json { { "account", { { "id", bearer->id }, { "premiumExpiresDays", 0 } } } }.dump(
                -1, ' ', false, json::error_handler_t::replace) };
    }
    // The path must carry the token's own account id: the holder of account 1 gets only
    // /accounts/1/characters. The 0 merely avoids reading a null bearer, and the last condition
    // rejects that case.
    if (request.method == "GET" && request.target == "/accounts/" + std::to_string(bearer ? bearer->id : 0) + "/characters" && bearer) {
        // Starts as an array so that an account without characters answers [] and not null.
        json characters = json::array();
        for (const AccountBook::Character& character : bearer->characters)
            characters.push_back({ { "id", character.id }, { "name", character.name }, { "server", character.world } });
        log(bearer->name, std::to_string(bearer->characters.size()) + " characters");
        return { 200, json { { "characters", characters } }.dump(-1, ' ', false, json::error_handler_t::replace) };
    }
    // Must stay behind the route above, since it takes every other GET below /accounts/: another
    // account's id, a missing token or an unknown subpath.
    if (request.method == "GET" && request.target.rfind("/accounts/", 0) == 0) {
        log(bearer ? bearer->name : "", "refused, not this token's account");
        return message(401, kNotSignedIn);
    }
    if (call == "POST /game-login/token") {
        const std::string name = stringMember(body, "login");
        const std::string characterName = stringMember(body, "characterName");
        // Takes the name and password again and does not look at bearer, so an access token alone
        // cannot obtain a game token.
        const AccountBook::Account* account = m_book.authenticate(name, stringMember(body, "password"));
        if (!account) {
            log(name, "token refused, wrong account name or password");
            return message(401, kWrongCredentials);
        }
        const auto character = std::find_if(account->characters.begin(), account->characters.end(),
            [&](const AccountBook::Character& c) { return c.name == characterName; });
        if (character == account->characters.end()) {
            log(name, "token refused, no character " + characterName + " on the account");
            return message(403, "The account has no character named " + characterName + ".");
        }
        // Both the character's stored world and the server the client asks for must be the one
        // served here.
        if (character->world != m_world || stringMember(body, "server") != m_world) {
            log(name, "token refused, " + characterName + " is on the world " + character->world);
            return message(403, "The world " + character->world + " is not served here.");
        }
        log(name, "token given for " + characterName);
        // The token is bound to this character's name, so redeemGameToken grants it only when
        // given the same name.
        return { 200,
            json { { "token", m_book.issueGameToken(*account, characterName) } }.dump(-1, ' ', false, json::error_handler_t::replace) };
    }
    log("", "refused, no such call");
    return message(404, "No such call.");
}

} // namespace embr::sample
