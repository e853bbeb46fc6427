#include "support/SocketFeed.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Rounds of the reader's loop in a row in which nothing ran and nothing was written. The peer's
// bytes are all in the socket by then, so a healthy reader always has a completion ready.
constexpr int kStallRounds = 100000;

} // namespace

SocketFeed::SocketFeed(std::string bytes)
    : m_bytes(std::move(bytes))
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        std::perror("socketpair");
        std::abort();
    }
    m_reader = ends[0];
    m_writer = ends[1];
}

SocketFeed::~SocketFeed()
{
    if (m_reader >= 0)
        ::close(m_reader);
    if (m_writer >= 0)
        ::close(m_writer);
}

int SocketFeed::takeReaderEnd()
{
    const int fd = m_reader;
    m_reader = -1;
    return fd;
}

bool SocketFeed::writeSome()
{
    if (m_writer < 0)
        return false;
    if (m_written < m_bytes.size()) {
        const ssize_t n = ::send(m_writer, m_bytes.data() + m_written, m_bytes.size() - m_written, MSG_NOSIGNAL);
        if (n > 0) {
            m_written += static_cast<size_t>(n);
            return true;
        }
        // A reader that closed its end early reads nothing more.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            m_written = m_bytes.size();
        else
            return false;
    }
    ::shutdown(m_writer, SHUT_WR);
    ::close(m_writer);
    m_writer = -1;
    return true;
}

void SocketFeed::run(const std::function<size_t()>& poll, const std::function<bool()>& done, const char* what)
{
    int idle = 0;
    while (!done()) {
        const bool wrote = writeSome();
        const size_t ran = poll();
        idle = wrote || ran > 0 ? 0 : idle + 1;
        if (idle > kStallRounds) {
            std::fprintf(
                stderr, "%s stopped reading before the end of its stream (%zu of %zu bytes sent)\n", what, m_written, m_bytes.size());
            std::abort();
        }
    }
}
