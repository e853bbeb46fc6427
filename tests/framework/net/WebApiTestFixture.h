#pragma once

#include "framework/net/WebApi.h"

#include "support/HttpsTestServer.h"
#include "support/LogCapture.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace embr::test {

// libcurl's codes, as the error lines print them.
constexpr int kUnsupportedProtocol = 1;
constexpr int kCouldNotConnect = 7;
constexpr int kPartialFile = 18;
constexpr int kWriteError = 23;
constexpr int kTimedOut = 28;
constexpr int kPeerVerificationFailed = 60;
constexpr int kFileSizeExceeded = 63;

// The web API client pointed at a fresh HTTPS test server per test, whose certificate an
// authority made for the test suite signs.
class WebApiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Loopback only, whatever proxy the environment names.
        setenv("no_proxy", "*", 1);
        setenv("NO_PROXY", "*", 1);
        s_ca = std::make_unique<TestCertificateAuthority>();
        s_certificate = s_ca->issue("server", "IP:127.0.0.1,DNS:localhost");
    }
    static void TearDownTestSuite() { s_ca.reset(); }

    void SetUp() override
    {
        m_server = std::make_unique<HttpsTestServer>(s_certificate.certificateFile, s_certificate.keyFile);
        useServer(*m_server);
    }
    void TearDown() override { WebApi::setSettings({}); }

    static void useServer(const HttpsTestServer& server, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        WebApi::Settings settings;
        settings.baseAddress = server.baseAddress();
        settings.caFile = s_ca->caFile();
        settings.requestTimeout = timeout;
        WebApi::setSettings(settings);
    }

    void answer(int status, const std::string& body)
    {
        m_server->setHandler([status, body](const HttpsTestServer::Request&) { return HttpsTestServer::Response { status, body }; });
    }

    void answer(const HttpsTestServer::Response& response)
    {
        m_server->setHandler([response](const HttpsTestServer::Request&) { return response; });
    }

    // The one request the server saw, checked for its method, target and authorisation line.
    HttpsTestServer::Request onlyRequest(const std::string& method, const std::string& target, const std::string& authorization) const
    {
        auto requests = m_server->requests();
        EXPECT_EQ(requests.size(), 1u);
        if (requests.empty())
            return {};
        EXPECT_EQ(requests[0].method, method);
        EXPECT_EQ(requests[0].target, target);
        EXPECT_EQ(requests[0].header("Authorization"), authorization);
        return requests[0];
    }

    static inline std::unique_ptr<TestCertificateAuthority> s_ca;
    static inline TestCertificateAuthority::Issued s_certificate;
    std::unique_ptr<HttpsTestServer> m_server;
};

// A record as the account login leaves it for the session and character calls.
inline WebApi::LoginRecord loggedIn()
{
    WebApi::LoginRecord record;
    record.login = "player";
    record.password = "secret";
    record.accessToken = "tok-123";
    record.accountId = 77;
    return record;
}

inline WebApi::GameTokenRecord tokenRecord(const std::string& password)
{
    WebApi::GameTokenRecord record;
    record.login = "player";
    record.password = password;
    record.server = "Emberhold";
    record.characterName = "Ana";
    return record;
}

// The one line of a call whose transfer failed: libcurl's code and, after it, its own words
// (which differ between libcurl versions, so only their presence is checked).
inline ::testing::AssertionResult isTransferFailure(const std::string& out, const std::string& function, int code)
{
    const std::string prefix = "[Error - WebApi::" + function + "] request failed (curl code " + std::to_string(code) + ": ";
    if (out.starts_with(prefix) && out.ends_with(")\n") && out.size() > prefix.size() + 2 && std::count(out.begin(), out.end(), '\n') == 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected one line beginning \"" << prefix << "\", got \"" << out << "\"";
}

} // namespace embr::test
