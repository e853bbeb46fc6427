#pragma once

#include "framework/net/Connection.h"
#include "framework/net/ConnectionImpl.h"

#include <boost/asio/ip/tcp.hpp>

// A Connection over one end of a local stream socket pair, connected from the start: the reads,
// time-outs and errors of a real connection, without a port or a handshake.
struct ConnectionTestHook {
    // Takes the descriptor over; the connection closes it.
    static ConnectionPtr adopt(int fd)
    {
        ConnectionPtr connection(new Connection);
        connection->impl().socket.assign(boost::asio::ip::tcp::v4(), fd);
        connection->m_connected = true;
        return connection;
    }
};
