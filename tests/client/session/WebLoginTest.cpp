// The web login and the game token against a real HTTPS server on 127.0.0.1: the requests run on
// the task thread, their results come back through the dispatcher and reach the handlers that a
// real Lua state keeps on the g_game table.
#include "framework/core/AsyncDispatcher.h"
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/net/WebApiTestFixture.h"

#include "client/session/Game.h"

#include "support/DispatcherScope.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace embr::test {
namespace {

    constexpr const char* kLogin = "hero-login";
    constexpr const char* kPassword = "Pw-9f3k-secret";
    constexpr const char* kAccessToken = "tok-secret-77";

    const std::string kAuthOk = R"({"accessToken":"tok-secret-77"})";
    const std::string kAuthRefused = R"({"message":"Wrong login or password."})";
    const std::string kSession
        = R"({"account":{"id":77,"premiumExpiresDays":12,"premiumExpiresAtTimestamp":1700000000,)"
          R"("warnings":[{"reason":"Spam"},{"reason":"Bot"}],"warningsToBan":3,"remainingWarningsToBan":1},)"
          R"("proxies":[{"host":"relay.one","port":7200,"priority":1},{"host":"relay.two","port":7300,"priority":2}]})";
    const std::string kSessionWithoutRelays = R"({"account":{"id":77,"premiumExpiresDays":12,"premiumExpiresAtTimestamp":1700000000,)"
                                              R"("warnings":[],"warningsToBan":3,"remainingWarningsToBan":1}})";
    // 2^32 + 5, and 2^53 + 1, which a Lua number holds only as 2^53.
    const std::string kCharacters = R"({"characters":[{"id":4294967301,"name":"Ana","server":"Emberhold"},)"
                                    R"({"id":9007199254740993,"name":"Bo","server":"Ashfen"}]})";

    const std::string kCharacterList
        = R"(onWebCharacterList {{4294967301,"Ana","Emberhold"},{9007199254740992,"Bo","Ashfen"}} 12 1700000000 2 "Spam" 3 1)";
    const std::string kProxyList = R"(onWebProxyList {{"relay.one",7200,1},{"relay.two",7300,2}})";

    // Each raised handler, its arguments as text: strings quoted, whole numbers in full, tables
    // nested in braces.
    const char* const kRecordingHandlers = R"(
local function show(value)
  if type(value) == 'table' then
    local parts = {}
    for i = 1, #value do parts[#parts + 1] = show(value[i]) end
    return '{' .. table.concat(parts, ',') .. '}'
  elseif type(value) == 'number' and value == math.floor(value) then
    return string.format('%.0f', value)
  elseif type(value) == 'string' then
    return string.format('%q', value)
  end
  return tostring(value)
end
g_game = {}
for _, name in ipairs({ 'onWebCharacterList', 'onWebProxyList', 'onWebAuthError', 'onGameToken' }) do
  g_game[name] = function(...)
    local parts = { name }
    for i = 1, select('#', ...) do parts[#parts + 1] = show((select(i, ...))) end
    record(table.concat(parts, ' '))
  end
end
)";

    using Response = HttpsTestServer::Response;

    // What the service answers on each path ("METHOD target"); every other request gets 404.
    using Answers = std::map<std::string, Response>;

    class WebLoginTest : public WebApiTest {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(WebApiTest::SetUp());
            g_lua.init();
            g_lua.setGlobalFunction("record", [this](LuaInterface* lua) {
                m_calls.push_back({ lua->popAs<std::string>(), m_log.text() });
                return 0;
            });
            g_lua.loadChunk(kRecordingHandlers, "=handlers");
            g_lua.protectedCall(0, 0);
            g_asyncDispatcher.init();
        }

        void TearDown() override
        {
            g_asyncDispatcher.terminate();
            g_lua.clearStack();
            g_lua.terminate();
            WebApiTest::TearDown();
        }

        void serve(const Answers& answers)
        {
            m_server->setHandler([answers](const HttpsTestServer::Request& request) {
                const auto it = answers.find(request.method + " " + request.target);
                return it != answers.end() ? it->second : Response { 404, "" };
            });
        }

        // Quick failure of a hanging answer: one attempt of the given length.
        void shortTimeOut(std::chrono::milliseconds timeout)
        {
            WebApi::Settings settings = WebApi::getSettings();
            settings.requestTimeout = timeout;
            settings.maxAttempts = 1;
            WebApi::setSettings(settings);
        }

        // Runs the dispatcher until the given number of callbacks arrived and the task thread is
        // idle again (its last result posted and taken).
        void pumpUntilCalls(size_t count)
        {
            ASSERT_TRUE(pollUntil(
                g_dispatcher, [&] { return m_calls.size() >= count; }, std::chrono::seconds(30)))
                << "callbacks so far: " << m_calls.size();
        }

        // Waits for the task thread to have run everything queued so far, then runs what it posted.
        void drainTasks()
        {
            auto done = g_asyncDispatcher.schedule([] {});
            ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
            for (int i = 0; i < 3; ++i)
                g_dispatcher.poll();
        }

        std::vector<std::string> calls() const
        {
            std::vector<std::string> names;
            for (const Call& call : m_calls)
                names.push_back(call.text);
            return names;
        }

        std::vector<std::string> targets() const
        {
            std::vector<std::string> seen;
            for (const HttpsTestServer::Request& request : m_server->requests())
                seen.push_back(request.method + " " + request.target);
            return seen;
        }

        struct Call {
            std::string text;
            // What the log held when the handler ran.
            std::string logBefore;
        };
        LogCapture m_log;
        std::vector<Call> m_calls;
    };

    struct WebLoginCase {
        const char* name;
        Answers answers;
        std::vector<std::string> callbacks;
        // The characters request goes to the account id that the session answer gave, 0 without one.
        const char* charactersTarget = "GET /accounts/77/characters";
        bool hangingLogin = false;
    };

    class WebLoginOutcomeTest : public WebLoginTest, public ::testing::WithParamInterface<WebLoginCase> { };

    // Whatever each request brings, the three run in order, and the result decides the callbacks:
    // characters win over an error message, and with neither nothing is raised.
    TEST_P(WebLoginOutcomeTest, RaisesWhatTheAnswersGive)
    {
        const WebLoginCase& row = GetParam();
        serve(row.answers);
        if (row.hangingLogin)
            shortTimeOut(std::chrono::milliseconds(1000));

        g_game.loginAuth(kLogin, kPassword);
        if (row.callbacks.empty())
            ASSERT_NO_FATAL_FAILURE(drainTasks());
        else
            ASSERT_NO_FATAL_FAILURE(pumpUntilCalls(row.callbacks.size()));
        drainTasks();

        EXPECT_EQ(calls(), row.callbacks);
        EXPECT_EQ(targets(), (std::vector<std::string> { "POST /auth/login", "GET /auth/session", row.charactersTarget }));
        // "Hey" sits between the character list and the proxy list, and only there.
        const bool withCharacters = !row.callbacks.empty() && row.callbacks.front().starts_with("onWebCharacterList");
        EXPECT_EQ(m_log.contains("Hey"), withCharacters) << m_log.text();
        if (withCharacters) {
            ASSERT_EQ(m_calls.size(), 2u);
            EXPECT_EQ(m_calls[0].logBefore.find("Hey"), std::string::npos) << m_calls[0].logBefore;
            EXPECT_NE(m_calls[1].logBefore.find("Hey"), std::string::npos) << m_calls[1].logBefore;
        }
    }

    const Response kHang = [] {
        Response response;
        response.hang = true;
        return response;
    }();

    INSTANTIATE_TEST_SUITE_P(Answers, WebLoginOutcomeTest,
        ::testing::Values(WebLoginCase { "EveryAnswer",
                              { { "POST /auth/login", { 200, kAuthOk } }, { "GET /auth/session", { 200, kSession } },
                                  { "GET /accounts/77/characters", { 200, kCharacters } } },
                              { kCharacterList, kProxyList } },
            WebLoginCase { "CharactersWithoutRelays",
                { { "POST /auth/login", { 200, kAuthOk } }, { "GET /auth/session", { 200, kSessionWithoutRelays } },
                    { "GET /accounts/77/characters", { 200, kCharacters } } },
                { R"(onWebCharacterList {{4294967301,"Ana","Emberhold"},{9007199254740992,"Bo","Ashfen"}} 12 1700000000 0 "" 3 1)",
                    "onWebProxyList {}" } },
            WebLoginCase { "RefusedLogin",
                { { "POST /auth/login", { 401, kAuthRefused } }, { "GET /auth/session", { 401, kAuthRefused } },
                    { "GET /accounts/0/characters", { 401, kAuthRefused } } },
                { R"(onWebAuthError "Wrong login or password.")" }, "GET /accounts/0/characters" },
            WebLoginCase { "RefusedLoginButCharactersAnyway",
                { { "POST /auth/login", { 401, kAuthRefused } }, { "GET /auth/session", { 200, kSession } },
                    { "GET /accounts/77/characters", { 200, kCharacters } } },
                { kCharacterList, kProxyList } },
            WebLoginCase { "NoCharacters",
                { { "POST /auth/login", { 200, kAuthOk } }, { "GET /auth/session", { 200, kSession } },
                    { "GET /accounts/77/characters", { 200, R"({"characters":[]})" } } },
                { R"(onWebAuthError "The account service listed no characters for the account.")" } },
            WebLoginCase { "ServerErrors",
                { { "POST /auth/login", { 500, "<html>internal error</html>" } }, { "GET /auth/session", { 500, "" } },
                    { "GET /accounts/0/characters", { 500, "" } } },
                { R"(onWebAuthError "The account service answered with HTTP status 500.")" }, "GET /accounts/0/characters" },
            WebLoginCase { "BrokenSessionJson",
                { { "POST /auth/login", { 200, kAuthOk } }, { "GET /auth/session", { 200, R"({"account":{"id":77,)" } },
                    { "GET /accounts/0/characters", { 200, kCharacters } } },
                { R"(onWebCharacterList {{4294967301,"Ana","Emberhold"},{9007199254740992,"Bo","Ashfen"}} 0 0 0 "" 0 0)",
                    "onWebProxyList {}" },
                "GET /accounts/0/characters" },
            WebLoginCase { "LoginHangs",
                { { "POST /auth/login", kHang }, { "GET /auth/session", { 200, kSession } },
                    { "GET /accounts/77/characters", { 200, kCharacters } } },
                { kCharacterList, kProxyList }, "GET /accounts/77/characters", true }),
        [](const ::testing::TestParamInfo<WebLoginCase>& info) { return std::string(info.param.name); });

    struct GameTokenCase {
        const char* name;
        Response answer;
        // The callback's values after the request id.
        std::string callback;
        bool hanging = false;
    };

    class GameTokenOutcomeTest : public WebLoginTest, public ::testing::WithParamInterface<GameTokenCase> { };

    // A failed request still answers, with an empty token and what the client kept; the status comes
    // last.
    TEST_P(GameTokenOutcomeTest, RaisesOnGameTokenWithFourValues)
    {
        const GameTokenCase& row = GetParam();
        serve({ { "POST /game-login/token", row.answer } });
        if (row.hanging)
            shortTimeOut(std::chrono::milliseconds(1000));

        const uint32_t id = g_game.requestGameToken(kLogin, kPassword, "Emberhold", "Ana");
        ASSERT_NO_FATAL_FAILURE(pumpUntilCalls(1));

        EXPECT_EQ(calls(), (std::vector<std::string> { "onGameToken " + std::to_string(id) + " " + row.callback }));
        const auto requests = m_server->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_NE(requests[0].body.find(R"("characterName":"Ana")"), std::string::npos) << requests[0].body;
        EXPECT_NE(requests[0].body.find(R"("server":"Emberhold")"), std::string::npos) << requests[0].body;
    }

    INSTANTIATE_TEST_SUITE_P(Answers, GameTokenOutcomeTest,
        ::testing::Values(GameTokenCase { "Granted", { 200, R"({"token":"gt-1"})" }, R"("gt-1" "" 200)" },
            GameTokenCase { "Refused", { 403, R"({"message":"Character is banished."})" }, R"("" "Character is banished." 403)" },
            GameTokenCase { "ServerError", { 500, "<html>internal error</html>" }, R"("" "" 500)" },
            GameTokenCase { "Hangs", kHang, R"("" "" 0)", true }),
        [](const ::testing::TestParamInfo<GameTokenCase>& info) { return std::string(info.param.name); });

    // The task thread is one worker: logins and token requests answer in call order, each token
    // with the id its call returned, counting from 1 in a fresh session.
    TEST_F(WebLoginTest, RequestsAnswerInCallOrderWithTheirIds)
    {
        m_server->setHandler([](const HttpsTestServer::Request& request) {
            if (request.target == "/auth/login") {
                const bool second = request.body.find("player-two") != std::string::npos;
                return Response { 401, second ? R"({"message":"refused two"})" : R"({"message":"refused one"})" };
            }
            if (request.target == "/game-login/token") {
                const bool bo = request.body.find(R"("characterName":"Bo")") != std::string::npos;
                return Response { 200, bo ? R"({"token":"gt-Bo"})" : R"({"token":"gt-Ana"})" };
            }
            return Response { 401, "" };
        });

        Game session;
        session.loginAuth("player-one", kPassword);
        EXPECT_EQ(session.requestGameToken("player-one", kPassword, "Emberhold", "Ana"), 1u);
        session.loginAuth("player-two", kPassword);
        EXPECT_EQ(session.requestGameToken("player-two", kPassword, "Ashfen", "Bo"), 2u);
        ASSERT_NO_FATAL_FAILURE(pumpUntilCalls(4));

        EXPECT_EQ(calls(),
            (std::vector<std::string> { R"(onWebAuthError "refused one")", R"(onGameToken 1 "gt-Ana" "" 200)",
                R"(onWebAuthError "refused two")", R"(onGameToken 2 "gt-Bo" "" 200)" }));

        // The counter is the session's own: g_game's next id follows its own earlier ones.
        const uint32_t next = g_game.requestGameToken("player-one", kPassword, "Emberhold", "Ana");
        EXPECT_EQ(g_game.requestGameToken("player-one", kPassword, "Emberhold", "Ana"), next + 1);
        ASSERT_NO_FATAL_FAILURE(pumpUntilCalls(6));
        EXPECT_EQ(calls().back(), "onGameToken " + std::to_string(next + 1) + R"( "gt-Ana" "" 200)");
    }

    // Scripts that set no handler get nothing and see no error; the info line still marks the list.
    TEST_F(WebLoginTest, MissingHandlersAreSkipped)
    {
        serve({ { "POST /auth/login", { 200, kAuthOk } }, { "GET /auth/session", { 200, kSession } },
            { "GET /accounts/77/characters", { 200, kCharacters } }, { "POST /game-login/token", { 200, R"({"token":"gt-1"})" } } });
        g_lua.loadChunk("g_game = {}", "=clear");
        g_lua.protectedCall(0, 0);

        g_game.loginAuth(kLogin, kPassword);
        g_game.requestGameToken(kLogin, kPassword, "Emberhold", "Ana");
        ASSERT_NO_FATAL_FAILURE(drainTasks());

        EXPECT_TRUE(m_calls.empty());
        EXPECT_TRUE(m_log.contains("Hey"));
        EXPECT_FALSE(m_log.contains("rror")) << m_log.text();
        EXPECT_EQ(m_server->requestCount(), 4u);
    }

    // What the worker hands the main thread: characters and relays, premium and warnings, and
    // neither the login, the password nor the access token.
    TEST_F(WebLoginTest, PostedResultCarriesNoSecret)
    {
        serve({ { "POST /auth/login", { 200, kAuthOk } }, { "GET /auth/session", { 200, kSession } },
            { "GET /accounts/77/characters", { 200, kCharacters } } });

        std::vector<Game::WebLoginResult> posted;
        Game::runWebLogin(kLogin, kPassword, [&](Game::WebLoginResult&& result) { posted.push_back(std::move(result)); });

        ASSERT_EQ(posted.size(), 1u);
        const Game::WebLoginResult& result = posted[0];
        EXPECT_EQ(result.account.password, "");
        EXPECT_EQ(result.account.accessToken, "");
        EXPECT_EQ(result.account.login, "");
        EXPECT_EQ(result.account.accountId, 77u);
        EXPECT_EQ(result.account.premiumDaysLeft, 12);
        EXPECT_EQ(result.account.warningReason, "Spam");
        ASSERT_EQ(result.characters.size(), 2u);
        EXPECT_EQ(result.characters[0], std::make_tuple(uint64_t { 4294967301 }, std::string("Ana"), std::string("Emberhold")));
        EXPECT_EQ(std::get<0>(result.characters[1]), uint64_t { 9007199254740993 });
        ASSERT_EQ(result.proxies.size(), 2u);
        EXPECT_EQ(result.proxies[1], std::make_tuple(std::string("relay.two"), uint16_t { 7300 }, 2));
        // The account record's other strings hold nothing secret either.
        for (const std::string& text : { result.account.message, result.account.warningReason }) {
            EXPECT_EQ(text.find(kPassword), std::string::npos);
            EXPECT_EQ(text.find(kAccessToken), std::string::npos);
        }
        // The service did get them, where they belong.
        const auto requests = m_server->requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_NE(requests[0].body.find(kPassword), std::string::npos);
        EXPECT_EQ(requests[1].header("Authorization"), std::string("bearer ") + kAccessToken);
    }

    // Neither success nor any failure writes a login, a password, a token or an answer's body to
    // the log.
    TEST_F(WebLoginTest, LogHoldsNoLoginPasswordTokenOrBody)
    {
        const std::string bodyMarker = "BODY-7c1e";
        serve({ { "POST /auth/login", { 200, kAuthOk } }, { "GET /auth/session", { 500, bodyMarker } },
            { "GET /accounts/0/characters", { 200, R"({"characters":[{"id":5,"name":"Ana","server":"Emberhold"}]})" } },
            { "POST /game-login/token", { 403, R"({"message":"BODY-7c1e denied", "token":"gt-hidden"})" } } });

        g_game.loginAuth(kLogin, kPassword);
        g_game.requestGameToken(kLogin, kPassword, "Emberhold", "Ana");
        ASSERT_NO_FATAL_FAILURE(pumpUntilCalls(3));
        drainTasks();

        // The failed session request did leave its line, and the login went on to the end.
        EXPECT_TRUE(m_log.contains("[Error - WebApi::sendSessionInfoRequest]")) << m_log.text();
        EXPECT_TRUE(m_log.contains("Hey"));
        for (const std::string& secret : { std::string(kLogin), std::string(kPassword), std::string(kAccessToken), bodyMarker,
                 std::string("gt-hidden"), std::string("Emberhold") })
            EXPECT_FALSE(m_log.contains(secret)) << secret << " in: " << m_log.text();
    }

} // namespace
} // namespace embr::test
