// The presence over the service's local socket, against a fake service on a socket in a
// temporary folder named by XDG_RUNTIME_DIR: the handshake and READY, the activities the
// throttle lets through, pings, refused handshakes, a service that goes away and comes back on a
// settable clock, hostile frames, and where the socket is looked for.
#include "client/session/DiscordIpcCore.h"

#include "client/objects/LocalPlayer.h"
#include "client/session/Discord.h"
#include "client/session/DiscordIpcFrameReader.h"
#include "client/session/Game.h"

#include "support/DispatcherScope.h"
#include "support/FakePresenceService.h"
#include "support/Loopback.h"
#include "support/LuaVfsFixture.h"
#include "support/ManualClock.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace embr::test {
namespace {

    using json = nlohmann::json;
    using Result = DiscordCore::Result;
    using State = DiscordIpcCore::State;
    using Answer = FakePresenceService::HandshakeAnswer;

    constexpr int64_t kApplicationId = 1098765432101234567;
    constexpr uint32_t kFrame = 1;
    constexpr uint32_t kClose = 2;
    constexpr uint32_t kPing = 3;
    constexpr uint32_t kPong = 4;

    // A runtime folder of the test's own with a fake service at its first socket; the user's
    // own runtime folder is never looked at.
    struct Runtime {
        TempDir dir;
        ScopedEnv runtime { "XDG_RUNTIME_DIR", dir.path().c_str() };
        FakePresenceService service { dir.file("discord-ipc-0") };
    };

    DiscordCore::CreateParams params(int64_t applicationId = kApplicationId)
    {
        DiscordCore::CreateParams made;
        made.applicationId = applicationId;
        made.flags = DiscordCore::kNoRequireService;
        return made;
    }

    // The socket backend under an application identifier of the test's, which the build's
    // default (0, none) would not give.
    DiscordCore::Factory factory()
    {
        return [](int version, const DiscordCore::CreateParams& given, std::unique_ptr<DiscordCore>& core) {
            DiscordCore::CreateParams named = given;
            named.applicationId = kApplicationId;
            return DiscordIpcCore::create(version, named, core);
        };
    }

    DiscordCore::Activity activity(const std::string& details, const std::string& state)
    {
        DiscordCore::Activity made;
        details.copy(made.details, sizeof(made.details) - 1);
        state.copy(made.state, sizeof(made.state) - 1);
        std::string("discord").copy(made.largeImage, sizeof(made.largeImage) - 1);
        return made;
    }

    // A socket file nobody listens on any more: connecting to it is refused.
    void leaveStaleSocket(const std::string& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }

    class DiscordIpcCoreTest : public LuaVfsFixture {
    protected:
        void TearDown() override
        {
            g_game.setOnline(false);
            LuaVfsFixture::TearDown();
        }

        std::unique_ptr<DiscordCore> connect()
        {
            std::unique_ptr<DiscordCore> core;
            EXPECT_EQ(DiscordIpcCore::create(DiscordCore::kVersion, params(), core), Result::Ok);
            EXPECT_TRUE(core);
            return core;
        }

        static DiscordIpcCore& ipc(const std::unique_ptr<DiscordCore>& core) { return static_cast<DiscordIpcCore&>(*core); }

        // Runs the core's callbacks until the condition holds.
        static bool runUntil(DiscordCore& core, const std::function<bool()>& done)
        {
            return waitUntil(done, [&] { core.runCallbacks(); });
        }

        std::unique_ptr<DiscordCore> connectReady()
        {
            auto core = connect();
            if (core) {
                EXPECT_TRUE(runUntil(*core, [&] { return ipc(core).state() == State::Ready; }));
            }
            return core;
        }

        // Asks for an activity; the result lands in the returned slot once the core runs it.
        std::shared_ptr<std::optional<Result>> show(DiscordCore& core, const std::string& details, const std::string& state)
        {
            auto result = std::make_shared<std::optional<Result>>();
            core.getActivityManager()->updateActivity(activity(details, state), [result](Result given) { *result = given; });
            return result;
        }

        Runtime m_runtime;
        FakePresenceService& m_service = m_runtime.service;
        ManualClock m_clock { 50'000'000 };
    };

    // Through the presence: the handshake names the application; what is asked for before READY
    // waits for it; then each update the throttle lets through reaches the service with the
    // session's texts, our pid, the image key and a nonce of its own; the presence's stop closes
    // the connection.
    TEST_F(DiscordIpcCoreTest, PresenceShowsTheThrottledActivitiesAfterReady)
    {
        Discord presence;
        presence.start(factory());
        ASSERT_TRUE(presence.isOn());
        ASSERT_TRUE(waitUntil([&] { return m_service.readyCount() == 1; }));
        const auto handshake = m_service.frames();
        ASSERT_EQ(handshake.size(), 1u);
        EXPECT_EQ(handshake[0].opcode, 0u);
        EXPECT_EQ(json::parse(handshake[0].payload), json::parse(R"({"v":1,"client_id":"1098765432101234567"})"));

        // The first update is asked for before the READY is read, and sent once it is.
        presence.iterate();
        ASSERT_TRUE(waitUntil([&] { return m_service.activities().size() == 1; }));
        m_clock.advance(1000);
        presence.iterate();
        m_clock.advance(500);
        presence.iterate();

        DispatcherScope dispatcher;
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor world(io);
        const uint16_t port = listenOnLoopback(world);
        const int protocolVersion = g_game.getProtocolVersion();
        g_game.setProtocolVersion(1000);
        g_game.loginWorld("account", "password", "Emberhold", "127.0.0.1", port, "Ana", "", "");
        g_game.processGameStart();
        ASSERT_TRUE(g_game.getLocalPlayer());
        g_game.getLocalPlayer()->setVocation(2);
        g_game.getLocalPlayer()->setShield(1);
        g_game.setPartySize(3);
        m_clock.advance(1);
        presence.iterate();
        ASSERT_TRUE(waitUntil([&] { return m_service.activities().size() == 2; }));

        g_game.processDisconnect();
        g_game.setPartySize(0);
        g_game.setProtocolVersion(protocolVersion);
        m_clock.advance(1500);
        presence.iterate();
        m_clock.advance(1);
        presence.iterate();
        ASSERT_TRUE(waitUntil([&] { return m_service.activities().size() == 3; }));
        EXPECT_EQ(m_service.activities(),
            (std::vector<std::string> { "Not logged in | Idle", "Ana (Archer) | In Team (3 of 8)", "Not logged in | Idle" }));

        std::set<std::string> nonces;
        for (const auto& frame : m_service.frames()) {
            if (frame.opcode != kFrame)
                continue;
            const json command = json::parse(frame.payload);
            EXPECT_EQ(command["cmd"], "SET_ACTIVITY");
            EXPECT_EQ(command["args"]["pid"], ::getpid());
            EXPECT_EQ(command["args"]["activity"]["assets"]["large_image"], "discord");
            ASSERT_TRUE(command["nonce"].is_string());
            nonces.insert(command["nonce"].get<std::string>());
        }
        EXPECT_EQ(nonces.size(), 3u) << "every activity has a nonce of its own";

        presence.stop();
        EXPECT_TRUE(waitUntil([&] { return m_service.clientClosed(); }));
        EXPECT_EQ(m_service.connectionCount(), 1);
    }

    // The service's answer to an activity, matched by its nonce, is the completion's result; the
    // completion runs inside runCallbacks, never inside updateActivity. One asked for before
    // READY is replaced by a later one, which alone is sent.
    TEST_F(DiscordIpcCoreTest, CompletionsCarryTheServicesAnswer)
    {
        struct Row {
            const char* what;
            FakePresenceService::ActivityAnswer answer;
            Result expected;
        };
        for (const Row& row : { Row { "shown", FakePresenceService::ActivityAnswer::Ok, Result::Ok },
                 Row { "refused", FakePresenceService::ActivityAnswer::Error, Result::InternalError } }) {
            SCOPED_TRACE(row.what);
            Runtime runtime;
            runtime.service.setActivityAnswer(row.answer);
            runtime.service.setHandshakeAnswer(Answer::Silent);
            auto core = connect();
            ASSERT_TRUE(core);
            const auto replaced = show(*core, "first", "asked");
            const auto sent = show(*core, "second", "asked");
            EXPECT_FALSE(*replaced) << "no completion runs inside updateActivity";
            core->runCallbacks();
            EXPECT_EQ(*replaced, Result::ServiceUnavailable) << "replaced before it was sent";

            ASSERT_TRUE(waitUntil([&] { return runtime.service.frames().size() == 1; }));
            runtime.service.sendFrame(kFrame, R"({"cmd":"DISPATCH","data":{"v":1},"evt":"READY","nonce":null})");
            ASSERT_TRUE(runUntil(*core, [&] { return sent->has_value(); }));
            EXPECT_EQ(*sent, row.expected);
            EXPECT_EQ(runtime.service.activities(), (std::vector<std::string> { "second | asked" }));
            EXPECT_EQ(ipc(core).state(), State::Ready);
        }
    }

    // A service that never answers keeps kMaxAwaitedAnswers waiting at most; the oldest beyond
    // them fails, and the rest fail when the connection ends.
    TEST_F(DiscordIpcCoreTest, UnansweredActivitiesAreBounded)
    {
        m_service.setActivityAnswer(FakePresenceService::ActivityAnswer::Silent);
        auto core = connectReady();
        ASSERT_TRUE(core);
        std::vector<std::shared_ptr<std::optional<Result>>> results;
        for (size_t i = 0; i <= DiscordIpcCore::kMaxAwaitedAnswers; ++i)
            results.push_back(show(*core, "Ana (Warden)", "Solo " + std::to_string(i)));
        core->runCallbacks();
        EXPECT_EQ(*results[0], Result::InternalError);
        EXPECT_FALSE(*results[1]);
        EXPECT_FALSE(*results.back());

        m_service.closeConnection();
        ASSERT_TRUE(runUntil(*core, [&] { return ipc(core).state() == State::Waiting; }));
        for (size_t i = 1; i < results.size(); ++i)
            EXPECT_EQ(*results[i], Result::ServiceUnavailable) << i;
    }

    // A ping is answered with a pong of the same payload, during the handshake as after it.
    TEST_F(DiscordIpcCoreTest, PingIsAnsweredWithItsOwnPayload)
    {
        for (const Answer answer : { Answer::Silent, Answer::Ready }) {
            SCOPED_TRACE(answer == Answer::Ready ? "after READY" : "during the handshake");
            Runtime runtime;
            runtime.service.setHandshakeAnswer(answer);
            auto core = connect();
            ASSERT_TRUE(core);
            ASSERT_TRUE(waitUntil([&] { return runtime.service.frames().size() == 1; }));
            const std::string payload = R"({"nonce":"p-7","data":[1,2,{"x":"\u00e9"}]})";
            runtime.service.sendFrame(kPing, payload);
            ASSERT_TRUE(runUntil(*core, [&] { return runtime.service.frames().size() == 2; }));
            EXPECT_EQ(runtime.service.frames()[1].opcode, kPong);
            EXPECT_EQ(runtime.service.frames()[1].payload, payload);
            EXPECT_EQ(ipc(core).state(), answer == Answer::Ready ? State::Ready : State::Handshaking);
        }
    }

    // A handshake the service refuses turns the core off for good: what was asked fails, later
    // activities fail at once, nothing reaches the service, and no new connection is tried.
    TEST_F(DiscordIpcCoreTest, RefusedHandshakeTurnsThePresenceOff)
    {
        for (const Answer answer : { Answer::CloseWithError, Answer::Error }) {
            SCOPED_TRACE(answer == Answer::Error ? "an ERROR event" : "a close frame");
            Runtime runtime;
            runtime.service.setHandshakeAnswer(answer);
            auto core = connect();
            ASSERT_TRUE(core);
            const auto asked = show(*core, "Not logged in", "Idle");
            ASSERT_TRUE(runUntil(*core, [&] { return ipc(core).state() == State::Refused; }));
            core->runCallbacks();
            EXPECT_EQ(*asked, Result::ServiceUnavailable);
            if (answer == Answer::Error) {
                EXPECT_TRUE(waitUntil([&] { return runtime.service.clientClosed(); })) << "the client hangs up";
            }

            m_clock.advance(60'000);
            EXPECT_EQ(core->runCallbacks(), Result::ServiceUnavailable);
            const auto later = show(*core, "Not logged in", "Idle");
            core->runCallbacks();
            EXPECT_EQ(*later, Result::ServiceUnavailable);
            EXPECT_EQ(ipc(core).state(), State::Refused);
            EXPECT_EQ(runtime.service.connectionCount(), 1);
            EXPECT_TRUE(runtime.service.activities().empty());
        }
    }

    // However the service goes away, the core waits kRetryMillis of the clock from its last
    // attempt before the next one, finds it again once it listens, and shows the last activity
    // again without being asked.
    TEST_F(DiscordIpcCoreTest, ServiceThatGoesAwayAndComesBack)
    {
        struct Row {
            const char* what;
            std::function<void(FakePresenceService&)> leave;
            bool gone;
        };
        const Row rows[] = {
            { "a close frame", [](FakePresenceService& service) { service.sendFrame(kClose, R"({"code":1000,"message":"bye"})"); }, false },
            { "the connection closed", [](FakePresenceService& service) { service.closeConnection(); }, false },
            { "the service gone", [](FakePresenceService& service) { service.stop(); }, true },
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            Runtime runtime;
            auto core = connect();
            ASSERT_TRUE(core);
            ASSERT_TRUE(runUntil(*core, [&] { return ipc(core).state() == State::Ready; }));
            const auto first = show(*core, "Ana (Warden)", "Solo");
            ASSERT_TRUE(runUntil(*core, [&] { return first->has_value(); }));

            row.leave(runtime.service);
            ASSERT_TRUE(runUntil(*core, [&] { return ipc(core).state() == State::Waiting; }));
            EXPECT_EQ(core->runCallbacks(), Result::ServiceUnavailable);

            m_clock.advance(DiscordIpcCore::kRetryMillis - 1);
            core->runCallbacks();
            EXPECT_EQ(ipc(core).state(), State::Waiting) << "too soon for another attempt";
            if (row.gone) {
                m_clock.advance(1);
                core->runCallbacks();
                EXPECT_EQ(ipc(core).state(), State::Waiting) << "an attempt that finds nothing";
                runtime.service.listen();
                m_clock.advance(DiscordIpcCore::kRetryMillis - 1);
                core->runCallbacks();
                EXPECT_EQ(ipc(core).state(), State::Waiting) << "the failed attempt starts the wait again";
            }
            m_clock.advance(1);
            core->runCallbacks();
            EXPECT_NE(ipc(core).state(), State::Waiting);
            ASSERT_TRUE(runUntil(*core, [&] { return ipc(core).state() == State::Ready; }));
            ASSERT_TRUE(waitUntil([&] { return runtime.service.activities().size() == 1; }));
            EXPECT_EQ(runtime.service.connectionCount(), 2);
            EXPECT_EQ(runtime.service.frames()[0].opcode, 0u) << "a new handshake";
            EXPECT_EQ(runtime.service.activities(), (std::vector<std::string> { "Ana (Warden) | Solo" }));
        }
    }

    // A service that takes the handshake and never says READY is left after kHandshakeMillis,
    // and looked for again after the usual wait.
    TEST_F(DiscordIpcCoreTest, ServiceThatNeverSaysReadyIsLeft)
    {
        m_service.setHandshakeAnswer(Answer::Silent);
        auto core = connect();
        ASSERT_TRUE(core);
        ASSERT_TRUE(waitUntil([&] { return m_service.frames().size() == 1; }));
        m_clock.advance(DiscordIpcCore::kHandshakeMillis - 1);
        core->runCallbacks();
        EXPECT_EQ(ipc(core).state(), State::Handshaking);
        m_clock.advance(1);
        core->runCallbacks();
        EXPECT_EQ(ipc(core).state(), State::Waiting);
        EXPECT_TRUE(waitUntil([&] { return m_service.clientClosed(); }));

        m_service.setHandshakeAnswer(Answer::Ready);
        m_clock.advance(DiscordIpcCore::kRetryMillis);
        EXPECT_TRUE(runUntil(*core, [&] { return ipc(core).state() == State::Ready; }));
        EXPECT_EQ(m_service.connectionCount(), 2);
    }

    // A frame that breaks the protocol drops the connection at once (a hostile length before any
    // of its payload arrives); the core tries again after the wait like after any other end.
    TEST_F(DiscordIpcCoreTest, HostileFramesDropTheConnection)
    {
        const auto header = [](uint32_t opcode, uint32_t length) {
            return FakePresenceService::encodeFrame(opcode, "").substr(0, 4) + FakePresenceService::encodeFrame(length, "").substr(0, 4);
        };
        struct Row {
            const char* what;
            std::string bytes;
        };
        const Row rows[] = {
            { "a length of 4 GiB", header(kFrame, 0xFFFFFFFF) },
            { "a length one past the bound", header(kFrame, DiscordIpcFrameReader::kMaxPayloadBytes + 1) },
            { "bad JSON", FakePresenceService::encodeFrame(kFrame, R"({"evt":"READY")") },
            { "bad JSON in a ping", FakePresenceService::encodeFrame(kPing, "not json") },
            { "a frame that is no object", FakePresenceService::encodeFrame(kFrame, "[1,2,3]") },
            { "an unknown opcode", FakePresenceService::encodeFrame(9, "{}") },
            { "a handshake from the service", FakePresenceService::encodeFrame(0, R"({"v":1})") },
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            Runtime runtime;
            auto core = connectReady();
            ASSERT_TRUE(core);
            runtime.service.sendRaw(row.bytes);
            ASSERT_TRUE(runUntil(*core, [&] { return ipc(core).state() == State::Waiting; }));
            EXPECT_TRUE(waitUntil([&] { return runtime.service.clientClosed(); }));

            m_clock.advance(DiscordIpcCore::kRetryMillis);
            ASSERT_TRUE(runUntil(*core, [&] { return ipc(core).state() == State::Ready; }));
            EXPECT_EQ(runtime.service.connectionCount(), 2);
        }
    }

    // A READY of the whole bound, its header and payload arriving apart, is read.
    TEST_F(DiscordIpcCoreTest, FrameOfTheWholeBoundArrivesInPieces)
    {
        m_service.setHandshakeAnswer(Answer::Silent);
        auto core = connect();
        ASSERT_TRUE(core);
        const std::string start = R"({"evt":"READY","pad":")";
        const std::string payload = start + std::string(DiscordIpcFrameReader::kMaxPayloadBytes - start.size() - 2, 'p') + "\"}";
        ASSERT_EQ(payload.size(), DiscordIpcFrameReader::kMaxPayloadBytes);
        const std::string frame = FakePresenceService::encodeFrame(kFrame, payload);
        int round = 0;
        for (const size_t cut : { size_t(3), size_t(8), size_t(30'000) }) {
            SCOPED_TRACE(cut);
            ASSERT_TRUE(waitUntil([&] { return m_service.connectionCount() == round + 1 && m_service.frames(round).size() == 1; }));
            ++round;
            m_service.sendRaw(frame.substr(0, cut));
            core->runCallbacks();
            EXPECT_EQ(ipc(core).state(), State::Handshaking);
            m_service.sendRaw(frame.substr(cut));
            ASSERT_TRUE(runUntil(*core, [&] { return ipc(core).state() == State::Ready; }));
            m_service.closeConnection();
            ASSERT_TRUE(runUntil(*core, [&] { return ipc(core).state() == State::Waiting; }));
            m_clock.advance(DiscordIpcCore::kRetryMillis);
            core->runCallbacks();
            ASSERT_EQ(ipc(core).state(), State::Handshaking);
        }
    }

    // Texts cut inside a character, or not UTF-8 at all, still make a frame: the bytes that are
    // not UTF-8 arrive as U+FFFD.
    TEST_F(DiscordIpcCoreTest, TextsThatAreNotUtf8StillReachTheService)
    {
        Discord presence;
        presence.start(factory());
        ASSERT_TRUE(presence.isOn());
        ASSERT_TRUE(waitUntil([&] { return m_service.readyCount() == 1; }));
        presence.iterate();
        ASSERT_TRUE(waitUntil([&] { return m_service.activities().size() == 1; }));

        // 126 bytes and a two-byte "é": the cut at 127 bytes leaves its first byte alone.
        presence.setActivity(std::string(126, 'a') + "\xC3\xA9", "Solo \xFF");
        ASSERT_TRUE(waitUntil([&] { return m_service.activities().size() == 2; }));
        const json command = json::parse(m_service.frames().back().payload);
        EXPECT_EQ(command["args"]["activity"]["details"], std::string(126, 'a') + "\xEF\xBF\xBD");
        EXPECT_EQ(command["args"]["activity"]["state"], "Solo \xEF\xBF\xBD");
    }

    // A service that takes nothing from the socket costs at most kMaxPendingOutput of memory:
    // the connection is dropped, not grown.
    TEST_F(DiscordIpcCoreTest, ServiceThatStopsReadingIsDropped)
    {
        auto core = connectReady();
        ASSERT_TRUE(core);
        m_service.setReading(false);
        const std::string text(127, 't');
        int asked = 0;
        while (ipc(core).state() == State::Ready && asked < 100'000) {
            show(*core, text, text + std::to_string(asked));
            ++asked;
        }
        EXPECT_EQ(ipc(core).state(), State::Waiting) << "after " << asked << " activities";
    }

    // No core when the build names no application, when no socket accepts, or for another
    // version; the presence stays off. A service that is there sees no connection before the
    // first core that may make one.
    TEST_F(DiscordIpcCoreTest, NoCoreWithoutServiceOrApplication)
    {
        struct Row {
            const char* what;
            int version;
            int64_t applicationId;
            bool listening;
            Result expected;
        };
        const Row rows[] = {
            { "no application", DiscordCore::kVersion, 0, true, Result::ServiceUnavailable },
            { "another version", DiscordCore::kVersion + 1, kApplicationId, true, Result::InternalError },
            { "no socket", DiscordCore::kVersion, kApplicationId, false, Result::ServiceUnavailable },
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            if (!row.listening)
                m_service.stop();
            std::unique_ptr<DiscordCore> core;
            EXPECT_EQ(DiscordIpcCore::create(row.version, params(row.applicationId), core), row.expected);
            EXPECT_FALSE(core);
            if (!row.listening)
                m_service.listen();
        }

        Discord presence;
        m_service.stop();
        presence.start(factory());
        EXPECT_FALSE(presence.isOn());
        m_service.listen();
        presence.iterate();
        m_clock.advance(DiscordIpcCore::kRetryMillis * 2);
        presence.iterate();
        EXPECT_FALSE(presence.isOn()) << "an absent service at start-up leaves the presence off for the run";

        auto probe = connect();
        ASSERT_TRUE(waitUntil([&] { return m_service.connectionCount() >= 1 && !m_service.frames(0).empty(); }));
        EXPECT_EQ(m_service.connectionCount(), 1) << "only the probe connected";
        EXPECT_EQ(json::parse(m_service.frames(0)[0].payload)["client_id"], std::to_string(kApplicationId));
    }

    // The first of the ten sockets that accepts: a stale socket and a plain file before it are
    // passed over. Without XDG_RUNTIME_DIR the folder is TMPDIR's.
    TEST_F(DiscordIpcCoreTest, FirstSocketThatAcceptsIsUsed)
    {
        TempDir folder;
        ASSERT_NO_FATAL_FAILURE(leaveStaleSocket(folder.file("discord-ipc-0")));
        folder.write("discord-ipc-1", "not a socket");
        FakePresenceService service(folder.file("discord-ipc-2"));
        for (const char* variable : { "XDG_RUNTIME_DIR", "TMPDIR" }) {
            SCOPED_TRACE(variable);
            ScopedEnv runtime("XDG_RUNTIME_DIR", variable[0] == 'X' ? folder.path().c_str() : nullptr);
            ScopedEnv tmp("TMPDIR", folder.path().c_str());
            const int before = service.connectionCount();
            auto core = connect();
            ASSERT_TRUE(core);
            EXPECT_TRUE(runUntil(*core, [&] { return ipc(core).state() == State::Ready; }));
            EXPECT_EQ(service.connectionCount(), before + 1);
        }
    }

    TEST(DiscordIpcCoreFolderTest, SocketFolderAndPaths)
    {
        struct Row {
            std::map<std::string, std::string> environment;
            std::string folder;
        };
        const Row rows[] = {
            { { { "XDG_RUNTIME_DIR", "/run/user/7" }, { "TMPDIR", "/var/tmp" }, { "TMP", "/t" }, { "TEMP", "/te" } }, "/run/user/7" },
            { { { "XDG_RUNTIME_DIR", "" }, { "TMPDIR", "/var/tmp" }, { "TMP", "/t" } }, "/var/tmp" },
            { { { "TMP", "/t" }, { "TEMP", "/te" } }, "/t" },
            { { { "TMPDIR", "" }, { "TEMP", "/te" } }, "/te" },
            { {}, "/tmp" },
            { { { "XDG_RUNTIME_DIR", "/run/user/7//" } }, "/run/user/7" },
            { { { "XDG_RUNTIME_DIR", "/" } }, "/" },
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.folder);
            EXPECT_EQ(DiscordIpcCore::socketFolder([&](const char* name) -> const char* {
                const auto found = row.environment.find(name);
                return found == row.environment.end() ? nullptr : found->second.c_str();
            }),
                row.folder);
        }

        const auto paths = DiscordIpcCore::socketPaths("/run/user/7");
        ASSERT_EQ(paths.size(), 10u);
        EXPECT_EQ(paths.front(), "/run/user/7/discord-ipc-0");
        EXPECT_EQ(paths.back(), "/run/user/7/discord-ipc-9");
        EXPECT_EQ(DiscordIpcCore::socketPaths("/").front(), "/discord-ipc-0");
        // A socket address holds 107 bytes of path: a folder too long for that is left out
        // rather than cut into another path.
        EXPECT_EQ(DiscordIpcCore::socketPaths("/" + std::string(92, 'f')).size(), 10u);
        EXPECT_TRUE(DiscordIpcCore::socketPaths("/" + std::string(93, 'f')).empty());
    }

} // namespace
} // namespace embr::test
