#pragma once

#include "ClientProcess.h"
#include "support/TempDir.h"

#include <memory>
#include <string>

namespace embr::test {

// What a run of the sample data's game interface talks to: the sample server program
// (tools/sampleserver) started for the run with a folder and an accounts file of the test's
// own, its account service's address and certificate set in this process's environment for
// the clients to inherit, and the work directory and settings folders of clients started on the
// packed sample data with a probe module beside it. The accounts file knows one account with
// three characters: two on the served world, one on a world it does not serve.
class SampleInterfaceWorld {
public:
    struct Rgb {
        int r, g, b;
    };
    // The sample world's colours, as tools/sampleworld paints its sprites.
    static constexpr Rgb kGrass { 0x3c, 0x8c, 0x3c };
    static constexpr Rgb kSand { 0xc8, 0xb4, 0x64 };
    // The first player's square, the middle of the map.
    static constexpr int kCentreX = 100, kCentreY = 100, kFloor = 7;

    static constexpr const char* kAccount = "hero";
    static constexpr const char* kPassword = "s3cret";
    static constexpr const char* kWorld = "Emberland";
    static constexpr const char* kSecondCharacter = "Mage Bo";
    // The world of the third character, which the server does not serve; read as markup it
    // would colour the refusal that names it.
    static constexpr const char* kForeignWorld = "{Wrong, #ff0000} world";

    SampleInterfaceWorld();
    ~SampleInterfaceWorld();
    SampleInterfaceWorld(const SampleInterfaceWorld&) = delete;
    SampleInterfaceWorld& operator=(const SampleInterfaceWorld&) = delete;

    // Starts the server and waits for it, packs the sample data with the probe module
    // (autoloaded after every sample module) into work/data and the server's settings for the
    // client into each client's settings folder. False, with the reason, when a step failed.
    bool prepare(const std::string& sampleData, const std::string& dataTool, const std::string& server, const std::string& probe,
        std::string& error);

    std::string workDir() const { return m_root.file("work"); }
    // The home and data home of client n (0 or 1).
    std::string home(int n) const { return m_root.file("home" + std::to_string(n)); }
    std::string dataHome(int n) const { return m_root.file("xdg" + std::to_string(n)); }
    std::string settingsFolder(int n) const { return m_root.file("xdg" + std::to_string(n) + "/embr"); }

    // Client n's settings name a game port where nothing listens, the account service's kept.
    bool nameDeadGamePort(const std::string& dataTool, int n, std::string& error);

    ClientProcess& server() { return *m_server; }
    // Stops the server with SIGTERM; true once it ended with status 0. The clients' settings
    // keep naming its ports, where nothing listens then.
    bool stopServer();
    // The text in the server's log, waited for.
    bool serverLogged(const std::string& text);

private:
    TempDir m_root;
    std::unique_ptr<ClientProcess> m_server;
};

} // namespace embr::test
