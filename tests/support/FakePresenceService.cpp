#include "FakePresenceService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace embr::test {

namespace {

    using json = nlohmann::json;

    constexpr uint32_t kHandshake = 0;
    constexpr uint32_t kFrame = 1;
    constexpr uint32_t kClose = 2;
    // Far above anything the client sends; only a broken client reaches it.
    constexpr uint32_t kMaxPayload = 16 * 1024 * 1024;

    uint32_t u32At(const std::string& bytes, size_t at)
    {
        const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
        return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    }

    void writeAll(int fd, const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return;
            done += static_cast<size_t>(sent);
        }
    }

} // namespace

struct FakePresenceService::Impl {
    struct Connection {
        int fd = -1;
        std::string input;
        std::vector<Frame> frames;
        bool clientClosed = false;
    };

    std::string path;
    mutable std::mutex mutex;
    std::condition_variable commandsDone;
    std::deque<std::function<void()>> commands;
    bool quit = false;
    int wake[2] = { -1, -1 };
    int listener = -1;
    std::vector<Connection> connections;
    HandshakeAnswer handshakeAnswer = HandshakeAnswer::Ready;
    ActivityAnswer activityAnswer = ActivityAnswer::Ok;
    bool reading = true;
    int readies = 0;
    std::thread thread;

    // Runs on the service's thread and returns once it has run.
    void call(std::function<void()> command)
    {
        std::unique_lock<std::mutex> lock(mutex);
        bool done = false;
        commands.push_back([&] {
            command();
            done = true;
        });
        const char byte = 1;
        (void)!::write(wake[1], &byte, 1);
        commandsDone.wait(lock, [&] { return done; });
    }

    // None while that connection has not been accepted yet, which the snapshots answer as
    // empty: a test waits for it.
    Connection* at(int index)
    {
        if (index < 0)
            index = static_cast<int>(connections.size()) - 1;
        if (index < 0 || index >= static_cast<int>(connections.size()))
            return nullptr;
        return &connections[index];
    }
    const Connection* at(int index) const { return const_cast<Impl*>(this)->at(index); }
    // For what the test asks to be done on a connection, which must exist.
    Connection* required(int index)
    {
        Connection* found = at(index);
        if (!found)
            ADD_FAILURE() << "the fake presence service has no connection " << index;
        return found;
    }

    void startListening()
    {
        ::unlink(path.c_str());
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof(address.sun_path)) {
            ADD_FAILURE() << "socket path too long: " << path;
            return;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
            || ::listen(listener, 16) != 0)
            ADD_FAILURE() << "cannot listen on " << path << ": " << std::strerror(errno);
    }

    void stopListening()
    {
        for (auto& connection : connections)
            closeByService(connection);
        if (listener >= 0)
            ::close(listener);
        listener = -1;
        ::unlink(path.c_str());
    }

    static void closeByService(Connection& connection)
    {
        if (connection.fd >= 0)
            ::close(connection.fd);
        connection.fd = -1;
    }

    void answer(Connection& connection, const Frame& frame)
    {
        if (frame.opcode == kHandshake) {
            switch (handshakeAnswer) {
            case HandshakeAnswer::Ready:
                writeAll(connection.fd,
                    encodeFrame(kFrame,
                        R"({"cmd":"DISPATCH","data":{"v":1,"config":{"api_endpoint":"//api.invalid"},)"
                        R"("user":{"id":"1","username":"tester"}},"evt":"READY","nonce":null})"));
                ++readies;
                break;
            case HandshakeAnswer::CloseWithError:
                writeAll(connection.fd, encodeFrame(kClose, R"({"code":4000,"message":"Invalid Client ID"})"));
                closeByService(connection);
                break;
            case HandshakeAnswer::Error:
                writeAll(connection.fd,
                    encodeFrame(
                        kFrame, R"({"cmd":"DISPATCH","data":{"code":4000,"message":"Invalid Client ID"},"evt":"ERROR","nonce":null})"));
                break;
            case HandshakeAnswer::Silent:
                break;
            }
            return;
        }
        if (frame.opcode != kFrame || activityAnswer == ActivityAnswer::Silent)
            return;
        const json command = json::parse(frame.payload, nullptr, false);
        if (!command.is_object() || command.value("cmd", "") != "SET_ACTIVITY")
            return;
        json reply = { { "cmd", "SET_ACTIVITY" }, { "nonce", command.value("nonce", json()) } };
        if (activityAnswer == ActivityAnswer::Ok) {
            reply["evt"] = nullptr;
            reply["data"] = command["args"].value("activity", json::object());
        } else {
            reply["evt"] = "ERROR";
            reply["data"] = { { "code", 4002 }, { "message", "child \"activity\" fails" } };
        }
        writeAll(connection.fd, encodeFrame(kFrame, reply.dump()));
    }

    void readFrom(Connection& connection)
    {
        char chunk[65536];
        const ssize_t got = ::recv(connection.fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (got <= 0) {
            connection.clientClosed = true;
            closeByService(connection);
            return;
        }
        connection.input.append(chunk, static_cast<size_t>(got));
        while (connection.fd >= 0 && connection.input.size() >= 8) {
            const uint32_t length = u32At(connection.input, 4);
            if (length > kMaxPayload) {
                ADD_FAILURE() << "the client announced a frame of " << length << " bytes";
                closeByService(connection);
                return;
            }
            if (connection.input.size() < 8 + size_t(length))
                return;
            Frame frame { u32At(connection.input, 0), connection.input.substr(8, length) };
            connection.input.erase(0, 8 + size_t(length));
            connection.frames.push_back(frame);
            answer(connection, frame);
        }
    }

    void run()
    {
        for (;;) {
            std::vector<pollfd> watched { { wake[0], POLLIN, 0 } };
            std::vector<int> owners { -2 };
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (quit)
                    return;
                if (listener >= 0) {
                    watched.push_back({ listener, POLLIN, 0 });
                    owners.push_back(-1);
                }
                for (size_t i = 0; reading && i < connections.size(); ++i) {
                    if (connections[i].fd >= 0) {
                        watched.push_back({ connections[i].fd, POLLIN, 0 });
                        owners.push_back(static_cast<int>(i));
                    }
                }
            }
            if (::poll(watched.data(), watched.size(), -1) < 0)
                continue;
            std::lock_guard<std::mutex> lock(mutex);
            if (watched[0].revents) {
                char bytes[64];
                (void)!::read(wake[0], bytes, sizeof(bytes));
                while (!commands.empty()) {
                    commands.front()();
                    commands.pop_front();
                }
                commandsDone.notify_all();
                // The commands may have closed or reopened what was watched.
                continue;
            }
            for (size_t i = 1; i < watched.size(); ++i) {
                if (!watched[i].revents)
                    continue;
                if (owners[i] == -1) {
                    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                    if (fd >= 0)
                        connections.push_back(Connection { fd, {}, {}, false });
                } else {
                    readFrom(connections[owners[i]]);
                }
            }
        }
    }
};

std::string FakePresenceService::encodeFrame(uint32_t opcode, const std::string& payload)
{
    std::string bytes;
    const uint32_t length = static_cast<uint32_t>(payload.size());
    for (const uint32_t value : { opcode, length })
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>(value >> shift & 0xFF));
    return bytes + payload;
}

FakePresenceService::FakePresenceService(std::string socketPath)
    : m_path(std::move(socketPath))
    , m_impl(std::make_unique<Impl>())
{
    m_impl->path = m_path;
    if (::pipe2(m_impl->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        ADD_FAILURE() << "cannot make the fake presence service's pipe";
    m_impl->startListening();
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->run(); });
}

FakePresenceService::~FakePresenceService()
{
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->quit = true;
    }
    const char byte = 1;
    (void)!::write(m_impl->wake[1], &byte, 1);
    m_impl->thread.join();
    m_impl->stopListening();
    ::close(m_impl->wake[0]);
    ::close(m_impl->wake[1]);
}

void FakePresenceService::stop()
{
    m_impl->call([this] { m_impl->stopListening(); });
}

void FakePresenceService::listen()
{
    m_impl->call([this] { m_impl->startListening(); });
}

void FakePresenceService::setHandshakeAnswer(HandshakeAnswer answer)
{
    m_impl->call([this, answer] { m_impl->handshakeAnswer = answer; });
}

void FakePresenceService::setActivityAnswer(ActivityAnswer answer)
{
    m_impl->call([this, answer] { m_impl->activityAnswer = answer; });
}

void FakePresenceService::setReading(bool reading)
{
    m_impl->call([this, reading] { m_impl->reading = reading; });
}

int FakePresenceService::connectionCount() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return static_cast<int>(m_impl->connections.size());
}

std::vector<FakePresenceService::Frame> FakePresenceService::frames(int connection) const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    const Impl::Connection* found = m_impl->at(connection);
    return found ? found->frames : std::vector<Frame> {};
}

std::vector<std::string> FakePresenceService::activities(int connection) const
{
    std::vector<std::string> shown;
    for (const Frame& frame : frames(connection)) {
        const json command = json::parse(frame.payload, nullptr, false);
        if (frame.opcode != kFrame || !command.is_object() || command.value("cmd", "") != "SET_ACTIVITY")
            continue;
        const json activity = command["args"].value("activity", json::object());
        shown.push_back(activity.value("details", "") + " | " + activity.value("state", ""));
    }
    return shown;
}

int FakePresenceService::readyCount() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->readies;
}

bool FakePresenceService::clientClosed(int connection) const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    const Impl::Connection* found = m_impl->at(connection);
    return found && found->clientClosed;
}

void FakePresenceService::sendFrame(uint32_t opcode, const std::string& payload, int connection)
{
    sendRaw(encodeFrame(opcode, payload), connection);
}

void FakePresenceService::sendRaw(const std::string& bytes, int connection)
{
    m_impl->call([this, &bytes, connection] {
        Impl::Connection* found = m_impl->required(connection);
        if (found && found->fd >= 0)
            writeAll(found->fd, bytes);
    });
}

void FakePresenceService::closeConnection(int connection)
{
    m_impl->call([this, connection] {
        if (Impl::Connection* found = m_impl->required(connection))
            Impl::closeByService(*found);
    });
}

} // namespace embr::test
