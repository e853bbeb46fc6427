/*
 * Checks the web API client by making real calls to an HTTPS server on the loopback address. A
 * test typically sets the server's answer, fills a record and passes it to a call, which writes
 * its results back into that record. The test then compares the request the server saw, the
 * record's fields and the captured log text. Account and session calls share a login record, whose
 * token and account id go into later requests; the game token call has its own record. Address and
 * time-out are settings shared by the calls, so they must be set before the call, as must the log
 * capture.
 */
#include "framework/net/WebApi.h"

#include "framework/net/WebApiTestFixture.h"

#include "support/Loopback.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <limits>
#include <memory>
#include <string>

using namespace embr::test;
using nlohmann::json;
using Response = HttpsTestServer::Response;

TEST_F(WebApiTest, AccountLogin)
{
    answer(200, R"({"accessToken":"tok-123","message":""})");
    WebApi::LoginRecord record;
    record.login = "player";
    // The literal breaks off after \\et so that \xe9 stays one byte; the quote and backslash need
    // JSON escaping on the way out.
    record.password = "se\"cr\\et\xe9"; // a quote, a backslash and Latin-1
    LogCapture out;
    WebApi::sendAccountAuthRequest(record);

    EXPECT_EQ(record.accessToken, "tok-123");
    EXPECT_EQ(record.message, "");
    EXPECT_EQ(out.text(), "");

    auto request = onlyRequest("POST", "/auth/login", "");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "embr-client");
    json body = json::parse(request.body);
    // JSON text is UTF-8, so the single Latin-1 byte e9 has to arrive as the two bytes c3 a9.
    // Comparing parsed values leaves member order and escaping style out of the check.
    EXPECT_EQ(body, (json { { "login", "player" }, { "password", "se\"cr\\et\xc3\xa9" }, { "origin", "client" } }));
}

// libcurl is no part of the program until a call needs it: in a fresh copy of this program the
// first call finds it closed, opens it and goes through.
TEST_F(WebApiTest, LibcurlIsOpenedByTheFirstCall)
{
    // The threadsafe style starts the program anew for the child instead of merely forking. A
    // plain fork would inherit a libcurl that earlier tests had already opened, and would carry
    // over just the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // RTLD_NOLOAD makes dlopen report a library that is already in the process without loading it,
    // so asking does not change the answer.
    auto open = [] { return dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD) != nullptr; };
    // The statement runs in the child, whose record the parent cannot see, so the verdict travels
    // as the exit code: 0 if libcurl was closed before, open after, and the token arrived.
    // std::_Exit ends the child at once, without static destructors or exit handlers.
    EXPECT_EXIT(
        {
            const bool openBefore = open();
            answer(200, R"({"accessToken":"tok-1","message":""})");
            WebApi::LoginRecord record;
            WebApi::sendAccountAuthRequest(record);
            std::_Exit(!openBefore && open() && record.accessToken == "tok-1" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Sends one request with an access token and one without. The record with no token must produce no
// Authorization line at all, rather than one with an empty value.
TEST_F(WebApiTest, TheHeaderLinesComeInTheirOrder)
{
    answer(200, "{}");
    WebApi::LoginRecord record = loggedIn();
    WebApi::sendSessionInfoRequest(record);
    WebApi::LoginRecord anonymous;
    WebApi::sendAccountAuthRequest(anonymous);

    auto requests = m_server->requests();
    ASSERT_EQ(requests.size(), 2u);
    // Keeps the lines the client sets itself and drops those libcurl adds, such as Host, while
    // preserving their order.
    auto ours = [](const HttpsTestServer::Request& request) {
        std::vector<std::string> lines;
        for (auto& line : request.headerLines)
            if (line.starts_with("Content-Type") || line.starts_with("User-Agent") || line.starts_with("Authorization"))
                lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(ours(requests[0]),
        (std::vector<std::string> { "Content-Type: application/json", "User-Agent: embr-client", "Authorization: bearer tok-123" }));
    EXPECT_EQ(ours(requests[1]), (std::vector<std::string> { "Content-Type: application/json", "User-Agent: embr-client" }));
}

// A login answer is read whatever its status: the 401 still delivers its message to the record,
// and nothing is logged. The token-bearing calls below treat such a status as an error instead.
TEST_F(WebApiTest, ARefusedLoginBringsItsMessage)
{
    answer(401, R"({"message":"Wrong login or password."})");
    WebApi::LoginRecord record;
    record.login = "player";
    record.password = "wrong";
    LogCapture out;
    WebApi::sendAccountAuthRequest(record);
    EXPECT_EQ(record.accessToken, "");
    EXPECT_EQ(record.message, "Wrong login or password.");
    EXPECT_EQ(out.text(), "");
}

TEST_F(WebApiTest, AccountLoginAnswersThatDoNotParse)
{
    // The first three are not complete JSON. The last two are well formed but hold a number or a
    // list where a string belongs, and that counts as the same parser error.
    const char* const answers[] = { "", "not json", R"({"accessToken":)", R"({"accessToken":42})", R"({"message":["a"]})" };
    for (const char* body : answers) {
        SCOPED_TRACE(body);
        answer(200, body);
        WebApi::LoginRecord record;
        record.password = "hunter2";
        LogCapture out;
        WebApi::sendAccountAuthRequest(record);
        EXPECT_EQ(out.text(), "[Error - WebApi::sendAccountAuthRequest] JSON parser error\n");
        EXPECT_EQ(record.accessToken, "");
        EXPECT_EQ(record.message, "");
    }

    // No server at all: libcurl's failure, not an empty body that fails to parse.
    WebApi::Settings settings = WebApi::getSettings();
    // Nothing listens on this port, so the connection itself fails and no HTTP status or body ever
    // exists.
    settings.baseAddress = "https://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/";
    WebApi::setSettings(settings);
    WebApi::LoginRecord record;
    record.password = "hunter2";
    LogCapture out;
    WebApi::sendAccountAuthRequest(record);
    EXPECT_TRUE(isTransferFailure(out.text(), "sendAccountAuthRequest", kCouldNotConnect));
    // The password was part of the request, but must not show up in the failure line.
    EXPECT_EQ(out.text().find("hunter2"), std::string::npos);
}

TEST_F(WebApiTest, SessionInformation)
{
    // The second proxy has neither port nor priority, to show what an incomplete entry turns into.
    answer(200, R"({
        "account": {"id": 77, "premiumExpiresDays": 12, "premiumExpiresAtTimestamp": 1700000000,
                    "warnings": [{"reason": "Spamming"}, {"reason": "Botting"}],
                    "warningsToBan": 5, "remainingWarningsToBan": 3},
        "proxies": [{"host": "relay1.example", "port": 7100, "priority": 10}, {"host": "relay2.example"}]})");
    WebApi::LoginRecord record;
    record.accessToken = "tok-123";
    LogCapture out;
    WebApi::sendSessionInfoRequest(record);

    auto request = onlyRequest("GET", "/auth/session", "bearer tok-123");
    EXPECT_EQ(request.body, "");

    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(record.accountId, 77u);
    EXPECT_EQ(record.premiumDaysLeft, 12);
    EXPECT_EQ(record.premiumExpiresAt, 1700000000);
    // The count is the length of the warnings list, here 2, while the reason comes from its first
    // entry.
    EXPECT_EQ(record.warningCount, 2);
    EXPECT_EQ(record.warningReason, "Spamming");
    EXPECT_EQ(record.warningsToBan, 5);
    EXPECT_EQ(record.remainingWarningsToBan, 3);
    ASSERT_EQ(record.relays.size(), 2u);
    EXPECT_EQ(record.relays[0].host, "relay1.example");
    EXPECT_EQ(record.relays[0].port, 7100);
    EXPECT_EQ(record.relays[0].priority, 10);
    EXPECT_EQ(record.relays[1].host, "relay2.example");
    // Members absent from a proxy entry become 0; the entry itself is kept.
    EXPECT_EQ(record.relays[1].port, 0);
    EXPECT_EQ(record.relays[1].priority, 0);
}

// One answer and the record values expected after it. The field widths matter: days end at 65535
// and expiry at the largest signed 64-bit value.
struct AccountCase {
    const char* account;
    uint16_t days;
    int64_t expires;
    uint8_t warnings;
    const char* reason;
};

// The record starts with 9 days, expiry 99, 4 warnings for "Old"; what an answer leaves alone
// stays so.
TEST_F(WebApiTest, PremiumAndWarningValues)
{
    // A number out of range is clamped, so -3 days gives 0 and 70000 gives 65535; null also gives
    // 0, but an absent member changes nothing. An empty or null warnings value keeps the old
    // count, a plain number replaces the count alone, and a list sets the count to its length. The
    // reason changes when the first entry has one: with the reason in the second entry, the count
    // becomes 2 and "Old" stays.
    const AccountCase cases[] = {
        { R"({"premiumExpiresDays": -3, "premiumExpiresAtTimestamp": -1})", 0, 0, 4, "Old" },
        { R"({"premiumExpiresDays": null, "premiumExpiresAtTimestamp": null})", 0, 0, 4, "Old" },
        { R"({"premiumExpiresDays": 70000})", 65535, 99, 4, "Old" },
        { R"({"warnings": []})", 9, 99, 4, "Old" },
        { R"({"warnings": null})", 9, 99, 4, "Old" },
        { R"({"warnings": 1})", 9, 99, 1, "Old" },
        { R"({"warnings": [{"note": "x"}, {"reason": "Second"}]})", 9, 99, 2, "Old" },
        { R"({"warnings": [{"reason": "Caf\u00e9"}]})", 9, 99, 1, "Caf\xe9" },
        // Floats go by the same rules, cut toward zero, whatever their size.
        { R"({"premiumExpiresDays": 12.9, "premiumExpiresAtTimestamp": 1.7e9})", 12, 1700000000, 4, "Old" },
        { R"({"premiumExpiresDays": 1e300, "premiumExpiresAtTimestamp": 1e300})", 65535, std::numeric_limits<int64_t>::max(), 4, "Old" },
        { R"({"premiumExpiresDays": -1e300, "premiumExpiresAtTimestamp": -0.5})", 0, 0, 4, "Old" },
        { R"({"premiumExpiresAtTimestamp": 18446744073709551615})", 9, std::numeric_limits<int64_t>::max(), 4, "Old" },
        { R"({})", 9, 99, 4, "Old" },
    };
    for (const AccountCase& c : cases) {
        SCOPED_TRACE(c.account);
        answer(200, std::string(R"({"account":)") + c.account + "}");
        // The starting values differ from zero and from one another, so a field that was wrongly
        // reset or swapped shows up.
        WebApi::LoginRecord record = loggedIn();
        record.premiumDaysLeft = 9;
        record.premiumExpiresAt = 99;
        record.warningCount = 4;
        record.warningReason = "Old";
        LogCapture out;
        WebApi::sendSessionInfoRequest(record);
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(record.premiumDaysLeft, c.days);
        EXPECT_EQ(record.premiumExpiresAt, c.expires);
        EXPECT_EQ(record.warningCount, c.warnings);
        EXPECT_EQ(record.warningReason, c.reason);
        // None of the answers carries an id, so the one from loggedIn must survive.
        EXPECT_EQ(record.accountId, 77u);
    }
}

TEST_F(WebApiTest, CharacterList)
{
    // The second character lacks id and server; it stays in the list with 0 and an empty string.
    answer(200, R"({"characters":[{"id":1001,"name":"Ana","server":"Emberhold"},{"name":"Bo"}]})");
    WebApi::LoginRecord record = loggedIn();
    LogCapture out;
    WebApi::sendAccountCharactersRequest(record);

    // The path is built from the record's account id, 77, so the session call has to fill that in
    // before characters can be requested.
    auto request = onlyRequest("GET", "/accounts/77/characters", "bearer tok-123");
    EXPECT_EQ(out.text(), "");
    ASSERT_EQ(record.characters.size(), 2u);
    EXPECT_EQ(record.characters[0].id, 1001u);
    EXPECT_EQ(record.characters[0].name, "Ana");
    EXPECT_EQ(record.characters[0].server, "Emberhold");
    EXPECT_EQ(record.characters[1].id, 0u);
    EXPECT_EQ(record.characters[1].name, "Bo");
    EXPECT_EQ(record.characters[1].server, "");
}

// The calls that need the access token: a status other than 200, or an answer that does not
// parse, writes the call's line and leaves the record as it was.
TEST_F(WebApiTest, StatusAndParseFailures)
{
    struct Case {
        // A plain function pointer lets both calls run through one table; it fits because they are
        // static and take the same record type.
        void (*call)(WebApi::LoginRecord&);
        int status;
        const char* body;
        const char* line;
    };
    const auto session = &WebApi::sendSessionInfoRequest;
    const auto characters = &WebApi::sendAccountCharactersRequest;
    // The status is judged before the body: a 500 with valid JSON and a 401 with an empty body
    // both report the status, not a parser error.
    const Case cases[] = {
        { session, 500, R"({"account":{"id":1}})", "[Error - WebApi::sendSessionInfoRequest] http code is not 200 (500)\n" },
        { session, 401, "", "[Error - WebApi::sendSessionInfoRequest] http code is not 200 (401)\n" },
        { session, 200, "{broken", "[Error - WebApi::sendSessionInfoRequest] JSON parser error\n" },
        { session, 200, R"({"account":{"id":"seventy"}})", "[Error - WebApi::sendSessionInfoRequest] JSON parser error\n" },
        // A wrong member late in the answer leaves the record as a whole untouched.
        { session, 200, R"({"account":{"id":5},"proxies":[{"host":7}]})", "[Error - WebApi::sendSessionInfoRequest] JSON parser error\n" },
        { characters, 200, R"({"account":{}})", "" }, // no list, nothing to say
        { characters, 404, R"({"characters":[{"name":"Ana"}]})",
            "[Error - WebApi::sendAccountCharactersRequest] http code is not 200 (404)\n" },
        { characters, 200, "[", "[Error - WebApi::sendAccountCharactersRequest] JSON parser error\n" },
        { characters, 200, R"({"characters":[{"name":"Ana"},{"id":"x"}]})",
            "[Error - WebApi::sendAccountCharactersRequest] JSON parser error\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        answer(c.status, c.body);
        WebApi::LoginRecord record = loggedIn();
        LogCapture out;
        c.call(record);
        // An empty expected line means that the call must log nothing.
        EXPECT_EQ(out.text(), c.line);
        // One answer offers id 5 before its faulty proxy, and another lists Ana before a faulty
        // id. Neither may reach the record, so an answer has to be read in full before anything is
        // stored.
        EXPECT_EQ(record.accountId, 77u);
        EXPECT_TRUE(record.relays.empty());
        EXPECT_TRUE(record.characters.empty());
        // The access token was sent with the request and must stay out of the error text.
        EXPECT_EQ(out.text().find("tok-123"), std::string::npos);
    }
}

TEST_F(WebApiTest, GameToken)
{
    answer(200, R"({"token":"game-token-1"})");
    WebApi::GameTokenRecord record = tokenRecord("secret");
    LogCapture out;
    WebApi::sendGameTokenRequest(record);

    // This call identifies the player by login and password in the body, not by an access token.
    auto request = onlyRequest("POST", "/game-login/token", "");
    EXPECT_EQ(json::parse(request.body),
        (json { { "login", "player" }, { "password", "secret" }, { "server", "Emberhold" }, { "characterName", "Ana" } }));
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(record.token, "game-token-1");
    EXPECT_EQ(record.message, "");
    EXPECT_EQ(record.httpStatus, 200);
}

TEST_F(WebApiTest, GameTokenAnswers)
{
    struct Case {
        int status;
        const char* body;
        const char* token;
        const char* message;
        const char* line;
    };
    // The status decides which member counts: 200 yields the token and ignores a message, while
    // 403 yields the message and ignores a token. Wrong types and a body that is not an object
    // leave both strings empty without a log line; text that is not JSON is logged together with
    // the status.
    const Case cases[] = {
        { 403, R"({"message":"Character is banned.","token":"not-this"})", "", "Character is banned.", "" },
        { 200, R"({"token":5,"message":"x"})", "", "", "" }, // only strings are taken
        { 500, R"({"message":null})", "", "", "" },
        { 200, R"(["token"])", "", "", "" },
        { 200, "oops", "", "", "[Error - WebApi::sendGameTokenRequest] JSON parser error (http code 200)\n" },
        { 502, "", "", "", "[Error - WebApi::sendGameTokenRequest] JSON parser error (http code 502)\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        answer(c.status, c.body);
        WebApi::GameTokenRecord record = tokenRecord("secret");
        LogCapture out;
        WebApi::sendGameTokenRequest(record);
        // The status is stored even when the body cannot be parsed.
        EXPECT_EQ(record.httpStatus, c.status);
        EXPECT_EQ(record.token, c.token);
        EXPECT_EQ(record.message, c.message);
        EXPECT_EQ(out.text(), c.line);
    }
}

TEST_F(WebApiTest, GameTokenWithoutAServer)
{
    WebApi::Settings settings = WebApi::getSettings();
    settings.baseAddress = "https://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/";
    WebApi::setSettings(settings);
    WebApi::GameTokenRecord record = tokenRecord("secret");
    LogCapture out;
    WebApi::sendGameTokenRequest(record);
    EXPECT_TRUE(isTransferFailure(out.text(), "sendGameTokenRequest", kCouldNotConnect));
    // With no answer there is no status to report, so 0 tells a failed transfer from any HTTP
    // reply.
    EXPECT_EQ(record.httpStatus, 0);
    EXPECT_EQ(record.token, "");
}

TEST_F(WebApiTest, SlowAnswersWithinTheTimeOutArrive)
{
    // The answer is held back for 200 ms, well inside the 5 seconds allowed.
    useServer(*m_server, std::chrono::seconds(5));
    m_server->setHandler([](const HttpsTestServer::Request&) {
        return Response { 200, R"({"token":"late"})", std::chrono::milliseconds(200) };
    });
    WebApi::GameTokenRecord record = tokenRecord("secret");
    WebApi::sendGameTokenRequest(record);
    EXPECT_EQ(record.token, "late");
}

// A timed-out attempt is made again, up to the bound, by the calls that retry; the game token
// does not retry.
TEST_F(WebApiTest, TimeOutsAndRetries)
{
    useServer(*m_server, std::chrono::milliseconds(300));
    // Makes a handler that leaves the first requests hanging and answers the rest. With hanging =
    // 1, the first request compares 0 < 1 and hangs; the second compares 1 < 1 and is answered.
    auto hangFirst = [](size_t hanging) {
        // The count sits behind a shared pointer so that copies of the handler share it, and so
        // that the lambda, whose own captures are const, can still raise it.
        auto seen = std::make_shared<size_t>(0);
        return [seen, hanging](const HttpsTestServer::Request&) {
            Response response { 200, R"({"accessToken":"second try","token":"t"})" };
            response.hang = (*seen)++ < hanging;
            return response;
        };
    };

    m_server->setHandler(hangFirst(1));
    WebApi::LoginRecord record;
    record.password = "hunter2";
    LogCapture out;
    WebApi::sendAccountAuthRequest(record);
    EXPECT_EQ(record.accessToken, "second try");
    EXPECT_EQ(m_server->requestCount(), 2u);
    EXPECT_EQ(out.text(), "");

    // 100 is more than the requests still to come, so from here on none is answered. The server's
    // request count runs on through the whole test: 2 after the first login, 4 after this one.
    m_server->setHandler(hangFirst(100));
    WebApi::LoginRecord stuck;
    stuck.password = "hunter2";
    WebApi::sendAccountAuthRequest(stuck);
    EXPECT_EQ(m_server->requestCount(), 4u); // two attempts, no more
    EXPECT_TRUE(isTransferFailure(out.text(), "sendAccountAuthRequest", kTimedOut));
    // Emptied so that the next check sees the game token's line alone.
    out.clear();

    WebApi::GameTokenRecord token = tokenRecord("hunter2");
    WebApi::sendGameTokenRequest(token);
    // One more than before: a single attempt, with no retry.
    EXPECT_EQ(m_server->requestCount(), 5u);
    EXPECT_TRUE(isTransferFailure(out.text(), "sendGameTokenRequest", kTimedOut));

    WebApi::RequestResult result;
    // Calling the general request directly shows the raw outcome, a libcurl code and an empty
    // body, without a log line or record in between.
    WebApi::request(WebApi::Get, "auth/session", result, std::chrono::milliseconds(300), true, "", "");
    EXPECT_EQ(result.curlCode, kTimedOut);
    EXPECT_EQ(result.body, "");
}

TEST_F(WebApiTest, OtherMethods)
{
    // The server echoes the method and body it received, so the result shows what was really sent.
    m_server->setHandler([](const HttpsTestServer::Request& request) { return Response { 200, request.method + " " + request.body }; });
    struct Case {
        WebApi::Method method;
        const char* answer;
    };
    // "{}" is passed in all four cases, but GET sends no body, which leaves its answer ending in
    // the space after the method.
    const Case cases[] = { { WebApi::Get, "GET " }, { WebApi::Post, "POST {}" }, { WebApi::Patch, "PATCH {}" }, { WebApi::Put, "PUT {}" } };
    for (const Case& c : cases) {
        WebApi::RequestResult result;
        WebApi::request(c.method, "things/1", result, std::chrono::seconds(10), false, "{}", "");
        EXPECT_EQ(result.curlCode, 0);
        EXPECT_EQ(result.httpStatus, 200);
        EXPECT_EQ(result.body, c.answer);
    }
    // The path is given without a leading slash; the slash comes from the end of the base address.
    EXPECT_EQ(m_server->requests().back().target, "/things/1");
}

// The peer must prove it is the service: a certificate from an authority the client does not
// trust, or one for another name, ends the call before any request is sent.
TEST_F(WebApiTest, TlsVerification)
{
    TestCertificateAuthority stranger("Someone Else");
    // Each certificate is wrong in one respect. This one names the right address but comes from an
    // unknown authority; the next comes from the fixture's authority but names another host.
    auto untrusted = stranger.issue("server", "IP:127.0.0.1,DNS:localhost");
    auto otherName = s_ca->issue("elsewhere", "DNS:elsewhere.example");
    for (auto* certificate : { &untrusted, &otherName }) {
        HttpsTestServer server(certificate->certificateFile, certificate->keyFile);
        server.setHandler([](const HttpsTestServer::Request&) { return Response { 200, R"({"token":"t"})" }; });
        useServer(server);
        WebApi::GameTokenRecord record = tokenRecord("hunter2");
        LogCapture out;
        WebApi::sendGameTokenRequest(record);
        EXPECT_TRUE(isTransferFailure(out.text(), "sendGameTokenRequest", kPeerVerificationFailed));
        EXPECT_EQ(record.token, "");
        // The handshake fails before any HTTP is exchanged, so the password in the record does not
        // leave the client.
        EXPECT_EQ(server.requestCount(), 0u);
    }
}

// Only HTTPS: a base address of another scheme sends nothing in the clear.
TEST_F(WebApiTest, PlainHttpIsRefused)
{
    WebApi::Settings settings = WebApi::getSettings();
    settings.baseAddress = "http://127.0.0.1:" + std::to_string(m_server->port());
    WebApi::setSettings(settings);
    // The address was set without a final slash; setSettings adds it, because request paths are
    // appended directly.
    EXPECT_EQ(WebApi::getSettings().baseAddress.back(), '/');
    WebApi::GameTokenRecord record = tokenRecord("hunter2");
    LogCapture out;
    WebApi::sendGameTokenRequest(record);
    // The code shows that the scheme itself was refused, as opposed to a connection that was tried
    // and failed.
    EXPECT_TRUE(isTransferFailure(out.text(), "sendGameTokenRequest", kUnsupportedProtocol));
    EXPECT_EQ(m_server->requestCount(), 0u);
}

// Needs neither fixture nor server, since it just reads settings built from environment variables.
// These belong to the whole process, so they are cleared first, against values from outside, and
// again at the end, so that later tests do not see them.
TEST(WebApiSettings, DefaultsAndEnvironment)
{
    unsetenv("EMBR_WEBAPI_BASE_ADDRESS");
    unsetenv("EMBR_WEBAPI_CA_FILE");
    WebApi::Settings defaults = WebApi::Settings::fromEnvironment();
    EXPECT_EQ(defaults.baseAddress, WebApi::kDefaultBaseAddress);
    EXPECT_EQ(defaults.caFile, "");
    EXPECT_EQ(defaults.requestTimeout, std::chrono::seconds(10));

    setenv("EMBR_WEBAPI_BASE_ADDRESS", "https://accounts.test/api", 1);
    setenv("EMBR_WEBAPI_CA_FILE", "/etc/embr/ca.pem", 1);
    WebApi::Settings configured = WebApi::Settings::fromEnvironment();
    // The final slash is added here too, so that a path such as auth/login lands below /api/.
    EXPECT_EQ(configured.baseAddress, "https://accounts.test/api/");
    EXPECT_EQ(configured.caFile, "/etc/embr/ca.pem");
    unsetenv("EMBR_WEBAPI_BASE_ADDRESS");
    unsetenv("EMBR_WEBAPI_CA_FILE");
}
