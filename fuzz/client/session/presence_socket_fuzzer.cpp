// The presence service's socket belongs to whoever listens on it first in the runtime folder, so
// its bytes are outside input. Whatever they are, the core reads them within its bounds, answers
// what it answers, and when the service's end closes the core is without the connection
// (waiting for the next attempt, or refused for good): no crash, no hang, no exception.
//
// Input: the bytes the service sends once the client's handshake is in; an activity is asked for
// before they come.
#include "client/session/DiscordIpcCore.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// One listening socket for the whole run, in a folder of its own named by XDG_RUNTIME_DIR; the
// socket and the folder go at exit.
class Listener {
public:
    Listener()
    {
        char folder[] = "/tmp/embr-presence-fuzz-XXXXXX";
        check(::mkdtemp(folder) != nullptr);
        m_folder = folder;
        ::setenv("XDG_RUNTIME_DIR", folder, 1);
        m_path = m_folder + "/discord-ipc-0";
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        m_path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        check(m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0);
        check(::listen(m_fd, 4) == 0);
    }
    ~Listener()
    {
        ::close(m_fd);
        ::unlink(m_path.c_str());
        ::rmdir(m_folder.c_str());
    }
    int fd() const { return m_fd; }

private:
    std::string m_folder;
    std::string m_path;
    int m_fd = -1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Listener listener;
    const int listening = listener.fd();
    DiscordCore::CreateParams params;
    params.applicationId = 1;
    std::unique_ptr<DiscordCore> core;
    check(DiscordIpcCore::create(DiscordCore::kVersion, params, core) == DiscordCore::Result::Ok && core);
    const int service = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    check(service >= 0);
    auto& ipc = static_cast<DiscordIpcCore&>(*core);

    DiscordCore::Activity activity;
    std::string("Not logged in").copy(activity.details, sizeof(activity.details) - 1);
    core->getActivityManager()->updateActivity(activity, [](DiscordCore::Result) {});

    size_t written = 0;
    bool closed = false;
    // Each round either writes or, after the end, lets the core read at least its share; far
    // more rounds than the input needs mean the core stopped reading.
    const size_t rounds = 64 + 4 * (size / 4096);
    for (size_t round = 0;; ++round) {
        check(round < rounds);
        if (written < size) {
            const ssize_t sent = ::send(service, data + written, size - written, MSG_NOSIGNAL);
            if (sent > 0)
                written += static_cast<size_t>(sent);
            else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                written = size;
        } else if (!closed) {
            ::shutdown(service, SHUT_WR);
            closed = true;
        }
        // What the core writes back (pongs, the activity) is taken, so that it never waits on us.
        char answer[65536];
        while (::recv(service, answer, sizeof(answer), 0) > 0) { }
        core->runCallbacks();
        const auto state = ipc.state();
        if (closed && (state == DiscordIpcCore::State::Waiting || state == DiscordIpcCore::State::Refused))
            break;
    }
    ::close(service);
    return 0;
}
