#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>

namespace embr::test {

// Opens the acceptor on 127.0.0.1 at a port of the system's choosing and listens; returns the
// port.
inline uint16_t listenOnLoopback(boost::asio::ip::tcp::acceptor& acceptor)
{
    boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0);
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    acceptor.listen();
    return acceptor.local_endpoint().port();
}

// A loopback port that nobody listens on (it was free a moment ago): connecting is refused.
inline uint16_t closedLoopbackPort()
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, { boost::asio::ip::make_address_v4("127.0.0.1"), 0 });
    return acceptor.local_endpoint().port();
}

} // namespace embr::test
