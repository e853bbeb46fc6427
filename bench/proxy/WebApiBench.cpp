// One web API call against a local HTTPS server: a fresh TLS connection per request (the client
// keeps no handle between calls), JSON written and read.
#include "framework/net/WebApi.h"

#include "support/HttpsTestServer.h"
#include "support/TestCertificateAuthority.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace embr::test;

namespace {

void BM_GameTokenRequest(benchmark::State& state)
{
    setenv("no_proxy", "*", 1);
    TestCertificateAuthority authority;
    auto certificate = authority.issue("server", "IP:127.0.0.1");
    HttpsTestServer server(certificate.certificateFile, certificate.keyFile);
    server.setHandler([](const HttpsTestServer::Request&) { return HttpsTestServer::Response { 200, R"({"token":"bench-token"})" }; });
    WebApi::Settings settings;
    settings.baseAddress = server.baseAddress();
    settings.caFile = authority.caFile();
    WebApi::setSettings(settings);

    for (auto _ : state) {
        WebApi::GameTokenRecord record;
        record.login = "player";
        record.password = "secret";
        record.server = "Emberhold";
        record.characterName = "Ana";
        WebApi::sendGameTokenRequest(record);
        if (record.token != "bench-token") {
            state.SkipWithError("no token");
            break;
        }
    }
    WebApi::setSettings({});
}
BENCHMARK(BM_GameTokenRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
