#include "framework/net/WebApi.h"

#include "framework/stdext/text.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <mutex>

using nlohmann::json;

namespace {

std::mutex settingsMutex;

WebApi::Settings& currentSettings()
{
    static WebApi::Settings settings = WebApi::Settings::fromEnvironment();
    return settings;
}

void normalise(WebApi::Settings& settings)
{
    if (settings.baseAddress.empty() || settings.baseAddress.back() != '/')
        settings.baseAddress += '/';
    settings.maxAttempts = std::max(1, settings.maxAttempts);
}

// Lines for the standard output, not the logger: the service's failures are the caller's to
// judge from the record.
void errorLine(const char* function, const std::string& what) { std::cout << "[Error - WebApi::" << function << "] " << what << std::endl; }

// The engine's Latin-1 as the UTF-8 the JSON text must be.
std::string outgoing(const std::string& text) { return stdext::latin1_to_utf8(text); }

// A member converted to T by the JSON library, or the fallback when the object does not hold it.
// A member of another kind throws, which the callers count as a parse error.
template <class T> T member(const json& object, const char* key, T fallback)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    return it->get<T>();
}

std::string textMember(const json& object, const char* key, const std::string& fallback)
{
    if (!object.is_object() || !object.contains(key))
        return fallback;
    return stdext::utf8_to_latin1(object.at(key).get<std::string>());
}

// null or below 0 counts as 0; numbers the field cannot hold are held at its largest value.
template <class T> T nonNegative(const json& value)
{
    if (value.is_null())
        return 0;
    if (value.is_number_unsigned())
        return static_cast<T>(std::min<uint64_t>(value.get<uint64_t>(), std::numeric_limits<T>::max()));
    int64_t number = value.get<int64_t>();
    if (number < 0)
        return 0;
    return static_cast<T>(std::min<uint64_t>(static_cast<uint64_t>(number), std::numeric_limits<T>::max()));
}

class CurlHeaders {
public:
    ~CurlHeaders() { curl_slist_free_all(m_list); }
    void add(const std::string& line) { m_list = curl_slist_append(m_list, line.c_str()); }
    curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

} // namespace

WebApi::Settings WebApi::Settings::fromEnvironment()
{
    Settings settings;
    if (const char* base = std::getenv("EMBR_WEBAPI_BASE_ADDRESS"); base && *base)
        settings.baseAddress = base;
    if (const char* ca = std::getenv("EMBR_WEBAPI_CA_FILE"); ca && *ca)
        settings.caFile = ca;
    normalise(settings);
    return settings;
}

void WebApi::setSettings(Settings settings)
{
    normalise(settings);
    std::lock_guard lock(settingsMutex);
    currentSettings() = std::move(settings);
}

WebApi::Settings WebApi::getSettings()
{
    std::lock_guard lock(settingsMutex);
    return currentSettings();
}

size_t WebApi::writeCallback(char* data, size_t size, size_t count, void* userdata)
{
    auto* result = static_cast<RequestResult*>(userdata);
    result->body.append(data, size * count);
    return size * count;
}

void WebApi::request(Method method, const std::string& path, RequestResult& result, std::chrono::milliseconds timeout, bool retryOnTimeout,
    const std::string& body, const std::string& bearerToken)
{
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const Settings settings = getSettings();
    CURL* curl = curl_easy_init();
    if (!curl)
        return;

    const std::string address = settings.baseAddress + path;
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    // Passwords and tokens travel only over verified TLS: no other scheme, not even by mistake in
    // the base address.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, settings.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WebApi::writeCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    // Called from a worker thread: time-outs must not be signals.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

    CurlHeaders headers;
    headers.add("Content-Type: application/json");
    headers.add("User-Agent: embr-client");
    if (!bearerToken.empty())
        headers.add("Authorization: bearer " + bearerToken);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    switch (method) {
    case Post:
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        break;
    case Patch:
    case Put:
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method == Patch ? "PATCH" : "PUT");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        break;
    case Get:
        break;
    }

    const int attempts = retryOnTimeout ? settings.maxAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // What a timed-out attempt got of its answer is no part of the next one's.
        result.body.clear();
        result.curlCode = curl_easy_perform(curl);
        if (result.curlCode != CURLE_OPERATION_TIMEDOUT)
            break;
    }

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.httpStatus = static_cast<int>(status);
    curl_easy_cleanup(curl);
}

void WebApi::sendAccountAuthRequest(LoginRecord& record)
{
    json body = { { "login", outgoing(record.login) }, { "password", outgoing(record.password) }, { "origin", "client" } };
    RequestResult result;
    request(Post, "auth/login", result, getSettings().requestTimeout, true, body.dump(), "");

    try {
        json answer = json::parse(result.body);
        if (!answer.is_object())
            return;
        std::string accessToken = textMember(answer, "accessToken", record.accessToken);
        std::string message = textMember(answer, "message", record.message);
        record.accessToken = std::move(accessToken);
        record.message = std::move(message);
    } catch (const json::exception&) {
        errorLine("sendAccountAuthRequest", "JSON parser error");
    }
}

void WebApi::sendSessionInfoRequest(LoginRecord& record)
{
    RequestResult result;
    request(Get, "auth/session", result, getSettings().requestTimeout, true, "", record.accessToken);
    if (result.httpStatus != 200) {
        errorLine("sendSessionInfoRequest", "http code is not 200 (" + std::to_string(result.httpStatus) + ")");
        return;
    }

    try {
        json answer = json::parse(result.body);
        // Filled in a copy: an answer with a member of the wrong kind changes nothing.
        LoginRecord updated = record;
        if (answer.is_object() && answer.contains("account") && answer["account"].is_object()) {
            const json& account = answer["account"];
            updated.accountId = member<uint64_t>(account, "id", updated.accountId);
            if (account.contains("premiumExpiresDays"))
                updated.premiumDaysLeft = nonNegative<uint16_t>(account["premiumExpiresDays"]);
            if (account.contains("premiumExpiresAtTimestamp"))
                updated.premiumExpiresAt = nonNegative<int64_t>(account["premiumExpiresAtTimestamp"]);
            if (account.contains("warnings")) {
                const json& warnings = account["warnings"];
                if (!warnings.is_null() && !warnings.empty()) {
                    updated.warningCount = static_cast<uint8_t>(std::min<size_t>(warnings.size(), 255));
                    const json& first = *warnings.begin();
                    if (first.is_object() && first.contains("reason"))
                        updated.warningReason = textMember(first, "reason", updated.warningReason);
                }
            }
            updated.warningsToBan = member<uint8_t>(account, "warningsToBan", updated.warningsToBan);
            updated.remainingWarningsToBan = member<uint8_t>(account, "remainingWarningsToBan", updated.remainingWarningsToBan);
        }
        if (answer.is_object() && answer.contains("proxies")) {
            for (const json& proxy : answer["proxies"])
                updated.relays.push_back(
                    { textMember(proxy, "host", ""), member<int>(proxy, "port", 0), member<int>(proxy, "priority", 0) });
        }
        record = std::move(updated);
    } catch (const json::exception&) {
        errorLine("sendSessionInfoRequest", "JSON parser error");
    }
}

void WebApi::sendAccountCharactersRequest(LoginRecord& record)
{
    RequestResult result;
    request(Get, "accounts/" + std::to_string(record.accountId) + "/characters", result, getSettings().requestTimeout, true, "",
        record.accessToken);
    if (result.httpStatus != 200) {
        errorLine("sendAccountCharactersRequest", "http code is not 200 (" + std::to_string(result.httpStatus) + ")");
        return;
    }

    try {
        json answer = json::parse(result.body);
        std::vector<Character> characters = record.characters;
        if (answer.is_object() && answer.contains("characters")) {
            for (const json& character : answer["characters"])
                characters.push_back(
                    { member<uint64_t>(character, "id", 0), textMember(character, "name", ""), textMember(character, "server", "") });
        }
        record.characters = std::move(characters);
    } catch (const json::exception&) {
        errorLine("sendAccountCharactersRequest", "JSON parser error");
    }
}

void WebApi::sendGameTokenRequest(GameTokenRecord& record)
{
    json body = { { "login", outgoing(record.login) }, { "password", outgoing(record.password) }, { "server", outgoing(record.server) },
        { "characterName", outgoing(record.characterName) } };
    RequestResult result;
    result.curlCode = CURLE_FAILED_INIT;
    request(Post, "game-login/token", result, getSettings().requestTimeout, false, body.dump(), "");
    record.httpStatus = result.httpStatus;
    if (result.curlCode != CURLE_OK) {
        errorLine("sendGameTokenRequest", "request failed (curl code " + std::to_string(result.curlCode) + ")");
        return;
    }

    try {
        json answer = json::parse(result.body);
        if (!answer.is_object())
            return;
        const char* key = result.httpStatus == 200 ? "token" : "message";
        std::string& field = result.httpStatus == 200 ? record.token : record.message;
        auto it = answer.find(key);
        if (it != answer.end() && it->is_string())
            field = stdext::utf8_to_latin1(it->get<std::string>());
    } catch (const json::exception&) {
        errorLine("sendGameTokenRequest", "JSON parser error (http code " + std::to_string(result.httpStatus) + ")");
    }
}
