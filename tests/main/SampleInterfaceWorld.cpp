#include "SampleInterfaceWorld.h"

#include "support/ServerMessageBuilder.h"
#include "support/X11TestSession.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

namespace embr::test {

namespace {

    using B = ServerMessageBuilder;

    // Client ids of the sample world's thing types.
    constexpr uint16_t kGrassId = 100;
    constexpr uint16_t kSandId = 101;
    constexpr uint16_t kWallId = 102;
    constexpr uint16_t kOutfitId = 1;

    constexpr uint32_t kPlayerId = 0x10000001;
    // The map's aware area around the centre as the client starts with it.
    constexpr int kAwareLeft = 12, kAwareRight = 13, kAwareTop = 10, kAwareBottom = 11;
    constexpr int kAwareWidth = kAwareLeft + kAwareRight + 1, kAwareHeight = kAwareTop + kAwareBottom + 1;
    constexpr uint8_t kPendingGameOpcode = 10;
    constexpr uint8_t kMapDescriptionOpcode = 100;
    constexpr uint8_t kMapMoveNorthOpcode = 101;
    constexpr uint8_t kCreatureMoveOpcode = 109;

    // The game version the sample data's thing files are written for.
    constexpr int kVersion = 860;
    // Every other feature of the version goes off: the thing files are laid out with the first
    // four, the login needs the last two, and the fake server's messages stay plain.
    const std::set<int> kKeptFeatures = { 18, 56, 59, 71, 63, 69 };

    bool pack(const std::string& dataTool, const std::string& plainDir, const std::string& dataDir, std::string& error)
    {
        const ProcessResult result = runProcess({ dataTool, "pack", plainDir, dataDir }, "", {});
        if (result.status != 0)
            error = "the data tool could not pack " + plainDir + ": " + result.output;
        return result.status == 0;
    }

} // namespace

SampleInterfaceWorld::SampleInterfaceWorld()
    : m_key(makeRsaKeyPair(1024))
{
    GameLoginLayout layout;
    layout.encryption = true;
    layout.sessionKey = true;
    m_game = std::make_unique<FakeGameServer>(m_key, layout);
    const TestCertificateAuthority::Issued issued = m_authority.issue("localhost", "IP:127.0.0.1");
    m_web = std::make_unique<HttpsTestServer>(issued.certificateFile, issued.keyFile);
    m_web->setHandler([this](const HttpsTestServer::Request& request) { return answer(request); });
    ::setenv("EMBR_WEBAPI_BASE_ADDRESS", m_web->baseAddress().c_str(), 1);
    ::setenv("EMBR_WEBAPI_CA_FILE", m_authority.caFile().c_str(), 1);
}

SampleInterfaceWorld::~SampleInterfaceWorld()
{
    ::unsetenv("EMBR_WEBAPI_BASE_ADDRESS");
    ::unsetenv("EMBR_WEBAPI_CA_FILE");
}

HttpsTestServer::Response SampleInterfaceWorld::answer(const HttpsTestServer::Request& request)
{
    HttpsTestServer::Response response;
    const bool login = request.method == "POST" && request.target == "/auth/login";
    const bool token = request.method == "POST" && request.target == "/game-login/token";
    if ((login && m_refusals > 0) || (token && m_tokenRefusals > 0)) {
        --(login ? m_refusals : m_tokenRefusals);
        response.status = login ? 401 : 403;
        response.body = std::string(R"({"message": ")") + kRefusal + R"("})";
    } else if (request.method == "POST" && request.target == "/auth/login")
        response.body = R"({"accessToken": "access-1"})";
    else if (request.method == "GET" && request.header("Authorization") != "bearer access-1")
        response.status = 401;
    else if (request.method == "GET" && request.target == "/auth/session")
        response.body = R"({"account": {"id": 7, "premiumExpiresDays": 3}})";
    else if (request.method == "GET" && request.target == "/accounts/7/characters")
        response.body = std::string(R"({"characters": [{"id": 1, "name": "Knight Ann", "server": "Emberland"},)")
            + R"( {"id": 2, "name": ")" + kSecondCharacter + R"(", "server": "Frostvale"}]})";
    else if (request.method == "POST" && request.target == "/game-login/token")
        response.body = std::string(R"({"token": ")") + kToken + R"("})";
    else
        response.status = 404;
    return response;
}

bool SampleInterfaceWorld::prepare(const std::string& sampleData, const std::string& dataTool, const std::string& probe, std::string& error)
{
    if (!std::filesystem::is_regular_file(m_authority.caFile())) {
        error = "no certificate authority: the openssl command failed or is missing";
        return false;
    }
    std::error_code copied;
    std::filesystem::copy(sampleData, m_root.file("plain"), std::filesystem::copy_options::recursive, copied);
    if (copied) {
        error = "the sample data " + sampleData + " cannot be copied: " + copied.message();
        return false;
    }
    m_root.write("plain/zz_probe/zz_probe.emx", probe);
    m_root.write(
        "plain/zz_probe/zz_probe.egx", "Module\n  name: zz_probe\n  autoload: true\n  autoload-priority: 5000\n  scripts: [ zz_probe ]\n");
    if (!pack(dataTool, m_root.file("plain"), m_root.file("work/data"), error))
        return false;

    std::string off;
    for (int feature = 0; feature <= 100; ++feature)
        if (!kKeptFeatures.count(feature))
            off += (off.empty() ? "" : ", ") + std::to_string(feature);
    const std::string version = std::to_string(kVersion);
    m_root.write("settings/game-server.ekx",
        "protocol-version: " + version + "\nclient-version: " + version + "\nfeatures-off: [ " + off
            + " ]\nfeatures-on: [ 63, 69 ]\nrsa-modulus: " + m_key.n + "\nrsa-exponent: " + m_key.e
            + "\nworld-host: 127.0.0.1\nworld-port: " + std::to_string(m_game->port()) + "\n");
    std::filesystem::create_directories(home());
    return pack(dataTool, m_root.file("settings"), settingsFolder(), error);
}

// The things of every square of the area in the order a description reads them: grass up to
// the centre's column, sand east of it, a wall north-east of the centre, the player on it.
std::vector<std::string> SampleInterfaceWorld::area(int left, int top, int width, int height)
{
    const auto order = B::mapDescriptionOrder(left, top, kFloor, width, height);
    std::vector<std::string> tiles(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const auto& [x, y, z] = order[i];
        if (z != kFloor)
            continue;
        B::Item ground;
        ground.id = x <= kCentreX ? kGrassId : kSandId;
        tiles[i] = B::itemBytes(ground);
        if (x == kCentreX + 3 && y == kCentreY - 3) {
            B::Item wall;
            wall.id = kWallId;
            tiles[i] += B::itemBytes(wall);
        }
        if (x == kCentreX && y == kCentreY) {
            B::Creature me;
            me.id = kPlayerId;
            me.name = kSecondCharacter;
            me.playerBlock = true;
            me.outfit.lookType = kOutfitId;
            tiles[i] += B::creatureBytes(me, {});
        }
    }
    return tiles;
}

std::string SampleInterfaceWorld::gameStart()
{
    const std::vector<std::string> tiles = area(kCentreX - kAwareLeft, kCentreY - kAwareTop, kAwareWidth, kAwareHeight);
    return B().opcode(kPendingGameOpcode).u32(kPlayerId).bytes()
        + B().opcode(kMapDescriptionOpcode).position(kCentreX, kCentreY, kFloor).u8(1).tiles(tiles).bytes();
}

std::string SampleInterfaceWorld::stepNorth()
{
    const int row = kCentreY - 1 - kAwareTop;
    return B().opcode(kCreatureMoveOpcode).mappedCreature(kPlayerId).position(kCentreX, kCentreY - 1, kFloor).u8(0).bytes()
        + B().opcode(kMapMoveNorthOpcode).tiles(area(kCentreX - kAwareLeft, row, kAwareWidth, 1)).bytes();
}

} // namespace embr::test
