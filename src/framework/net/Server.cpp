/*
 * Wraps an asio acceptor on g_ioService for scripts. create returns a server only once listen has
 * succeeded; after that each acceptNext waits for one connection and reports it through onAccept,
 * so a script calls it again for the next. The accept handler runs only while g_ioService is being
 * run.
 */
#include "framework/net/Server.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/Connection.h"
#include "framework/net/ConnectionImpl.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace asio = boost::asio;
using boost::system::error_code;

struct Server::Impl {
    Impl()
        : acceptor(g_ioService)
    {
    }
    asio::ip::tcp::acceptor acceptor;
};

Server::Server()
    : m_impl(std::make_unique<Impl>())
{
}

Server::~Server()
{
    // The error_code overload does not throw, as a destructor must not; close() turns the same
    // failure into an exception.
    error_code ignored;
    m_impl->acceptor.close(ignored);
}

ServerPtr Server::create(uint16_t port, const std::string& address)
{
    ServerPtr server(new Server);
    if (!server->listen(port, address))
        return nullptr;
    return server;
}

bool Server::listen(uint16_t port, const std::string& address)
{
    asio::ip::tcp::acceptor& acceptor = m_impl->acceptor;
    error_code error;
    // Reads numeric addresses only: a host name such as "localhost" sets error, every step below
    // is then skipped, and the first failure is the one logged.
    asio::ip::address listenAddress = asio::ip::make_address(address.empty() ? kDefaultAddress : address, error);
    asio::ip::tcp::endpoint endpoint(listenAddress, port);
    if (!error)
        acceptor.open(endpoint.protocol(), error);
    // Must come before bind to affect it.
    if (!error)
        acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        g_logger.error(stdext::format("Failed to initialize server: %s", error.message()));
        error_code ignored;
        acceptor.close(ignored);
        return false;
    }
    m_isOpen = true;
    return true;
}

void Server::close()
{
    m_isOpen = false;
    // Cancelling a closed acceptor is an error, so without this return a second close would throw.
    if (!m_impl->acceptor.is_open())
        return;
    error_code error;
    m_impl->acceptor.cancel(error);
    if (error)
        stdext::throw_exception(stdext::format("cancel: %s", error.message()));
    m_impl->acceptor.close(error);
    if (error)
        stdext::throw_exception(stdext::format("close: %s", error.message()));
}

uint16_t Server::getPort()
{
    error_code error;
    asio::ip::tcp::endpoint endpoint = m_impl->acceptor.local_endpoint(error);
    return error ? 0 : endpoint.port();
}

void Server::acceptNext()
{
    ConnectionPtr connection(new Connection);
    connection->m_connecting = true;
    // Both captures last until the handler runs: self keeps the acceptor alive, connection the
    // socket that asio holds by reference.
    ServerPtr self(this);
    m_impl->acceptor.async_accept(connection->impl().socket, [self, connection](const error_code& error) {
        connection->m_connecting = false;
        connection->m_connected = !error;
        self->onAccept(connection, error.message(), error.value());
    });
}

void Server::onAccept(const ConnectionPtr& connection, const std::string& message, int value)
{
    callScriptField("onAccept", connection, message, value);
}
