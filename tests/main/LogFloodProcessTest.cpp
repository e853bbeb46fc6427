// A game server that makes the client log an error for every message it sends, against the
// client program on the packed sample data, whose console shows every log line: the client keeps
// up (a ping sent after the flood is answered within seconds), its memory stays within a bound,
// and SIGTERM ends it cleanly at once, also in the middle of a second flood.
#include "ClientProcess.h"
#include "support/FakeGameServer.h"
#include "support/ServerMessageBuilder.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/X11TestSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace embr::test {
namespace {

    using B = ServerMessageBuilder;
    using Clock = std::chrono::steady_clock;

    constexpr int kFloodMessages = 100000;
    // A frame's size is a u16: messages go in frames of this many.
    constexpr int kMessagesPerFrame = 4000;
    constexpr uint8_t kServerPingOpcode = 30;
    constexpr uint8_t kPingBackOpcode = 30;
    constexpr uint8_t kCreatureMoveOpcode = 109;
    // No creature of the world has it: every move of it is an error the client logs.
    constexpr uint32_t kUnknownCreature = 0x40000007;
    // Under the address sanitizer the client runs a few times slower and keeps what it frees in a
    // quarantine of up to 256 MiB before reusing it: the bounds allow for both there.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kSlowdown = 3;
    constexpr long kQuarantineKiB = 256 * 1024;
#else
    constexpr int kSlowdown = 1;
    constexpr long kQuarantineKiB = 0;
#endif
    // What the client may grow by while it takes a flood in: the lines it keeps (console,
    // history, server logs) and the allocator's slack, not a share of each line.
    constexpr long kMaxGrowthKiB = 24 * 1024 + kQuarantineKiB;

    // The version the sample data's thing files are written for, and the features it keeps on:
    // the thing files' layout, the login's cipher and session key.
    constexpr int kVersion = 860;
    const std::set<int> kKeptFeatures = { 18, 56, 59, 71, 63, 69 };

    // Enters the game as the character list would, once every sample module is up. Every ping of
    // the server is answered by the protocol at once; the probe's note of it goes through the
    // dispatcher, behind whatever waits there.
    std::string probe(uint16_t port)
    {
        return "local pongs = 0\n"
               "probeOnPing = function()\n"
               "  g_dispatcher.addEvent(function()\n"
               "    pongs = pongs + 1\n"
               "    print('probe: pong ' .. pongs)\n"
               "  end)\n"
               "end\n"
               "g_game.onPing = probeOnPing\n"
               "g_dispatcher.scheduleEvent(function()\n"
               "  g_game.loginWorld('hero', '', 'Emberland', '127.0.0.1', "
            + std::to_string(port)
            + ", 'Knight Ann', '', 'flood-token', 0)\n"
              "end, 100)\n";
    }

    std::string creatureMoves(int count)
    {
        B frame;
        for (int i = 0; i < count; ++i)
            frame.opcode(kCreatureMoveOpcode).mappedCreature(kUnknownCreature).position(100, 99, 7).u8(0);
        return frame.bytes();
    }

    long residentKiB(pid_t pid)
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        return -1;
    }

    class LogFloodProcessTest : public X11DisplayTest {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(X11DisplayTest::SetUp());
            m_key = makeRsaKeyPair(1024);
            GameLoginLayout layout;
            layout.encryption = true;
            layout.sessionKey = true;
            m_server = std::make_unique<FakeGameServer>(m_key, layout);
        }

        void TearDown() override
        {
            m_client.reset();
            m_server.reset();
            X11DisplayTest::TearDown();
        }

        void pack(const std::string& plain, const std::string& into)
        {
            const ProcessResult result = runProcess({ EMBR_DATA_TOOL, "pack", plain, into }, "", {});
            ASSERT_EQ(result.status, 0) << result.output;
        }

        void startLoggedIn()
        {
            std::filesystem::copy(EMBR_SAMPLE_DATA, m_root.file("plain"), std::filesystem::copy_options::recursive);
            m_root.write("plain/zz_probe/zz_probe.emx", probe(m_server->port()));
            m_root.write("plain/zz_probe/zz_probe.egx",
                "Module\n  name: zz_probe\n  autoload: true\n  autoload-priority: 5000\n  scripts: [ zz_probe ]\n");
            ASSERT_NO_FATAL_FAILURE(pack(m_root.file("plain"), m_root.file("work/data")));

            std::string off;
            for (int feature = 0; feature <= 100; ++feature)
                if (!kKeptFeatures.count(feature))
                    off += (off.empty() ? "" : ", ") + std::to_string(feature);
            m_root.write("settings/game-server.ekx",
                "protocol-version: " + std::to_string(kVersion) + "\nclient-version: " + std::to_string(kVersion) + "\nfeatures-off: [ "
                    + off + " ]\nfeatures-on: [ 63, 69 ]\nrsa-modulus: " + m_key.n + "\nrsa-exponent: " + m_key.e
                    + "\nworld-host: 127.0.0.1\nworld-port: " + std::to_string(m_server->port()) + "\n");
            ASSERT_NO_FATAL_FAILURE(pack(m_root.file("settings"), m_root.file("xdg/embr")));
            std::filesystem::create_directories(m_root.file("home"));

            ClientProcess::Options options;
            options.program = EMBR_CLIENT_PROGRAM;
            options.workDir = m_root.file("work");
            options.home = m_root.file("home");
            options.xdgDataHome = m_root.file("xdg");
            m_client = std::make_unique<ClientProcess>(options);
            ASSERT_TRUE(m_client->started());
            ASSERT_TRUE(waitUntil([&] { return m_server->gameLogin().has_value() || m_client->exited(); }, std::chrono::seconds(20)))
                << m_client->output() << m_client->errors();
            ASSERT_TRUE(m_server->gameLogin().has_value()) << m_client->output() << m_client->errors();
            ASSERT_EQ(m_server->gameLogin()->error, "");
        }

        size_t pingAnswers() const
        {
            size_t answers = 0;
            for (const std::string& message : m_server->clientMessages())
                answers += !message.empty() && static_cast<uint8_t>(message[0]) == kPingBackOpcode;
            return answers;
        }

        // Sends a ping and waits for its answer and for the probe's note of it; the time both took.
        Clock::duration ping(std::chrono::seconds timeout)
        {
            const size_t before = pingAnswers();
            const std::string note = "probe: pong " + std::to_string(++m_pings) + "\n";
            const Clock::time_point sent = Clock::now();
            m_server->sendMessages({ B().opcode(kServerPingOpcode).bytes() });
            const auto done = [&] { return pingAnswers() > before && m_client->output().find(note) != std::string::npos; };
            if (!waitUntil([&] { return done() || m_client->exited(); }, timeout) || !done())
                return Clock::duration::max();
            return Clock::now() - sent;
        }

        void flood()
        {
            const std::string frame = creatureMoves(kMessagesPerFrame);
            for (int sent = 0; sent < kFloodMessages; sent += kMessagesPerFrame)
                m_server->sendMessages({ frame });
            m_server->flush();
        }

        TempDir m_root;
        RsaKeyPair m_key;
        std::unique_ptr<FakeGameServer> m_server;
        std::unique_ptr<ClientProcess> m_client;
        int m_pings = 0;
    };

    TEST_F(LogFloodProcessTest, AServerThatMakesEveryMessageAnErrorNeitherStallsNorSwellsTheClientAndATerminateEndsIt)
    {
        ASSERT_NO_FATAL_FAILURE(startLoggedIn());
        ASSERT_LT(ping(std::chrono::seconds(20)), Clock::duration::max()) << m_client->output() << m_client->errors();
        const long before = residentKiB(m_client->pid());
        ASSERT_GT(before, 0);

        flood();
        const Clock::duration answer = ping(std::chrono::seconds(60));
        ASSERT_LT(answer, Clock::duration::max()) << "the ping after the flood was not answered, or its note not run";
        EXPECT_LT(answer, kSlowdown * std::chrono::seconds(5))
            << std::chrono::duration_cast<std::chrono::milliseconds>(answer).count() << " ms";
        const long after = residentKiB(m_client->pid());
        EXPECT_LT(after - before, kMaxGrowthKiB) << before << " KiB before the flood, " << after << " KiB after";
        // Every line was written to the standard output; the console was spared the surplus.
        EXPECT_NE(m_client->output().find("ERROR: no creature found to move, pos: 100, 99, 7"), std::string::npos);

        // A second flood, and the signal right behind it: neither the dispatcher's queue nor the
        // frames the connection has received but not yet read hold the close back.
        flood();
        const Clock::time_point signalled = Clock::now();
        m_client->signal(SIGTERM);
        ASSERT_TRUE(m_client->waitForExit(std::chrono::seconds(30))) << "SIGTERM did not end the client";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
        EXPECT_LT(took, std::chrono::seconds(3)) << took.count() << " ms";
        EXPECT_EQ(m_client->exitStatus(), 0) << m_client->errors();
        EXPECT_NE(m_client->output().find("[client] terminating"), std::string::npos);
        std::printf("flood: ping answered %lld ms after the flood, %ld KiB before, %ld KiB after, SIGTERM took %lld ms\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(answer).count()), before, after,
            static_cast<long long>(took.count()));
    }

} // namespace
} // namespace embr::test
