// The account service over real HTTPS, its certificate the one the server folder made and the
// only one trusted: the web login's calls in the order the client makes them, the game token
// entering the game server once, and a log that holds no password and no token.
#include "SampleServerTest.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>
#include <openssl/x509v3.h>

#include <string>

namespace embr::test {
namespace {

    namespace asio = boost::asio;
    using json = nlohmann::json;

    // A call that got no HTTP answer leaves status at 0 and the reason in error. With an answer,
    // error stays empty whatever the status, so a refusal by the server can be told from a failed
    // connection.
    struct Answer {
        int status = 0;
        json body;
        std::string error;
    };

    // One request on a connection of its own, as the client's web API makes it: TLS 1.2 or
    // above, the peer's certificate checked against the CA file and the address 127.0.0.1.
    Answer call(uint16_t port, const std::string& caFile, const std::string& method, const std::string& target, const json& body = nullptr,
        const std::string& bearer = {})
    {
        Answer answer;
        try {
            asio::io_context io;
            asio::ssl::context tls(asio::ssl::context::tls_client);
            // Only this CA file is loaded, not the system's default authorities, so a certificate
            // from elsewhere does not verify.
            tls.load_verify_file(caFile);
            tls.set_verify_mode(asio::ssl::verify_peer);
            asio::ssl::stream<asio::ip::tcp::socket> stream(io, tls);
            // Has to be set before the handshake, which does the checking. Without it a
            // certificate of the right authority would pass for any address. The parameter object
            // belongs to the SSL handle and is not freed here.
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(stream.native_handle()), "127.0.0.1");
            stream.lowest_layer().connect({ asio::ip::address_v4::loopback(), port });
            stream.handshake(asio::ssl::stream_base::client);
            // A null body means no body at all: the request then has neither Content-Type nor
            // Content-Length.
            const std::string content = body.is_null() ? std::string() : body.dump();
            std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n";
            if (!bearer.empty())
                request += "Authorization: Bearer " + bearer + "\r\n";
            if (!content.empty())
                request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(content.size()) + "\r\n";
            request += "\r\n" + content;
            asio::write(stream, asio::buffer(request));
            std::string response;
            boost::system::error_code ec;
            char buffer[4096];
            // Reads until the stream reports an error, which is how the server's closing of the
            // connection shows; Content-Length is not consulted. The server must therefore close
            // after each answer or this loop would wait on. Bytes are appended before the error is
            // looked at, so none that came with it are lost.
            for (;;) {
                const size_t n = stream.read_some(asio::buffer(buffer), ec);
                response.append(buffer, n);
                if (ec)
                    break;
            }
            const size_t head = response.find("\r\n\r\n");
            if (response.rfind("HTTP/1.1 ", 0) != 0 || head == std::string::npos) {
                answer.error = "no HTTP answer: " + response;
                return answer;
            }
            // "HTTP/1.1 " is nine characters long, so in "HTTP/1.1 401 ..." the three from
            // position 9 are "401".
            answer.status = std::stoi(response.substr(9, 3));
            // Skips the four characters of the blank line. With exceptions turned off, a body that
            // is no JSON becomes a discarded value instead of hiding the status.
            answer.body = json::parse(response.substr(head + 4), nullptr, false);
        } catch (const std::exception& e) {
            // Failures to connect, to verify the certificate or to write end here with status
            // still 0.
            answer.error = e.what();
        }
        return answer;
    }

    class AccountServiceTest : public SampleServerTest {
    protected:
        Answer ask(const std::string& method, const std::string& target, const json& body = nullptr, const std::string& bearer = {})
        {
            // Trusts the authority of the running server's own folder; a test that wants another
            // one uses call directly.
            return call(m_web->port(), m_folder->caFile(), method, target, body, bearer);
        }
    };

    TEST_F(AccountServiceTest, TheWebLoginsCallsGiveATokenThatEntersTheGameOnceAndNothingSecretIsLogged)
    {
        const Answer wrong = ask("POST", "/auth/login", { { "login", kAccount }, { "password", "Pa55 wore" }, { "origin", "client" } });
        // An empty error shows that the 401 below is the server's answer and not a failed
        // connection.
        ASSERT_EQ(wrong.error, "");
        EXPECT_EQ(wrong.status, 401);
        EXPECT_EQ(wrong.body.value("message", ""), "The account name or the password is wrong.");

        const Answer login = ask("POST", "/auth/login", { { "login", kAccount }, { "password", kPassword }, { "origin", "client" } });
        ASSERT_EQ(login.status, 200) << login.error << login.body.dump();
        const std::string access = login.body.value("accessToken", "");
        ASSERT_GE(access.size(), 32u);

        const Answer session = ask("GET", "/auth/session", nullptr, access);
        ASSERT_EQ(session.status, 200) << session.body.dump();
        // The default of 0 lets a missing id fail in the check below instead of throwing.
        const uint64_t id = session.body["account"].value("id", uint64_t(0));
        EXPECT_NE(id, 0u);
        EXPECT_EQ(ask("GET", "/auth/session", nullptr, access + "x").status, 401);

        const std::string mine = "/accounts/" + std::to_string(id) + "/characters";
        const Answer characters = ask("GET", mine, nullptr, access);
        ASSERT_EQ(characters.status, 200) << characters.body.dump();
        ASSERT_EQ(characters.body["characters"].size(), 3u) << characters.body.dump();
        EXPECT_EQ(characters.body["characters"][0].value("name", ""), kFirst);
        EXPECT_EQ(characters.body["characters"][0].value("server", ""), kWorld);
        // A valid access token does not open another account's list, and the list without a token
        // is refused as well.
        EXPECT_EQ(ask("GET", "/accounts/" + std::to_string(id + 1) + "/characters", nullptr, access).status, 401);
        EXPECT_EQ(ask("GET", mine).status, 401);

        // This call carries the account name and password again and needs no access token.
        const json asked = { { "login", kAccount }, { "password", kPassword }, { "server", kWorld }, { "characterName", kSecond } };
        const Answer token = ask("POST", "/game-login/token", asked);
        ASSERT_EQ(token.status, 200) << token.body.dump();
        const std::string gameToken = token.body.value("token", "");
        ASSERT_GE(gameToken.size(), 32u);
        // Each copy changes a single field of the accepted request, so the 403 can only come from
        // that field.
        json elsewhere = asked;
        elsewhere["server"] = "Otherland";
        EXPECT_EQ(ask("POST", "/game-login/token", elsewhere).status, 403);
        json nobody = asked;
        nobody["characterName"] = "Nobody";
        EXPECT_EQ(ask("POST", "/game-login/token", nobody).status, 403);

        // The token enters the game once.
        LoopbackGameClient first(m_game->port());
        first.sendLogin(m_folder->gameKey(), gameToken, kSecond);
        const std::optional<std::string> start = first.nextFrame();
        ASSERT_TRUE(start && !start->empty());
        // The first byte differs with the outcome: 10 for this admitted login, 20 for the refused
        // one below.
        EXPECT_EQ((*start)[0], 10);
        // Same key, token and character on a new connection: only the earlier use of the token is
        // different.
        LoopbackGameClient again(m_game->port());
        again.sendLogin(m_folder->gameKey(), gameToken, kSecond);
        const std::optional<std::string> refused = again.nextFrame();
        ASSERT_TRUE(refused && !refused->empty());
        EXPECT_EQ((*refused)[0], 20);
        EXPECT_TRUE(again.waitClosed());

        // The log is taken after the last request, so it covers all of them.
        const std::string log = stopServer();
        // These lines must be found first: an empty log would pass the search for secrets below
        // without proving anything.
        EXPECT_NE(log.find("POST /auth/login account tester: logged in"), std::string::npos) << log;
        EXPECT_NE(log.find("POST /auth/login account tester: refused, wrong account name or password"), std::string::npos) << log;
        EXPECT_NE(log.find("token given for Mage Bo"), std::string::npos) << log;
        EXPECT_NE(log.find("login of Mage Bo (account tester)"), std::string::npos) << log;
        // The mistyped password counts as a secret too, as it may be close to the real one.
        for (const std::string& secret : { std::string(kPassword), std::string("Pa55 wore"), access, gameToken })
            EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
    }

    TEST_F(AccountServiceTest, RefusesAClientThatTrustsAnotherAuthority)
    {
        // A certificate of the test's own, not the server's: the handshake fails.
        embr::sample::ServerFolder other(m_dir.file("other"));
        std::string error;
        ASSERT_TRUE(other.prepare(error)) << error;
        // Uses call because ask would supply the server's own CA file.
        const Answer answer = call(m_web->port(), other.caFile(), "GET", "/auth/session");
        // The handshake fails before a request is sent, so there is no HTTP status to report.
        EXPECT_EQ(answer.status, 0);
        EXPECT_NE(answer.error.find("certificate verify failed"), std::string::npos) << answer.error;
    }

    TEST_F(AccountServiceTest, AnswersMalformedRequestsWithTheirStatus)
    {
        struct Case {
            const char* name;
            std::string method, target;
            json body;
            int status;
        };
        // Missing login fields count as a failed login and give 401; only a body of the wrong JSON
        // type gives 400. The last body holds 20000 characters in one field and is refused for its
        // size.
        const Case cases[] = {
            { "no such call", "GET", "/nowhere", nullptr, 404 },
            { "a body that is no object", "POST", "/auth/login", json::array({ 1, 2 }), 400 },
            { "a login without fields", "POST", "/auth/login", json::object(), 401 },
            { "a token without a password", "POST", "/game-login/token", { { "login", kAccount }, { "characterName", kFirst } }, 401 },
            { "a body too large", "POST", "/auth/login", { { "login", std::string(20000, 'a') } }, 413 },
        };
        for (const Case& c : cases) {
            const Answer answer = ask(c.method, c.target, c.body);
            EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.error << answer.body.dump();
            // Refusals must also carry a JSON object with a message, which a discarded body would
            // not contain.
            EXPECT_TRUE(answer.body.contains("message")) << c.name;
        }
    }

} // namespace
} // namespace embr::test
