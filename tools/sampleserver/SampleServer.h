#pragma once

#include "AccountBook.h"
#include "ServerFolder.h"

#include <cstdint>
#include <memory>
#include <string>

namespace embr::sample {

class AccountService;
class GameServer;

// The whole sample server: its folder, the accounts, the account service and the game server
// on one event loop, until SIGINT or SIGTERM.
class SampleServer {
public:
    struct Options {
        std::string folder;
        // Default: accounts.txt in the folder, made with the demo account when missing.
        std::string accountsFile;
        std::string world = AccountBook::kDemoWorld;
        uint16_t webPort = 0;
        uint16_t gamePort = 0;
    };

    explicit SampleServer(Options options);
    ~SampleServer();

    // Prepares the folder, reads the accounts, listens and writes the client's settings and
    // the ready file (web address, CA file, game port); false with the reason.
    bool start(std::string& error);
    // Runs until a signal stops it; the exit status.
    int run();

    uint16_t webPort() const;
    uint16_t gamePort() const;

private:
    struct Loop;
    Options m_options;
    ServerFolder m_folder;
    AccountBook m_book;
    std::unique_ptr<Loop> m_loop;
    std::unique_ptr<AccountService> m_web;
    std::unique_ptr<GameServer> m_game;
};

} // namespace embr::sample
