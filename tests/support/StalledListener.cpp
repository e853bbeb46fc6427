/*
 * Holds a listening socket and one connection to it, both open until the object is destroyed.
 */
#include "StalledListener.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace asio = boost::asio;

namespace embr::test {

struct StalledListener::Impl {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor { io };
    // Declared after io, so both sockets are destroyed before the context they use.
    asio::ip::tcp::socket filler { io };
};

StalledListener::StalledListener()
    : m_impl(std::make_unique<Impl>())
{
    // Port 0 lets the system pick a free one, which port() reads back.
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4(kHost), 0);
    m_impl->acceptor.open(endpoint.protocol());
    m_impl->acceptor.bind(endpoint);
    m_impl->acceptor.listen(0);
    // Connects only after listen(), since a connect to a port not yet listening is refused.
    m_impl->filler.connect(m_impl->acceptor.local_endpoint());
}

// Defaulted here because unique_ptr needs the complete Impl to delete it.
StalledListener::~StalledListener() = default;

uint16_t StalledListener::port() const { return m_impl->acceptor.local_endpoint().port(); }

} // namespace embr::test
