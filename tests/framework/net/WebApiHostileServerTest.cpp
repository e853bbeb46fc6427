// The web API client against a service that means it harm, or is broken: answers without end or
// limit, bodies shorter than they claim, an expired certificate, and JSON that is valid but
// holds what no field of the client can take.
#include "framework/net/WebApi.h"
#include "framework/net/WebApiTestFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace embr::test;
using Response = HttpsTestServer::Response;
using Framing = HttpsTestServer::Response::Framing;

namespace {

class WebApiHostileServer : public WebApiTest { };

// A text as a failure message can show it: a hostile answer's string may be megabytes long.
std::string shown(const std::string& text) { return text.size() <= 64 ? text : "<" + std::to_string(text.size()) + " bytes>"; }

// Every field a login record can carry, for comparing whole records at once.
std::string describe(const WebApi::LoginRecord& r)
{
    std::string text = "token=" + shown(r.accessToken) + " message=" + shown(r.message) + " id=" + std::to_string(r.accountId)
        + " days=" + std::to_string(r.premiumDaysLeft) + " expires=" + std::to_string(r.premiumExpiresAt)
        + " ban=" + std::to_string(r.warningsToBan) + "/" + std::to_string(r.remainingWarningsToBan)
        + " warnings=" + std::to_string(r.warningCount) + ":" + shown(r.warningReason) + " relays=";
    for (const WebApi::Relay& relay : r.relays)
        text += "[" + shown(relay.host) + " " + std::to_string(relay.port) + " " + std::to_string(relay.priority) + "]";
    text += " characters=";
    for (const WebApi::Character& character : r.characters)
        text += "[" + std::to_string(character.id) + " " + shown(character.name) + " " + shown(character.server) + "]";
    return text + ".";
}

std::string describe(const WebApi::GameTokenRecord& r) { return "token=" + shown(r.token) + " message=" + shown(r.message); }

// One of the four calls, with an answer that would fill its record: the answer is split where
// the text of one of its strings goes, so that a hostile server can make that string as long as
// it likes.
struct Call {
    const char* function;
    std::string head;
    std::string tail;
    // Runs the call on the record it expects (for the login calls: one after the account login)
    // and describes the record afterwards.
    std::string (*run)();
};

std::string runLogin()
{
    WebApi::LoginRecord record;
    record.login = "player";
    record.password = "secret";
    WebApi::sendAccountAuthRequest(record);
    return describe(record);
}

std::string runSession()
{
    WebApi::LoginRecord record = loggedIn();
    WebApi::sendSessionInfoRequest(record);
    return describe(record);
}

std::string runCharacters()
{
    WebApi::LoginRecord record = loggedIn();
    WebApi::sendAccountCharactersRequest(record);
    return describe(record);
}

std::string runGameToken()
{
    WebApi::GameTokenRecord record = tokenRecord("secret");
    WebApi::sendGameTokenRequest(record);
    return describe(record);
}

const Call kCalls[] = {
    { "sendAccountAuthRequest", R"({"accessToken":")", R"("})", &runLogin },
    { "sendSessionInfoRequest", R"({"account":{"id":5},"proxies":[{"host":")", R"("}]})", &runSession },
    { "sendAccountCharactersRequest", R"({"characters":[{"name":")", R"("}]})", &runCharacters },
    { "sendGameTokenRequest", R"({"token":")", R"("})", &runGameToken },
};

// What each call's record holds when the call stored nothing.
std::string untouched(const Call& call)
{
    if (call.run == &runLogin) {
        WebApi::LoginRecord record;
        return describe(record);
    }
    if (call.run == &runGameToken)
        return describe(tokenRecord("secret"));
    return describe(loggedIn());
}

Response filled(const Call& call, Framing framing, uint64_t fillBytes)
{
    Response response { 200, call.head };
    response.framing = framing;
    response.fillBytes = fillBytes;
    response.fillByte = 'a';
    response.tail = call.tail;
    return response;
}

const std::string kTooLarge = "answer larger than " + std::to_string(WebApi::kMaxAnswerSize) + " bytes";

} // namespace

// Whatever the framing, an answer past the cap fails the call with its line and stores nothing,
// even when it would be valid JSON. An announced length is refused before the body comes.
TEST_F(WebApiHostileServer, AnswersBeyondTheCapFailTheCall)
{
    struct Case {
        Framing framing;
        int code;
    };
    const Case cases[]
        = { { Framing::Length, kFileSizeExceeded }, { Framing::Chunked, kWriteError }, { Framing::UntilClose, kWriteError } };
    const uint64_t hundredMegabytes = 100u << 20;
    for (const Call& call : kCalls) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(call.function) + " framing " + std::to_string(static_cast<int>(c.framing)));
            answer(filled(call, c.framing, hundredMegabytes));
            const size_t before = m_server->requestCount();
            LogCapture out;
            EXPECT_EQ(call.run(), untouched(call));
            EXPECT_TRUE(isTransferFailure(out.text(), call.function, c.code));
            EXPECT_NE(out.text().find(kTooLarge), std::string::npos) << out.text();
            EXPECT_EQ(m_server->requestCount(), before + 1); // not a time-out: no second attempt
        }
    }
}

// An answer that never ends is cut by the cap, not by the time-out: a call that got the time-out
// instead would say so with libcurl's code 28.
TEST_F(WebApiHostileServer, EndlessAnswersAreCutByTheCap)
{
    useServer(*m_server, std::chrono::seconds(3));
    struct Case {
        Framing framing;
        int code;
    };
    const Case cases[]
        = { { Framing::Chunked, kWriteError }, { Framing::UntilClose, kWriteError }, { Framing::Length, kFileSizeExceeded } };
    for (const Call& call : { kCalls[0], kCalls[3] }) { // one call that retries on time-outs, one that does not
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(call.function) + " framing " + std::to_string(static_cast<int>(c.framing)));
            answer(filled(call, c.framing, HttpsTestServer::kEndless));
            LogCapture out;
            EXPECT_EQ(call.run(), untouched(call));
            EXPECT_TRUE(isTransferFailure(out.text(), call.function, c.code));
        }
    }
}

// The cap's edge, through the bare request and through the write callback itself: the cap's
// size comes whole, one byte more fails.
TEST_F(WebApiHostileServer, TheCapIsExact)
{
    const std::string head = "{\"x\":\"";
    const std::string tail = "\"}";
    const uint64_t fitting = WebApi::kMaxAnswerSize - head.size() - tail.size();
    for (Framing framing : { Framing::Length, Framing::Chunked, Framing::UntilClose }) {
        SCOPED_TRACE(static_cast<int>(framing));
        Response response { 200, head };
        response.framing = framing;
        response.tail = tail;
        response.fillBytes = fitting;
        answer(response);
        WebApi::RequestResult whole;
        WebApi::request(WebApi::Get, "x", whole, std::chrono::seconds(10), false, "", "");
        EXPECT_EQ(whole.curlCode, 0);
        EXPECT_EQ(whole.error, "");
        EXPECT_EQ(whole.body.size(), WebApi::kMaxAnswerSize);

        response.fillBytes = fitting + 1;
        answer(response);
        WebApi::RequestResult over;
        WebApi::request(WebApi::Get, "x", over, std::chrono::seconds(10), false, "", "");
        EXPECT_EQ(over.curlCode, framing == Framing::Length ? kFileSizeExceeded : kWriteError);
        EXPECT_EQ(over.error, kTooLarge);
        EXPECT_LE(over.body.size(), WebApi::kMaxAnswerSize);
    }

    WebApi::RequestResult result;
    std::string block(WebApi::kMaxAnswerSize - 1, 'b');
    EXPECT_EQ(WebApi::writeCallback(block.data(), 1, block.size(), &result), block.size());
    char more[2] = { 'c', 'd' };
    EXPECT_EQ(WebApi::writeCallback(more, 1, 2, &result), 0u);
    EXPECT_EQ(result.body.size(), WebApi::kMaxAnswerSize - 1);
    EXPECT_EQ(result.error, kTooLarge);
    EXPECT_EQ(WebApi::writeCallback(more, 1, 1, &result), 1u);
    EXPECT_EQ(result.body.size(), WebApi::kMaxAnswerSize);
}

// A transfer that libcurl reports failed is never read, even when what came parses and would
// fill the record: a body shorter than its Content-Length, a certificate that has expired. The
// failure is named before the status is looked at.
TEST_F(WebApiHostileServer, FailedTransfersAreNotRead)
{
    for (const Call& call : kCalls) {
        SCOPED_TRACE(call.function);
        const std::string complete = call.head + "filled" + call.tail;
        for (int status : { 200, 500 }) {
            Response response { status, complete };
            response.announcedLength = complete.size() + 64;
            answer(response);
            LogCapture out;
            EXPECT_EQ(call.run(), untouched(call));
            EXPECT_TRUE(isTransferFailure(out.text(), call.function, kPartialFile));
        }
    }

    auto expired = s_ca->issue("expired", "IP:127.0.0.1,DNS:localhost", TestCertificateAuthority::Validity::Expired);
    HttpsTestServer server(expired.certificateFile, expired.keyFile);
    useServer(server);
    for (const Call& call : kCalls) {
        SCOPED_TRACE(call.function);
        const std::string complete = call.head + "filled" + call.tail;
        server.setHandler([complete](const HttpsTestServer::Request&) { return Response { 200, complete }; });
        LogCapture out;
        EXPECT_EQ(call.run(), untouched(call));
        EXPECT_TRUE(isTransferFailure(out.text(), call.function, kPeerVerificationFailed));
        EXPECT_NE(out.text().find("expired"), std::string::npos) << out.text();
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

// Numbers are taken only where the field can hold them, checked by their JSON kind; floats are
// cut toward zero. A number out of range is refused as a member of the wrong kind is: the line,
// and the record as it was.
TEST_F(WebApiHostileServer, NumbersTheFieldCannotHold)
{
    const auto session = &WebApi::sendSessionInfoRequest;
    const auto characters = &WebApi::sendAccountCharactersRequest;
    struct Case {
        void (*call)(WebApi::LoginRecord&);
        const char* body;
        // What the record holds that the logged-in record does not; empty when refused.
        const char* stored;
    };
    const Case cases[] = {
        { session, R"({"account":{"id":-1}})", nullptr },
        { session, R"({"account":{"id":18446744073709551616}})", nullptr }, // read as a float: 2^64
        { session, R"({"account":{"id":1.8446744073709552e19}})", nullptr },
        { session, R"({"account":{"id":1e300}})", nullptr },
        { session, R"({"account":{"id":-1e300}})", nullptr },
        { session, R"({"account":{"id":18446744073709551615}})", "id=18446744073709551615 " },
        { session, R"({"account":{"id":1.8446744073709550e19}})", "id=18446744073709549568 " },
        { session, R"({"account":{"id":5.9}})", "id=5 " },
        { session, R"({"account":{"warningsToBan":256}})", nullptr },
        { session, R"({"account":{"warningsToBan":-1}})", nullptr },
        { session, R"({"account":{"warningsToBan":255.5}})", "ban=255/0" },
        { session, R"({"account":{"remainingWarningsToBan":256.0}})", nullptr },
        { session, R"({"account":{"remainingWarningsToBan":1e3}})", nullptr },
        { session, R"({"proxies":[{"host":"r","port":2147483648}]})", nullptr },
        { session, R"({"proxies":[{"host":"r","port":-2147483649}]})", nullptr },
        { session, R"({"proxies":[{"host":"r","port":1e10}]})", nullptr },
        { session, R"({"proxies":[{"host":"r","port":-2147483648.5}]})", "relays=[r -2147483648 0]" },
        { session, R"({"proxies":[{"host":"r","port":-2147483649.0}]})", nullptr },
        { session, R"({"proxies":[{"host":"r","port":7100.0,"priority":2147483647}]})", "relays=[r 7100 2147483647]" },
        { session, R"({"proxies":[{"host":"r","priority":1e19}]})", nullptr },
        // A good entry before a bad one is not kept either.
        { session, R"({"proxies":[{"host":"a","port":1},{"host":"b","port":1e300}]})", nullptr },
        { characters, R"({"characters":[{"id":-1,"name":"Ana"}]})", nullptr },
        { characters, R"({"characters":[{"id":1e20,"name":"Ana"}]})", nullptr },
        { characters, R"({"characters":[{"id":3.0,"name":"Ana"}]})", "characters=[3 Ana ]." },
    };
    const std::string before = describe(loggedIn());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        answer(200, c.body);
        WebApi::LoginRecord record = loggedIn();
        LogCapture out;
        c.call(record);
        if (!c.stored) {
            EXPECT_EQ(describe(record), before);
            const char* function = c.call == session ? "sendSessionInfoRequest" : "sendAccountCharactersRequest";
            EXPECT_EQ(out.text(), "[Error - WebApi::" + std::string(function) + "] JSON parser error\n");
        } else {
            EXPECT_EQ(out.text(), "");
            EXPECT_NE(describe(record).find(c.stored), std::string::npos) << describe(record);
        }
    }
}

// A list entry that is no object is no relay and no character: it is passed over, and the
// entries beside it still count. Nesting as deep as the cap allows does no harm either.
TEST_F(WebApiHostileServer, ListEntriesThatAreNoObjects)
{
    const std::string deep = std::string(1 << 20, '[') + std::string(1 << 20, ']');
    struct Case {
        void (*call)(WebApi::LoginRecord&);
        std::string body;
        const char* stored;
    };
    const Case cases[] = {
        { &WebApi::sendSessionInfoRequest, R"({"proxies":[[{"host":"a","port":1}],{"host":"relay","port":7100},5,"x",null,true,{}]})",
            "relays=[relay 7100 0][ 0 0] characters=." },
        { &WebApi::sendSessionInfoRequest, R"({"proxies":5})", "relays= characters=." },
        { &WebApi::sendSessionInfoRequest, R"({"proxies":)" + deep + "}", "relays= characters=." },
        { &WebApi::sendAccountCharactersRequest, R"({"characters":[[{"id":1}],{"id":2,"name":"Ana"},"Bo",0]})", "characters=[2 Ana ]." },
        { &WebApi::sendAccountCharactersRequest, R"({"characters":)" + deep + "}", "characters=." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 80));
        answer(200, c.body);
        WebApi::LoginRecord record = loggedIn();
        LogCapture out;
        c.call(record);
        EXPECT_EQ(out.text(), "");
        EXPECT_NE(describe(record).find(c.stored), std::string::npos) << describe(record);
    }
}

// A NUL inside a string the client takes is refused, not dropped: the three login-time calls
// treat it as a member of the wrong kind, the game token passes it over as it does a non-string.
TEST_F(WebApiHostileServer, NulInsideStrings)
{
    struct Case {
        const Call& call;
        int status;
        const char* body;
        const char* line;
    };
    const Case cases[] = {
        { kCalls[0], 200, R"({"accessToken":"ab\u0000cd"})", "[Error - WebApi::sendAccountAuthRequest] JSON parser error\n" },
        { kCalls[0], 401, R"({"message":"\u0000"})", "[Error - WebApi::sendAccountAuthRequest] JSON parser error\n" },
        { kCalls[1], 200, R"({"account":{"id":5,"warnings":[{"reason":"Spam\u0000"}]}})",
            "[Error - WebApi::sendSessionInfoRequest] JSON parser error\n" },
        { kCalls[1], 200, R"({"proxies":[{"host":"relay\u0000.example","port":7100}]})",
            "[Error - WebApi::sendSessionInfoRequest] JSON parser error\n" },
        { kCalls[2], 200, R"({"characters":[{"name":"Ana"},{"name":"B\u0000o"}]})",
            "[Error - WebApi::sendAccountCharactersRequest] JSON parser error\n" },
        { kCalls[2], 200, R"({"characters":[{"name":"Ana","server":"\u0000Emberhold"}]})",
            "[Error - WebApi::sendAccountCharactersRequest] JSON parser error\n" },
        { kCalls[3], 200, R"({"token":"game\u0000token"})", "" },
        { kCalls[3], 403, R"({"message":"ban\u0000ned"})", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        answer(c.status, c.body);
        LogCapture out;
        EXPECT_EQ(c.call.run(), untouched(c.call));
        EXPECT_EQ(out.text(), c.line);
    }

    // A NUL in a member the client does not read changes nothing.
    answer(200, R"({"accessToken":"tok","note":"a\u0000b"})");
    LogCapture out;
    EXPECT_NE(runLogin().find("token=tok "), std::string::npos);
    EXPECT_EQ(out.text(), "");
}
