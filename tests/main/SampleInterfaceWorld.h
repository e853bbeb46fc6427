#pragma once

#include "support/FakeGameServer.h"
#include "support/HttpsTestServer.h"
#include "support/TempDir.h"
#include "support/TestCertificateAuthority.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace embr::test {

// What a run of the sample data's game interface talks to, made for the run: an HTTPS account
// service on 127.0.0.1 whose certificate the client trusts through EMBR_WEBAPI_CA_FILE (set, with
// the service's address, in this process's environment for the client to inherit), a fake game
// server with a key of its own, and the work directory and settings folder of a client started
// on the packed sample data with a probe module beside it. The account service knows one
// account with two characters and gives a token for either.
class SampleInterfaceWorld {
public:
    struct Rgb {
        int r, g, b;
    };
    // The sample world's colours, as tools/sampleworld paints its sprites.
    static constexpr Rgb kGrass { 0x3c, 0x8c, 0x3c };
    static constexpr Rgb kSand { 0xc8, 0xb4, 0x64 };
    // The player's square, the middle of the map the server describes.
    static constexpr int kCentreX = 100, kCentreY = 100, kFloor = 7;

    static constexpr const char* kAccount = "hero";
    static constexpr const char* kPassword = "s3cret";
    static constexpr const char* kToken = "game-token-42";
    static constexpr const char* kSecondCharacter = "Mage Bo";
    // A refusal's message that would colour the dialog if it were read as markup.
    static constexpr const char* kRefusal = "{Wrong, #ff0000} account or password";

    SampleInterfaceWorld();
    ~SampleInterfaceWorld();
    SampleInterfaceWorld(const SampleInterfaceWorld&) = delete;
    SampleInterfaceWorld& operator=(const SampleInterfaceWorld&) = delete;

    // Packs the sample data with the probe module (autoloaded after every sample module) into
    // work/data, and the server settings naming this run's servers into the settings folder.
    // False, with the reason, when a pack failed.
    bool prepare(const std::string& sampleData, const std::string& dataTool, const std::string& probe, std::string& error);

    std::string workDir() const { return m_root.file("work"); }
    std::string home() const { return m_root.file("home"); }
    std::string dataHome() const { return m_root.file("xdg"); }
    std::string settingsFolder() const { return m_root.file("xdg/embr"); }

    FakeGameServer* game() { return m_game.get(); }
    // The settings keep naming its port, where nothing listens then.
    void dropGame() { m_game.reset(); }
    HttpsTestServer& web() { return *m_web; }
    // The next logins, and the next token requests, the account service refuses with kRefusal.
    void refuseLogins(int count) { m_refusals = count; }
    void refuseTokens(int count) { m_tokenRefusals = count; }

    // The server's first messages: the player's id, then the description of the aware area
    // around the centre with the player on it, which starts the game.
    static std::string gameStart();
    // The server's answer to a step north from the centre: the player's move and the row of the
    // area that comes into view.
    static std::string stepNorth();

private:
    static std::vector<std::string> area(int left, int top, int width, int height);
    HttpsTestServer::Response answer(const HttpsTestServer::Request& request);

    TempDir m_root;
    TestCertificateAuthority m_authority;
    RsaKeyPair m_key;
    std::unique_ptr<FakeGameServer> m_game;
    std::unique_ptr<HttpsTestServer> m_web;
    std::atomic<int> m_refusals { 0 };
    std::atomic<int> m_tokenRefusals { 0 };
};

} // namespace embr::test
