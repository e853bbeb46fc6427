// g_game's web login and game token called from Lua, against a real HTTPS server on 127.0.0.1
// with a certificate made for the run: both return at once, and the answers arrive later as the
// callbacks the script set on g_game.
#include "framework/core/AsyncDispatcher.h"
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/net/WebApiTestFixture.h"

#include "client/bindings/ClientLuaState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

const std::string kAuthOk = R"({"accessToken":"tok-1"})";
// The account id 77 matters beyond this answer, because the character list is then requested under
// /accounts/77/characters.
const std::string kSession = R"({"account":{"id":77,"premiumExpiresDays":12,"premiumExpiresAtTimestamp":1700000000,)"
                             R"("warnings":[],"warningsToBan":3,"remainingWarningsToBan":1},)"
                             R"("proxies":[{"host":"relay.one","port":7200,"priority":1}]})";
const std::string kCharacters = R"({"characters":[{"id":5,"name":"Ana","server":"Emberhold"}]})";

// The handlers a login module sets: each call is kept as text in `calls`.
const char* const kHandlers = R"(
calls = {}
function g_game.onWebCharacterList(characters)
  calls[#calls + 1] = 'characters ' .. characters[1][2] .. '@' .. characters[1][3]
end
function g_game.onWebProxyList(proxies)
  calls[#calls + 1] = 'proxies ' .. proxies[1][1] .. ':' .. proxies[1][2]
end
function g_game.onWebAuthError(message) calls[#calls + 1] = 'error ' .. message end
function g_game.onGameToken(id, token, message, status)
  calls[#calls + 1] = 'token ' .. id .. ' ' .. token .. ' ' .. message .. ' ' .. status
end
)";

// Joins a local HTTPS server with a client Lua state. Requests run on g_asyncDispatcher, while the
// script's callbacks arrive when the test polls g_dispatcher.
class GameBindingsWebTest : public WebApiTest, protected ClientLuaState {
protected:
    void SetUp() override
    {
        // Leaves SetUp if the server could not be started, before the Lua state and the dispatcher
        // are opened.
        ASSERT_NO_FATAL_FAILURE(WebApiTest::SetUp());
        openClientLua();
        run(kHandlers);
        g_asyncDispatcher.init();
    }

    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, so the requests' dispatcher ends before the
        // Lua state and the server they use.
        g_asyncDispatcher.terminate();
        closeClientLua();
        WebApiTest::TearDown();
    }

    void serve(const std::map<std::string, HttpsTestServer::Response>& answers)
    {
        // The answers are captured by value because the handler is called long after serve() has
        // returned. A request whose method and target are not listed gets a 404, so a wrong path
        // cannot pass unnoticed.
        m_server->setHandler([answers](const HttpsTestServer::Request& request) {
            const auto it = answers.find(request.method + " " + request.target);
            return it != answers.end() ? it->second : HttpsTestServer::Response { 404, "" };
        });
    }

    // Polls until at least `count` callbacks have been kept, for 30 seconds at most, and returns
    // them all. Surplus calls are returned too and fail the caller's comparison.
    std::vector<std::string> callsAfter(size_t count)
    {
        EXPECT_TRUE(pollUntil(
            g_dispatcher, [&] { return eval<int>("#calls") >= static_cast<int>(count); }, std::chrono::seconds(30)))
            << "callbacks so far: " << eval<int>("#calls");
        return eval<std::vector<std::string>>("calls");
    }
};

TEST_F(GameBindingsWebTest, AWebLoginReturnsAtOnceAndRaisesTheListsLater)
{
    serve({ { "POST /auth/login", { 200, kAuthOk } }, { "GET /auth/session", { 200, kSession } },
        { "GET /accounts/77/characters", { 200, kCharacters } } });
    // select('#', ...) counts the returned values, so 0 means that loginAuth returns nothing at
    // all, not even nil.
    EXPECT_EQ(eval<int>("select('#', g_game.loginAuth('hero', 'pw'))"), 0);
    // The characters are raised before the proxies, although the proxies come with the earlier
    // session answer.
    EXPECT_EQ(callsAfter(2), (std::vector<std::string> { "characters Ana@Emberhold", "proxies relay.one:7200" }));
}

TEST_F(GameBindingsWebTest, ARefusedWebLoginRaisesTheServicesMessage)
{
    serve({ { "POST /auth/login", { 401, R"({"message":"Wrong login or password."})" } } });
    run("g_game.loginAuth('hero', 'wrong')");
    EXPECT_EQ(callsAfter(1), (std::vector<std::string> { "error Wrong login or password." }));
}

TEST_F(GameBindingsWebTest, AGameTokenRequestGivesItsNumberWhichTheAnswerCarries)
{
    serve({ { "POST /game-login/token", { 200, R"({"token":"gt-1"})" } } });
    const int id = eval<int>("g_game.requestGameToken('hero', 'pw', 'Emberhold', 'Ana')");
    EXPECT_GT(id, 0);
    // The two spaces before 200 enclose an empty message, since a granted token carries none.
    EXPECT_EQ(callsAfter(1), (std::vector<std::string> { "token " + std::to_string(id) + " gt-1  200" }));
    // A refusal still answers, with the service's message and its status.
    serve({ { "POST /game-login/token", { 403, R"({"message":"Character is banished."})" } } });
    // Request numbers go up by one, which lets a script match each answer to its request.
    EXPECT_EQ(eval<int>("g_game.requestGameToken('hero', 'pw', 'Emberhold', 'Ana')"), id + 1);
    // Here the token is the empty part, hence the two spaces after the number.
    EXPECT_EQ(callsAfter(2).back(), "token " + std::to_string(id + 1) + "  Character is banished. 403");
}

} // namespace
