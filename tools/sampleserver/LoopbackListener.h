#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <string>

namespace embr::sample {

// The listening socket both servers open: 127.0.0.1 only, port 0 for any free one.
class LoopbackListener {
public:
    // False with "<what> cannot listen on 127.0.0.1:<port>: <reason>".
    static bool open(boost::asio::ip::tcp::acceptor& acceptor, uint16_t port, const std::string& what, std::string& error);
    // The port listened on; 0 when closed.
    static uint16_t portOf(const boost::asio::ip::tcp::acceptor& acceptor);
};

} // namespace embr::sample
