#pragma once

#include "client/session/DiscordCore.h"
#include "client/session/DiscordIpcFrameReader.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The presence service of the desktop's chat program over its local socket
// "discord-ipc-N" (N 0 to 9, the first that accepts) in the runtime folder. Everything happens
// on the caller's thread without blocking: the socket is non-blocking, the handshake's answer
// and the service's other frames are read inside runCallbacks, and a lost service is looked for
// again there, at most every kRetryMillis of g_clock.
//
// A handshake the service refuses (a close, or an error in place of READY) turns the core off
// for good: the identifier it was refused would be refused again. Any other end of the
// connection (the service gone or hung, a frame that breaks the protocol) is followed by a new
// attempt.
class DiscordIpcCore : public DiscordCore {
public:
    enum class State {
        // The handshake is sent; READY has not come yet.
        Handshaking,
        Ready,
        // No connection; the next attempt is due kRetryMillis after the last one.
        Waiting,
        Refused,
    };

    static constexpr int kSocketCount = 10;
    static constexpr int64_t kRetryMillis = 5000;
    // A service that has not said READY this long after the handshake is hung: it is left, and
    // looked for again like one that has gone.
    static constexpr int64_t kHandshakeMillis = 10'000;
    // Output the service has not taken yet; beyond it the service is not reading and the
    // connection is dropped rather than grown.
    static constexpr size_t kMaxPendingOutput = 64 * 1024;
    // Activities sent whose answer has not come; beyond it the oldest counts as unanswered.
    static constexpr size_t kMaxAwaitedAnswers = 32;
    // What one runCallbacks reads at most, so that a chatty service cannot hold the main loop.
    static constexpr size_t kMaxReadPerRun = 4 * (DiscordIpcFrameReader::kHeaderBytes + DiscordIpcFrameReader::kMaxPayloadBytes);

    // A DiscordCore::Factory. No core, with ServiceUnavailable, when the build names no
    // application (identifier 0) or no socket accepts; InternalError for another version.
    static Result create(int version, const CreateParams& params, std::unique_ptr<DiscordCore>& core);

    // The folder of the sockets: the first of XDG_RUNTIME_DIR, TMPDIR, TMP and TEMP that lookup
    // finds set and not empty, else "/tmp"; without trailing slashes.
    static std::string socketFolder(const std::function<const char*(const char*)>& lookup);
    // The socket paths in the order they are tried; those too long for a socket address are
    // left out.
    static std::vector<std::string> socketPaths(const std::string& folder);

    ~DiscordIpcCore() override;
    DiscordIpcCore(const DiscordIpcCore&) = delete;
    DiscordIpcCore& operator=(const DiscordIpcCore&) = delete;

    // Ok while the service has said READY, ServiceUnavailable otherwise.
    Result runCallbacks() override;
    ActivityManager* getActivityManager() override { return &m_manager; }

    State state() const { return m_state; }

private:
    class Manager : public ActivityManager {
    public:
        explicit Manager(DiscordIpcCore& core)
            : m_core(core)
        {
        }
        void updateActivity(const Activity& activity, std::function<void(Result)> done) override;

    private:
        DiscordIpcCore& m_core;
    };
    friend class Manager;

    using Done = std::function<void(Result)>;

    DiscordIpcCore(int64_t applicationId, int socket);

    void updateActivity(const Activity& activity, Done done);
    void beginHandshake(int socket);
    void retryIfDue();
    void leaveIfHung();
    void readFrames();
    // False when the frame ended the connection.
    bool handleFrame(const DiscordIpcFrameReader::Frame& frame);
    void sendActivity(const Activity& activity, Done done);
    void send(uint32_t opcode, const std::string& payload);
    void flushOutput();
    // Closes the connection; the state becomes next. Every awaited answer fails.
    void disconnect(State next);
    void complete(Done done, Result result);

    const int64_t m_applicationId;
    int m_socket = -1;
    State m_state = State::Waiting;
    int64_t m_lastAttempt = 0;
    DiscordIpcFrameReader m_reader;
    std::string m_output;
    // The activity last asked for, shown again on every new connection.
    std::optional<Activity> m_latest;
    // The completion of m_latest while it waits for READY.
    Done m_unsentDone;
    std::deque<std::pair<std::string, Done>> m_awaited;
    uint64_t m_nonces = 0;
    // Completions due, run at the end of the next runCallbacks.
    std::vector<std::pair<Done, Result>> m_completions;
    Manager m_manager;
};
