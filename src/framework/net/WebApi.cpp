#include "framework/net/WebApi.h"

#include "framework/stdext/text.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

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

// A value the JSON library would convert but the client will not take. It counts as a parse
// error, as a member of the wrong kind does, so the answer changes nothing.
struct RefusedValue { };

// One past T's largest value, exact as a double: T's bounds are powers of two (or 0) off by one.
template <class T> constexpr double beyondLargest = 2.0 * static_cast<double>(std::numeric_limits<T>::max() / 2 + 1);

// The integer the JSON value stands for, when T can hold it. Checked by the value's own JSON
// kind before any conversion: a float cast to an integer it does not fit is undefined. Floats
// are cut toward zero, as the library would; other kinds convert as the library says, or throw.
template <class T> T integerValue(const json& value)
{
    switch (value.type()) {
    case json::value_t::number_unsigned:
        if (uint64_t number = value.get<uint64_t>(); std::in_range<T>(number))
            return static_cast<T>(number);
        break;
    case json::value_t::number_integer:
        if (int64_t number = value.get<int64_t>(); std::in_range<T>(number))
            return static_cast<T>(number);
        break;
    case json::value_t::number_float: {
        constexpr double lowest = static_cast<double>(std::numeric_limits<T>::min());
        if (double number = std::trunc(value.get<double>()); number >= lowest && number < beyondLargest<T>)
            return static_cast<T>(number);
        break;
    }
    default:
        return value.get<T>();
    }
    throw RefusedValue {};
}

// A number member, or the fallback when the object does not hold it.
template <class T> T numberMember(const json& object, const char* key, T fallback)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    return integerValue<T>(*it);
}

// A NUL is refused rather than dropped: the text would no longer be what the service sent (and
// would end early wherever it becomes a C string).
bool holdsNul(const json& text) { return text.get_ref<const std::string&>().find('\0') != std::string::npos; }

// The string as Latin-1; a value of another kind throws the library's type error.
std::string latin1Value(const json& value)
{
    if (holdsNul(value))
        throw RefusedValue {};
    return stdext::utf8_to_latin1(value.get_ref<const std::string&>());
}

std::string textMember(const json& object, const char* key, const std::string& fallback)
{
    if (!object.is_object() || !object.contains(key))
        return fallback;
    return latin1Value(object.at(key));
}

// null or below 0 counts as 0; numbers the field cannot hold are held at its largest value,
// whatever their JSON kind.
template <class T> T nonNegative(const json& value)
{
    constexpr T largest = std::numeric_limits<T>::max();
    switch (value.type()) {
    case json::value_t::null:
        return 0;
    case json::value_t::number_unsigned:
        return static_cast<T>(std::min<uint64_t>(value.get<uint64_t>(), largest));
    case json::value_t::number_float: {
        double number = value.get<double>();
        if (!(number > 0))
            return 0;
        return number < beyondLargest<T> ? static_cast<T>(number) : largest;
    }
    default: {
        int64_t number = value.get<int64_t>();
        return number < 0 ? 0 : static_cast<T>(std::min<uint64_t>(static_cast<uint64_t>(number), largest));
    }
    }
}

// libcurl is opened at the first request instead of being linked: the library and the two dozen
// it brings along (TLS, Kerberos, LDAP, SSH, IDN, ...) would otherwise be mapped and relocated at
// every start of the program, and searched by every library loaded after them, the OpenGL
// driver's among them, for a service the first window never calls.
class Libcurl {
public:
    // The soname of libcurl's ABI since 7.16.
    static constexpr const char* kName = "libcurl.so.4";

    Libcurl()
    {
        // Local: its symbols stay out of the search of every library opened after it.
        m_handle = dlopen(kName, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char* reason = dlerror();
            m_failure = std::string("libcurl could not be opened: ") + (reason ? reason : kName);
            return;
        }
        const bool found = bind(globalInit, "curl_global_init") && bind(easyInit, "curl_easy_init") && bind(easySetopt, "curl_easy_setopt")
            && bind(easyPerform, "curl_easy_perform") && bind(easyGetinfo, "curl_easy_getinfo") && bind(easyCleanup, "curl_easy_cleanup")
            && bind(easyStrerror, "curl_easy_strerror") && bind(slistAppend, "curl_slist_append")
            && bind(slistFreeAll, "curl_slist_free_all");
        if (found && globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            m_failure = "libcurl could not be initialised";
    }
    // Never closed: its global state lives as long as the process.
    Libcurl(const Libcurl&) = delete;
    Libcurl& operator=(const Libcurl&) = delete;

    // Opened on the first call, by whichever thread makes it.
    static const Libcurl& get()
    {
        static const Libcurl library;
        return library;
    }

    // Why libcurl cannot be used; empty when it can.
    const std::string& failure() const { return m_failure; }

    // libcurl's text for a result code, or the code alone without the library.
    std::string describe(int code) const
    {
        if (!m_failure.empty())
            return "libcurl error " + std::to_string(code);
        return easyStrerror(static_cast<CURLcode>(code));
    }

    CURLcode (*globalInit)(long flags) = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...) = nullptr;
    CURLcode (*easyPerform)(CURL* handle) = nullptr;
    CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
    void (*easyCleanup)(CURL* handle) = nullptr;
    const char* (*easyStrerror)(CURLcode code) = nullptr;
    curl_slist* (*slistAppend)(curl_slist* list, const char* line) = nullptr;
    void (*slistFreeAll)(curl_slist* list) = nullptr;

private:
    template <class Function> bool bind(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(dlsym(m_handle, name));
        if (!function)
            m_failure = std::string(kName) + " has no " + name;
        return function != nullptr;
    }

    void* m_handle = nullptr;
    std::string m_failure;
};

std::string answerTooLarge() { return "answer larger than " + std::to_string(WebApi::kMaxAnswerSize) + " bytes"; }

// Where each call starts: a handle libcurl could not make leaves this code, which fails the call.
WebApi::RequestResult unsent()
{
    WebApi::RequestResult result;
    result.curlCode = CURLE_FAILED_INIT;
    return result;
}

// A failed transfer is never read as an answer: a body cut short can still parse.
bool transferred(const WebApi::RequestResult& result, const char* function)
{
    if (result.curlCode == CURLE_OK)
        return true;
    const std::string text = result.error.empty() ? Libcurl::get().describe(result.curlCode) : result.error;
    errorLine(function, "request failed (curl code " + std::to_string(result.curlCode) + ": " + text + ")");
    return false;
}

bool statusIsOk(const WebApi::RequestResult& result, const char* function)
{
    if (result.httpStatus == 200)
        return true;
    errorLine(function, "http code is not 200 (" + std::to_string(result.httpStatus) + ")");
    return false;
}

constexpr const char* kUnreadableAnswer = "The account service's answer cannot be read.";
constexpr const char* kNoTokenOrMessage = "The account service answered the login with neither an access token nor a message.";

// Only the first failure is kept: the later calls fail for it.
void noteFailure(WebApi::LoginRecord& record, const std::string& failure)
{
    if (record.failure.empty())
        record.failure = failure;
}

// Parses the body and hands it to read; what does not parse, or what read refuses, writes the
// call's parser line.
template <class Read> bool readJson(const std::string& body, const char* function, const std::string& parserLine, Read&& read)
{
    try {
        read(json::parse(body));
        return true;
    } catch (const json::exception&) {
        errorLine(function, parserLine);
    } catch (const RefusedValue&) {
        errorLine(function, parserLine);
    }
    return false;
}

template <class Read>
void readJson(const std::string& body, const char* function, const std::string& parserLine, const char* failure,
    WebApi::LoginRecord& record, Read&& read)
{
    if (!readJson(body, function, parserLine, std::forward<Read>(read)))
        noteFailure(record, failure);
}

class CurlHeaders {
public:
    explicit CurlHeaders(const Libcurl& library)
        : m_library(library)
    {
    }
    ~CurlHeaders() { m_library.slistFreeAll(m_list); }
    CurlHeaders(const CurlHeaders&) = delete;
    CurlHeaders& operator=(const CurlHeaders&) = delete;
    void add(const std::string& line) { m_list = m_library.slistAppend(m_list, line.c_str()); }
    curl_slist* get() const { return m_list; }

private:
    const Libcurl& m_library;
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
    // libcurl refuses an announced Content-Length above the cap before the body comes; chunked
    // and close-delimited answers announce nothing, so the cap is also kept here.
    const size_t bytes = size * count;
    if (result->body.size() > kMaxAnswerSize || bytes > kMaxAnswerSize - result->body.size()) {
        result->error = answerTooLarge();
        return 0;
    }
    result->body.append(data, bytes);
    return bytes;
}

void WebApi::request(Method method, const std::string& path, RequestResult& result, std::chrono::milliseconds timeout, bool retryOnTimeout,
    const std::string& body, const std::string& bearerToken)
{
    const Libcurl& library = Libcurl::get();
    if (!library.failure().empty()) {
        result.error = library.failure();
        return;
    }

    const Settings settings = getSettings();
    CURL* curl = library.easyInit();
    if (!curl)
        return;

    const std::string address = settings.baseAddress + path;
    library.easySetopt(curl, CURLOPT_URL, address.c_str());
    // Passwords and tokens travel only over verified TLS: no other scheme, not even by mistake in
    // the base address.
    library.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    library.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    library.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty())
        library.easySetopt(curl, CURLOPT_CAINFO, settings.caFile.c_str());
    library.easySetopt(curl, CURLOPT_WRITEFUNCTION, &WebApi::writeCallback);
    library.easySetopt(curl, CURLOPT_WRITEDATA, &result);
    library.easySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerSize));
    char errorText[CURL_ERROR_SIZE];
    library.easySetopt(curl, CURLOPT_ERRORBUFFER, errorText);
    library.easySetopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    // Called from a worker thread: time-outs must not be signals.
    library.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);

    CurlHeaders headers(library);
    headers.add("Content-Type: application/json");
    headers.add("User-Agent: embr-client");
    if (!bearerToken.empty())
        headers.add("Authorization: bearer " + bearerToken);
    library.easySetopt(curl, CURLOPT_HTTPHEADER, headers.get());

    switch (method) {
    case Post:
        library.easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        library.easySetopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        break;
    case Patch:
    case Put:
        library.easySetopt(curl, CURLOPT_CUSTOMREQUEST, method == Patch ? "PATCH" : "PUT");
        library.easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        library.easySetopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        break;
    case Get:
        break;
    }

    const int attempts = retryOnTimeout ? settings.maxAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // What a timed-out attempt got of its answer is no part of the next one's.
        result.body.clear();
        result.error.clear();
        errorText[0] = '\0';
        result.curlCode = library.easyPerform(curl);
        if (result.curlCode != CURLE_OPERATION_TIMEDOUT)
            break;
    }
    if (result.curlCode == CURLE_FILESIZE_EXCEEDED)
        result.error = answerTooLarge();
    else if (result.curlCode != CURLE_OK && result.error.empty())
        result.error = errorText[0] ? errorText : library.describe(result.curlCode);
    // One line: libcurl ends some of its texts with a line break.
    while (!result.error.empty() && std::isspace(static_cast<unsigned char>(result.error.back())))
        result.error.pop_back();

    long status = 0;
    library.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.httpStatus = static_cast<int>(status);
    library.easyCleanup(curl);
}

void WebApi::sendAccountAuthRequest(LoginRecord& record)
{
    json body = { { "login", outgoing(record.login) }, { "password", outgoing(record.password) }, { "origin", "client" } };
    RequestResult result = unsent();
    request(Post, "auth/login", result, getSettings().requestTimeout, true, body.dump(), "");
    readAccountAuthAnswer(result, record);
}

void WebApi::readAccountAuthAnswer(const RequestResult& result, LoginRecord& record)
{
    const char* const function = "sendAccountAuthRequest";
    if (!transferred(result, function))
        return noteFailure(record, describeFailure(result));
    // Whatever the status: a refusal brings its message the same way.
    bool read = false;
    readJson(result.body, function, "JSON parser error", [&](const json& answer) {
        if (!answer.is_object())
            return;
        std::string accessToken = textMember(answer, "accessToken", record.accessToken);
        std::string message = textMember(answer, "message", record.message);
        record.accessToken = std::move(accessToken);
        record.message = std::move(message);
        read = true;
    });
    if (!record.accessToken.empty() || !record.message.empty())
        return;
    noteFailure(record, result.httpStatus != 200 ? describeFailure(result) : read ? kNoTokenOrMessage : kUnreadableAnswer);
}

void WebApi::sendSessionInfoRequest(LoginRecord& record)
{
    RequestResult result = unsent();
    request(Get, "auth/session", result, getSettings().requestTimeout, true, "", record.accessToken);
    readSessionInfoAnswer(result, record);
}

void WebApi::readSessionInfoAnswer(const RequestResult& result, LoginRecord& record)
{
    const char* const function = "sendSessionInfoRequest";
    if (!transferred(result, function) || !statusIsOk(result, function))
        return noteFailure(record, describeFailure(result));
    readJson(result.body, function, "JSON parser error", kUnreadableAnswer, record, [&](const json& answer) {
        // Filled in a copy: an answer with a member of the wrong kind changes nothing.
        LoginRecord updated = record;
        if (answer.is_object() && answer.contains("account") && answer["account"].is_object()) {
            const json& account = answer["account"];
            updated.accountId = numberMember<uint64_t>(account, "id", updated.accountId);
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
            updated.warningsToBan = numberMember<uint8_t>(account, "warningsToBan", updated.warningsToBan);
            updated.remainingWarningsToBan = numberMember<uint8_t>(account, "remainingWarningsToBan", updated.remainingWarningsToBan);
        }
        if (answer.is_object() && answer.contains("proxies")) {
            for (const json& proxy : answer["proxies"]) {
                // Not a relay at all, rather than one at host "" and port 0.
                if (!proxy.is_object())
                    continue;
                updated.relays.push_back(
                    { textMember(proxy, "host", ""), numberMember<int>(proxy, "port", 0), numberMember<int>(proxy, "priority", 0) });
            }
        }
        record = std::move(updated);
    });
}

void WebApi::sendAccountCharactersRequest(LoginRecord& record)
{
    RequestResult result = unsent();
    request(Get, "accounts/" + std::to_string(record.accountId) + "/characters", result, getSettings().requestTimeout, true, "",
        record.accessToken);
    readAccountCharactersAnswer(result, record);
}

void WebApi::readAccountCharactersAnswer(const RequestResult& result, LoginRecord& record)
{
    const char* const function = "sendAccountCharactersRequest";
    if (!transferred(result, function) || !statusIsOk(result, function))
        return noteFailure(record, describeFailure(result));
    readJson(result.body, function, "JSON parser error", kUnreadableAnswer, record, [&](const json& answer) {
        std::vector<Character> characters = record.characters;
        if (answer.is_object() && answer.contains("characters")) {
            for (const json& character : answer["characters"]) {
                if (!character.is_object())
                    continue;
                characters.push_back(
                    { numberMember<uint64_t>(character, "id", 0), textMember(character, "name", ""), textMember(character, "server", "") });
            }
        }
        record.characters = std::move(characters);
    });
}

void WebApi::sendGameTokenRequest(GameTokenRecord& record)
{
    json body = { { "login", outgoing(record.login) }, { "password", outgoing(record.password) }, { "server", outgoing(record.server) },
        { "characterName", outgoing(record.characterName) } };
    RequestResult result = unsent();
    request(Post, "game-login/token", result, getSettings().requestTimeout, false, body.dump(), "");
    readGameTokenAnswer(result, record);
}

void WebApi::readGameTokenAnswer(const RequestResult& result, GameTokenRecord& record)
{
    const char* const function = "sendGameTokenRequest";
    record.httpStatus = result.httpStatus;
    if (!transferred(result, function))
        return;
    readJson(result.body, function, "JSON parser error (http code " + std::to_string(result.httpStatus) + ")", [&](const json& answer) {
        if (!answer.is_object())
            return;
        const char* key = result.httpStatus == 200 ? "token" : "message";
        std::string& field = result.httpStatus == 200 ? record.token : record.message;
        // Only strings are taken; anything else, or a string the client refuses, is passed over.
        auto it = answer.find(key);
        if (it != answer.end() && it->is_string() && !holdsNul(*it))
            field = latin1Value(*it);
    });
}

std::string WebApi::describeFailure(const RequestResult& result)
{
    if (result.curlCode == CURLE_OK)
        return result.httpStatus == 200 ? std::string()
                                        : "The account service answered with HTTP status " + std::to_string(result.httpStatus) + ".";
    const std::string cause = result.error.empty() ? Libcurl::get().describe(result.curlCode) : result.error;
    static const std::map<int, const char*> kKinds = {
        { CURLE_COULDNT_RESOLVE_HOST, "The account service cannot be found: " },
        { CURLE_COULDNT_RESOLVE_PROXY, "The account service cannot be found: " },
        { CURLE_COULDNT_CONNECT, "The account service cannot be reached: " },
        { CURLE_OPERATION_TIMEDOUT, "The account service did not answer in time: " },
        { CURLE_SSL_CONNECT_ERROR, "The secure connection to the account service failed: " },
        { CURLE_PEER_FAILED_VERIFICATION, "The account service's certificate is refused: " },
        { CURLE_SSL_CERTPROBLEM, "The account service's certificate is refused: " },
        { CURLE_SSL_CACERT_BADFILE, "The certificate authorities to trust cannot be read: " },
        { CURLE_SSL_ISSUER_ERROR, "The account service's certificate is refused: " },
        { CURLE_FILESIZE_EXCEEDED, "The account service's answer is too large: " },
    };
    const auto kind = kKinds.find(result.curlCode);
    return std::string(kind == kKinds.end() ? "The request to the account service failed: " : kind->second) + cause;
}
