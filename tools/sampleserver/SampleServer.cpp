/*
 * Brings the server up in steps that each need the one before. start() prepares the folder and its
 * keys, loads the accounts, opens the web listener and then the game listener, and publishes the
 * bound ports last, in the client's settings and the ready file. run() then blocks in the shared
 * event loop until a signal handler closes both servers and stops it.
 */
#include "SampleServer.h"

#include "AccountService.h"
#include "GameServer.h"
#include "ServerLog.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace embr::sample {

struct SampleServer::Loop {
    boost::asio::io_context io;
    boost::asio::signal_set signals { io, SIGINT, SIGTERM };
};

// m_options is declared before m_folder, so it already holds the moved options when m_folder takes
// its path from them.
SampleServer::SampleServer(Options options)
    : m_options(std::move(options))
    , m_folder(m_options.folder)
    , m_loop(std::make_unique<Loop>())
{
    if (m_options.accountsFile.empty())
        m_options.accountsFile = m_folder.file("accounts.txt");
}

SampleServer::~SampleServer()
{
    // Both servers are built on m_loop's io_context, so they go before it, in the reverse order of
    // their making.
    m_game.reset();
    m_web.reset();
}

bool SampleServer::start(std::string& error)
{
    if (!m_folder.prepare(error))
        return false;
    if (!std::filesystem::exists(m_options.accountsFile)) {
        // The mask applies when the file is created: 0666 without 077 leaves 0600. It belongs to
        // the whole process, so it is put back right after the open.
        const mode_t old = ::umask(077);
        std::ofstream out(m_options.accountsFile, std::ios::trunc);
        ::umask(old);
        out << AccountBook::demoFile(m_options.world);
        if (!out) {
            error = "cannot write " + m_options.accountsFile;
            return false;
        }
        ServerLog::line(std::string("made ") + m_options.accountsFile + " with the demo account " + AccountBook::kDemoAccount);
    }
    if (!m_book.load(m_options.accountsFile, error))
        return false;

    m_web = std::make_unique<AccountService>(m_loop->io, m_book, m_options.world);
    if (!m_web->listen(m_options.webPort, m_folder.caFile(), m_folder.tlsKeyFile(), error))
        return false;
    m_game = std::make_unique<GameServer>(m_loop->io, m_book, m_folder.gameKey());
    if (!m_game->listen(m_options.gamePort, error))
        return false;
    // A requested port of 0 lets the system choose, so the settings take the port from the
    // listening server, not from m_options.
    if (!m_folder.writeClientSettings(gamePort(), error))
        return false;

    const std::string address = "https://127.0.0.1:" + std::to_string(webPort()) + "/";
    const std::string ready = m_folder.file("ready");
    // Written under another name and renamed when complete, so a script waiting for "ready" never
    // reads half of it.
    std::ofstream out(ready + ".new", std::ios::trunc);
    out << "EMBR_WEBAPI_BASE_ADDRESS=" << address << "\nEMBR_WEBAPI_CA_FILE=" << m_folder.caFile() << "\nGAME_PORT=" << gamePort() << "\n";
    out.close();
    std::error_code ec;
    std::filesystem::rename(ready + ".new", ready, ec);
    if (!out || ec) {
        error = "cannot write " + ready;
        return false;
    }
    ServerLog::line("world " + m_options.world + " with " + std::to_string(m_book.accountCount()) + " accounts; account service " + address
        + ", game server 127.0.0.1:" + std::to_string(gamePort()));
    return true;
}

int SampleServer::run()
{
    // The pending wait also gives io.run() work to stay in. A cancelled wait arrives here with ec
    // set and is no signal.
    m_loop->signals.async_wait([this](const boost::system::error_code& ec, int signal) {
        if (ec)
            return;
        ServerLog::line("stopping on signal " + std::to_string(signal));
        m_web->close();
        m_game->close();
        m_loop->io.stop();
    });
    m_loop->io.run();
    std::error_code ec;
    std::filesystem::remove(m_folder.file("ready"), ec);
    ServerLog::line("stopped");
    return 0;
}

uint16_t SampleServer::webPort() const { return m_web ? m_web->port() : 0; }
uint16_t SampleServer::gamePort() const { return m_game ? m_game->port() : 0; }

} // namespace embr::sample
