/*
 * Runs the game server and the account service on one io_context with a thread of its own, and
 * gives tests the way in and out. SetUp() does its preparation and opens both listeners before
 * that thread starts; from then on tokens are issued through onServer(). enter() joins token,
 * connection and login into one step. stopServer() closes, joins and only then reads the log, and
 * may be called by a test before TearDown() calls it again.
 */
#include "SampleServerTest.h"

#include <cstdio>
#include <iostream>

namespace embr::test {

using namespace embr::sample;

void SampleServerTest::SetUp()
{
    m_log = std::make_unique<StdoutCapture>();
    m_folder = std::make_unique<ServerFolder>(m_dir.file("server"));
    std::string error;
    ASSERT_TRUE(m_folder->prepare(error)) << error;
    const std::string accounts = std::string("account\t") + kAccount + "\t" + AccountBook::hashPassword(kPassword) + "\ncharacter\t"
        + kAccount + "\t" + kFirst + "\t" + kWorld + "\ncharacter\t" + kAccount + "\t" + kSecond + "\t" + kWorld + "\ncharacter\t"
        + kAccount + "\t" + kThird + "\t" + kWorld + "\n";
    ASSERT_TRUE(m_book.parse(accounts, error)) << error;
    m_game = std::make_unique<GameServer>(m_io, m_book, m_folder->gameKey());
    // Port 0 lets the system choose a free one, which clients get from port().
    ASSERT_TRUE(m_game->listen(0, error)) << error;
    m_web = std::make_unique<AccountService>(m_io, m_book, kWorld);
    ASSERT_TRUE(m_web->listen(0, m_folder->caFile(), m_folder->tlsKeyFile(), error)) << error;
    // Keeps run() from returning while nothing is pending; a task posted by onServer() after that
    // would never run and its caller would wait for good.
    m_work = std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(m_io.get_executor());
    m_thread = std::thread([this] { m_io.run(); });
}

void SampleServerTest::TearDown() { stopServer(); }

std::string SampleServerTest::stopServer()
{
    // Not joinable on a second call, or when SetUp() failed before the thread began: there is
    // nothing to stop then.
    if (m_thread.joinable()) {
        // Done while the loop still runs: after stop() the posted task would not be taken up and
        // onServer() would block.
        onServer([this] {
            m_game->close();
            m_web->close();
            return 0;
        });
        m_work.reset();
        m_io.stop();
        m_thread.join();
    }
    // The capture is read once, after the join, when the server's thread can add no more. Later
    // calls return the text kept in m_logged.
    if (m_log) {
        m_logged = m_log->streamText();
        const std::string gtestOutput = m_log->descriptorText();
        m_log.reset();
        // GoogleTest's own lines of the test, caught with the log.
        std::fwrite(gtestOutput.data(), 1, gtestOutput.size(), stdout);
    }
    return m_logged;
}

std::string SampleServerTest::gameToken(const std::string& character)
{
    return onServer([&] { return m_book.issueGameToken(*m_book.authenticate(kAccount, kPassword), character); });
}

std::unique_ptr<LoopbackGameClient> SampleServerTest::enter(const std::string& character)
{
    auto client = std::make_unique<LoopbackGameClient>(m_game->port());
    EXPECT_TRUE(client->connected());
    client->sendLogin(m_folder->gameKey(), gameToken(character), character);
    // The game start: the pending-game message first.
    const std::optional<std::string> start = client->nextFrame();
    // EXPECT, as ASSERT cannot be used in a function that returns a value: the client is handed
    // back even when the start did not come.
    EXPECT_TRUE(start && !start->empty() && (*start)[0] == 10) << (start ? *start : "no frame");
    return client;
}

uint16_t u16At(const std::string& bytes, size_t at)
{
    // A field that reaches past the end reads as 0, so a short frame fails the test's comparison
    // instead of reading outside the string.
    return at + 2 <= bytes.size() ? static_cast<uint16_t>(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8) : 0;
}

// Low half first: 01 00 00 10 gives 0x0001 and 0x1000, together 0x10000001.
uint32_t u32At(const std::string& bytes, size_t at) { return u16At(bytes, at) | uint32_t(u16At(bytes, at + 2)) << 16; }

} // namespace embr::test
