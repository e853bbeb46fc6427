/*
 * Builds what a client run needs inside one temporary folder: an accounts file, a running server
 * process, packed data and a settings folder per client. Call prepare first, because the other
 * steps lean on what it leaves: stopping and log checks use the process it starts, and naming a
 * dead port rereads the plain settings found in the server's folder. The web service's address
 * reaches clients through this process's environment, which the destructor clears again.
 */
#include "SampleInterfaceWorld.h"

#include "AccountBook.h"
#include "support/WaitUntil.h"
#include "support/X11TestSession.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace embr::test {

namespace {

    bool pack(const std::string& dataTool, const std::string& plainDir, const std::string& dataDir, std::string& error)
    {
        const ProcessResult result = runProcess({ dataTool, "pack", plainDir, dataDir }, "", {});
        if (result.status != 0)
            error = "the data tool could not pack " + plainDir + ": " + result.output;
        return result.status == 0;
    }

} // namespace

SampleInterfaceWorld::SampleInterfaceWorld() = default;

SampleInterfaceWorld::~SampleInterfaceWorld()
{
    // The process object goes first, while its working folder still exists; m_root is destroyed
    // later, as a member.
    m_server.reset();
    ::unsetenv("EMBR_WEBAPI_BASE_ADDRESS");
    ::unsetenv("EMBR_WEBAPI_CA_FILE");
}

bool SampleInterfaceWorld::prepare(
    const std::string& sampleData, const std::string& dataTool, const std::string& server, const std::string& probe, std::string& error)
{
    using embr::sample::AccountBook;
    // Fields are parted by tabs and records by newlines. Each character line repeats the account
    // name, which ties it to the account, and the password is stored as its hash.
    m_root.write("accounts.txt",
        std::string("account\t") + kAccount + "\t" + AccountBook::hashPassword(kPassword) + "\ncharacter\t" + kAccount + "\tKnight Ann\t"
            + kWorld + "\ncharacter\t" + kAccount + "\t" + kSecondCharacter + "\t" + kWorld + "\ncharacter\t" + kAccount + "\tLost Cy\t"
            + kForeignWorld + "\n");
    ClientProcess::Options options;
    options.program = server;
    options.workDir = m_root.path();
    options.home = m_root.path();
    options.args = { "--folder", m_root.file("server"), "--accounts", m_root.file("accounts.txt"), "--world", kWorld };
    m_server = std::make_unique<ClientProcess>(options);
    const std::string ready = m_root.file("server/ready");
    // The server's exit also ends the wait, so an early death does not cost the full 30 seconds;
    // that is why the file is checked once more afterwards.
    if (!m_server->started() || !waitUntil([&] { return std::filesystem::exists(ready) || m_server->exited(); }, std::chrono::seconds(30))
        || !std::filesystem::exists(ready)) {
        error = "the sample server did not start: " + m_server->output() + m_server->errors();
        return false;
    }
    std::ifstream in(ready);
    // Splitting at the first '=' lets a value contain more of them: EMBR_WEBAPI_X=a=b sets the
    // value a=b.
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find('=');
        if (at != std::string::npos && line.rfind("EMBR_WEBAPI_", 0) == 0)
            ::setenv(line.substr(0, at).c_str(), line.substr(at + 1).c_str(), 1);
    }

    std::error_code copied;
    std::filesystem::copy(sampleData, m_root.file("plain"), std::filesystem::copy_options::recursive, copied);
    if (copied) {
        error = "the sample data " + sampleData + " cannot be copied: " + copied.message();
        return false;
    }
    // The probe is added to the copy, which leaves the sample data untouched, and must be there
    // before the folder is packed.
    m_root.write("plain/zz_probe/zz_probe.emx", probe);
    m_root.write(
        "plain/zz_probe/zz_probe.egx", "Module\n  name: zz_probe\n  autoload: true\n  autoload-priority: 5000\n  scripts: [ zz_probe ]\n");
    if (!pack(dataTool, m_root.file("plain"), m_root.file("work/data"), error))
        return false;
    for (int n = 0; n < 2; ++n) {
        std::filesystem::create_directories(home(n));
        if (!pack(dataTool, m_root.file("server/client"), settingsFolder(n), error))
            return false;
    }
    return true;
}

bool SampleInterfaceWorld::nameDeadGamePort(const std::string& dataTool, int n, std::string& error)
{
    // A port just given by the system and closed again: nothing listens there.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one and getsockname reads it back.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    std::ifstream in(m_root.file("server/client/game-server.ekx"));
    std::stringstream text;
    for (std::string line; std::getline(in, line);)
        text << (line.rfind("world-port:", 0) == 0 ? "world-port: " + std::to_string(ntohs(address.sin_port)) : line) << "\n";
    // A separate folder keeps the server's own settings intact, and only client n's packed copy is
    // replaced.
    m_root.write("dead/game-server.ekx", text.str());
    return pack(dataTool, m_root.file("dead"), settingsFolder(n), error);
}

bool SampleInterfaceWorld::stopServer()
{
    m_server->signal(SIGTERM);
    return m_server->waitForExit() && m_server->exitStatus() == 0;
}

bool SampleInterfaceWorld::serverLogged(const std::string& text)
{
    return waitUntil([&] { return m_server->output().find(text) != std::string::npos; }, std::chrono::seconds(20));
}

} // namespace embr::test
