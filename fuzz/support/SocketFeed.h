#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The peer of a component that reads a stream socket: a local socket pair, one end for the
// component, the other writing the fuzz input into it. The bytes go out while the component's
// event loop runs, so an input larger than the socket's buffer still arrives whole; after the
// last byte the peer closes its end and the reader meets the end of the stream. No port, no
// handshake: a few system calls per input.
class SocketFeed {
public:
    explicit SocketFeed(std::string bytes);
    ~SocketFeed();
    SocketFeed(const SocketFeed&) = delete;
    SocketFeed& operator=(const SocketFeed&) = delete;

    // The reading end, non-blocking; whoever takes it closes it.
    int takeReaderEnd();

    // Calls poll (it runs the ready completions of the reader's loop and answers how many ran)
    // until done() holds. A reader that stops moving while done() does not hold is a finding:
    // the program aborts, naming what.
    void run(const std::function<size_t()>& poll, const std::function<bool()>& done, const char* what);

private:
    bool writeSome();

    std::string m_bytes;
    size_t m_written = 0;
    int m_reader = -1;
    int m_writer = -1;
};
