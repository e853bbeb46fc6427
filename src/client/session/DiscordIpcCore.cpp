/*
 * Speaks the presence service's framed JSON protocol over a local socket, driven by runCallbacks.
 * One run reconnects if due, flushes output, reads frames, gives up a hung handshake and last
 * calls the completions that have gathered. An activity is sent at once when the state is Ready;
 * otherwise it is kept and goes out when READY arrives. Sent activities wait in m_awaited under a
 * nonce until their answer, a lost connection or overflow completes them. Sending can itself
 * disconnect, so code that sends must look at m_socket or m_state afterwards.
 */
#include "client/session/DiscordIpcCore.h"

#include "framework/core/Clock.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using json = nlohmann::json;

// The opcodes of the socket's frames.
constexpr uint32_t kHandshake = 0;
constexpr uint32_t kFrame = 1;
constexpr uint32_t kClose = 2;
constexpr uint32_t kPing = 3;
constexpr uint32_t kPong = 4;

constexpr int kProtocolVersion = 1;

// A socket connected to path, non-blocking, or -1. A local stream socket connects at once or
// not at all (a full backlog answers EAGAIN), so the connect itself never waits.
int connectTo(const std::string& path)
{
    // The path must be shorter than sun_path, as the copy includes its terminating zero;
    // socketPaths leaves longer ones out.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return socket;
    ::close(socket);
    return -1;
}

int connectToService()
{
    // The environment is read and the paths are built anew on each attempt, so a service that
    // comes back under another number is found.
    for (const std::string& path :
        DiscordIpcCore::socketPaths(DiscordIpcCore::socketFolder([](const char* name) { return std::getenv(name); }))) {
        const int socket = connectTo(path);
        if (socket >= 0)
            return socket;
    }
    return -1;
}

std::string text(const char (&buffer)[DiscordCore::Activity::kTextSize])
{
    // The bound keeps the read inside the buffer even if it holds no zero.
    return std::string(buffer, strnlen(buffer, DiscordCore::Activity::kTextSize));
}

// Texts are cut at a byte count and may end inside a character, and names may not be UTF-8 at
// all: bytes that are not UTF-8 become U+FFFD rather than making the frame unwritable.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string textOr(const json& object, const char* key)
{
    // A key that is absent, null or not a string reads as empty, so callers need no separate
    // check.
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

DiscordCore::Result DiscordIpcCore::create(int version, const CreateParams& params, std::unique_ptr<DiscordCore>& core)
{
    // Cleared first, so that each failure below leaves the caller with no core.
    core.reset();
    if (version != kVersion)
        return Result::InternalError;
    if (params.applicationId == 0)
        return Result::ServiceUnavailable;
    const int socket = connectToService();
    if (socket < 0)
        return Result::ServiceUnavailable;
    // The core takes over the socket and closes it. The constructor only begins the handshake, so
    // Ok here does not mean that READY has come.
    core.reset(new DiscordIpcCore(params.applicationId, socket));
    return Result::Ok;
}

std::string DiscordIpcCore::socketFolder(const std::function<const char*(const char*)>& lookup)
{
    for (const char* name : { "XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP" }) {
        const char* value = lookup(name);
        if (!value || !*value)
            continue;
        std::string folder = value;
        // "/run/user/1000//" becomes "/run/user/1000"; the size check keeps a lone "/" from
        // becoming empty.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    return "/tmp";
}

std::vector<std::string> DiscordIpcCore::socketPaths(const std::string& folder)
{
    std::vector<std::string> paths;
    for (int n = 0; n < kSocketCount; ++n) {
        // The root folder is replaced by nothing, giving "/discord-ipc-0" rather than
        // "//discord-ipc-0".
        std::string path = (folder == "/" ? std::string() : folder) + "/discord-ipc-" + std::to_string(n);
        // A path cut to fit the address would name another socket.
        if (path.size() < sizeof(sockaddr_un::sun_path))
            paths.push_back(std::move(path));
    }
    return paths;
}

DiscordIpcCore::DiscordIpcCore(int64_t applicationId, int socket)
    : m_applicationId(applicationId)
    , m_manager(*this)
{
    beginHandshake(socket);
}

DiscordIpcCore::~DiscordIpcCore()
{
    // Completions still queued or awaited are destroyed without being called.
    if (m_socket >= 0)
        ::close(m_socket);
}

void DiscordIpcCore::beginHandshake(int socket)
{
    m_socket = socket;
    // State and time are set before the handshake is sent: a failing send disconnects and leaves
    // Waiting, which must not be overwritten.
    m_state = State::Handshaking;
    m_lastAttempt = g_clock.millis();
    // Half a frame or unsent bytes of an earlier connection must not run into the new one.
    m_reader.reset();
    m_output.clear();
    // The identifier goes as a decimal text, as the service expects it.
    send(kHandshake, dump({ { "v", kProtocolVersion }, { "client_id", std::to_string(m_applicationId) } }));
}

DiscordCore::Result DiscordIpcCore::runCallbacks()
{
    retryIfDue();
    if (m_socket >= 0)
        flushOutput();
    if (m_socket >= 0)
        readFrames();
    // Checked after reading, so a READY that has already arrived is taken before the service is
    // judged hung.
    leaveIfHung();
    // A completion may ask for another activity; its own completion waits for the next run.
    auto completions = std::move(m_completions);
    // A moved-from vector has no promised content, so it is emptied explicitly before the
    // completions can add to it.
    m_completions.clear();
    for (auto& [done, result] : completions)
        done(result);
    return m_state == State::Ready ? Result::Ok : Result::ServiceUnavailable;
}

void DiscordIpcCore::retryIfDue()
{
    if (m_state != State::Waiting)
        return;
    const int64_t now = g_clock.millis();
    // A clock that went back starts the wait again from its new time.
    if (now < m_lastAttempt)
        m_lastAttempt = now;
    // With the last attempt at 10000, nothing is tried at 14999 and a new attempt is made at
    // 15000.
    if (now - m_lastAttempt < kRetryMillis)
        return;
    // Noted before connecting, so a failed attempt also waits the full interval.
    m_lastAttempt = now;
    const int socket = connectToService();
    if (socket >= 0)
        beginHandshake(socket);
}

void DiscordIpcCore::leaveIfHung()
{
    if (m_state != State::Handshaking)
        return;
    const int64_t now = g_clock.millis();
    // As with the retry, a clock that went back restarts the wait. A handshake begun at 1000 is
    // given up from 11000 on.
    if (now < m_lastAttempt)
        m_lastAttempt = now;
    if (now - m_lastAttempt >= kHandshakeMillis)
        disconnect(State::Waiting);
}

void DiscordIpcCore::readFrames()
{
    char chunk[4096];
    size_t total = 0;
    // The limit is checked between reads, so the last chunk may go a little past it. What is left
    // stays in the socket for the next run.
    while (m_socket >= 0 && total < kMaxReadPerRun) {
        const ssize_t got = ::recv(m_socket, chunk, sizeof(chunk), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            // The service went away, or the connection broke.
            disconnect(State::Waiting);
            return;
        }
        total += static_cast<size_t>(got);
        m_reader.feed(chunk, static_cast<size_t>(got));
        // One chunk may complete several frames or none. When handleFrame returns false the socket
        // is closed and the reader reset, so reading must stop.
        while (auto frame = m_reader.next()) {
            if (!handleFrame(*frame))
                return;
        }
        if (m_reader.broken()) {
            disconnect(State::Waiting);
            return;
        }
    }
}

bool DiscordIpcCore::handleFrame(const DiscordIpcFrameReader::Frame& frame)
{
    // With exceptions off, bad JSON gives a discarded value. This comes before the opcode is
    // looked at, so a ping with an unreadable payload also ends the connection.
    const json message = json::parse(frame.payload, nullptr, false);
    if (message.is_discarded()) {
        disconnect(State::Waiting);
        return false;
    }
    switch (frame.opcode) {
    case kPing:
        send(kPong, frame.payload);
        // The pong may have failed and closed the connection.
        return m_socket >= 0;
    case kPong:
        return true;
    case kClose:
        // During the handshake a close means refusal and is final; later it only leads to a new
        // attempt.
        disconnect(m_state == State::Handshaking ? State::Refused : State::Waiting);
        return false;
    case kFrame:
        break;
    default:
        // A handshake from the service, or an opcode the protocol does not have.
        disconnect(State::Waiting);
        return false;
    }
    if (!message.is_object()) {
        disconnect(State::Waiting);
        return false;
    }
    const std::string event = textOr(message, "evt");
    if (m_state == State::Handshaking) {
        if (event == "ERROR") {
            disconnect(State::Refused);
            return false;
        }
        // Other events before READY are skipped, and the handshake goes on waiting.
        if (event != "READY")
            return true;
        m_state = State::Ready;
        // Shows the last activity again after a reconnect. Its completion is empty if it was
        // handed over on an earlier connection, and complete ignores an empty one.
        if (m_latest)
            sendActivity(*m_latest, std::exchange(m_unsentDone, nullptr));
        return m_socket >= 0;
    }
    // The answer to an activity carries its nonce; events from the service carry none.
    const std::string nonce = textOr(message, "nonce");
    // Answers are matched by nonce, not by order. One that matches nothing, such as a late answer
    // to an activity already given up, is ignored.
    for (auto it = m_awaited.begin(); !nonce.empty() && it != m_awaited.end(); ++it) {
        if (it->first != nonce)
            continue;
        complete(std::move(it->second), event == "ERROR" ? Result::InternalError : Result::Ok);
        // Erasing invalidates the iterator, so the loop must end here.
        m_awaited.erase(it);
        break;
    }
    return true;
}

void DiscordIpcCore::Manager::updateActivity(const Activity& activity, std::function<void(Result)> done)
{
    m_core.updateActivity(activity, std::move(done));
}

void DiscordIpcCore::updateActivity(const Activity& activity, Done done)
{
    if (m_state == State::Refused) {
        // Even this failure is queued rather than called here, so done never runs inside the
        // caller's own updateActivity.
        complete(std::move(done), Result::ServiceUnavailable);
        return;
    }
    // Kept even when it is sent at once, since a later connection needs it again.
    m_latest = activity;
    // One that waited for READY and was never sent is replaced.
    complete(std::exchange(m_unsentDone, nullptr), Result::ServiceUnavailable);
    if (m_state == State::Ready)
        sendActivity(activity, std::move(done));
    else
        m_unsentDone = std::move(done);
}

void DiscordIpcCore::sendActivity(const Activity& activity, Done done)
{
    json shown = json::object();
    const std::string details = text(activity.details);
    const std::string state = text(activity.state);
    const std::string largeImage = text(activity.largeImage);
    // The service refuses empty texts; an absent one is simply not shown.
    if (!details.empty())
        shown["details"] = details;
    if (!state.empty())
        shown["state"] = state;
    if (!largeImage.empty())
        shown["assets"] = { { "large_image", largeImage } };

    // Process 4321 sends "4321-1", then "4321-2"; the count runs on across reconnects, so a nonce
    // is not reused by this core.
    const std::string nonce = std::to_string(::getpid()) + "-" + std::to_string(++m_nonces);
    const json command = { { "cmd", "SET_ACTIVITY" }, { "args", { { "pid", ::getpid() }, { "activity", shown } } }, { "nonce", nonce } };
    // With 32 answers outstanding, the oldest fails to make room for the new one.
    if (m_awaited.size() >= kMaxAwaitedAnswers) {
        complete(std::move(m_awaited.front().second), Result::InternalError);
        m_awaited.pop_front();
    }
    // Entered before sending: if the send disconnects, this completion fails with the others
    // instead of being lost.
    m_awaited.emplace_back(nonce, std::move(done));
    send(kFrame, dump(command));
}

void DiscordIpcCore::send(uint32_t opcode, const std::string& payload)
{
    if (m_socket < 0)
        return;
    // Appending behind bytes not yet taken keeps the frames whole and in order.
    m_output += DiscordIpcFrameReader::encode(opcode, payload);
    flushOutput();
}

void DiscordIpcCore::flushOutput()
{
    while (!m_output.empty()) {
        // No SIGPIPE from a service that has gone: the error is seen here.
        const ssize_t sent = ::send(m_socket, m_output.data(), m_output.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (sent <= 0) {
            disconnect(State::Waiting);
            return;
        }
        // The socket may take only part of the output. The rest stays at the front and is tried
        // again at the next send or run.
        m_output.erase(0, static_cast<size_t>(sent));
    }
    // Measured after the flush, so only bytes that the socket would not take count.
    if (m_output.size() > kMaxPendingOutput)
        disconnect(State::Waiting);
}

void DiscordIpcCore::disconnect(State next)
{
    if (m_socket >= 0)
        ::close(m_socket);
    // Marks the socket as closed, so that neither the destructor nor a second disconnect closes
    // the descriptor again.
    m_socket = -1;
    m_state = next;
    // The retry wait counts from the loss: a connection lost at 20000 is tried again from 25000.
    m_lastAttempt = g_clock.millis();
    m_reader.reset();
    m_output.clear();
    m_output.shrink_to_fit();
    for (auto& [nonce, done] : m_awaited)
        complete(std::move(done), Result::ServiceUnavailable);
    m_awaited.clear();
    // After a refusal nothing will be sent any more, so the waiting activity fails and is
    // forgotten. In the Waiting state both it and its completion are kept for the next READY.
    if (next == State::Refused) {
        complete(std::exchange(m_unsentDone, nullptr), Result::ServiceUnavailable);
        m_latest.reset();
    }
}

void DiscordIpcCore::complete(Done done, Result result)
{
    // An empty function is dropped here, because calling one would throw.
    if (done)
        m_completions.emplace_back(std::move(done), result);
}
