#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The client of the game's HTTPS account service: JSON bodies and answers, bearer tokens. Every
// call blocks for at most its time-out per attempt, so the game session runs them on the task
// thread. Failures reach the caller only through the record (its fields stay as they were); each
// writes one line beginning with "[Error - WebApi::" to the standard output. No line, and no
// text kept anywhere, carries a password, a token or a body.
//
// The service is trusted with nothing it could use to hurt the client: an answer is cut off at
// kMaxAnswerSize, a number its field cannot hold and a string holding a NUL are refused like a
// member of the wrong kind, a list entry that is no object is skipped, and a transfer that
// failed is never read as an answer.
//
// Text crosses here between the engine's Latin-1 and the service's UTF-8: request strings are
// sent as UTF-8, answer strings are handed back as Latin-1.
class WebApi {
public:
    enum Method { Get = 0, Post = 1, Patch = 2, Put = 3 };

    static constexpr const char* kDefaultBaseAddress = "https://api.emberfall.example/";
    // The four answers are a few kilobytes; anything near this is an attack or a fault, and
    // would otherwise grow until the time-out (an endless chunked answer) or become a token.
    static constexpr size_t kMaxAnswerSize = 4 * 1024 * 1024;

    // Where the service is and whom to trust. Read from the environment at first use, where
    // each value can be overridden without a rebuild:
    //   EMBR_WEBAPI_BASE_ADDRESS   https address ending in "/"; a missing "/" is added
    //   EMBR_WEBAPI_CA_FILE        PEM file of the certificate authorities to trust instead of
    //                              the system's
    struct Settings {
        std::string baseAddress = kDefaultBaseAddress;
        std::string caFile;
        // The time-out of each attempt of the four calls.
        std::chrono::milliseconds requestTimeout { 10000 };
        // A call that retries on time-outs gives up after this many attempts.
        int maxAttempts = 2;

        static Settings fromEnvironment();
    };

    struct RequestResult {
        std::string body;
        int httpStatus = 0;
        // libcurl's result; 0 is success.
        int curlCode = 0;
        // Why the transfer failed, when curlCode is not 0: libcurl's own words, or the cap's.
        std::string error;
    };

    struct Character {
        uint64_t id = 0;
        std::string name;
        std::string server;
    };

    struct Relay {
        std::string host;
        int port = 0;
        int priority = 0;
    };

    // One login attempt, filled by the account login, the session information and the
    // character list in turn.
    struct LoginRecord {
        uint64_t accountId = 0;
        uint16_t premiumDaysLeft = 0;
        int64_t premiumExpiresAt = 0;
        std::string login;
        std::string password;
        std::string accessToken;
        std::string message;
        std::vector<Character> characters;
        uint8_t warningsToBan = 0;
        uint8_t remainingWarningsToBan = 0;
        uint8_t warningCount = 0;
        std::string warningReason;
        std::vector<Relay> relays;
        // The first of the calls' failures in the player's words (unreachable, refused, the
        // certificate refused, no answer in time, an HTTP status, an unreadable answer);
        // empty while every call went through.
        std::string failure;
    };

    struct GameTokenRecord {
        std::string login;
        std::string password;
        std::string server;
        std::string characterName;
        std::string token;
        std::string message;
        int httpStatus = 0;
    };

    static void setSettings(Settings settings);
    static Settings getSettings();

    // The body is sent with POST, PATCH and PUT; the token, when not empty, as a bearer.
    static void request(Method method, const std::string& path, RequestResult& result, std::chrono::milliseconds timeout,
        bool retryOnTimeout, const std::string& body, const std::string& bearerToken);
    // libcurl's write callback: appends to the RequestResult body given as userdata, and ends
    // the transfer (returns 0) rather than let the body pass kMaxAnswerSize.
    static size_t writeCallback(char* data, size_t size, size_t count, void* userdata);

    // Each call is a request followed by the reading of its answer below.
    static void sendAccountAuthRequest(LoginRecord& record);
    static void sendSessionInfoRequest(LoginRecord& record);
    static void sendAccountCharactersRequest(LoginRecord& record);
    static void sendGameTokenRequest(GameTokenRecord& record);

    // What each call makes of a finished transfer: the transfer result, then the status, then
    // the JSON body, with the call's error lines. They need no network.
    static void readAccountAuthAnswer(const RequestResult& result, LoginRecord& record);
    static void readSessionInfoAnswer(const RequestResult& result, LoginRecord& record);
    static void readAccountCharactersAnswer(const RequestResult& result, LoginRecord& record);
    static void readGameTokenAnswer(const RequestResult& result, GameTokenRecord& record);
    // What a failed transfer or status means to the player; empty for a 200 answer.
    static std::string describeFailure(const RequestResult& result);
};
