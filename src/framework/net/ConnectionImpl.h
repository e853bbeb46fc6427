#pragma once

// The asio side of Connection: included only by the network area's .cpp files and by tests.

#include "framework/net/Connection.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>

#include <functional>
#include <memory>
#include <vector>

struct Connection::Impl {
    Impl();

    boost::asio::steady_timer readTimer;
    boost::asio::steady_timer writeTimer;
    boost::asio::steady_timer delayedWriteTimer;
    // Bumped on every arm and cancel: a time-out whose completion was already queued when its
    // operation finished is recognised as stale and ignored.
    uint64_t readTimerGeneration = 0;
    uint64_t writeTimerGeneration = 0;
    boost::asio::ip::tcp::resolver resolver;
    boost::asio::ip::tcp::endpoint resolvedEndpoint;
    boost::asio::ip::tcp::socket socket;
    // Collects the writes of one loop pass.
    std::shared_ptr<boost::asio::streambuf> outputStream;
    // The buffer being written. One write at a time: asio's composed writes must not overlap
    // on one socket, so writes made meanwhile wait in outputStream for this one to finish.
    std::shared_ptr<boost::asio::streambuf> writingStream;
    boost::asio::streambuf inputStream { kMaxInputSize };
    // The bytes handed to the receive callback: a copy, so the callback may start the next read
    // (which reorganises inputStream) while it still looks at them.
    std::vector<uint8_t> received;
    boost::system::error_code error;

    // Socket options as the operating system answers them; tests replace it to make the call
    // fail.
    using NoDelaySetter = std::function<void(boost::asio::ip::tcp::socket&, boost::system::error_code&)>;
    static NoDelaySetter setNoDelay;
};
