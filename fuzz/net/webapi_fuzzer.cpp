// The account service's answers, read as the four calls read them after a transfer: any body,
// with any status, must leave the record filled or unchanged (with an error line), never crash,
// never convert a number its field cannot hold, never keep a text holding a NUL; and a transfer
// that failed must change nothing at all.
//
// Input: byte 0 picks the call (bits 0-1: login, session, characters, game token), whether the
// transfer failed (bit 2) and the status (bits 3-4: 200, 401, 500, none); the rest is the body.
#include "framework/net/WebApi.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

void noNul(const std::string& text)
{
    if (text.find('\0') != std::string::npos)
        std::abort();
}

// Every field of a record in one text, each text checked on the way.
std::string describe(const WebApi::LoginRecord& r)
{
    std::string text = std::to_string(r.accountId) + ' ' + std::to_string(r.premiumDaysLeft) + ' ' + std::to_string(r.premiumExpiresAt)
        + ' ' + std::to_string(r.warningsToBan) + ' ' + std::to_string(r.remainingWarningsToBan) + ' ' + std::to_string(r.warningCount);
    for (const std::string* field : { &r.login, &r.password, &r.accessToken, &r.message, &r.warningReason }) {
        noNul(*field);
        text += '|' + *field;
    }
    for (const WebApi::Character& c : r.characters) {
        noNul(c.name);
        noNul(c.server);
        text += '|' + std::to_string(c.id) + ',' + c.name + ',' + c.server;
    }
    for (const WebApi::Relay& relay : r.relays) {
        noNul(relay.host);
        text += '|' + relay.host + ',' + std::to_string(relay.port) + ',' + std::to_string(relay.priority);
    }
    return text;
}

std::string describe(const WebApi::GameTokenRecord& r)
{
    std::string text;
    for (const std::string* field : { &r.login, &r.password, &r.server, &r.characterName, &r.token, &r.message }) {
        noNul(*field);
        text += '|' + *field;
    }
    return text;
}

template <class Record, class Read> void readInto(Record record, const WebApi::RequestResult& result, Read read)
{
    const std::string before = describe(record);
    read(result, record);
    const std::string after = describe(record);
    if (result.curlCode != 0 && after != before)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // One error line per refused answer.
    std::cout.rdbuf(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    WebApi::RequestResult result;
    result.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    const int statuses[] = { 200, 401, 500, 0 };
    result.httpStatus = statuses[(data[0] >> 3) & 3];
    if (data[0] & 4) {
        result.curlCode = 18; // a body shorter than its Content-Length
        result.error = "transfer closed with outstanding read data remaining";
    }

    WebApi::LoginRecord login;
    login.login = "player";
    login.password = "secret";
    login.accessToken = "old token";
    login.accountId = 7;
    login.characters.push_back({ 1, "Known", "Server" });
    login.relays.push_back({ "relay.example", 7000, 1 });
    WebApi::GameTokenRecord token;
    token.login = "player";
    token.server = "Server";
    token.characterName = "Known";
    token.token = "old";

    switch (data[0] & 3) {
    case 0:
        readInto(login, result, WebApi::readAccountAuthAnswer);
        break;
    case 1:
        readInto(login, result, WebApi::readSessionInfoAnswer);
        break;
    case 2:
        readInto(login, result, WebApi::readAccountCharactersAnswer);
        break;
    default:
        readInto(token, result, WebApi::readGameTokenAnswer);
        break;
    }
    return 0;
}
