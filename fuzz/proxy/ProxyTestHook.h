#pragma once

#include "framework/proxy/Proxy.h"

#include <boost/asio/ip/tcp.hpp>

// Starts a relay reading on a socket made elsewhere, as if its connect had just succeeded (the
// first ping aside): the packets then go through the relay's own read chain.
struct ProxyTestHook {
    static void startReading(Proxy& proxy, boost::asio::ip::tcp::socket socket)
    {
        proxy.m_socket = std::move(socket);
        proxy.m_state = Proxy::Connected;
        proxy.readHeader();
    }
};
