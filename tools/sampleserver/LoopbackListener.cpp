/*
 * Opens a listening socket step by step and reports the first failure as text instead of throwing.
 */
#include "LoopbackListener.h"

namespace embr::sample {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

bool LoopbackListener::open(tcp::acceptor& acceptor, uint16_t port, const std::string& what, std::string& error)
{
    boost::system::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    acceptor.open(endpoint.protocol(), ec);
    // Set before the bind, where it takes effect, so that a restarted server can have its port
    // again while old connections linger. After an error the remaining steps are skipped and ec
    // keeps the first cause.
    if (!ec)
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        error = what + " cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
    return !ec;
}

uint16_t LoopbackListener::portOf(const tcp::acceptor& acceptor)
{
    boost::system::error_code ec;
    const tcp::endpoint endpoint = acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

} // namespace embr::sample
