#pragma once

#include "framework/stdext/shared_object.h"

#include <cstdint>

// The asio I/O context is named here without its header: only the .cpp files of the network
// area include Boost.Asio.
namespace boost::asio {
class io_context;
}
namespace boost::system {
class error_code;
}

class InputMessage;
class OutputMessage;
class Connection;
class Protocol;
class ProtocolHttp;
class Server;
class RelayLink;

using InputMessagePtr = stdext::shared_object_ptr<InputMessage>;
using OutputMessagePtr = stdext::shared_object_ptr<OutputMessage>;
using ConnectionPtr = stdext::shared_object_ptr<Connection>;
using ProtocolPtr = stdext::shared_object_ptr<Protocol>;
using ProtocolHttpPtr = stdext::shared_object_ptr<ProtocolHttp>;
using ServerPtr = stdext::shared_object_ptr<Server>;

// Capacity of a message buffer. Positions inside it are 32-bit, so a field that ends exactly at
// the end of the buffer leaves a position of 65536 and nothing wraps back to the header.
constexpr uint32_t kNetworkMessageMaxSize = 65536;
// Room in front of a body for the framing: frame size (2), checksum (4), XTEA inner length (2).
// A body always begins at this offset.
constexpr uint32_t MAX_HEADER_SIZE = 8;

// The main thread's network service: every connection, resolver, timer and acceptor of the
// main thread runs on it, and the main loop polls it (Connection::poll).
extern boost::asio::io_context g_ioService;
