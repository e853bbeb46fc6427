#pragma once

#include "AccountBook.h"
#include "AccountService.h"
#include "GameServer.h"
#include "LoopbackGameClient.h"
#include "ServerFolder.h"
#include "support/StdoutCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <future>
#include <memory>
#include <string>
#include <thread>

namespace embr::test {

// The sample server's game server and account service on 127.0.0.1, on a thread of their own,
// with a folder of the test's own (its keys and certificate made at test time) and an account
// with three characters, two of them on the served world. The server's log is caught from its
// start; stopServer() ends the thread and hands it over.
class SampleServerTest : public ::testing::Test {
protected:
    static constexpr const char* kAccount = "tester";
    static constexpr const char* kPassword = "Pa55 word";
    static constexpr const char* kWorld = "Emberland";
    static constexpr const char* kFirst = "Knight Ann";
    static constexpr const char* kSecond = "Mage Bo";
    static constexpr const char* kThird = "Rogue Cy";

    void SetUp() override;
    void TearDown() override;

    // Runs on the server's thread and returns its result: the book and the servers are its alone.
    template <class F> auto onServer(F f) -> decltype(f())
    {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        boost::asio::post(m_io, [&task] { task(); });
        return result.get();
    }

    std::string gameToken(const std::string& character);
    // A client logged in as the character, its game start read; it stands at the position.
    std::unique_ptr<LoopbackGameClient> enter(const std::string& character);

    // The servers stopped, the thread ended: what they logged.
    std::string stopServer();

    TempDir m_dir;
    std::unique_ptr<StdoutCapture> m_log;
    std::unique_ptr<embr::sample::ServerFolder> m_folder;
    embr::sample::AccountBook m_book;
    boost::asio::io_context m_io;
    std::unique_ptr<embr::sample::GameServer> m_game;
    std::unique_ptr<embr::sample::AccountService> m_web;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_work;
    std::thread m_thread;
    std::string m_logged;
};

// Reads of the server's messages: little-endian fields at an offset.
uint16_t u16At(const std::string& bytes, size_t at);
uint32_t u32At(const std::string& bytes, size_t at);

} // namespace embr::test
