#pragma once

#include "AccountBook.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace embr::sample {

// The account service of the client's web login over HTTPS on 127.0.0.1: the login, the
// session, the account's characters and the game token, JSON both ways. One request per
// connection; a request head above kMaxHead, a body above kMaxBody or a client slower than
// kClientTimeout ends that connection alone.
class AccountService {
public:
    static constexpr size_t kMaxHead = 8 * 1024;
    static constexpr size_t kMaxBody = 16 * 1024;
    static constexpr int kClientTimeoutSeconds = 10;

    struct Request {
        std::string method, target, body;
        std::map<std::string, std::string> headers; // names in lower case
        std::string peer;
    };
    struct Response {
        int status = 200;
        std::string body;
    };

    AccountService(boost::asio::io_context& io, AccountBook& book, std::string world);

    // Listens on 127.0.0.1 at the port (0: any free one) with the certificate and key files;
    // false with the reason.
    bool listen(uint16_t port, const std::string& certificateFile, const std::string& keyFile, std::string& error);
    uint16_t port() const;
    void close();

    // What a request is answered with; logs one line naming the call, the account and the
    // outcome.
    Response answer(const Request& request);

private:
    void accept();

    boost::asio::io_context& m_io;
    AccountBook& m_book;
    std::string m_world;
    boost::asio::ssl::context m_tls;
    boost::asio::ip::tcp::acceptor m_acceptor;
};

} // namespace embr::sample
