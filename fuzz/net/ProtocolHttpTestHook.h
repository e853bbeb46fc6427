#pragma once

#include "framework/net/Connection.h"
#include "framework/net/ProtocolHttp.h"

#include <boost/system/error_code.hpp>

// Gives a ProtocolHttp a connection made elsewhere, wired as its own connect wires one: the
// connection's errors go through the protocol's error path.
struct ProtocolHttpTestHook {
    static void attach(ProtocolHttp& protocol, const ConnectionPtr& connection)
    {
        ProtocolHttpPtr self(&protocol);
        protocol.m_connection = connection;
        connection->setErrorCallback([self](const boost::system::error_code& error) { self->handleError(error); });
    }
};
